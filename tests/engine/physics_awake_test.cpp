// The world's set of awake bodies on a real Bullet world: sleeping bodies leave the step, and whatever changes or
// wakes them brings them back (each test also has the world cross-check the set against a full pass).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class HitCount : public Component {
    STL_COMPONENT(HitCount)
public:
    std::vector<std::string> hits;
    void OnCollisionEnter(const Collision& c) override { hits.push_back(c.gameObject->name()); }
};

class PhysicsAwake : public EngineTest {
public:
    using EngineTest::Step;  // the cases below step the world themselves

protected:
    void SetUp() override {
        EngineTest::SetUp();
        world().set_verifyAwakeSet(true);
    }
    void TearDown() override {
        EXPECT_EQ(world().awakeSetFaults(), 0u);
        EngineTest::TearDown();
    }

public:
    PhysicsWorld& world() { return PhysicsWorld::Ensure(); }

    GameObject* Ground() {
        GameObject* g = GameObject::Create("Ground");
        auto* c = g->AddComponent<BoxCollider>();
        c->size = {80, 1, 80};
        c->center = {0, -0.5f, 0};
        return g;
    }
    Rigidbody* Box(const std::string& name, const Vector3& pos, float mass = 1) {
        GameObject* g = GameObject::Create(name);
        g->transform()->set_position(pos);
        g->AddComponent<BoxCollider>();
        auto* rb = g->AddComponent<Rigidbody>();
        rb->mass = mass;
        return rb;
    }
    // Steps until every body is asleep (at most 20 s).
    void Settle() {
        Step(0.1);
        for (int i = 0; i < 200 && world().awakeSetSize() > 0; ++i) Step(0.1);
        ASSERT_EQ(world().awakeSetSize(), 0) << world().DumpText();
    }
    // Height of the first surface under (x, z), on the given layers.
    float TopAt(float x, float z, int mask = ~0) {
        RaycastHit hit;
        if (!Physics::Raycast({x, 20, z}, Vector3::down(), hit, 40, mask)) return -100;
        return hit.point.y;
    }
};

TEST_F(PhysicsAwake, SettledBodiesLeaveTheStepAndAChangeWhileAsleepStillApplies) {
    Ground();
    struct Case {
        const char* name;
        std::function<void(Rigidbody*)> change;
        std::function<void(PhysicsAwake&, Rigidbody*)> check;
        bool wakes;
    };
    const std::vector<Case> cases = {
        {"taller collider",
         [](Rigidbody* rb) { rb->GetComponent<BoxCollider>()->size = {1, 3, 1}; },
         [](PhysicsAwake& t, Rigidbody* rb) {
             EXPECT_NEAR(t.TopAt(rb->position().x, rb->position().z), rb->position().y + 1.5f, 0.05f);
         },
         true},
        {"moved by the game",
         [](Rigidbody* rb) { rb->transform()->set_position(rb->transform()->position() + Vector3(0, 0, 10)); },
         [](PhysicsAwake& t, Rigidbody* rb) {
             EXPECT_NEAR(rb->position().z, 10.0f, 0.05f);
             EXPECT_NEAR(t.TopAt(rb->position().x, 10), 1.0f, 0.05f);
         },
         true},
        {"heavier",
         [](Rigidbody* rb) { rb->mass = 4; },
         [](PhysicsAwake&, Rigidbody* rb) {
             rb->AddForce({8, 0, 0}, ForceMode::Impulse);
             EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-3f);
         },
         true},
        {"kinematic",
         [](Rigidbody* rb) { rb->isKinematic = true; },
         [](PhysicsAwake& t, Rigidbody* rb) {
             rb->MovePosition(rb->position() + Vector3(0, 2, 0));
             t.Step(0.1);
             EXPECT_NEAR(rb->transform()->position().y, 2.5f, 1e-3f);  // held where it was moved
         },
         false},
        {"other layer",
         [](Rigidbody* rb) { rb->gameObject()->set_layer(9); },
         [](PhysicsAwake& t, Rigidbody* rb) {
             EXPECT_NEAR(t.TopAt(rb->position().x, rb->position().z, 1 << 9), 1.0f, 0.05f);
             EXPECT_LT(t.TopAt(rb->position().x, rb->position().z, 1 << 0), 0.01f);
         },
         false},
        {"velocity set",
         [](Rigidbody* rb) { rb->set_velocity({0, 4, 0}); },
         [](PhysicsAwake&, Rigidbody* rb) { EXPECT_GT(rb->transform()->position().y, 0.8f); },
         true},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        Rigidbody* rb = Box(cases[i].name, {4.0f * static_cast<float>(i) - 10, 0.5f, 0});
        Settle();
        ASSERT_TRUE(rb->IsSleeping());
        cases[i].change(rb);
        Step(0.1);
        EXPECT_EQ(rb->IsSleeping(), !cases[i].wakes && !rb->isKinematic);
        cases[i].check(*this, rb);
        EXPECT_EQ(rb->transform()->position(), rb->position());
        Settle();
    }
}

TEST_F(PhysicsAwake, BodiesWokenByBulletAreVisitedAgain) {
    Ground();
    // A row of touching crates asleep; a heavy one dropped on the first wakes the row through its island.
    std::vector<Rigidbody*> row;
    for (int i = 0; i < 5; ++i) row.push_back(Box("Crate" + std::to_string(i), {1.0f * static_cast<float>(i), 0.5f, 0}));
    Settle();
    for (Rigidbody* rb : row) ASSERT_TRUE(rb->IsSleeping());
    Rigidbody* drop = Box("Drop", {0, 3, 0}, 50);
    drop->AddForce({0, -10, 0}, ForceMode::VelocityChange);
    bool allWoke = false;
    for (int i = 0; i < 30 && !allWoke; ++i) {
        Frames(1);
        allWoke = true;
        for (Rigidbody* rb : row) allWoke = allWoke && !rb->IsSleeping();
    }
    EXPECT_TRUE(allWoke);
    // Awake, they are written back again: the crate that was struck shows where its body went.
    Step(0.5);
    EXPECT_GE(world().awakeSetSize(), 1);
    for (Rigidbody* rb : row) EXPECT_EQ(rb->transform()->position(), rb->position()) << rb->gameObject()->name();
    Settle();
}

TEST_F(PhysicsAwake, RestingContactsReportOnceThroughSleepWakeAndAMaterialSwap) {
    GameObject* ground = Ground();
    auto* groundHits = ground->AddComponent<HitCount>();
    Rigidbody* rb = Box("Crate", {0, 0.6f, 0});
    auto* hits = rb->gameObject()->AddComponent<HitCount>();
    Settle();
    EXPECT_EQ(hits->hits, std::vector<std::string>{"Ground"});

    // Pushed, it slides a little on the default material and falls asleep again.
    const float x0 = rb->position().x;
    rb->set_velocity({3, 0, 0});
    Step(1.0);
    const float slid = rb->position().x - x0;
    Settle();
    // Lying asleep on ground whose material turns to ice, it wakes; pushed the same, it slides much further.
    auto ice = std::make_shared<PhysicMaterial>();
    ice->dynamicFriction = ice->staticFriction = 0;
    ice->frictionCombine = PhysicMaterialCombine::Minimum;
    ground->GetComponent<BoxCollider>()->sharedMaterial = ice;
    Step(0.05);
    EXPECT_FALSE(rb->IsSleeping());
    const float x1 = rb->position().x;
    rb->set_velocity({3, 0, 0});
    Step(1.0);
    EXPECT_GT(rb->position().x - x1, slid + 1.0f);
    // It touched the ground all along: no second enter.
    EXPECT_EQ(hits->hits, std::vector<std::string>{"Ground"});
    EXPECT_EQ(groundHits->hits, std::vector<std::string>{"Crate"});

    // Lifted off and dropped again it reports a second contact.
    rb->transform()->set_position({0, 3, 0});
    Step(2.0);
    EXPECT_EQ(hits->hits, (std::vector<std::string>{"Ground", "Ground"}));
}

TEST_F(PhysicsAwake, APileThatSettlesCostsTheStepNothingAndWakesWhereStruck) {
    Ground();
    // 60 crates in three layers; the kinematic pusher sweeps through one end once they sleep.
    for (int i = 0; i < 60; ++i) {
        const int layer = i / 20, k = i % 20;
        Box("C" + std::to_string(i), {1.05f * static_cast<float>(k % 10) - 5, 0.5f + 1.0f * static_cast<float>(layer),
                                     1.05f * static_cast<float>(k / 10)});
    }
    Settle();
    GameObject* p = GameObject::Create("Pusher");
    p->transform()->set_position({-8, 0.5f, 0});
    p->AddComponent<BoxCollider>()->size = {1, 1, 1};
    auto* pusher = p->AddComponent<Rigidbody>();
    pusher->isKinematic = true;
    for (int i = 0; i < 40; ++i) {
        pusher->MovePosition(pusher->position() + Vector3(0.1f, 0, 0));
        Frames(1);
    }
    EXPECT_GT(world().awakeSetSize(), 1);
    // Taken away (a kinematic body keeps what it touches awake), everything, the pusher included, leaves the
    // set again once at rest.
    p->transform()->set_position({-30, 0.5f, 0});
    Settle();
}

}  // namespace
