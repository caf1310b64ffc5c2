// The game's rules at the car simulation's points, on a flat ground with the real player car: which collisions
// count as hits, what hits do after the run ended, the wheel-off prompt, the flip reset, the stuck loss and the
// brake drag.
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "game/session/car_volumes.h"
#include "rules_fixture.h"
#include "vehicle/car_wheel.h"

namespace session_test {
namespace {

// Adds walls and direct hits to the shared rules world. Some tests drive the real car into things;
// others call the rule hooks themselves to get an exact number of hits at an exact moment.
class CarRules : public RulesWorld {
protected:
    // A collider without a body, so the wall does not move when struck. It is 1 thick along x, the
    // way the car drives, 3 high and 12 wide; a centre at y 1.5 stands it on the ground.
    engine::GameObject* AddWall(const engine::Vector3& at, int layer = 0) {
        engine::GameObject* w = engine::GameObject::Create("Wall");
        w->transform()->set_position(at);
        w->AddComponent<engine::BoxCollider>()->size = {1, 3, 12};
        w->set_layer(layer);
        return w;
    }
    // Holds the car still (engine idling, brakes off) for `seconds`.
    void HoldStill(double seconds) { Drive({0, 0, 0, 0}, seconds); }
    bool LoseShowing() { return ui()->IsLoseShowing(); }
    // Calls the damage hook with an empty collision instead of making contact. The count then
    // rises by exactly `times`, whatever the car's speed or the layers involved.
    void Hit(int times) {
        engine::Collision c;
        for (int i = 0; i < times; ++i) car()->rules->OnDamagingCollision(*car(), c, 1.0f);
    }
};

// The first case is the one that counts. Each other case changes a single condition, speed, layer
// or the damage switch, and that alone must stop the hit.
TEST_F(CarRules, OnlyFastCollisionsWithDamageLayersCountAsHits) {
    struct Case {
        const char* what;
        float runUp;  // metres from a standing start to the wall
        int layer;
        bool damageOn;
        bool counts;
    };
    const int water = engine::LayerMask::NameToLayer("Water");
    for (const Case& c : {Case{"fast into a wall", 40, 0, true, true}, Case{"creeping into it", 0.8f, 0, true, false},
                          Case{"a wall outside the damage layers", 40, water, true, false},
                          Case{"damage switched off", 40, 0, false, false}}) {
        SCOPED_TRACE(c.what);
        BuildWorld(game::GameMode::VizuRivoz);
        // The wall's centre lies 3 units beyond the run-up, since the car has length ahead of its
        // own centre and the wall is half a unit thick on the near side.
        AddWall({c.runUp + 3.0f, 1.5f, 0}, c.layer);
        Settle();
        car()->damageEnabled = c.damageOn;
        // Full throttle for the long run-up, 15% for the 0.8 m one so that the car arrives slowly.
        // The drive ends at the first counted hit; the cases that must not count run the full 6 s.
        Drive({c.runUp > 1 ? 1.0f : 0.15f, 0, 0, 0}, 6.0, [&] { return car()->countDamage > 0; });
        EXPECT_EQ(car()->countDamage > 0, c.counts) << "hits " << car()->countDamage;
        EXPECT_EQ(ui()->scoreDamage > 0, c.counts) << "score " << ui()->scoreDamage;
        if (c.counts) {
            // Each hit is worth at least 10000 and less than 11000, so two hits, for example, give
            // 20000 up to just under 22000.
            EXPECT_GE(ui()->scoreDamage, 10000 * car()->countDamage);
            EXPECT_LT(ui()->scoreDamage, 11000 * car()->countDamage);
            EXPECT_TRUE(Happened("hit 1"));
        }
        // The old engine has to go before the next is built; assigning make_unique alone would
        // construct the new one while the old still lived. The events are cleared so that a "hit
        // 1" from this case cannot satisfy the next.
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
        events.clear();
    }
}

TEST_F(CarRules, HitsAfterTheRunEndedChangeNoEffectsButStillRaiseTheScore) {
    BuildWorld(game::GameMode::Track);
    Settle();
    // Set before the hits, so all 25 fall after the end of the run.
    gm()->isGameEnd = true;
    Hit(25);
    // Gives effects that would come with a delay the time to show before their absence is checked.
    Step(3.0);
    EXPECT_EQ(car()->countDamage, 25);
    EXPECT_FALSE(gm()->fxSmoke1->activeSelf());
    EXPECT_FALSE(gm()->fxSmoke2->activeSelf());
    EXPECT_FALSE(ui()->uiWarningExplosion->activeSelf());
    EXPECT_FALSE(Happened("explosion"));
    EXPECT_FALSE(LoseShowing());
    EXPECT_GE(ui()->scoreDamage, 25 * 10000);
}

TEST_F(CarRules, AHitBetweenTheWinContactAndTheLandingStillWinsAVizuRivozRun) {
    // At 10000 to just under 11000 a hit, two hits stay below 22000 and miss the 30000, while a
    // third reaches it.
    BuildWorld(game::GameMode::VizuRivoz, {0, 0.4f, 0}, /*scoreRequire=*/30000);
    Settle(1.2f);
    ASSERT_EQ(ui()->scoreVizuRivozRequire, 30000);
    Hit(2);
    EXPECT_FALSE(gm()->isVizuRivozWin);
    // The win volume at the car: contact, then a third hit inside the 2 s before the landing step.
    engine::GameObject* platform = engine::GameObject::Create("LandingPlatform");
    platform->AddComponent<game::LandingPlatform>();
    engine::GameObject* volumes = engine::GameObject::Create("Volumes");
    volumes->transform()->SetParent(platform->transform(), false);
    engine::GameObject* win = engine::GameObject::Create("Win");
    win->transform()->SetParent(volumes->transform(), false);
    auto* volume = win->AddComponent<game::CarVolumeWin>();
    // The volume has no collider of its own here, so the contact is reported by hand with the
    // car's collider.
    volume->OnTriggerEnter(car()->gameObject()->GetComponent<engine::Collider>());
    EXPECT_TRUE(gm()->isGameEnd);
    Step(1.0);
    // The run has already ended, but the score still rises, and reaching the requirement turns the
    // result into a win at once, with no further step.
    Hit(1);
    EXPECT_TRUE(gm()->isVizuRivozWin);
    EXPECT_TRUE(RunUntil([&] { return Happened("win"); }, 4.5));
    EXPECT_FALSE(LoseShowing());
}

// The two prompts follow different rules: the explosion warning holds back the notification but
// not the tutorial, while an ended run or a showing lose popup holds back both.
TEST_F(CarRules, ALostWheelPromptsTheRepairUnlessTheRunIsOver) {
    struct Case {
        const char* what;
        bool warningShown, gameEnd, loseShown;
        bool tut, noti;
    };
    for (const Case& c : {Case{"driving", false, false, false, true, true},
                          Case{"explosion warning up", true, false, false, true, false},
                          Case{"after the run ended", false, true, false, false, false},
                          Case{"lose popup showing", false, false, true, false, false}}) {
        SCOPED_TRACE(c.what);
        BuildWorld(game::GameMode::Track);
        Settle();
        ui()->uiWarningExplosion->SetActive(c.warningShown);
        gm()->isGameEnd = c.gameEnd;
        if (c.loseShown) game::ShowLose("YOUR CAR IS OUT OF RANGE!");
        ASSERT_TRUE(car()->DetachWheel(0, {0, 200, 300}));
        EXPECT_EQ(ui()->tutRepair->activeSelf(), c.tut);
        EXPECT_EQ(ui()->notiRepair->activeSelf(), c.noti);
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
    }
}

// The 5 and 12 km/h rows put the crawl limit somewhere between them. The last two rows leave the
// car on its roof for the whole wait.
TEST_F(CarRules, AnUpturnedCarAtACrawlIsPutUprightAfterThreeSeconds) {
    struct Case {
        const char* what;
        float slideKmh;
        bool autoReset, gameEnd;
        bool resets;
    };
    for (const Case& c : {Case{"lying still", 0, true, false, true}, Case{"sliding at 5 km/h", 5, true, false, true}, Case{"sliding at 12 km/h", 12, true, false, false},
                          Case{"automatic reset off", 0, false, false, false},
                          Case{"after the run ended", 0, true, true, false}}) {
        SCOPED_TRACE(c.what);
        BuildWorld(game::GameMode::Track);
        Settle();
        car()->autoReset = c.autoReset;
        gm()->isGameEnd = c.gameEnd;
        // On its roof (a car on its side falls back onto its wheels).
        car()->body()->set_position({0, 1.6f, 0});
        car()->body()->set_rotation(engine::Quaternion::Euler(0, 90, 180));
        Settle(0.5f);
        ASSERT_GT(car()->RollAngle(), 60.0f);
        ASSERT_LT(car()->RollAngle(), 300.0f);
        // The car was already upside down during the half second of settling, so that time belongs
        // to the three seconds.
        const double lyingSince = engine::Time::time() - 0.5;
        float lastY = car()->transform()->position().y, jump = 0;
        const bool upright = RunUntil(
            [&] {
                // Set again on every check, as friction would otherwise slow the slide and turn
                // the 12 km/h case into a crawl. Division by 3.6 gives m/s: 12 km/h is about 3.33.
                if (c.slideKmh > 0) car()->body()->set_velocity({0, 0, c.slideKmh / 3.6f});
                const float y = car()->transform()->position().y;
                // Height gained since the previous check. The run stops at the check that finds
                // the car upright, so the value left over is the lift of the reset itself.
                jump = y - lastY;
                lastY = y;
                const float roll = car()->RollAngle();
                // The angle runs from 0 to 360, so upright lies at both ends of the range.
                return roll < 5 || roll > 355;
            },
            4.0);
        EXPECT_EQ(upright, c.resets);
        if (c.resets) {
            EXPECT_NEAR(jump, 3.0f, 0.3f) << "raised by 3 units";
            EXPECT_GT(engine::Time::time() - lyingSince, 3.0);
            EXPECT_LT(engine::Time::time() - lyingSince, 3.3);
        }
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
    }
}

TEST_F(CarRules, AVizuRivozCarStillBelowTheStuckLineLosesAfterSevenSecondsInAll) {
    // Spawned high: the ground is far below the stuck line (spawn height - 2).
    BuildWorld(game::GameMode::VizuRivoz, {0, 6, 0});
    Settle(2.0f);
    // Spawned at 6, the line is at 4, and the car has dropped below it while settling.
    ASSERT_LT(car()->transform()->position().y, car()->posStartY);
    const float before = car()->loseTime;
    EXPECT_GT(before, 0.0f) << "counting since it came down below the line";
    // Tops the count up to about 4 s, however much of the settling time was already counted.
    HoldStill(4.0 - before);
    // Speeding up stops the count without resetting it.
    Drive({1, 0, 0, 0}, 2.0);
    ASSERT_GT(car()->speedKmh(), 10.0f);
    // Slightly above 4 s is normal: the count goes on until the car passes 10 km/h.
    const float counted = car()->loseTime;
    EXPECT_GT(counted, 3.9f);
    EXPECT_LT(counted, 5.0f);
    Drive({1, 0, 0, 0}, 0.5);
    EXPECT_EQ(car()->loseTime, counted) << "no count while fast";
    // RunUntil does not drive the car, so the brake input is given again on each check.
    ASSERT_TRUE(RunUntil([&] {
        car()->SetInputs({0, 1, 0, 0});
        return car()->speedKmh() < 10.0f;
    }, 5.0));
    const double slowAt = engine::Time::time();
    ASSERT_TRUE(RunUntil([&] { return LoseShowing(); }, 4.0));
    // The count resumes where it stopped: with 4.2 s counted, for example, 2.8 s remain. Had it
    // been reset, the loss would need 7 s and miss the 4 s limit above.
    EXPECT_NEAR(engine::Time::time() - slowAt, 7.0 - counted, 0.1);
    EXPECT_TRUE(Happened("lose YOUR CAR IS STUCK!"));
    EXPECT_TRUE(car()->isShowResult);
}

// Each case lacks one condition. The Track car falls well below its line but is in the wrong mode;
// the VizuRivoz car spawns at 0.4, so its line at -1.6 is under the ground.
TEST_F(CarRules, StuckRuleOnlyInVizuRivozBelowTheLine) {
    struct Case {
        game::GameMode mode;
        float spawnY;
    };
    for (const Case& c : {Case{game::GameMode::Track, 6}, Case{game::GameMode::VizuRivoz, 0.4f}}) {
        SCOPED_TRACE(game::ToString(c.mode));
        BuildWorld(c.mode, {0, c.spawnY, 0});
        // Two seconds longer than the seven that would lose the run.
        HoldStill(9.0);
        EXPECT_FALSE(LoseShowing());
        EXPECT_EQ(car()->loseTime, 0.0f);
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
    }
}

TEST_F(CarRules, BrakingOnTheGroundAddsDragUntilTheRunEnds) {
    BuildWorld(game::GameMode::Track);
    Settle();
    Drive({1, 0, 0, 0}, 2.0);
    EXPECT_FLOAT_EQ(car()->body()->drag, 0.01f);
    Drive({0, 1, 0, 0}, 0.1);
    EXPECT_FLOAT_EQ(car()->body()->drag, 1.0f);
    // Together with the 0.05 below this pins the threshold: a brake input of 0.04 is ignored and
    // 0.05 already counts as braking.
    Drive({0, 0.04f, 0, 0}, 0.1);
    EXPECT_FLOAT_EQ(car()->body()->drag, 0.01f);
    Drive({0, 0.05f, 0, 0}, 0.1);
    EXPECT_FLOAT_EQ(car()->body()->drag, 1.0f);
    // In the air no wheel touches the ground.
    car()->body()->set_position(car()->transform()->position() + engine::Vector3(0, 20, 0));
    // Too short for the car to come back down from 20 units up, so the full brake finds no wheel
    // on the ground.
    Drive({0, 1, 0, 0}, 0.2);
    EXPECT_FLOAT_EQ(car()->body()->drag, 0.01f);
    // The explosion's drag stays while the wreck brakes.
    Drive({0, 1, 0, 0}, 3.0);
    // The three seconds before this let the car land, so the wreck brakes on the ground, where the
    // rule would otherwise set the drag to 1.
    gm()->DestroyCar();
    Drive({0, 1, 0, 0}, 0.5);
    EXPECT_FLOAT_EQ(car()->body()->drag, 10.0f);
}

}  // namespace
}  // namespace session_test
