// Whole runs: the clock, the win screen's record, the ghost of the best run on the next run, a replay of an
// autopilot win re-simulated, and the level check of a player's file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "backends/common/desktop_platform.h"
#include "content/records/level_check.h"
#include "engine/platform/platform.h"
#include "content/home_scene/home_scene.h"
#include "engine/core/transform.h"
#include "game/frontend/main_menu_manager.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/records/ghost_car.h"
#include "game/records/level_records.h"
#include "game/records/run_recorder.h"
#include "game/session/autopilot.h"
#include "session/session_fixture.h"
#include "support/test_engine.h"

namespace records_test {
namespace {

namespace fs = std::filesystem;

fs::path Example() { return testing_support::SourceDir() / "content" / "levels" / "example" / "first_jump.json"; }

class RecordedRuns : public session_test::SessionFixture {
protected:
    game::RunRecorder* recorder() { return build().recorder; }
};

// Track 1 won by the autopilot: the clock ran from the hand-over of the controls to the landing, the win screen
// shows the time, the medal and the new best, and the record and the ghost are in the store; on the next run
// the ghost car drives the recorded poses, within 1 cm at every sample time.
TEST_F(RecordedRuns, AWinKeepsItsTimeAndItsGhostDrivesTheNextRun) {
    profile().numTrackUnlocked = 1;
    double controlAt = -1, landingAt = -1;
    game::Autopilot::startStyle = game::AutopilotStyle::Smooth;
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(recorder(), nullptr);
    ASSERT_TRUE(RunUntil(
        [&] {
            if (controlAt < 0 && recorder()->started()) controlAt = engine::Time::time();
            if (landingAt < 0 && Happened("landing")) landingAt = engine::Time::time();
            return Happened("win") || ui()->IsLoseShowing();
        },
        300.0));
    ASSERT_TRUE(Happened("win"));
    game::RunRecorder* r = recorder();
    const double lap = r->seconds();
    EXPECT_NEAR(lap, landingAt - controlAt, 2.0 / 60) << "the clock runs from the controls to the landing";
    EXPECT_GT(lap, 30);
    EXPECT_EQ(r->hudTime->text, game::FormatRunTime(lap, 2)) << "the HUD's clock stopped at the landing";
    const game::Medal medal = game::MedalFor(lap, 49, 62);
    EXPECT_EQ(r->winMedal->text, game::MedalName(medal));
    EXPECT_EQ(r->winTime->text, game::FormatRunTime(lap));
    EXPECT_EQ(r->winBest->text, "NEW BEST!");
    auto rec = game::LoadLevelRecord({game::GameMode::Track, 0});
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->bestSteps, r->steps());
    EXPECT_EQ(rec->medal, medal);
    const game::GhostTrack driven = r->ghost();
    ASSERT_GT(driven.samples.size(), 100u);

    // The next run: the ghost car is at each recorded pose at its sample time.
    events.clear();
    LoadLevel(game::GameMode::Track, 0);
    game::RunRecorder* next = recorder();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->hudBest->text, "BEST " + game::FormatRunTime(lap, 2));
    size_t checked = 0;
    float worst = 0;
    RunUntil(
        [&] {
            if (!next->started() || next->finished() || !next->ghostCar) return false;
            const int64_t s = next->steps();
            if (s % game::kGhostStepsPerSample != 0) return false;
            const size_t i = static_cast<size_t>(s / game::kGhostStepsPerSample);
            if (i >= driven.samples.size()) return true;
            const engine::Vector3 at = next->ghostCar->transform()->position();
            worst = std::max(worst, (at - driven.samples[i].position).magnitude());
            ++checked;
            return false;
        },
        120.0);
    EXPECT_GT(checked, driven.samples.size() / 2) << "most sample times were looked at";
    EXPECT_LT(worst, 0.01f);

    // Switched off in the pause popup, it is hidden, and the choice is kept.
    next->ToggleGhost();
    EXPECT_FALSE(game::GhostVisible());
    Frames(1);
    EXPECT_FALSE(next->ghostCar->gameObject()->activeSelf());
    EXPECT_EQ(next->pauseGhostState->text, "OFF");
}

// The recorded inputs of an autopilot win, fed back to the car per fixed step in a fresh engine, reproduce the
// run: the same result and the same time to the step, on the same poses. (The example level: a short lap, and
// a replay of a player's level file, which names the file it needs by its contents.)
TEST_F(RecordedRuns, AReplayOfAnAutopilotWinReproducesItsResultAndTime) {
    // The data folder of this test: the win screen's SAVE REPLAY writes there.
    testing_support::TempDir dir;
    const auto platform = engine::CurrentPlatformIO();
    engine::InstallPlatformIO(
        std::make_shared<engine::DesktopPlatform>(engine::DesktopPlatformOptions{{}, dir.path(), {}}));
    game::Autopilot::startStyle = game::AutopilotStyle::Smooth;
    profile().currentModeSelected = game::GameMode::Track;
    profile().currentTrackSelected = 0;
    engine().scenes().Register(game::kHomeSceneIndex, "Home", [](engine::Scene&) {});
    game::GameSceneOptions o;
    o.contentDir = ContentDir();
    o.autoplay = true;
    o.levelFile = Example().string();
    game::RegisterGameScene(engine().scenes(), o);
    engine().scenes().LoadImmediately(game::kGameSceneIndex);
    ASSERT_NE(recorder(), nullptr) << build().error;
    ASSERT_TRUE(RunUntil([&] { return Happened("win") || ui()->IsLoseShowing(); }, 120.0));
    ASSERT_TRUE(Happened("win"));
    RunUntil([] { return false; }, 3.0);  // the screen's entry, as a player waits for it
    Tap(recorder()->winSaveReplay);
    EXPECT_EQ(recorder()->winSaveReplayCaption->text, "REPLAY SAVED");
    engine::InstallPlatformIO(platform);
    fs::path file;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind("replay-custom-", 0) == 0) file = e.path();
    ASSERT_FALSE(file.empty()) << "a replay file in the data folder";
    std::ifstream saved(file);
    auto replay = game::ParseReplay(std::string{std::istreambuf_iterator<char>(saved), {}}, file.string());
    ASSERT_TRUE(replay.ok()) << replay.error;
    ASSERT_TRUE(replay->won);
    EXPECT_EQ(replay->steps, recorder()->steps());
    EXPECT_EQ(replay->levelFile, "first_jump.json");

    auto check = [&](const fs::path& f, const std::string& levelFile, std::string& out) {
        out.assign(4096, '\0');
        std::string err(4096, '\0');
        std::FILE* so = fmemopen(out.data(), out.size(), "w");
        std::FILE* se = fmemopen(err.data(), err.size(), "w");
        const int code = game::CheckReplayFile(f.string(), levelFile, ContentDir(), so, se);
        std::fclose(so);
        std::fclose(se);
        out = out.c_str() + std::string(err.c_str());
        return code;
    };
    std::string out;
    EXPECT_EQ(check(file, Example().string(), out), 0) << out;
    EXPECT_NE(out.find("REPRODUCED"), std::string::npos) << out;
    EXPECT_NE(out.find("poses within 0.00"), std::string::npos) << "under a centimetre: " << out;
    EXPECT_EQ(check(file, "", out), 2) << out;
    EXPECT_NE(out.find("give it with --level-file PATH"), std::string::npos) << out;

    // A replay whose inputs were tampered with (the gas let off half way) does not reproduce.
    game::ReplayData tampered = *replay;
    for (size_t i = tampered.inputs.size() / 2; i < tampered.inputs.size(); ++i) tampered.inputs[i].throttle *= 0.5f;
    std::ofstream(file) << game::WriteReplay(tampered);
    EXPECT_EQ(check(file, Example().string(), out), 1) << out;
    EXPECT_NE(out.find("NOT REPRODUCED"), std::string::npos) << out;
}

// The level lists show each finished level's medal and best time, and nothing on a level not yet finished.
TEST_F(RecordedRuns, LevelListsShowMedalAndBestTime) {
    game::RecordFinish({game::GameMode::Track, 1}, 2882, 54, 68, nullptr);
    game::RecordFinish({game::GameMode::VizuRivoz, 0}, 1500, 24, 30, nullptr);
    game::RegisterHomeScene(engine().scenes(), {ContentDir()});
    engine().scenes().LoadImmediately(game::kHomeSceneIndex);
    game::MainMenuManager* menu = nullptr;
    ASSERT_TRUE(RunUntil([&] { return (menu = game::MainMenuManager::Instance.get()) && menu->loadingDone; }, 10));
    ASSERT_EQ(menu->trackItems.size(), 20u);
    ASSERT_EQ(menu->vizuRivozItems.size(), 4u);
    EXPECT_EQ(menu->trackItems[1]->textRecord->text, "GOLD 0:48.033");
    EXPECT_TRUE(menu->trackItems[1]->textRecord->transform()->parent()->gameObject()->activeSelf());
    EXPECT_FALSE(menu->trackItems[0]->textRecord->transform()->parent()->gameObject()->activeSelf());
    EXPECT_EQ(menu->vizuRivozItems[0]->textRecord->text, "SILVER 0:25.000");
}

// The example level of the players' guide can be won by both autopilots; a copy with a broken field is refused,
// naming the file and the field.
TEST(CheckLevel, TheExampleCanBeWonAndABrokenCopyNamesTheField) {
    std::string out(4096, '\0'), err(4096, '\0');
    std::FILE* o = fmemopen(out.data(), out.size(), "w");
    std::FILE* e = fmemopen(err.data(), err.size(), "w");
    const std::string content = (testing_support::SourceDir() / "content").string();
    EXPECT_EQ(game::CheckLevelFile(Example().string(), content, o, e), 0);
    std::fclose(o);
    std::fclose(e);
    EXPECT_NE(out.find("autopilot: won"), std::string::npos) << out.c_str() << err.c_str();
    EXPECT_NE(out.find("keyboard autopilot: won"), std::string::npos) << out.c_str();
    EXPECT_NE(out.find("can be won: yes"), std::string::npos) << out.c_str();
    EXPECT_NE(out.find("suggested times: \"timeGold\": "), std::string::npos) << out.c_str();

    testing_support::TempDir dir;
    std::ifstream in(Example());
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string from = "\"kind\": \"ramp\"";
    ASSERT_NE(text.find(from), std::string::npos);
    text.replace(text.find(from), from.size(), "\"kind\": \"rampe\"");
    const fs::path broken = dir.path() / "broken.json";
    std::ofstream(broken) << text;
    out.assign(4096, '\0');
    err.assign(4096, '\0');
    o = fmemopen(out.data(), out.size(), "w");
    e = fmemopen(err.data(), err.size(), "w");
    EXPECT_EQ(game::CheckLevelFile(broken.string(), content, o, e), 1);
    std::fclose(o);
    std::fclose(e);
    EXPECT_NE(err.find(broken.string() + ": pieces[2].kind: expected one of"), std::string::npos) << err.c_str();
}

}  // namespace
}  // namespace records_test
