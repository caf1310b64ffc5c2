// What the HUD tells the player on the real game scene: each scoring hit pops what it added beside the score,
// the score never reads "00" before the first hit, and the repair button offers nothing (no ad, no badge) for a
// car that is whole.
#include "engine/physics/collision.h"
#include "engine/ui/text.h"
#include "game/ads/ad_manager.h"
#include "game/profile/utility.h"
#include "session_fixture.h"
#include "vehicle/car_controls.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_rules.h"

namespace session_test {
namespace {

// Checks the HUD on a fully loaded game scene with the autopilot off, so the car is left to what
// the test does. Each test loads a level, stops if no session manager came up, waits until the car
// can be controlled, and then acts and reads the widgets back. Damage comes from calling the car's
// rules directly, while taps and keys go in through the engine's event system and input.
class HudFeedback : public SessionFixture {
protected:
    // Needs no contact in the physics world: a default Collision goes straight to the rules. car()
    // must already be non-null, so call this after the wait for control.
    void Hit() {
        engine::Collision c;
        car()->rules->OnDamagingCollision(*car(), c, 1.0f);
    }
};

TEST_F(HudFeedback, EveryScoringHitPopsWhatItAddedBesideTheScore) {
    LoadLevel(game::GameMode::VizuRivoz, 0, /*autoplay=*/false);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 30.0));
    EXPECT_EQ(ui()->textScore->text, "0");
    engine::Text* pop = ui()->textScorePop.get();
    ASSERT_NE(pop, nullptr);
    EXPECT_FALSE(pop->gameObject()->activeInHierarchy());

    int before = ui()->scoreDamage;
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Hit();
        // scoreDamage is a running total, so the difference from the last reading isolates this
        // hit; the pop must show that, not the total.
        const int added = ui()->scoreDamage - before;
        ASSERT_GE(added, 10000);
        ASSERT_LT(added, 11000);
        EXPECT_TRUE(pop->gameObject()->activeInHierarchy());
        EXPECT_EQ(pop->text, "+" + game::FormatGrouped(added));
        before = ui()->scoreDamage;
        Step(0.3);
    }
    // The total counts up to the score; the last pop floats off and goes.
    Step(1.5);
    EXPECT_EQ(ui()->textScore->text, game::FormatGrouped(ui()->scoreDamage));
    // activeSelf, unlike activeInHierarchy, proves that the pop itself was switched off and not
    // merely hidden by a parent.
    EXPECT_FALSE(pop->gameObject()->activeSelf());
}

TEST_F(HudFeedback, TheRepairButtonOffersNothingForAWholeCar) {
    LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 30.0));
    Frames(1);
    engine::Button* repair = build().ui.repairButton;
    EXPECT_FALSE(ui()->notiRepair->activeSelf());
    EXPECT_FALSE(repair->interactable) << "a whole car has nothing to repair";
    // Goes through the event system, so the button's own interactable check is exercised too.
    Tap(repair);
    EXPECT_FALSE(game::AdManager::Instance()->isAdShowing);

    Hit();
    Frames(1);
    EXPECT_TRUE(repair->interactable) << "a damaged car can be repaired";
    EXPECT_FALSE(ui()->notiRepair->activeSelf()) << "the badge waits for a lost wheel or the warning";
}

TEST_F(HudFeedback, OnScreenPedalsAndButtonsLightUpForTheKeyboard) {
    LoadLevel(game::GameMode::Track, 0, /*autoplay=*/false);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_TRUE(RunUntil([&] { return car()->canControl(); }, 30.0));
    engine::CarControls* controls = engine::VehicleSystem::Find()->playerDashboard()->controls.get();
    ASSERT_NE(controls, nullptr);
    auto held = [](engine::TouchPedal* p) { return p->look.tint->color == p->look.heldColor; };
    struct Case {
        engine::Key key;
        engine::TouchPedal* lit;
    };
    for (const Case& c : {Case{engine::Key::W, controls->gas.get()}, Case{engine::Key::S, controls->brake.get()},
                          Case{engine::Key::A, controls->left.get()}, Case{engine::Key::D, controls->right.get()},
                          Case{engine::Key::Space, controls->handbrake.get()}}) {
        SCOPED_TRACE(static_cast<int>(c.key));
        ASSERT_NE(c.lit, nullptr);
        engine().input().QueueKey(c.key, true);
        Step(0.3);
        // Checks all five controls for each key: with W down, gas must be lit and the other four
        // must not.
        for (engine::TouchPedal* p : {controls->gas.get(), controls->brake.get(), controls->left.get(),
                                      controls->right.get(), controls->handbrake.get()})
            EXPECT_EQ(held(p), p == c.lit) << p->gameObject()->name();
        // Without this release W would still be down in the S round, and gas would count as
        // wrongly lit.
        engine().input().QueueKey(c.key, false);
        Step(0.3);
        EXPECT_FALSE(held(c.lit)) << "back to idle when the key is let go";
    }
}

}  // namespace
}  // namespace session_test
