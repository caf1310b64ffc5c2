// The hazards and destructibles of a level, each on a small scene with the real player car or plain bodies.
#include <cmath>

#include "engine/physics/collision.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics.h"
#include "game/session/car_volumes.h"
#include "rules_fixture.h"

#include "engine/render/camera.h"

namespace session_test {
namespace {

class Hazards : public RulesWorld {
protected:
    ~Hazards() override { engine::LayerMask::ResetToBuiltIn(); }

    // A pedestrian as the levels build it: a trigger around the walking figure on an object without a body, the
    // figure's parts as kinematic bodies below it. Built as a template and copied in, as level objects are.
    game::EnemyController* AddPedestrian(const engine::Vector3& at, float yaw = 0, float stride = 0.6f) {
        engine::ConstructionBatch batch;
        engine::GameObject* root = engine::GameObject::CreateTemplate("Pedestrian");
        root->transform()->set_position(at);
        root->transform()->set_rotation(engine::Quaternion::Euler(0, yaw, 0));
        auto* trigger = root->AddComponent<engine::BoxCollider>();
        trigger->isTrigger = true;
        trigger->center = {0, 1, 0};
        trigger->size = {1.2f, 2, 1.2f};
        auto* walk = root->AddComponent<game::PedestrianWalk>();
        walk->stride = stride;
        root->AddComponent<game::EnemyController>()->anim = walk;
        struct Part {
            const char* name;
            engine::Vector3 at, size;
            float mass;
        };
        const Part parts[] = {{"Body", {0, 1.1f, 0}, {0.45f, 0.7f, 0.3f}, 30},
                              {"Head", {0, 1.65f, 0}, {0.25f, 0.25f, 0.25f}, 5},
                              {"LegL", {-0.12f, 0.4f, 0}, {0.16f, 0.75f, 0.16f}, 10},
                              {"LegR", {0.12f, 0.4f, 0}, {0.16f, 0.75f, 0.16f}, 10}};
        for (const Part& p : parts) {
            engine::GameObject* go = engine::GameObject::CreateTemplate(p.name);
            go->transform()->SetParent(root->transform(), false);
            go->transform()->set_localPosition(p.at);
            go->AddComponent<engine::BoxCollider>()->size = p.size;
            auto* rb = go->AddComponent<engine::Rigidbody>();
            rb->mass = p.mass;
            rb->isKinematic = true;
        }
        engine::GameObject* copy = engine::Instantiate(root);
        engine::DestroyImmediate(root);
        return copy->GetComponent<game::EnemyController>();
    }

    engine::GameObject* AddBody(const std::string& name, const engine::Vector3& at, float size = 0.5f,
                                float mass = 1) {
        engine::GameObject* go = engine::GameObject::Create(name);
        go->transform()->set_position(at);
        go->AddComponent<engine::BoxCollider>()->size = {size, size, size};
        go->AddComponent<engine::Rigidbody>()->mass = mass;
        return go;
    }

    engine::Collider* CarBodyCollider() { return car()->gameObject()->GetComponent<engine::BoxCollider>(); }
};

// ---- pedestrian ----

TEST_F(Hazards, ThePlayerCarRunsPedestriansOverAtAnySpeedAndDrivesOn) {
    struct Case {
        float distance;  // run-up from a standing start: the speed at the figure
        float yaw, stride;
    };
    for (const Case& c : {Case{20, 0, 0.6f}, Case{200, 0, 0.6f}, Case{60, 90, 3.0f}}) {
        SCOPED_TRACE(testing::Message() << "run-up " << c.distance << " m, yaw " << c.yaw);
        BuildWorld(game::GameMode::Track);
        game::EnemyController* ped = AddPedestrian({c.distance, 0, 0}, c.yaw, c.stride);
        Settle();
        ASSERT_NE(car(), nullptr);
        ASSERT_EQ(ped->allRig.size(), 4u);
        for (auto& rb : ped->allRig) EXPECT_TRUE(rb->isKinematic) << "the animator drives the figure";

        ASSERT_TRUE(Drive({1, 0, 0, 0}, 30.0, [&] { return gm()->countBonus > 0; }))
            << "no hit; car at x=" << car()->transform()->position().x;
        EXPECT_GT(car()->speedKmh(), 30.0f);
        EXPECT_EQ(gm()->countBonus, 1);
        EXPECT_TRUE(Happened("pedestrian 1"));
        EXPECT_FALSE(ped->anim->enabled());
        for (auto& rb : ped->allRig) {
            EXPECT_FALSE(rb->isKinematic);
            EXPECT_TRUE(rb->useGravity);
        }
        EXPECT_TRUE(ui()->textFatality->gameObject()->activeSelf());

        // The figure flies off ahead of the car, which drives on through.
        const float speed = car()->speedKmh();
        Drive({1, 0, 0, 0}, 1.0);
        EXPECT_GT(car()->transform()->position().x, c.distance + 5.0f) << "the car got stuck on the figure";
        EXPECT_GT(car()->speedKmh(), speed * 0.6f);
        EXPECT_GT(ped->allRig[0]->transform()->position().x, c.distance + 1.0f);
        EXPECT_EQ(ui()->textFatality->text, "FATALITY");

        engine_.reset();  // a fresh world for the next case
        engine_ = std::make_unique<engine::Engine>();
        events.clear();
    }
}

TEST_F(Hazards, PedestrianImpulseIsSeventyPercentOfTheCarSpeedInKmh) {
    BuildWorld(game::GameMode::Track);
    game::EnemyController* ped = AddPedestrian({0, 0, 30});
    Settle();
    ASSERT_NE(car(), nullptr);
    // 100 km/h: an impulse of 70 on every body, straight away from the car.
    car()->body()->set_velocity({100 / 3.6f, 0, 0});
    ASSERT_NEAR(car()->speedKmh(), 100.0f, 0.01f);
    const engine::Vector3 dir = (ped->transform()->position() - car()->transform()->position()).normalized();
    ped->OnTriggerEnter(CarBodyCollider());
    for (auto& rb : ped->allRig) {
        SCOPED_TRACE(rb->gameObject()->name());
        const engine::Vector3 v = rb->velocity();
        EXPECT_NEAR(v.magnitude() * rb->mass, 70.0f, 0.01f);
        EXPECT_NEAR(engine::Vector3::Dot(v.normalized(), dir), 1.0f, 1e-4f);
    }
    EXPECT_EQ(gm()->countBonus, 1);
    // The cabin coming in behind the body is the same car, not a second contact; the car leaves with both.
    engine::Collider* cabin = car()->transform()->Find("Cabin")->gameObject()->GetComponent<engine::Collider>();
    ped->OnTriggerEnter(cabin);
    EXPECT_EQ(gm()->countBonus, 1);
    ped->OnTriggerExit(CarBodyCollider());
    ped->OnTriggerExit(cabin);
    Step(1.0);
    EXPECT_EQ(ui()->textFatality->text, "FATALITY");

    // A second contact counts again; the marker, still shown, is not typed in again. At 1.4 km/h the impulse is 0.
    ui()->textFatality->text = "still shown";
    car()->body()->set_velocity({1.4f / 3.6f, 0, 0});
    for (auto& rb : ped->allRig) rb->set_velocity({});
    ped->OnTriggerEnter(CarBodyCollider());
    EXPECT_EQ(gm()->countBonus, 2);
    for (auto& rb : ped->allRig) EXPECT_EQ(rb->velocity().magnitude(), 0.0f);
    Step(1.0);
    EXPECT_EQ(ui()->textFatality->text, "still shown");

    // Only the player's collider counts.
    engine::GameObject* other = AddBody("Crate", {0, 3, 30});
    ped->OnTriggerEnter(other->GetComponent<engine::Collider>());
    EXPECT_EQ(gm()->countBonus, 2);
}

// ---- meteorite ----

TEST_F(Hazards, AMeteoriteDivesAtTheGroundAndDisappearsOnItsFirstCollision) {
    BuildWorld(game::GameMode::Track);
    engine::GameObject* m = nullptr;
    {
        engine::ConstructionBatch batch;
        m = engine::GameObject::Create("Meteorite");
        m->transform()->set_position({0, 30, 40});
        m->AddComponent<engine::SphereCollider>()->radius = 1;
        auto* rb = m->AddComponent<engine::Rigidbody>();
        rb->mass = 500;
        rb->useGravity = false;  // hung in the sky: only the dive pulls it down
        m->AddComponent<game::MeteoriteController>();
    }
    Frames(2);
    auto* rb = m->GetComponent<engine::Rigidbody>();
    // One step of 1000 m/s² straight down, whatever the mass.
    EXPECT_NEAR(rb->velocity().y, -1000.0f / 60.0f, 0.5f);
    EXPECT_NEAR(rb->velocity().x, 0.0f, 1e-3f);
    EXPECT_FALSE(rb->useGravity);
    ASSERT_TRUE(RunUntil([&] { return !m->activeSelf(); }, 3.0)) << "it never landed";
    EXPECT_LT(m->transform()->position().y, 2.0f) << "it went at the ground";
    EXPECT_TRUE(rb->useGravity);
}

// ---- breakable obstacle ----

TEST_F(Hazards, ABreakableBreaksOnlyWhenAVehicleHitsItFasterThanItsThreshold) {
    BuildWorld(game::GameMode::Track);
    engine::GameObject* whole = AddBody("Whole", {0, 1, 40}, 1, 200);
    engine::GameObject* pieces = engine::GameObject::Create("Pieces");
    pieces->SetActive(false);
    auto* br = whole->AddComponent<game::BreakableObstacle>();
    br->pieceContainer = pieces;
    Settle();
    engine::Collider* cabin = car()->transform()->Find("Cabin")->gameObject()->GetComponent<engine::Collider>();
    ASSERT_TRUE(cabin->gameObject()->CompareTag("Vehicle"));
    struct Case {
        engine::Collider* by;
        float speed;
        bool breaks;
    };
    // Any part of the car counts (its "Player" body box as much as its "Vehicle" cabin); a loose box does not.
    engine::Collider* stray = AddBody("Stray", {0, 1, -40}, 1, 200)->GetComponent<engine::Collider>();
    for (const Case& c : {Case{cabin, 25.0f, false}, Case{stray, 40.0f, false}, Case{CarBodyCollider(), 25.5f, true}}) {
        SCOPED_TRACE(testing::Message() << c.by->gameObject()->name() << " at " << c.speed);
        engine::Collision hit;
        hit.collider = c.by;
        hit.gameObject = c.by->gameObject();
        hit.relativeVelocity = engine::Vector3(0, 0.6f, -0.8f) * c.speed;
        br->OnCollisionEnter(hit);
        EXPECT_EQ(whole->activeSelf(), !c.breaks);
        EXPECT_EQ(pieces->activeSelf(), c.breaks);
    }
}

TEST_F(Hazards, TheRealCarSmashesABreakableBeamWithWhicheverPartMeetsIt) {
    // A beam at cabin height (the "Vehicle" cabin meets it, the "Player" body passes below) and one at bumper
    // height (only the body box meets it): both break.
    for (bool bumper : {false, true}) {
        SCOPED_TRACE(bumper ? "bumper height" : "cabin height");
        BuildWorld(game::GameMode::VizuRivoz);
        Settle();
        const engine::Bounds body = CarBodyCollider()->bounds();
        const engine::Bounds cabin =
            car()->transform()->Find("Cabin")->gameObject()->GetComponent<engine::Collider>()->bounds();
        ASSERT_GT(cabin.max().y, body.max().y + 0.2f);
        const float centre = bumper ? body.center.y : body.max().y + 0.58f;
        engine::GameObject* whole = AddBody("Whole", {40, centre, 0}, bumper ? 0.4f : 1.0f, 200);
        whole->transform()->set_localScale({1, 1, bumper ? 20.0f : 8.0f});
        whole->GetComponent<engine::Rigidbody>()->useGravity = false;
        engine::GameObject* pieces = engine::GameObject::Create("Pieces");
        pieces->SetActive(false);
        auto* br = whole->AddComponent<game::BreakableObstacle>();
        br->relativeSpeedThreshold = 10;
        br->pieceContainer = pieces;
        EXPECT_TRUE(Drive({1, 0, 0, 0}, 10.0, [&] { return !whole->activeSelf(); }))
            << "car at x=" << car()->transform()->position().x;
        EXPECT_TRUE(pieces->activeSelf());
        EXPECT_TRUE(Happened("break Whole"));
        engine_.reset();
        engine_ = std::make_unique<engine::Engine>();
        events.clear();
    }
}

// The pieces of a broken obstacle come to rest and sleep (resting debris costs the physics nothing); from a
// while after the break on, a piece far from the camera is switched off while the ones in view stay.
TEST_F(Hazards, BrokenPiecesSettleAsleepAndFarOnesAreSwitchedOff) {
    BuildWorld(game::GameMode::VizuRivoz);
    Settle();
    if (!engine::Camera::main()) {
        engine::GameObject* cam = engine::GameObject::Create("Main Camera");
        cam->set_tag("MainCamera");
        cam->AddComponent<engine::Camera>();
    }
    // A beam at cabin height, as in the test above.
    const float bottom = CarBodyCollider()->bounds().max().y + 0.08f;
    engine::GameObject* whole = AddBody("Whole", {30, bottom + 0.5f, 0}, 1, 200);
    whole->transform()->set_localScale({1, 1, 8});
    whole->GetComponent<engine::Rigidbody>()->useGravity = false;
    engine::GameObject* pieces = engine::GameObject::Create("Pieces");
    std::vector<engine::Rigidbody*> bodies;
    for (int i = 0; i < 8; ++i) {
        // Beside the car's way, dropped from a little height so they tumble before they rest.
        engine::GameObject* piece =
            AddBody("Piece" + std::to_string(i), {31.5f, 1.5f, 8.0f + static_cast<float>(i)}, 0.5f, 2);
        piece->transform()->set_rotation(engine::Quaternion::Euler(20.0f * static_cast<float>(i), 35, 10));
        piece->transform()->SetParent(pieces->transform(), true);
        bodies.push_back(piece->GetComponent<engine::Rigidbody>());
    }
    pieces->SetActive(false);
    auto* br = whole->AddComponent<game::BreakableObstacle>();
    br->relativeSpeedThreshold = 10;
    br->pieceContainer = pieces;
    ASSERT_TRUE(Drive({1, 0, 0, 0}, 10.0, [&] { return !whole->activeSelf(); }));
    ASSERT_NE(pieces->GetComponent<game::DebrisSettle>(), nullptr);
    engine::Camera::main()->transform()->set_position({30, 5, -10});
    const double brokeAt = engine::Time::time();
    auto allResting = [&] {
        for (engine::Rigidbody* rb : bodies)
            if (rb->gameObject()->activeSelf() && !rb->IsSleeping()) return false;
        return true;
    };
    EXPECT_TRUE(Drive({0, 1, 0, 0}, 6.0, allResting)) << "the pieces come to rest asleep";
    int active = 0;
    for (engine::Rigidbody* rb : bodies) active += rb->gameObject()->activeSelf();
    EXPECT_EQ(active, 8) << "nothing is switched off near the camera";

    // Turning slowly in the air, with nothing to stop it: slow enough to count as resting, so it is put to sleep
    // (left to itself it would turn for ever).
    bodies[1]->useGravity = false;
    bodies[1]->set_position({31.5f, 3, 9});
    bodies[1]->set_angularVelocity({0, 0.3f, 0});
    Frames(2);
    ASSERT_FALSE(bodies[1]->IsSleeping());
    EXPECT_TRUE(RunUntil([&] { return bodies[1]->IsSleeping(); }, 1.0));

    // One piece thrown far away: switched off once the settling time is over, the others stay.
    bodies[0]->set_position({30, 0.3f, 200});
    const double far = game::DebrisSettle().farAfterSeconds;
    EXPECT_FALSE(RunUntil([&] { return !bodies[0]->gameObject()->activeSelf(); }, far - (engine::Time::time() - brokeAt) - 0.2));
    EXPECT_TRUE(RunUntil([&] { return !bodies[0]->gameObject()->activeSelf(); }, 0.5));
    for (size_t i = 1; i < bodies.size(); ++i) EXPECT_TRUE(bodies[i]->gameObject()->activeSelf());
}

// ---- surfaces on the car ----

// The VizuRivoz surface and the finish volume's grip go on the colliders the car really has (its body and cabin
// boxes), not on mesh colliders, which it has none of.
TEST_F(Hazards, TheVizuRivozSurfaceAndTheFinishGripReachTheCarsBoxes) {
    BuildWorld(game::GameMode::VizuRivoz);
    Settle();
    engine::Collider* cabin = car()->transform()->Find("Cabin")->gameObject()->GetComponent<engine::Collider>();
    for (engine::Collider* c : {CarBodyCollider(), cabin}) {
        SCOPED_TRACE(c->gameObject()->name());
        EXPECT_EQ(c->sharedMaterial, gm()->matVizuRivoz);
    }
    engine::GameObject* finishGo = engine::GameObject::Create("Finish");
    auto* finish = finishGo->AddComponent<game::FinishVolume>();
    finish->matMaxFriction = std::make_shared<engine::PhysicMaterial>(1.0f, 1.0f, 0.0f);
    finish->OnTriggerEnter(CarBodyCollider());
    EXPECT_EQ(car()->body()->mass, 100000.0f);
    for (engine::Collider* c : {CarBodyCollider(), cabin}) {
        SCOPED_TRACE(c->gameObject()->name());
        EXPECT_EQ(c->sharedMaterial, finish->matMaxFriction);
    }
}

// A car that fell off the track and lies on the ground may reach the out-of-range zone with its cabin alone: it
// is out all the same. A loose box in the zone is nothing.
TEST_F(Hazards, AnyPartOfTheCarInTheOutOfRangeZoneLoses) {
    BuildWorld(game::GameMode::VizuRivoz);
    Settle();
    auto* zone = engine::GameObject::Create("OutZone")->AddComponent<game::OutZoneController>();
    zone->OnTriggerEnter(AddBody("Crate", {0, 3, 30})->GetComponent<engine::Collider>());
    EXPECT_FALSE(ui()->IsLoseShowing());
    zone->OnTriggerEnter(car()->transform()->Find("Cabin")->gameObject()->GetComponent<engine::Collider>());
    EXPECT_TRUE(Happened("lose YOUR CAR IS OUT OF RANGE!"));
}

// ---- explosion pusher ----

TEST_F(Hazards, APusherPushesAwayTheBodiesWithinItsRadiusWhenStruck) {
    BuildWorld(game::GameMode::Track);
    engine::GameObject* pusher = engine::GameObject::Create("Pusher");
    pusher->transform()->set_position({0, 10, 50});
    pusher->AddComponent<engine::BoxCollider>()->size = {1, 1, 1};
    auto* ex = pusher->AddComponent<game::ExplosionController>();
    ex->radius = 5;
    ex->power = 300;
    engine::GameObject* near = AddBody("Near", {3, 10, 50});
    engine::GameObject* far = AddBody("Far", {-7, 10, 50});
    for (auto* go : {near, far}) go->GetComponent<engine::Rigidbody>()->useGravity = false;
    engine::GameObject* ball = AddBody("Ball", {0, 12, 50});
    Settle(0.2f);
    EXPECT_EQ(near->GetComponent<engine::Rigidbody>()->velocity().magnitude(), 0.0f);
    ASSERT_TRUE(RunUntil([&] { return near->GetComponent<engine::Rigidbody>()->velocity().x > 0.5f; }, 2.0))
        << "ball at y=" << ball->transform()->position().y;
    EXPECT_EQ(far->GetComponent<engine::Rigidbody>()->velocity().magnitude(), 0.0f);
}

// ---- fragment ----

TEST_F(Hazards, AFragmentStaysFrozenUntilSomethingOtherThanAFragmentStrikesIt) {
    ASSERT_TRUE(engine::LayerMask::Define(20, "Fragment"));
    BuildWorld(game::GameMode::Track);
    auto fragment = [&](float x) {
        engine::ConstructionBatch batch;
        engine::GameObject* go = AddBody("Fragment", {x, 5, 50}, 1, 2);
        go->set_layer(20);
        go->GetComponent<engine::Rigidbody>()->isKinematic = true;
        go->AddComponent<game::C_Fragments>();
        return go->GetComponent<engine::Rigidbody>();
    };
    engine::Rigidbody* struckByRock = fragment(0);
    engine::Rigidbody* struckByFragment = fragment(10);
    AddBody("Rock", {0, 7, 50});
    AddBody("Chip", {10, 7, 50})->set_layer(20);
    Settle(1.5f);
    EXPECT_FALSE(struckByRock->isKinematic);
    EXPECT_TRUE(struckByFragment->isKinematic);
    EXPECT_LT(struckByRock->transform()->position().y, 4.0f) << "the struck fragment falls";
}

// ---- helpers ----

TEST_F(Hazards, ForcedSleepHoldsABodyForItsFirstPhysicsSteps) {
    BuildWorld(game::GameMode::Track);
    for (int sleepFrame : {0, 20}) {
        SCOPED_TRACE(sleepFrame);
        engine::GameObject* go = nullptr;
        {
            engine::ConstructionBatch batch;
            go = AddBody("Held", {0, 20, 60 + 5.0f * sleepFrame});
            go->AddComponent<game::ForceRigidbodySleep>()->sleepFrame = sleepFrame;
        }
        auto* fs = go->GetComponent<game::ForceRigidbodySleep>();
        Frames(1);  // its start step
        ASSERT_EQ(fs->sleepFrameCounter, sleepFrame);
        const uint64_t first = engine::PhysicsWorld::Find()->stepCount();
        while (fs->sleepFrameCounter >= 0) {
            Frames(1);
            EXPECT_TRUE(go->GetComponent<engine::Rigidbody>()->IsSleeping());
        }
        EXPECT_EQ(engine::PhysicsWorld::Find()->stepCount() - first, static_cast<uint64_t>(sleepFrame + 1));
    }
}

TEST_F(Hazards, DelayedRemovalDeactivateAtCreationAndSleepingObstacles) {
    BuildWorld(game::GameMode::Track);
    engine::Ref<engine::GameObject> a = engine::GameObject::Create("A"), b = engine::GameObject::Create("B");
    engine::GameObject* keep = engine::GameObject::Create("Keep");
    engine::GameObject* hidden = nullptr;
    engine::GameObject* sleepy = nullptr;
    engine::GameObject* awake = nullptr;
    {
        engine::ConstructionBatch batch;
        auto* d = engine::GameObject::Create("Remover")->AddComponent<game::DestroyMultiObjectDelayed>();
        d->duration = 1.5f;
        d->targets = {a, b};
        hidden = engine::GameObject::Create("Hidden");
        hidden->AddComponent<game::DeactivateOnAwake>();
        for (bool isSleeping : {true, false}) {
            engine::GameObject* o = engine::GameObject::Create("Obstacle");
            engine::GameObject* child = AddBody("Crate", {isSleeping ? 5.0f : 8.0f, 5, 70});
            child->transform()->SetParent(o->transform(), true);
            o->AddComponent<game::C_Obstable>()->isSleeping = isSleeping;
            (isSleeping ? sleepy : awake) = child;
        }
    }
    EXPECT_FALSE(hidden->activeSelf());
    Frames(1);
    EXPECT_TRUE(sleepy->GetComponent<engine::Rigidbody>()->IsSleeping());
    EXPECT_FALSE(awake->GetComponent<engine::Rigidbody>()->IsSleeping());
    Step(1.4);
    EXPECT_TRUE(a && b);
    Step(0.2);
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_TRUE(keep->alive());
}

}  // namespace
}  // namespace session_test
