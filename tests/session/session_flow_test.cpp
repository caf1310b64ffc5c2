// The ways a run ends and goes on, on the real game scene: leaving the track, the wreck, a VizuRivoz landing
// without enough damage, retry from the checkpoint, the next-checkpoint skip, and the pause.
#include "engine/physics/collision.h"
#include "engine/render/camera.h"
#include "game/ads/ad_manager.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/cameras/level_intro.h"
#include "game/ingame_ui/track_screens.h"
#include "game/session/autopilot.h"
#include "game/session/track_controller.h"
#include "game/session/car_volumes.h"
#include "sdk/deployment.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_mediation.h"
#include "session_fixture.h"
#include "support/simulated_services.h"
#include "vehicle/vehicle_rules.h"

namespace session_test {
namespace {

// Plays runs on the loaded game scene and checks how they end, resume or stand still. A test loads
// a level, waits for control or lets the autopilot drive, then forces an ending by moving the
// body, adding damage or raising the required score. It advances the game and reads the result
// from the interface, the event log and the profile. car(), gm() and ui() are asked again after a
// reload because a retry builds a new session, while LoadingManager's checkpointIndex carries the
// progress across. The ad tests put simulated services under the same helpers.
class SessionFlow : public SessionFixture {
protected:
    // Waits for the intro to hand the car to the player.
    void WaitForControl() {
        // The null test lets the wait start before a car exists. A failed ASSERT_TRUE leaves only
        // this helper, so the calling test still runs its next line.
        ASSERT_TRUE(RunUntil([&] { return car() && car()->canControl(); }, 30.0)) << "the intro never ended";
    }
    // Drives with the autopilot until the checkpoint with this 0-based index is reached.
    void DriveToCheckpoint(int index) {
        // Gives no input itself, so the level must have been loaded with autoplay. The comparison
        // is >= because the record may already be past the index when it is read; a record that is
        // already there ends the wait at once.
        ASSERT_TRUE(RunUntil([&] { return game::LoadingManager::Instance()->checkpointIndex >= index; }, 90.0));
    }
    // Calls the damage rule directly with an empty contact and a strength of 1, so a test controls
    // the exact number of hits without depending on real crashes.
    void Hit(int times) {
        engine::Collision c;
        for (int i = 0; i < times; ++i) car()->rules->OnDamagingCollision(*car(), c, 1.0f);
    }
    // Looks in the event log, not at the label on screen, so it can be checked before the lose
    // screen has shown its text.
    bool LoseTitle(const std::string& title) { return Happened("lose " + title); }
};

TEST_F(SessionFlow, DrivingOffTheTrackLosesWithOutOfRange) {
    LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
    WaitForControl();
    // Reverse off the back of the start platform.
    const bool lost = RunUntil(
        [&] {
            // The input is given inside the condition, so it is applied again every time RunUntil
            // evaluates it.
            if (car()) car()->SetInputs({0, 1, 0, 0});
            return ui()->IsLoseShowing();
        },
        40.0);
    ASSERT_TRUE(lost);
    EXPECT_TRUE(LoseTitle("YOUR CAR IS OUT OF RANGE!"));
    EXPECT_LT(car()->transform()->position().y, 10.0f);
    Step(1.2);
    EXPECT_EQ(ui()->textLoseTitle->text, "YOUR CAR IS OUT OF RANGE!");
}

TEST_F(SessionFlow, TwentyFiveHitsExplodeTheCarInTrackModeOnly) {
    for (game::GameMode mode : {game::GameMode::Track, game::GameMode::VizuRivoz}) {
        SCOPED_TRACE(game::ToString(mode));
        // Without this the explosion and the lose title logged by the Track pass would still be
        // found in the VizuRivoz pass, which expects no explosion.
        events.clear();
        LoadLevel(mode, 0, /*autoplay=*/false);
        WaitForControl();
        // Hits add up over the whole pass: 6, then 7, 15 and finally 25. Six is one short of the
        // light smoke, so this pins the threshold from below.
        Hit(6);
        EXPECT_FALSE(gm()->fxSmoke1->activeSelf());
        Hit(1);
        EXPECT_TRUE(gm()->fxSmoke1->activeSelf()) << "7th hit: light smoke";
        Hit(8);
        EXPECT_TRUE(gm()->fxSmoke2->activeSelf()) << "15th hit: heavy smoke";
        // After this wait the warning and the repair hint are up, and the light smoke has to be
        // off again, as the heavy smoke has taken its place.
        Step(0.8);
        EXPECT_TRUE(ui()->uiWarningExplosion->activeSelf());
        EXPECT_TRUE(ui()->tutRepair->activeSelf());
        EXPECT_FALSE(gm()->fxSmoke1->activeSelf());
        // Read after the 15th hit so that the next ten are measured alone. They must add at least
        // 10 x 10,000 = 100,000; the check is a lower bound, so extra points do not fail it.
        const int score = ui()->scoreDamage;
        Hit(10);
        EXPECT_EQ(car()->countDamage, 25);
        EXPECT_GE(ui()->scoreDamage, score + 10 * 10000);
        // Both modes get the same wait after the 25th hit. In Track it covers the explosion and
        // the loss; in VizuRivoz it shows that neither follows late.
        Step(2.1);
        if (mode == game::GameMode::Track) {
            EXPECT_TRUE(gm()->isGameEnd);
            EXPECT_TRUE(Happened("explosion"));
            EXPECT_TRUE(gm()->fxExplosion->activeSelf());
            EXPECT_FALSE(car()->canControl());
            EXPECT_TRUE(LoseTitle("YOUR CAR HAS BEEN EXPLODED"));
        } else {
            EXPECT_FALSE(gm()->isGameEnd);
            EXPECT_FALSE(Happened("explosion"));
            EXPECT_FALSE(ui()->IsLoseShowing());
            EXPECT_TRUE(car()->canControl());
        }
    }
}

TEST_F(SessionFlow, VizuRivozLandingBelowTheRequirementLoses) {
    LoadLevel(game::GameMode::VizuRivoz, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    Step(1.1);
    ASSERT_EQ(ui()->scoreVizuRivozRequire, 40000);
    EXPECT_EQ(ui()->textScoreRequire->text, "Reach 40,000");
    ui()->scoreVizuRivozRequire = 1000000000;  // out of reach: the crashes cannot make it
    // Stops on a loss as well, so a run that fails on the way ends here at once and the next
    // assertion reports it, instead of using up the 120 s.
    ASSERT_TRUE(RunUntil([&] { return Happened("landing") || ui()->IsLoseShowing(); }, 120.0));
    ASSERT_TRUE(Happened("landing")) << "the autopilot reaches the landing platform";
    // The two waits bracket the decision: nothing may show in the first 1.9 s after the landing,
    // and the lose screen must be there by 1.9 + 0.2 = 2.1 s.
    EXPECT_FALSE(RunUntil([&] { return ui()->IsLoseShowing(); }, 1.9));
    EXPECT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 0.2));
    EXPECT_TRUE(LoseTitle("YOUR CAR IS NOT DESTRUCTIVE ENOUGH!"));
    // Goes on to about 6 s after the landing, so that a win decided late, after the loss, would
    // still be caught here.
    Step(4);
    EXPECT_FALSE(Happened("win"));
    EXPECT_EQ(profile().numTrackVizuRivozUnlocked, 0);
}

TEST_F(SessionFlow, VizuRivozOneIsWonByCrashingThroughIt) {
    // Starts from one unlocked level so that the win has a visible effect: the count must go from
    // 1 to 2.
    profile().numTrackVizuRivozUnlocked = 1;
    LoadLevel(game::GameMode::VizuRivoz, 0);
    ASSERT_TRUE(RunUntil([&] { return Happened("win") || ui()->IsLoseShowing(); }, 150.0));
    EXPECT_TRUE(Happened("win")) << "score " << ui()->scoreDamage;
    EXPECT_GE(ui()->scoreDamage, ui()->scoreVizuRivozRequire);
    // Keeps the comparison above from passing emptily, since a requirement of 0 would be met by a
    // run without damage.
    EXPECT_GT(ui()->scoreVizuRivozRequire, 0);
    EXPECT_EQ(profile().numTrackVizuRivozUnlocked, 2);
}

TEST_F(SessionFlow, RetryRespawnsAtTheLastCheckpointWithTheShortCameraDrop) {
    LoadLevel(game::GameMode::Track, 0);
    DriveToCheckpoint(1);
    // Copied by value before the retry, because the reload replaces the scene this checkpoint
    // belongs to.
    const engine::Vector3 checkpoint =
        game::TrackController::Instance()->listCheckpoints[1]->transform()->position();
    // Off the track: into the out-of-range zone below.
    car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, -14, 30));
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 5.0));
    Step(1.5);
    Tap(build().ui.loseRetryButton);
    // A hidden lose screen alone is not enough: the wait also needs a session that has not ended
    // and a car. The null tests cover the moments of the reload when there is none.
    ASSERT_TRUE(RunUntil([&] { return gm() && !gm()->isGameEnd && car() && !ui()->IsLoseShowing(); }, 3.0));
    Frames(1);  // the level's start steps
    EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, 1);
    const engine::Vector3 at = car()->transform()->position();
    EXPECT_NEAR(at.x, checkpoint.x, 0.5);
    EXPECT_NEAR(at.z, checkpoint.z, 0.5);
    // The short drop: no flight, the chase camera on at once, the camera lands on the rig within 1 s.
    auto* intro = engine::FindObjectOfType<game::LevelIntro>();
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->state(), game::LevelIntro::State::Dropping);
    // The flag that marked this load as a retry is already used up, while checkpointIndex above
    // keeps its value.
    EXPECT_FALSE(game::LoadingManager::Instance()->isIngame);
    EXPECT_TRUE(gm()->driveCamera->enabled());
    EXPECT_FALSE(ui()->popupIntro->activeSelf());
    EXPECT_TRUE(RunUntil([&] { return intro->state() == game::LevelIntro::State::Ended; }, 1.1));
    EXPECT_TRUE(car()->canControl());
    // The retry offers the next-checkpoint button (checkpoint 1 is not the last).
    EXPECT_TRUE(ui()->buttonNextCheckpoint->activeSelf());
    // Checkpoints up to the one reached stay hidden.
    auto& cps = game::TrackController::Instance()->listCheckpoints;
    EXPECT_FALSE(cps[0]->gameObject()->activeSelf());
    EXPECT_FALSE(cps[1]->gameObject()->activeSelf());
    EXPECT_TRUE(cps[2]->gameObject()->activeSelf());
}

// The ads of this test come from the simulated mediation SDK in its automatic mode.
class SkipWithAds : public SessionFlow {
protected:
    SkipWithAds() {
        // Installed before a level is loaded, so the ads find the simulated services from the
        // start. AdManager's static state would outlive a test in the same process, hence the
        // reset that follows.
        sims_.Install(dir_.path(), /*scripted=*/false);
        game::AdManager::ResetStatics();
    }
    // The body runs before dir_, sims_ and the base fixture are destroyed, so the services are
    // reset while all of these still exist.
    ~SkipWithAds() override {
        sims_.Reset();
    }
    // Leaves the test on the lose screen with the record at the checkpoint. The body is moved 14
    // down and 30 to the side, which puts it in the out-of-range zone.
    void LoseAtCheckpoint(int index) {
        LoadLevel(game::GameMode::Track, 0);
        DriveToCheckpoint(index);
        car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, -14, 30));
        ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 5.0));
        Step(1.5);
    }
    // Declared before sims_, so it is created first and destroyed last: the services are given its
    // path.
    testing_support::TempDir dir_;
    testing_support::SimulatedServices sims_;
};

TEST_F(SkipWithAds, FirstNextCheckpointSkipIsFreeTheSecondNeedsARewardedAd) {
    // 0 means that the free skip has not been used; the marker shown on the button and the cost of
    // the skip depend on it.
    ASSERT_EQ(profile().firstSkipCheckpoint, 0);
    LoseAtCheckpoint(0);
    // Retry: the next-checkpoint button is offered (free marker).
    Tap(build().ui.loseRetryButton);
    ASSERT_TRUE(RunUntil([&] { return gm() && car() && !ui()->IsLoseShowing() && activeScene() == 1; }, 20.0));
    Step(0.2);
    ASSERT_TRUE(ui()->buttonNextCheckpoint->activeSelf());
    // Child 0 marks the free skip and child 1 the one paid with an ad; one of the two shows at a
    // time.
    EXPECT_TRUE(ui()->buttonNextCheckpoint->transform()->GetChild(0)->gameObject()->activeSelf());
    EXPECT_FALSE(ui()->buttonNextCheckpoint->transform()->GetChild(1)->gameObject()->activeSelf());
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 3.0));
    // Lose again and take the free skip.
    car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, -14, 30));
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 5.0));
    Step(1.5);
    // A reload is told by a new spawn (a new session manager may well reuse the old one's address).
    int before = Count("spawn");
    Tap(build().ui.loseNextCheckpointButton);
    // The free skip is spent at the tap itself, before the reload has happened.
    EXPECT_EQ(profile().firstSkipCheckpoint, 1);
    ASSERT_TRUE(RunUntil([&] { return gm() && Count("spawn") > before; }, 1.0)) << "the free skip reloads at once";
    EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, 1);
    const auto cp1 = game::TrackController::Instance()->listCheckpoints[1]->transform()->position();
    EXPECT_NEAR(car()->transform()->position().x, cp1.x, 0.5);
    EXPECT_FALSE(ui()->buttonNextCheckpoint->activeSelf()) << "not offered right after a skip";

    // Retry from checkpoint 1, then the paid skip: nothing happens until the rewarded ad has paid.
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 3.0));
    car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, -14, 30));
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 5.0));
    Step(1.5);
    // The plain retry brings back the button that was withheld after the skip, now with the ad
    // marker.
    Tap(build().ui.loseRetryButton);
    ASSERT_TRUE(RunUntil([&] { return gm() && car() && !ui()->IsLoseShowing() && activeScene() == 1; }, 20.0));
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 3.0));
    ASSERT_TRUE(ui()->buttonNextCheckpoint->activeSelf());
    EXPECT_TRUE(ui()->buttonNextCheckpoint->transform()->GetChild(1)->gameObject()->activeSelf());
    car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, -14, 30));
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 5.0));
    Step(1.5);
    before = Count("spawn");
    Tap(build().ui.loseNextCheckpointButton);
    // No spawn for 2 s, though the free skip needed at most 1 s. The record moves from 1 to 2 only
    // when the ad has paid.
    EXPECT_FALSE(RunUntil([&] { return Count("spawn") > before; }, 2.0)) << "the paid skip waits for the ad";
    EXPECT_TRUE(game::AdManager::Instance()->isAdShowing);
    ASSERT_TRUE(RunUntil([&] { return gm() && Count("spawn") > before; }, 15.0)) << "the reward skips";
    EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, 2);
}

TEST_F(SkipWithAds, PauseStopsTheGameClockWhileRealTimeAdWaitsGoOn) {
    LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
    WaitForControl();
    game::AdManager* ads = game::AdManager::Instance();
    ads->SetAdsInterval();  // closes the pacing gate; it reopens after a real-time wait
    ASSERT_FALSE(ads->doneAdsInterval);
    bool delayed = false;
    // Registered before the pause, so it is still pending when the game clock stops.
    gm()->DelayDoFunction(1.0f, [&] { delayed = true; });
    Tap(build().ui.pauseButton);
    ASSERT_TRUE(build().ui.popupPause->gameObject()->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 0.0f);
    const double gameTime = engine::Time::time();
    const engine::Vector3 carAt = car()->transform()->position();
    // Longer than the pacing wait and also longer than the 1 s delay above, so a delay that ran on
    // real time would have fired by the end of it.
    Step(game::RemoteConfigControl::interstitialAds_Interval + 1.0);
    EXPECT_NEAR(engine::Time::time(), gameTime, 1e-6);
    EXPECT_FALSE(delayed) << "game-clock delays stand still";
    EXPECT_LT((car()->transform()->position() - carAt).magnitude(), 0.01f);
    EXPECT_TRUE(ads->doneAdsInterval) << "the real-time pacing wait ran out during the pause";
    Tap(build().ui.pauseContinueButton);
    EXPECT_EQ(engine::Time::timeScale(), 1.0f);
    // Covers the full 1 s delay even if none of it had run before the pause.
    Step(1.1);
    EXPECT_TRUE(delayed);
}

}  // namespace
}  // namespace session_test
