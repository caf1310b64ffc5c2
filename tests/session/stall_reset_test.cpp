// A stalled car's way out, on the real game scene of Track 1 with a keyboard player: the car comes to the loop
// too slowly and stalls at its foot; R puts it back on the track at the last checkpoint and it drives off again;
// a stall the player does nothing about ends by itself.
#include <fmt/format.h>

#include <string>

#include "engine/input/input.h"
#include "game/ingame_ui/pause_key.h"
#include "game/session/car_volumes.h"
#include "game/session/track_controller.h"
#include "session_fixture.h"
#include "vehicle/car_dashboard.h"

namespace session_test {
namespace {

class StallReset : public SessionFixture {
protected:
    void Key(engine::Key k, bool down) { engine().input().QueueKey(k, down); }
    void Press(engine::Key k) {
        Key(k, true);
        Frames(1);
        Key(k, false);
        Frames(1);
    }
    engine::Vector3 CarAt() { return car()->transform()->position(); }
    std::string Where() {
        const auto p = CarAt();
        return fmt::format("t={:.1f} car ({:.1f},{:.1f},{:.1f}) {:.0f} km/h", engine::Time::time(), p.x, p.y, p.z,
                           car()->speedKmh());
    }

    // Starts at the second checkpoint (a retry from it), waits for the controls, and drives towards the loop
    // as a player who lets go of the gas too early: a short burst, a long coast, then full throttle at the foot.
    void ComeToTheLoopTooSlowly() {
        game::LoadingManager* loading = game::LoadingManager::Instance();
        loading->isIngame = true;
        loading->checkpointIndex = 1;
        LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
        ASSERT_NE(gm(), nullptr) << build().error;
        ASSERT_TRUE(RunUntil([&] { return car() && car()->canControl(); }, 10.0));
        cp_ = game::TrackController::Instance()->listCheckpoints[1]->transform()->position();
        ASSERT_NEAR(CarAt().x, cp_.x, 1.0);
        Key(engine::Key::W, true);
        Step(1.0);
        Key(engine::Key::W, false);
        ASSERT_TRUE(RunUntil([&] { return CarAt().x > 392; }, 30.0)) << Where();
        Key(engine::Key::W, true);  // and it stays down
    }
    engine::Vector3 cp_;
};

TEST_F(StallReset, TheResetKeyPutsAStalledCarBackAtTheCheckpointAndItDrivesOff) {
    ComeToTheLoopTooSlowly();
    // Full throttle, but too slow for the loop: the car gets nowhere.
    Step(4.0);
    EXPECT_LT(CarAt().x, 425.0f) << Where();
    EXPECT_FALSE((Count("reset") > 0));

    Press(engine::Key::R);
    ASSERT_TRUE((Count("reset") > 0)) << Where();
    EXPECT_NEAR(CarAt().x, cp_.x, 1.0) << Where();
    EXPECT_NEAR(CarAt().z, cp_.z, 1.0);
    EXPECT_LT(car()->speedKmh(), 2.0f);
    EXPECT_GT(car()->transform()->up().y, 0.99f) << "upright";
    EXPECT_GT(car()->transform()->forward().x, 0.99f) << "facing down the track";
    // Still holding the gas, it gets going again.
    Step(3.0);
    EXPECT_GT(CarAt().x, cp_.x + 20) << Where();
    EXPECT_FALSE(ui()->IsLoseShowing());
}

TEST_F(StallReset, AStallTheDriverDoesNothingAboutEndsByItself) {
    ComeToTheLoopTooSlowly();
    std::string trace;
    for (int i = 0; i < 60 && !Happened("stall"); ++i) {
        RunUntil([&] { return Happened("stall"); }, 0.5);
        trace += Where() + "\n";
    }
    ASSERT_TRUE(Happened("stall")) << "the stall never ended:\n" << trace;
    EXPECT_TRUE((Count("reset") > 0));
    EXPECT_NEAR(CarAt().x, cp_.x, 1.0) << Where();
    EXPECT_FALSE(ui()->IsLoseShowing());
}

// Put back once, the car stalls again before it reaches another checkpoint (here it is held where it stands, as
// a wreck on three wheels wedged at the foot of the loop would be, while the driver keeps the gas down): the run
// ends as stuck instead of a second reset.
TEST_F(StallReset, AStallAfterAStallResetEndsTheRunAsStuck) {
    ComeToTheLoopTooSlowly();
    ASSERT_TRUE(RunUntil([&] { return Happened("stall"); }, 40.0)) << Where();
    ASSERT_EQ(Count("reset"), 1);
    car()->body()->isKinematic = true;
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing(); }, 30.0)) << Where();
    EXPECT_EQ(Count("stall"), 2);
    EXPECT_EQ(Count("reset"), 1) << "no second reset";
    EXPECT_EQ(Count("lose YOUR CAR IS STUCK!"), 1);
}

TEST_F(StallReset, NoResetDuringTheIntroNorForACarThatIsDriving) {
    LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
    ASSERT_NE(gm(), nullptr) << build().error;
    // Before the first frame: no HUD button and no touch control drawn yet (the intro decides).
    EXPECT_FALSE(build().ui.hudControls->activeSelf());
    engine::CarDashboard* dash = engine::VehicleSystem::Find()->playerDashboard();
    ASSERT_NE(dash, nullptr);
    EXPECT_FALSE(dash->drivingButtons->activeSelf());
    Frames(2);
    ASSERT_FALSE(car()->canControl());
    EXPECT_FALSE(build().ui.resetButton->gameObject()->activeInHierarchy()) << "hidden with the intro";
    EXPECT_FALSE(build().ui.pauseButton->gameObject()->activeInHierarchy());
    Press(engine::Key::R);
    EXPECT_FALSE((Count("reset") > 0));
    EXPECT_FALSE(gm()->ResetCar());

    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 30.0));
    EXPECT_TRUE(build().ui.resetButton->gameObject()->activeInHierarchy());
    // Full throttle along the start straight: moving, so no stall reset.
    Key(engine::Key::W, true);
    Step(8.0);
    EXPECT_FALSE(Happened("stall")) << Where();
    // The on-screen button does what R does: back to the last checkpoint passed.
    ASSERT_EQ(game::LoadingManager::Instance()->checkpointIndex, 0) << Where();
    const engine::Vector3 back = gm()->RespawnPoint();
    EXPECT_NEAR(back.x, game::TrackController::Instance()->listCheckpoints[0]->transform()->position().x, 0.01);
    Tap(build().ui.resetButton);
    EXPECT_TRUE((Count("reset") > 0));
    EXPECT_LT(engine::Vector3::Distance(CarAt(), back), 1.5f) << Where();
}

}  // namespace
}  // namespace session_test
