// Whole runs of the shipped levels on the real game scene, driven by the autopilot.
#include <fmt/format.h>

#include "game/frontend/track_complete_ui_controller.h"
#include "game/session/autopilot.h"
#include "game/session/track_controller.h"
#include "session_fixture.h"

namespace session_test {
namespace {

class TrackWin : public SessionFixture {};

TEST_F(TrackWin, AutopilotWinsTrackOneFromAFreshProfileAndHomeCreditsTheReward) {
    ASSERT_EQ(profile().numTrackUnlocked, 1);
    const int cash0 = profile().cash, diamond0 = profile().diamond;
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_NE(car(), nullptr);

    std::string trace;
    double landingAt = -1;
    auto landed = [&] {
        if (landingAt < 0 && Happened("landing")) landingAt = engine::Time::time();
        return landingAt >= 0 || !ui() || ui()->IsLoseShowing();
    };
    for (int s = 0; s < 150 && !landed(); ++s) {
        RunUntil(landed, 1.0);
        if (engine::CarController* c = car()) {
            const auto p = c->transform()->position();
            trace += fmt::format("t={:.0f} ({:.0f},{:.1f},{:.0f}) {:.0f}km/h\n", engine::Time::time(), p.x, p.y, p.z,
                                 c->speedKmh());
        }
    }
    ASSERT_GE(landingAt, 0) << "no landing; events:\n" << fmt::format("{}", fmt::join(events, "\n")) << "\n" << trace;
    EXPECT_FALSE(ui()->IsLoseShowing());
    EXPECT_EQ(Count("checkpoint"), 3);
    EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, 2);
    EXPECT_LT(landingAt, 90.0) << "the drive should take about a minute";

    // 2 s after the landing contact the win is decided; 3 s later the win screen shows and the next level opens.
    EXPECT_FALSE(RunUntil([&] { return Happened("win"); }, 4.9));
    EXPECT_TRUE(RunUntil([&] { return Happened("win"); }, 0.3));
    EXPECT_NEAR(engine::Time::time() - landingAt, 5.0, 0.1);
    EXPECT_TRUE(ui()->popupWin->gameObject()->activeSelf());
    EXPECT_EQ(profile().numTrackUnlocked, 2);
    EXPECT_EQ(profile().cash, cash0);

    // Home, once the win screen's buttons have come in, credits the level's reward and goes home.
    engine::Button* home = build().ui.winHomeButton;
    const int reward = ui()->popupWin->rewardCash, diamonds = ui()->popupWin->rewardDiamond;
    EXPECT_EQ(reward, 270 + 500) << "Track 1's own base cash and 500 for level 1";
    EXPECT_EQ(diamonds, 5);
    Step(5.0);
    Tap(home);
    EXPECT_TRUE(RunUntil([&] { return activeScene() == game::kHomeSceneIndex; }, 3.0));
    EXPECT_EQ(profile().cash, cash0 + reward);
    EXPECT_EQ(profile().diamond, diamond0 + diamonds);
    EXPECT_EQ(homeLoads, 1);
}

}  // namespace
}  // namespace session_test
