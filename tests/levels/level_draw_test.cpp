// Every shipped level drawn by the real renderer in a 640 x 360 window (under xvfb-run): the camera is flown along the
// level's driving line, a frame drawn every 250 m, looking ahead along the road from above and behind, where
// the chase camera would be. Each level reports its largest frame's draw calls and must stay within 200; the
// frames at the start, half way (stunts) and at the landing are written to level_captures/ beside the test
// program for a look.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"
#include "engine/app/wall_clock.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/cameras/level_intro.h"
#include "game/profile/user_data.h"
#include "game/services/remote_config_control.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "game/session/track_path.h"
#include "render/gl_fixture.h"

namespace {

constexpr int kDrawCallBudget = 200;
constexpr size_t kStep = 250;  // metres of driving line between frames

struct DrawRun {
    game::GameMode mode;
    int index;
    std::string file;
};

std::vector<DrawRun> DrawRuns() {
    std::vector<DrawRun> runs;
    auto cat = game::LoadLevelCatalogue((testing_support::SourceDir() / "content" / "levels").string());
    if (!cat.ok()) return runs;
    for (size_t i = 0; i < cat->track.size(); ++i) runs.push_back({game::GameMode::Track, static_cast<int>(i), cat->track[i]});
    for (size_t i = 0; i < cat->vizuRivoz.size(); ++i)
        runs.push_back({game::GameMode::VizuRivoz, static_cast<int>(i), cat->vizuRivoz[i]});
    return runs;
}

void PrintTo(const DrawRun& r, std::ostream* os) { *os << r.file; }

std::string DrawRunName(const testing::TestParamInfo<DrawRun>& info) {
    return fmt::format("{}{:02d}", game::ToString(info.param.mode), info.param.index + 1);
}

class LevelDraw : public render_tests::GlFixture, public testing::WithParamInterface<DrawRun> {
protected:
    // Draw calls do not depend on the size: a small window keeps the software renderer quick.
    int windowWidth() const override { return 640; }
    int windowHeight() const override { return 360; }
    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
        game::UserData::Unload();
        game::UserData::Load(false);
        game::RemoteConfigControl::ResetToDefaults();
        game::SessionEvents::Clear();
    }
    void TearDown() override {
        GlFixture::TearDown();
        game::SessionEvents::Clear();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }
    static std::filesystem::path CaptureDir() {
        std::error_code ec;
        std::filesystem::path dir =
            std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "level_captures";
        std::filesystem::create_directories(dir, ec);
        return dir;
    }
};

TEST_P(LevelDraw, StaysWithinTheDrawCallBudget) {
    const DrawRun& run = GetParam();
    game::UserData& profile = *game::UserData::current;
    profile.currentModeSelected = run.mode;
    profile.currentTrackSelected = run.index;
    if (!engine().scenes().HasScene(game::kHomeSceneIndex))
        engine().scenes().Register(game::kHomeSceneIndex, "Home", [](engine::Scene&) {});
    game::GameSceneOptions o;
    o.contentDir = (testing_support::SourceDir() / "content").string();
    game::RegisterGameScene(engine().scenes(), o);
    engine().scenes().LoadImmediately(game::kGameSceneIndex);
    ASSERT_TRUE(game::LastGameSceneBuild().error.empty()) << game::LastGameSceneBuild().error;
    Frames(2);
    // The intro flight would own the camera: skip it and let it drop onto the car.
    if (auto* intro = engine::FindObjectOfType<game::LevelIntro>()) intro->Skip();
    Frames(130);
    auto* path = engine::FindObjectOfType<game::TrackPath>();
    ASSERT_NE(path, nullptr);
    ASSERT_GT(path->points.size(), 10u);
    if (auto* dc = game::LastGameSceneBuild().driveCamera) dc->set_enabled(false);
    engine::Camera* cam = engine::Camera::main();
    ASSERT_NE(cam, nullptr);

    const size_t n = path->points.size();
    int worst = 0, frames = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < n; i += kStep) {
        const size_t ahead = std::min(n - 1, i + 25);
        const engine::Vector3 at = path->points[i].position, to = path->points[ahead].position;
        engine::Vector3 back = at - to;
        back.y = 0;
        back = back.sqrMagnitude() > 1e-4f ? back.normalized() : engine::Vector3(-1, 0, 0);
        const engine::Vector3 eye = at + back * 9.0f + engine::Vector3(0, 4.5f, 0);
        cam->transform()->set_position(eye);
        cam->transform()->set_rotation(engine::Quaternion::LookRotation((to - eye).normalized()));
        Frames(1);
        const int draws = renderer_->lastFrameStats().drawCalls;
        ++frames;
        if (draws > worst) worst = draws, worstAt = i;
        const bool keep = i == 0 || (i / kStep == (n / kStep) / 2) || i + kStep >= n;
        if (keep) {
            render_tests::Picture p = ReadScreen();
            for (size_t k = 3; k < p.rgba.size(); k += 4) p.rgba[k] = 255;
            const std::string name = fmt::format("{}{:02d}_{:04d}m.png", game::ToString(run.mode), run.index + 1, i);
            EXPECT_EQ(engine::WritePNG((CaptureDir() / name).string(), p.width, p.height, p.rgba), "");
        }
    }
    std::printf("[ measured ] %s %02d: at most %d draw calls (%zu m along the line), %d frames\n",
                game::ToString(run.mode), run.index + 1, worst, worstAt, frames);
    EXPECT_LE(worst, kDrawCallBudget) << run.file << " at " << worstAt << " m along its line";
    EXPECT_GT(worst, 10);
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelDraw, testing::ValuesIn(DrawRuns()), DrawRunName);

}  // namespace
