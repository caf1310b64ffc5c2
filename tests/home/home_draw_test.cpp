// The home screens drawn by the real renderer in a window (under xvfb-run): the home panel, the level list and
// the garage with two different cars stay within the draw-call budget, and the garage really shows the car it
// names. The captures are written to home_captures/ beside the test program for a look.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "content/game_scene/game_scene.h"
#include "content/home_scene/customize_builder.h"
#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/input/input.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "engine/ui/rect_transform.h"
#include "game/frontend/main_menu_manager.h"
#include "game/garage/garage_controller.h"
#include "game/profile/user_data.h"
#include "game/services/remote_config_control.h"
#include "render/gl_fixture.h"
#include "support/simulated_services.h"
#include "vehicle/vehicle_system.h"

namespace {

using game::MainMenuManager;

class HomeDraw : public render_tests::GlFixture {
protected:
    int windowWidth() const override { return 1280; }
    int windowHeight() const override { return 720; }
    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        game::UserData::Load(false);
        game::RemoteConfigControl::ResetToDefaults();
        MainMenuManager::playSceneLoaded = false;
    }
    void TearDown() override {
        GlFixture::TearDown();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }
    MainMenuManager* menu() { return MainMenuManager::Instance.get(); }
    bool RunUntil(const std::function<bool()>& until, double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60); i < n; ++i) {
            Frames(1);
            if (until()) return true;
        }
        return until();
    }
    void Tap(engine::GameObject* widget) {
        testing_support::TapWidget(engine(), widget);
    }
    void Boot() {
        const std::string content = (testing_support::SourceDir() / "content").string();
        game::RegisterHomeScene(engine().scenes(), {content});
        engine().scenes().LoadImmediately(game::kHomeSceneIndex);
        ASSERT_TRUE(RunUntil([this] { return menu() && menu()->loadingDone; }, 10));
        Step(0.6);  // the loading panel's fade
    }
    // Draws a frame, writes it as `name`.png and returns its draw calls.
    int Capture(const std::string& name, render_tests::Picture& p) {
        Frames(1);
        p = ReadScreen();
        std::vector<uint8_t> px = p.rgba;
        for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
        EXPECT_EQ(engine::WritePNG((CaptureDir() / (name + ".png")).string(), p.width, p.height, px), "");
        return renderer_->lastFrameStats().drawCalls;
    }
    // home_captures/ beside this test program (build/<preset>/tests/home_captures), kept for a look.
    static std::filesystem::path CaptureDir() {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "home_captures";
        std::filesystem::create_directories(dir, ec);
        return dir;
    }
};

// The keyboard focus is seen: a frame in the focus colour round the focused button, none before a key is used.
void ExpectFocusFrame(const render_tests::Picture& before, const render_tests::Picture& focused, engine::Button* b) {
    const auto c = static_cast<engine::RectTransform*>(b->transform())->GetWorldCorners();
    const int x0 = static_cast<int>(c[0].x), y0 = static_cast<int>(c[0].y);
    const int x1 = static_cast<int>(c[2].x), y1 = static_cast<int>(c[2].y);
    auto gold = [](const render_tests::Picture& p, int x, int y) {
        const engine::Color32 px = p.At(x, y);  // rows from the bottom, as the screen
        return px.r > 170 && px.g > 120 && px.b < 110 && px.r > px.b + 90;
    };
    // Points just outside the button's rectangle, all round it.
    int framed = 0, framedBefore = 0, total = 0;
    auto probe = [&](int x, int y) {
        framed += gold(focused, x, y);
        framedBefore += gold(before, x, y);
        ++total;
    };
    for (int x = x0 + 10; x < x1 - 10; x += 8) probe(x, y0 - 8), probe(x, y1 + 8);
    for (int y = y0 + 10; y < y1 - 10; y += 8) probe(x0 - 8, y), probe(x1 + 8, y);
    EXPECT_GT(framed, total * 8 / 10) << framed << " of " << total << " points of the frame";
    EXPECT_LT(framedBefore, 3) << "no frame before a key is used";
}

// The budget, and the keyboard focus frame on the home panel (captured as home_focus).
TEST_F(HomeDraw, HomeListAndGarageStayWithinTheDrawCallBudget) {
    Boot();
    render_tests::Picture p;
    const int home = Capture("home", p);
    EXPECT_GT(home, 10);
    EXPECT_LE(home, 150);
    testing_support::PressKey(engine(), engine::Key::Down);
    ASSERT_EQ(game::LastHomeSceneBuild().navigator->focused(), game::LastHomeSceneBuild().playButton);
    render_tests::Picture focused;
    EXPECT_LE(Capture("home_focus", focused), 150);
    ExpectFocusFrame(p, focused, game::LastHomeSceneBuild().playButton);
    Tap(game::LastHomeSceneBuild().playButton->gameObject());
    EXPECT_FALSE(game::LastHomeSceneBuild().navigator->shown()) << "a touch hides the frame";
    Step(1.5);
    Tap(game::LastHomeSceneBuild().modeTrackButton->gameObject());
    Step(1.5);
    const int list = Capture("levels", p);
    EXPECT_LE(list, 150);
    Tap(menu()->trackItems[0]->gameObject());
    Step(1.5);
    const int garage = Capture("garage", p);
    EXPECT_LE(garage, 150);
}

// The display spot shows the car the garage names: the body colour at the middle of the screen follows the car.
TEST_F(HomeDraw, TheGarageShowsTheSelectedCar) {
    game::UserData::current->currentCarSelected = 9;  // Vantrex
    Boot();
    Tap(game::LastHomeSceneBuild().garageButton->gameObject());
    Step(1.5);
    game::GarageController* g = game::GarageController::Instance.get();
    ASSERT_EQ(g->selectedIndex(), 9);
    EXPECT_EQ(g->textCarName->text, "Vantrex");
    render_tests::Picture vantrex, other;
    Capture("garage_vantrex", vantrex);
    // The frame beside it in the strip (the strip keeps the shown car in its middle slot).
    Tap(g->listCarUIFrames[8]->gameObject());
    Step(1.2);
    ASSERT_EQ(g->selectedIndex(), 8);
    Capture("garage_car8", other);
    // Pixels of the middle band of the screen (where the display car stands) differ between the two cars.
    int differ = 0, total = 0;
    for (int y = other.height * 45 / 100; y < other.height * 60 / 100; y += 4)
        for (int x = other.width * 35 / 100; x < other.width * 70 / 100; x += 4, ++total) {
            const engine::Color32 a = other.At(x, y), b = vantrex.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++differ;
        }
    EXPECT_GT(differ, total / 5) << differ << " of " << total;
}

// The customization editors keep their buttons clear of the banner at the bottom of the screen (captured as
// customize_paint, customize_decal and customize_wheels).
TEST_F(HomeDraw, CustomizeEditorsKeepTheirButtonsClearOfTheBanner) {
    testing_support::TempDir dir;
    testing_support::SimulatedServices sims;
    sims.Install(dir.path(), false);
    Boot();
    Tap(game::LastHomeSceneBuild().garageButton->gameObject());
    Step(1.5);
    // The banner loads on the ad SDK's own thread.
    engine::GameObject* banner = nullptr;
    for (int i = 0; i < 500 && !(banner = engine::GameObject::Find("Banner ad")); ++i) {
        Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_NE(banner, nullptr) << "the garage shows the banner";
    const auto b = static_cast<engine::RectTransform*>(banner->transform())->GetWorldCorners();
    auto clear = [&b](engine::Button* button) {
        const auto c = static_cast<engine::RectTransform*>(button->transform())->GetWorldCorners();
        const bool apart = c[2].x <= b[0].x || c[0].x >= b[2].x || c[0].y >= b[2].y || c[2].y <= b[0].y;
        EXPECT_TRUE(apart) << button->gameObject()->name() << " at y " << c[0].y << ".." << c[2].y
                           << " meets the banner at y " << b[0].y << ".." << b[2].y;
    };
    const game::CustomizeBuild& ui = game::LastCustomizeBuild();
    struct Editor {
        engine::Button* open;
        engine::Button* confirm;
        engine::Button* close;
        const char* name;
    };
    for (const Editor& e : {Editor{ui.menuColor, ui.colorPaint, ui.colorClose, "customize_paint"},
                            Editor{ui.menuDecal, ui.decalPaint, ui.decalClose, "customize_decal"},
                            Editor{ui.menuRim, ui.rimApply, ui.rimClose, "customize_wheels"}}) {
        SCOPED_TRACE(e.name);
        Tap(ui.openButton->gameObject());
        Step(0.5);
        Tap(e.open->gameObject());
        Step(0.5);
        render_tests::Picture p;
        Capture(e.name, p);
        clear(e.confirm);
        clear(e.close);
        Tap(e.close->gameObject());
        Step(0.5);
        Tap(ui.menuBack->gameObject());
        Step(0.5);
    }
}

}  // namespace
