// Car and level pictures: the picture files and their content note, the alpha-weighted shrink, the capture tool
// (the binary's car series, the A key's numbered track pictures, a failed write stopping the series with the
// picture's name), level pictures made from the level itself, and the cache that makes a car's picture again
// when the car's file changes. Tests that draw skip without a display (./test runs them under xvfb-run); the
// pictures made are kept in capture_shots/ beside this program for a look.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends/common/desktop_platform.h"
#include "content/capture/level_pictures.h"
#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "game/customize/car_customize.h"
#include "engine/ui/image.h"
#include "game/capture/capture_car_frame.h"
#include "game/capture/picture_cache.h"
#include "game/capture/picture_maker.h"
#include "game/garage/garage_controller.h"
#include "game/profile/user_data.h"
#include "game/services/remote_config_control.h"
#include "render/gl_fixture.h"
#include "support/test_engine.h"
#include "vehicle/vehicle_system.h"

namespace {

namespace fs = std::filesystem;
using engine::Color32;
using engine::Texture2D;

std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::shared_ptr<Texture2D> LoadPng(const fs::path& p) {
    auto r = Texture2D::Load(p.string());
    EXPECT_TRUE(r.texture) << r.error;
    return r.texture;
}

// How much of a picture is covered (alpha 255) and how much is background (alpha 0).
struct Coverage {
    double opaque = 0, clear = 0;
    bool cornersClear = true;
};
Coverage CoverageOf(const Texture2D& t) {
    Coverage c;
    const double n = static_cast<double>(t.width()) * t.height();
    for (int y = 0; y < t.height(); ++y)
        for (int x = 0; x < t.width(); ++x) {
            const uint8_t a = t.GetPixel32(x, y).a;
            c.opaque += a == 255 ? 1 : 0;
            c.clear += a == 0 ? 1 : 0;
        }
    c.opaque /= n;
    c.clear /= n;
    for (auto [x, y] : {std::pair{0, 0}, {t.width() - 1, 0}, {0, t.height() - 1}, {t.width() - 1, t.height() - 1}})
        c.cornersClear = c.cornersClear && t.GetPixel32(x, y).a == 0;
    return c;
}

// ---- files and pixels (no drawing) --------------------------------------------------------------------------

TEST(PictureFiles, TheContentNoteRidesInsideAnOrdinaryPng) {
    Texture2D t(3, 2);
    t.SetPixel32(1, 0, Color32(10, 20, 30, 255));
    const std::vector<uint8_t> png = game::EncodePicture(t, "0123456789abcdef");
    const std::string bytes(png.begin(), png.end());
    EXPECT_EQ(game::PictureNote(bytes), "0123456789abcdef");
    // Still a picture any reader decodes, with the same pixels.
    auto back = Texture2D::Decode(png, "note.png");
    ASSERT_TRUE(back.texture) << back.error;
    EXPECT_EQ(back.texture->pixels(), t.pixels());
    // No note: a plain file, and nothing read back.
    const std::vector<uint8_t> plain = game::EncodePicture(t, "");
    EXPECT_EQ(game::PictureNote(std::string(plain.begin(), plain.end())), "");
    // A damaged note (its checksum no longer fits), a cut-off file and bytes that are no PNG carry no note.
    std::string damaged = bytes;
    damaged[bytes.find("stuntline-content") + 20] ^= 0x20;
    std::string cut = bytes.substr(0, 40);
    for (const std::string& b : {damaged, cut, std::string("not a picture at all"), std::string()})
        EXPECT_EQ(game::PictureNote(b), "") << b.size();
}

TEST(PictureFiles, ShrinkingWeighsColoursByCoverage) {
    struct Case {
        std::vector<uint8_t> block;  // 2 x 2 RGBA
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        // An edge: one red pixel among background keeps its colour (no dark fringe) at a quarter coverage.
        {{255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {255, 0, 0, 64}},
        // Background stays background.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}},
        // Opaque pixels average plainly.
        {{200, 0, 0, 255, 0, 100, 0, 255, 0, 0, 40, 255, 0, 0, 0, 255}, {50, 25, 10, 255}},
    };
    for (const Case& c : cases) EXPECT_EQ(game::Downsample(c.block, 2, 2, 2), c.want);
}

// ---- a data folder of the test's own ---------------------------------------------------------------------

// Installs a platform whose data folder is a fresh temporary one (the content stays the checkout's).
class OwnDataFolder {
public:
    OwnDataFolder() : saved_(engine::CurrentPlatformIO()) {
        engine::InstallPlatformIO(std::make_shared<engine::DesktopPlatform>(
            engine::DesktopPlatformOptions{saved_->contentRoot(), data_.path(), {}}));
    }
    ~OwnDataFolder() { engine::InstallPlatformIO(saved_); }
    const fs::path& path() const { return data_.path(); }

private:
    testing_support::TempDir data_;
    std::shared_ptr<engine::PlatformIO> saved_;
};

// An image on screen for the picture board to fill.
engine::Image* ShownImage() {
    engine::GameObject* go = engine::GameObject::CreateUI("Picture");
    return go->AddComponent<engine::Image>();
}

using PictureBoardWithoutRenderer = testing_support::EngineTest;

TEST_F(PictureBoardWithoutRenderer, KeepsThePlaceholderAndWritesNothing) {
    OwnDataFolder data;
    engine::Image* img = ShownImage();
    auto placeholder = engine::Sprite::FromPixels("placeholder", 2, 2, std::vector<uint8_t>(16, 255));
    img->sprite = placeholder;
    auto* board = engine::GameObject::Create("Board")->AddComponent<game::PictureBoard>();
    int asked = 0;
    board->Add({img, "cars/test", "car Test", [] { return std::string("abc"); }, [&asked] {
                    ++asked;
                    return game::Picture{};
                }});
    engine::LogCapture log;
    Frames(3);
    EXPECT_EQ(img->sprite, placeholder);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(board->pending(), 1);
    EXPECT_FALSE(fs::exists(data.path() / "pictures"));
    EXPECT_TRUE(log.Contains("made on the first run that draws"));
}

// ---- drawing ------------------------------------------------------------------------------------------------

// capture_shots/ beside this program, kept for a look.
fs::path ShotDir() {
    std::error_code ec;
    fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path() / "capture_shots";
    fs::create_directories(dir, ec);
    return dir;
}

class CaptureDraw : public render_tests::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        data_ = std::make_unique<OwnDataFolder>();
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        game::UserData::Load(false);
        game::RemoteConfigControl::ResetToDefaults();
    }
    void TearDown() override {
        GlFixture::TearDown();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
        data_.reset();
    }
    static std::string Content() { return (testing_support::SourceDir() / "content").string(); }
    // The real home scene, its garage started.
    game::GarageController* BootGarage() {
        game::RegisterHomeScene(engine().scenes(), {Content()});
        engine().scenes().LoadImmediately(0);
        Frames(2);
        return game::GarageController::Instance.get();
    }
    std::unique_ptr<OwnDataFolder> data_;
};

// The A key writes Track_1, Track_2 and Track_3, each a picture of that level on a transparent background.
TEST_F(CaptureDraw, TheAKeyWritesNumberedTrackPicturesOfTheLevels) {
    game::GarageController* garage = BootGarage();
    ASSERT_TRUE(garage);
    auto* tool = engine::GameObject::Create("Capture")->AddComponent<game::CaptureCarFrame>();
    tool->garageController = garage;
    tool->trackPicture = [](int id) {
        return game::MakeLevelPicture(game::LevelFilePath(Content(), game::GameMode::Track, id - 1));
    };
    std::vector<uint8_t> previous;
    for (int press = 1; press <= 3; ++press) {
        engine().input().QueueKey(engine::Key::A, true);
        Frames(1);
        engine().input().QueueKey(engine::Key::A, false);
        Frames(1);
        const fs::path file = tool->OutputFolder() / ("Track_" + std::to_string(press) + ".png");
        ASSERT_TRUE(fs::exists(file)) << file << " " << tool->lastError();
        auto t = LoadPng(file);
        ASSERT_TRUE(t);
        const Coverage c = CoverageOf(*t);
        EXPECT_TRUE(c.cornersClear) << file;
        EXPECT_GT(c.opaque, 0.01) << file;  // the track is there...
        EXPECT_GT(c.clear, 0.4) << file;    // ...on a background left clear (no ground, no sky)
        EXPECT_NE(t->pixels(), previous) << "level " << press << " looks like the one before";
        previous = t->pixels();
        fs::copy_file(file, ShotDir() / file.filename(), fs::copy_options::overwrite_existing);
    }
    EXPECT_EQ(tool->trackID, 4);
    EXPECT_EQ(tool->written().size(), 3u);
}

// A picture that cannot be written stops the series there, naming the picture; nothing after it is tried.
TEST_F(CaptureDraw, AFailedWriteStopsTheCarSeriesNamingThePicture) {
    game::GarageController* garage = BootGarage();
    ASSERT_TRUE(garage);
    auto* tool = engine::GameObject::Create("Capture")->AddComponent<game::CaptureCarFrame>();
    tool->garageController = garage;
    tool->listenToKeys = false;
    // A file where the folder should be: the folder cannot be made.
    tool->folder = data_->path() / "blocked" / "Tracks";
    fs::create_directories(data_->path() / "blocked");
    std::ofstream(data_->path() / "blocked" / "Tracks") << "in the way";
    int ended = 0;
    bool complete = true;
    tool->onSeriesDone = [&](bool c) {
        ++ended;
        complete = c;
    };
    engine::LogCapture log;
    tool->StartSeries();
    Step(2.0);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(complete);
    EXPECT_FALSE(tool->seriesRunning());
    EXPECT_TRUE(tool->written().empty());
    EXPECT_NE(tool->lastError().find("0_CarFrame_Sedan.png"), std::string::npos) << tool->lastError();
    bool logged = false;
    for (const engine::LogLine& line : log.Lines())
        logged = logged || (line.level == engine::LogLevel::Error && line.text.find("0_CarFrame_Sedan.png") != std::string::npos);
    EXPECT_TRUE(logged);
    EXPECT_EQ(garage->selectedIndex(), 0);  // the series went no further than the first car
}

// A car's picture is made once, read back from the cache afterwards, and made again when the car's file
// changes.
TEST_F(CaptureDraw, ACarPictureIsMadeAgainWhenItsFileChanges) {
    testing_support::TempDir content;
    const fs::path cars = content.path() / "cars";
    fs::copy(fs::path(Content()) / "cars", cars);
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    ASSERT_TRUE(vehicles.LoadCatalogue(cars.string()).ok());

    auto show = [&](game::PictureBoard*& board) {
        engine::Image* img = ShownImage();
        board = engine::GameObject::Create("Board")->AddComponent<game::PictureBoard>();
        game::AddCarPicture(*board, img, 0, nullptr);
        Frames(2);
        EXPECT_EQ(board->pending(), 0);
        return img;
    };
    game::PictureBoard* first = nullptr;
    engine::Image* a = show(first);
    EXPECT_EQ(first->made(), 1);
    const fs::path file = data_->path() / "pictures" / "cars" / "sedan.png";
    ASSERT_TRUE(fs::exists(file));
    const std::string note = game::PictureNote(ReadText(file));
    EXPECT_EQ(note.size(), 16u);
    auto made = LoadPng(file);
    ASSERT_TRUE(made);
    const Coverage c = CoverageOf(*made);
    EXPECT_TRUE(c.cornersClear);
    EXPECT_GT(c.opaque, 0.15);
    ASSERT_TRUE(a->sprite && a->sprite->pixels);
    fs::copy_file(file, ShotDir() / "sedan.png", fs::copy_options::overwrite_existing);

    // The same content: read from the cache, not drawn.
    game::PictureBoard* second = nullptr;
    engine::Image* b = show(second);
    EXPECT_EQ(second->made(), 0);
    EXPECT_EQ(second->loaded(), 1);
    EXPECT_EQ(*b->sprite->pixels, *a->sprite->pixels);

    // The car is repainted in its file: the picture is made again, in the new paint, over the old file.
    std::string text = ReadText(cars / "sedan.json");
    const std::string paint = "\"paint\":";
    const size_t at = text.find(paint);
    ASSERT_NE(at, std::string::npos);
    const size_t open = text.find('[', at), close = text.find(']', at);
    text.replace(open, close - open + 1, "[0.1, 0.3, 0.95]");
    std::ofstream(cars / "sedan.json", std::ios::trunc) << text;
    ASSERT_TRUE(vehicles.LoadCatalogue(cars.string()).ok());
    game::PictureBoard* third = nullptr;
    engine::Image* d = show(third);
    EXPECT_EQ(third->made(), 1);
    EXPECT_EQ(third->loaded(), 0);
    EXPECT_NE(game::PictureNote(ReadText(file)), note);
    EXPECT_NE(*d->sprite->pixels, *a->sprite->pixels);
    fs::copy_file(file, ShotDir() / "sedan_repainted.png", fs::copy_options::overwrite_existing);

    // The player repaints it in the garage (its stored look): made again, in the player's paint.
    game::CarCustomizeProperty look;
    look.carId = "Sedan";
    look.mainColor = engine::Color(0.1f, 0.85f, 0.2f, 1);
    ASSERT_TRUE(game::StoreLook(look));
    const std::string fileNote = game::PictureNote(ReadText(file));
    game::PictureBoard* fourth = nullptr;
    engine::Image* e = show(fourth);
    EXPECT_EQ(fourth->made(), 1);
    EXPECT_NE(game::PictureNote(ReadText(file)), fileNote);
    EXPECT_NE(*e->sprite->pixels, *d->sprite->pixels);
    fs::copy_file(file, ShotDir() / "sedan_player_paint.png", fs::copy_options::overwrite_existing);
}

TEST_F(CaptureDraw, ABrokenLevelFileGivesAnErrorNamingIt) {
    testing_support::TempDir dir;
    const fs::path file = dir.path() / "track_99.json";
    std::ofstream(file) << "{\"name\": \"broken\"";
    game::Picture p = game::MakeLevelPicture(file.string());
    EXPECT_FALSE(p.ok());
    EXPECT_NE(p.error.find("track_99"), std::string::npos) << p.error;
}

// ---- the binary -------------------------------------------------------------------------------------------

fs::path GameBinary() {
    if (const char* dir = std::getenv("STL_BINARY_DIR"); dir && *dir) return fs::path(dir) / "stuntline";
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "stuntline";
}

// `stuntline --capture cars` writes one picture per catalogue car, each showing its car on a transparent
// background, and says where.
TEST(CaptureBinary, CaptureCarsWritesOneTransparentPicturePerCar) {
    if (!engine::SdlSystem::DisplayConfigured()) GTEST_SKIP() << "no display to draw on (run under xvfb-run)";
    testing_support::TempDir data;
    const fs::path out = data.path() / "out.txt";
    const std::string cmd = "'" + GameBinary().string() + "' --capture cars --size 480x270 --data-dir '" +
                            data.str() + "' > '" + out.string() + "' 2>&1";
    const int status = std::system(cmd.c_str());
    const std::string output = ReadText(out);
    ASSERT_EQ(status, 0) << output;
    auto catalogue = engine::LoadCarCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    ASSERT_TRUE(catalogue.ok()) << catalogue.error;
    const fs::path folder = data.path() / "Art" / "Sprites" / "Tracks";
    EXPECT_NE(output.find("capture: " + std::to_string(catalogue->size()) + " pictures in " + folder.string()),
              std::string::npos)
        << output;
    std::vector<std::vector<uint8_t>> seen;
    for (size_t i = 0; i < catalogue->size(); ++i) {
        const fs::path file = folder / (std::to_string(i) + "_CarFrame_" + (*catalogue)[i].name + ".png");
        ASSERT_TRUE(fs::exists(file)) << file << "\n" << output;
        auto t = LoadPng(file);
        ASSERT_TRUE(t);
        const Coverage c = CoverageOf(*t);
        EXPECT_TRUE(c.cornersClear) << file;
        EXPECT_GT(c.opaque, 0.1) << file;
        EXPECT_GT(c.clear, 0.2) << file;
        for (const auto& other : seen) EXPECT_NE(t->pixels(), other) << file << " repeats an earlier car";
        seen.push_back(t->pixels());
        fs::copy_file(file, ShotDir() / file.filename(), fs::copy_options::overwrite_existing);
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, catalogue->size());
}

}  // namespace
