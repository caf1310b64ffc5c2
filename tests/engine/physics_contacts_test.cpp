// Contacts on a real Bullet world: triggers, collisions, materials, mesh colliders, ray casts, layers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Records callbacks as text in the order they arrive, so a test can compare the whole history at
// once and catch duplicates as well as omissions. The name comes from the other collider's own
// object, not from the body above it: a car whose collider sits on a child is logged as "enter
// Shell", not "enter Car".
class ContactLog : public Component {
    STL_COMPONENT(ContactLog)
public:
    std::vector<std::string> events;
    std::vector<Collision> collisions;
    void OnTriggerEnter(Collider* other) override { events.push_back("enter " + other->gameObject()->name()); }
    void OnTriggerExit(Collider* other) override { events.push_back("exit " + other->gameObject()->name()); }
    void OnCollisionEnter(const Collision& c) override {
        events.push_back("hit " + c.gameObject->name());
        // The Collision is copied because the callback hands over a reference, while the tests
        // read contacts and impulse after stepping has ended.
        collisions.push_back(c);
    }
};

// Builders shared by the tests below. They return the collider or the object; a test that needs
// the body goes through attachedRigidbody().
class PhysicsContacts : public EngineTest {
protected:
    // The box is 1 m thick with its centre 0.5 m down, so the top face lies at y = 0. Rotation
    // turns it about the origin, which keeps the top plane passing through (0, 0, 0); the slope
    // tests place their boxes from that.
    GameObject* Ground(const Quaternion& rot = Quaternion::identity()) {
        GameObject* g = GameObject::Create("Ground");
        g->transform()->set_rotation(rot);
        auto* c = g->AddComponent<BoxCollider>();
        c->size = {60, 1, 60};
        c->center = {0, -0.5f, 0};
        return g;
    }
    // Adds the collider first and the Rigidbody second, then returns the collider. Size and radius
    // stay at their defaults, and the expected rest heights of 0.5 m depend on those defaults.
    template <class C>
    C* Body(const std::string& name, const Vector3& pos, float mass = 1) {
        GameObject* g = GameObject::Create(name);
        g->transform()->set_position(pos);
        C* c = g->AddComponent<C>();
        g->AddComponent<Rigidbody>()->mass = mass;
        return c;
    }
    // A square mesh floor with its surface at y = 0 before rotation. The seam spacing is size /
    // segments: 60 m with 120 segments gives a seam each 0.5 m.
    GameObject* MeshGround(const std::string& name, float size, int segments, const Quaternion& rot = Quaternion::identity()) {
        GameObject* g = GameObject::Create(name);
        g->transform()->set_rotation(rot);
        g->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane(size, size, segments);
        return g;
    }
};

// ---- triggers --------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, TriggerReportsEnterAndExitOnceToBothSides) {
    GameObject* gate = GameObject::Create("Gate");
    auto* zone = gate->AddComponent<BoxCollider>();
    zone->isTrigger = true;
    // The zone spans x from -1 to 1, so the 0.4 m sphere should overlap it while its centre is
    // between -1.4 and 1.4.
    zone->size = {2, 4, 4};
    auto* gateLog = gate->AddComponent<ContactLog>();

    // The car's collider sits on a child; the body (and its log) on the root.
    GameObject* car = GameObject::Create("Car");
    car->transform()->set_position({-6, 0, 0});
    auto* rb = car->AddComponent<Rigidbody>();
    // Without gravity the car keeps y = 0 and crosses the zone in a straight line; there is no
    // floor in this test.
    rb->useGravity = false;
    auto* carLog = car->AddComponent<ContactLog>();
    GameObject* shell = GameObject::Create("Shell");
    shell->transform()->SetParent(car->transform(), false);
    auto* shellCollider = shell->AddComponent<SphereCollider>();
    shellCollider->radius = 0.4f;
    auto* shellLog = shell->AddComponent<ContactLog>();
    rb->set_velocity({6, 0, 0});

    // 2.5 s at 6 m/s covers 15 m, from x = -6 to about 9, which is well past the far side, so both
    // the enter and the exit fall inside this one call.
    Step(2.5);
    const std::vector<std::string> gateSaw{"enter Shell", "exit Shell"};
    const std::vector<std::string> carSaw{"enter Gate", "exit Gate"};
    EXPECT_EQ(gateLog->events, gateSaw);
    EXPECT_EQ(carLog->events, carSaw);
    // The object holding the collider hears the event as well as the body's root, and both name
    // the gate as the other side.
    EXPECT_EQ(shellLog->events, carSaw);
    EXPECT_NEAR(rb->velocity().x, 6.0f, 1e-3f);  // a trigger does not push
    EXPECT_GT(rb->position().x, 6.0f);

    // Disabling the collider inside the zone exits at once; enabling it again enters again.
    rb->set_position({0, 0, 0});
    rb->set_velocity(Vector3::zero());
    // Lets the overlap be found and its enter logged before the logs are cleared; otherwise that
    // enter would mix with the exit checked next.
    Step(0.1);
    gateLog->events.clear();
    carLog->events.clear();
    shellCollider->set_enabled(false);
    // Checked with no step in between: the exit has to come from set_enabled itself, not from the
    // next simulation step.
    EXPECT_EQ(gateLog->events, std::vector<std::string>{"exit Shell"});
    EXPECT_EQ(carLog->events, std::vector<std::string>{"exit Gate"});
    Step(0.2);
    // Stepping on must not report the same exit a second time once the overlap has gone from the
    // world.
    EXPECT_EQ(gateLog->events.size(), 1u);
    shellCollider->set_enabled(true);
    Step(0.1);
    // The log was not cleared after the disable, so it still holds that exit, followed by the one
    // new enter.
    EXPECT_EQ(gateLog->events, (std::vector<std::string>{"exit Shell", "enter Shell"}));

    // Destroying the car inside the zone: one exit, then silence.
    gateLog->events.clear();
    Destroy(car);
    Step(0.2);
    // The exit must carry the name of the destroyed car's child, so the collider still has to be
    // readable when the callback runs.
    EXPECT_EQ(gateLog->events, std::vector<std::string>{"exit Shell"});
    EXPECT_EQ(gate->GetComponent<BoxCollider>()->bounds().size(), Vector3(2, 4, 4));
}

TEST_F(PhysicsContacts, TriggersOnBodiesSeeLevelGeometryAndRestingBodiesStayInside) {
    // A kinematic probe with a trigger sphere swept through a wall (the way a camera's volume meets the track).
    GameObject* wall = GameObject::Create("Wall");
    wall->AddComponent<BoxCollider>();
    // The wall has no Rigidbody. The pair is reported because the probe has one, even though it is
    // kinematic.
    auto* wallLog = wall->AddComponent<ContactLog>();
    GameObject* probe = GameObject::Create("Probe");
    probe->transform()->set_position({-3, 0, 0});
    auto* probeBody = probe->AddComponent<Rigidbody>();
    probeBody->isKinematic = true;
    auto* sphere = probe->AddComponent<SphereCollider>();
    sphere->isTrigger = true;
    sphere->radius = 0.5f;
    auto* probeLog = probe->AddComponent<ContactLog>();
    // 60 moves of 0.1 m take the probe from x = -3 to about 3. The wall spans -0.5 to 0.5 and the
    // sphere has radius 0.5, so they overlap between -1 and 1. Running a frame per move gives many
    // overlap checks on the way through instead of one jump.
    for (int i = 0; i < 60; ++i) {
        probeBody->MovePosition(probeBody->position() + Vector3(0.1f, 0, 0));
        Frames(1);
    }
    EXPECT_EQ(probeLog->events, (std::vector<std::string>{"enter Wall", "exit Wall"}));
    EXPECT_EQ(wallLog->events, (std::vector<std::string>{"enter Probe", "exit Probe"}));

    // A crate that lands and falls asleep inside a zone entered once and never left.
    Ground();
    GameObject* zone = GameObject::Create("Zone");
    zone->transform()->set_position({20, 1, 0});
    auto* zc = zone->AddComponent<BoxCollider>();
    zc->isTrigger = true;
    // The zone covers y from 0 to 2. The crate starts with its underside at 2.5, outside, and
    // comes to rest with its centre at 0.5, inside.
    zc->size = {4, 2, 4};
    auto* zoneLog = zone->AddComponent<ContactLog>();
    auto* crate = Body<BoxCollider>("Crate", {20, 3, 0});
    Step(5.0);
    // The crate has to be asleep here, or the next check would say nothing about sleeping bodies:
    // falling asleep must not look like leaving the zone.
    EXPECT_TRUE(crate->attachedRigidbody()->IsSleeping());
    EXPECT_EQ(zoneLog->events, std::vector<std::string>{"enter Crate"});
    // The overlap is still counted while the crate sleeps, so the world's own record agrees with
    // the callbacks.
    EXPECT_NE(PhysicsWorld::Ensure().DumpText().find("trigger \"Zone\"/BoxCollider overlaps=1"), std::string::npos);
    // Carried out of the zone it leaves once.
    crate->attachedRigidbody()->set_position({30, 0.5f, 0});
    // Moving a sleeping body by set_position must still lead to a fresh overlap check, otherwise
    // the exit would be lost.
    Step(0.2);
    EXPECT_EQ(zoneLog->events, (std::vector<std::string>{"enter Crate", "exit Crate"}));
}

// The zone is a unit box at the origin and reaches down to y = -0.5, so it does intersect the
// ground, whose top is at 0. The silence therefore comes from neither side having a Rigidbody, not
// from a gap between them.
TEST_F(PhysicsContacts, StaticTriggersIgnoreStaticColliders) {
    Ground();
    GameObject* zone = GameObject::Create("Zone");
    zone->AddComponent<BoxCollider>()->isTrigger = true;
    auto* log = zone->AddComponent<ContactLog>();
    Step(0.5);
    EXPECT_TRUE(log->events.empty());
}

// ---- collisions ----------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, CollisionReportsContactsRelativeSpeedAndImpulseOnce) {
    GameObject* ground = Ground();
    auto* groundLog = ground->AddComponent<ContactLog>();
    // With a radius of 0.5 the underside starts at y = 3, which gives the 3 m fall used for the
    // impact speed below.
    auto* ball = Body<SphereCollider>("Ball", {0, 3.5f, 0}, 2.0f);
    auto* ballLog = ball->gameObject()->AddComponent<ContactLog>();
    Step(3.0);

    // One entry after 3 s: the fall takes about 0.78 s, and the remaining time at rest on the
    // ground must not be reported as new collisions.
    ASSERT_EQ(ballLog->collisions.size(), 1u);
    // Refers into the log's vector. A later collision of the ball could move that storage, so
    // finish with this reference before stepping again.
    const Collision& c = ballLog->collisions[0];
    // v = sqrt(2 g h) = sqrt(2 * 9.81 * 3), about 7.67 m/s.
    const float impact = std::sqrt(2 * 9.81f * 3.0f);
    EXPECT_EQ(c.collider, ground->GetComponent<BoxCollider>());
    EXPECT_EQ(c.gameObject, ground);
    // The ground has a collider but no body, so there is no rigidbody to report.
    EXPECT_EQ(c.rigidbody, nullptr);
    ASSERT_GE(c.contactCount(), 1);
    EXPECT_GT(c.GetContact(0).normal.y, 0.99f);  // from the ground toward the ball
    EXPECT_NEAR(c.GetContact(0).point.y, 0.0f, 0.1f);
    EXPECT_EQ(c.GetContact(0).thisCollider, ball);
    EXPECT_NEAR(c.relativeVelocity.magnitude(), impact, 0.06f * impact);
    // The velocity is the other side's minus one's own. The ball falls with negative y and the
    // ground stands still, so the result points up.
    EXPECT_GT(c.relativeVelocity.y, 0.0f);
    // Stopping the ball takes mass times speed, 2 * 7.67, about 15.3. The 30% tolerance leaves
    // room for how the solver spreads the impulse over steps.
    EXPECT_NEAR(c.impulse.y, 2.0f * impact, 0.3f * 2.0f * impact);

    ASSERT_EQ(groundLog->collisions.size(), 1u);
    const Collision& g = groundLog->collisions[0];
    EXPECT_EQ(g.rigidbody, ball->attachedRigidbody());
    EXPECT_EQ(g.collider, ball);
    // The ground gets the same contact seen from its side, with normal and impulse reversed.
    EXPECT_LT(g.GetContact(0).normal.y, -0.99f);
    EXPECT_NEAR(g.impulse.y, -c.impulse.y, 1e-3f);

    // Two bodies meeting head on: both hear it once, with the closing speed.
    auto* a = Body<BoxCollider>("A", {-3, 5, 10});
    auto* b = Body<BoxCollider>("B", {3, 5, 10});
    // Without gravity both boxes keep their height of 5 m and meet face to face. The gap between
    // the faces is 5 m, closed at 8 m/s in about 0.63 s, well within the 1.5 s step.
    for (auto* x : {a, b}) x->attachedRigidbody()->useGravity = false;
    auto* aLog = a->gameObject()->AddComponent<ContactLog>();
    auto* bLog = b->gameObject()->AddComponent<ContactLog>();
    a->attachedRigidbody()->set_velocity({4, 0, 0});
    b->attachedRigidbody()->set_velocity({-4, 0, 0});
    Step(1.5);
    ASSERT_EQ(aLog->collisions.size(), 1u);
    ASSERT_EQ(bLog->collisions.size(), 1u);
    // Seen from A this is B's velocity minus A's: -4 - 4 = -8. B sees the same difference with the
    // opposite sign.
    EXPECT_NEAR(aLog->collisions[0].relativeVelocity.x, -8.0f, 0.5f);
    EXPECT_NEAR(bLog->collisions[0].relativeVelocity.x, 8.0f, 0.5f);
    EXPECT_EQ(aLog->collisions[0].rigidbody, b->attachedRigidbody());
}

// ---- mesh colliders ------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, BoxRestsOnAMeshColliderWithoutCreeping) {
    MeshGround("Flat", 40, 40);
    MeshGround("Slope", 40, 40, Quaternion::Euler(0, 0, 10));
    GameObject::Find("Slope")->transform()->set_position({0, 0, 100});
    // One box on a vertex where six triangles meet, one on the 10 degree slope.
    auto* flat = Body<BoxCollider>("OnFlat", {0, 0.5f, 0})->attachedRigidbody();
    const Quaternion tilt = Quaternion::Euler(0, 0, 10);
    // Rotating (0, 0.5, 0) by the tilt gives an offset of half a box along the slope's normal
    // rather than straight up.
    auto* slope = Body<BoxCollider>("OnSlope", Vector3(0.5f, 0, 100) + tilt * Vector3(0, 0.5f, 0))->attachedRigidbody();
    slope->transform()->set_rotation(tilt);
    // Settling time before the reference poses are taken, so that corrections made on landing do
    // not count as creep.
    Step(0.5);
    const Vector3 flat0 = flat->position(), slope0 = slope->position();
    const Quaternion flatRot0 = flat->rotation();
    Step(5.0);
    // At most 1 mm of drift over five seconds, and 5 mm on the slope. Both bodies must also fall
    // asleep, which constant jitter would prevent.
    EXPECT_LT(Vector3::Distance(flat->position(), flat0), 1e-3f);
    EXPECT_LT(Quaternion::Angle(flat->rotation(), flatRot0), 0.1f);
    EXPECT_LT(Vector3::Distance(slope->position(), slope0), 5e-3f);
    EXPECT_TRUE(flat->IsSleeping());
    EXPECT_TRUE(slope->IsSleeping());
}

TEST_F(PhysicsContacts, BodiesSlideOverMeshSeamsWithoutBumps) {
    // A frictionless flat mesh with a seam every half metre, and beside it the same floor as one box. A body
    // sliding over the seams must not catch on them: no hop, no spin, no lost speed.
    auto ice = std::make_shared<PhysicMaterial>(0.0f, 0.0f, 0.0f);
    // The floors and the sliding bodies all use this same material, so no other friction value
    // enters the result.
    ice->frictionCombine = PhysicMaterialCombine::Minimum;
    GameObject* seams = MeshGround("Seams", 60, 120);
    seams->GetComponent<MeshCollider>()->sharedMaterial = ice;
    GameObject* plain = Ground();
    // Moved 100 m along z so the two floors do not overlap; runs on it use z = 100.3 where runs on
    // the mesh use 0.3.
    plain->transform()->set_position({0, 0, 100});
    plain->GetComponent<BoxCollider>()->sharedMaterial = ice;

    struct Run {
        // maxUp is the peak vertical speed in m/s, up or down, not a height. endSpeed is the x
        // component alone.
        float maxUp = 0, maxSpin = 0, endSpeed = 0;
    };
    // Lets a fresh body settle, launches it, tracks the peaks over 150 frames and then destroys
    // it. The collider passed in must not be used afterwards.
    auto slide = [&](Collider* c) {
        c->sharedMaterial = ice;
        Rigidbody* rb = c->attachedRigidbody();
        // Drag would damp away spin picked up at a seam and could hide a catch.
        rb->angularDrag = 0;
        Step(0.3);
        // The z component makes the path cross seams running in both directions instead of
        // following one row of quads.
        rb->set_velocity({12, 0, 4});
        Run r;
        for (int i = 0; i < 150; ++i) {
            Frames(1);
            // Sampled after each frame because a bump is brief; the final velocity alone could
            // look fine after one.
            r.maxUp = std::max(r.maxUp, std::abs(rb->velocity().y));
            r.maxSpin = std::max(r.maxSpin, rb->angularVelocity().magnitude());
        }
        r.endSpeed = rb->velocity().x;
        // The frame after Destroy clears the lane, so the next body created at the same start does
        // not meet this one.
        Destroy(c->gameObject());
        Frames(1);
        return r;
    };

    // A ball has a single contact: any seam would show at once.
    const Run ball = slide(Body<SphereCollider>("Ball", {-25, 0.5f, 0.3f}));
    EXPECT_LT(ball.maxUp, 0.05f);
    EXPECT_NEAR(ball.endSpeed, 12.0f, 0.1f);

    // A flat box: its resting contact flickers a little on any floor (Bullet drops a contact when the box is
    // pushed out to exactly zero depth), so it is held to what the seamless floor gives, not to zero. Catching
    // on seams throws it up by metres per second and spins it by radians per second.
    auto box = [&](const Vector3& at) {
        auto* b = Body<BoxCollider>("Slab", at);
        // The height stays 1 m, so a start at y = 0.5 still puts the underside on the floor. The 4
        // m length lies across many seams at once.
        b->size = {2, 1, 4};
        return b;
    };
    const Run onSeams = slide(box({-25, 0.5f, 0.3f}));
    const Run onPlain = slide(box({-25, 0.5f, 100.3f}));
    // The fixed minimum keeps the limit sensible when the plain run is nearly still: a plain peak
    // of 0.1 gives a limit of 0.25, not 0.15, while 0.3 gives 0.45.
    EXPECT_LT(onSeams.maxUp, std::max(0.25f, 1.5f * onPlain.maxUp));
    EXPECT_LT(onSeams.maxSpin, std::max(0.5f, 2.0f * onPlain.maxSpin));
    EXPECT_NEAR(onSeams.endSpeed, 12.0f, 0.1f);
}

// ---- materials -----------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, BouncinessCombinesAndSetsTheReboundHeight) {
    struct Case {
        float ball, ground;
        PhysicMaterialCombine mode;
        float expectedHeight;  // from 2 m, rebound = e^2 * 2 m
    };
    // Average of 0.8 and 0 is 0.4, and 0.4 squared times 2 m is 0.32; Maximum keeps 0.8 and gives
    // 1.28; Multiply of 0.8 and 0.5 is 0.4 again, so 0.32.
    const Case cases[] = {{0.0f, 0.0f, PhysicMaterialCombine::Average, 0.0f},
                          {0.8f, 0.8f, PhysicMaterialCombine::Average, 1.28f},
                          {0.8f, 0.0f, PhysicMaterialCombine::Average, 0.32f},
                          {0.8f, 0.0f, PhysicMaterialCombine::Maximum, 1.28f},
                          {0.8f, 0.5f, PhysicMaterialCombine::Multiply, 0.32f}};
    float x = 0;
    for (const Case& c : cases) {
        GameObject* pad = GameObject::Create("Pad");
        pad->transform()->set_position({x, 0, 0});
        auto* padCol = pad->AddComponent<BoxCollider>();
        padCol->size = {2, 1, 2};
        padCol->center = {0, -0.5f, 0};
        padCol->sharedMaterial = std::make_shared<PhysicMaterial>(0.6f, 0.6f, c.ground);
        // The underside starts 2 m above the pad: centre at 2.5, radius 0.5.
        auto* ball = Body<SphereCollider>("Ball", {x, 2.5f, 0});
        auto mat = std::make_shared<PhysicMaterial>(0.6f, 0.6f, c.ball);
        // The mode is set on the ball's material and not on the pad's, so the expected heights
        // also require the ball's mode to win over the pad's default.
        mat->bounceCombine = c.mode;
        ball->sharedMaterial = mat;
        Rigidbody* rb = ball->attachedRigidbody();
        bool bounced = false;
        float top = 0;
        for (int i = 0; i < 150; ++i) {
            Frames(1);
            // Heights count only after upward motion has been seen; otherwise the 2 m starting
            // height would be the maximum. With no bounce, top stays at 0, the expected value.
            if (rb->velocity().y > 0.05f) bounced = true;
            if (bounced) top = std::max(top, rb->position().y - 0.5f);
        }
        // A fixed 0.1 m plus 12%: the 1.28 m rebound may be off by about 0.25 m, and the dead ball
        // may rise at most 0.1 m.
        EXPECT_NEAR(top, c.expectedHeight, 0.1f + 0.12f * c.expectedHeight) << c.ball << " " << c.ground;
        x += 5;
    }
}

TEST_F(PhysicsContacts, FrictionCombinesAndMaterialChangesTakeEffect) {
    struct Case {
        float box, ground;
        PhysicMaterialCombine mode;
        float expected;  // stopping distance from 5 m/s: v^2 / (2 mu g); < 0 = keeps sliding
    };
    // Combined friction 0.5 stops the box in about 2.55 m, 0.25 in 5.1 m and 1.0 in 1.27 m. The
    // slowest stop takes about 2 s, inside the 3 s step. The Minimum case has no friction and
    // covers about 15 m, hence the 14 m bound.
    const Case cases[] = {{0.5f, 0.5f, PhysicMaterialCombine::Average, 25.0f / (2 * 0.5f * 9.81f)},
                          {0.5f, 0.5f, PhysicMaterialCombine::Multiply, 25.0f / (2 * 0.25f * 9.81f)},
                          {0.0f, 1.0f, PhysicMaterialCombine::Minimum, -1},
                          {0.0f, 1.0f, PhysicMaterialCombine::Maximum, 25.0f / (2 * 1.0f * 9.81f)}};
    float z = -20;
    for (const Case& c : cases) {
        GameObject* strip = GameObject::Create("Strip");
        strip->transform()->set_position({0, 0, z});
        auto* sc = strip->AddComponent<BoxCollider>();
        sc->size = {60, 1, 2};
        sc->center = {0, -0.5f, 0};
        sc->sharedMaterial = std::make_shared<PhysicMaterial>(c.ground, c.ground, 0.0f);
        // A flat box: a cube would be at its tipping point at a friction of 1 and pitch onto its front edge.
        auto* box = Body<BoxCollider>("Box", {-25, 0.2f, z});
        box->size = {1, 0.4f, 1};
        auto mat = std::make_shared<PhysicMaterial>(c.box, c.box, 0.0f);
        // As with bounce, the box's material alone carries the mode, and the strip keeps its
        // default.
        mat->frictionCombine = c.mode;
        box->sharedMaterial = mat;
        Rigidbody* rb = box->attachedRigidbody();
        rb->angularDrag = 0;
        Step(0.2);
        // Measured after settling and just before the push, so the landing adds nothing to the
        // distance.
        const float x0 = rb->position().x;
        rb->set_velocity({5, 0, 0});
        Step(3.0);
        const float travelled = rb->position().x - x0;
        if (c.expected < 0)
            EXPECT_GT(travelled, 14.0f) << c.box << " " << c.ground;
        else
            EXPECT_NEAR(travelled, c.expected, 0.15f * c.expected) << c.box << " " << c.ground;
        z += 5;
    }

    // On a 20 degree slope: grippy holds; swapping to ice (or editing the material in place) lets go.
    Ground(Quaternion::Euler(0, 0, 20));
    // On a 20 degree slope a box holds while friction exceeds tan(20), about 0.36. The values
    // below lie on either side of that.
    const Quaternion tilt = Quaternion::Euler(0, 0, 20);
    auto grip = std::make_shared<PhysicMaterial>(0.8f, 0.8f, 0.0f);
    auto* swapped = Body<BoxCollider>("Swapped", tilt * Vector3(0, 0.5f, 0) + Vector3(0, 0, 10));
    auto* edited = Body<BoxCollider>("Edited", tilt * Vector3(0, 0.5f, 0) + Vector3(0, 0, 14));
    for (auto* b : {swapped, edited}) {
        b->transform()->set_rotation(tilt);
        // Separate copies, so that editing one box's material in place later leaves the other box
        // alone.
        b->sharedMaterial = std::make_shared<PhysicMaterial>(*grip);
    }
    Step(1.0);
    const Vector3 s0 = swapped->transform()->position(), e0 = edited->transform()->position();
    Step(1.0);
    EXPECT_LT(Vector3::Distance(swapped->transform()->position(), s0), 0.01f);
    auto ice = std::make_shared<PhysicMaterial>(0.0f, 0.0f, 0.0f);
    ice->frictionCombine = PhysicMaterialCombine::Minimum;
    // The first box gets a different material object; the second keeps its object and has the
    // fields changed. Both changes must reach contacts that already exist and set boxes moving
    // that have been at rest.
    swapped->sharedMaterial = ice;
    edited->sharedMaterial->dynamicFriction = edited->sharedMaterial->staticFriction = 0.0f;
    edited->sharedMaterial->frictionCombine = PhysicMaterialCombine::Minimum;
    Step(1.0);
    // Without friction the slope gives g * sin(20), about 3.36 m/s², or roughly 1.7 m in one
    // second from rest.
    EXPECT_GT(Vector3::Distance(swapped->transform()->position(), s0), 1.0f);
    EXPECT_GT(Vector3::Distance(edited->transform()->position(), e0), 1.0f);

    // Static friction holds a box at rest that dynamic friction could not stop once it slides.
    auto sticky = std::make_shared<PhysicMaterial>(0.1f, 0.8f, 0.0f);
    // Dynamic 0.1 and static 0.8 lie on either side of the 0.36 needed to hold. Minimum keeps the
    // ground's own friction from raising the 0.1.
    sticky->frictionCombine = PhysicMaterialCombine::Minimum;
    auto* parked = Body<BoxCollider>("Parked", tilt * Vector3(0, 0.5f, 0) + Vector3(0, 0, 18));
    auto* shoved = Body<BoxCollider>("Shoved", tilt * Vector3(0, 0.5f, 0) + Vector3(0, 0, 22));
    for (auto* b : {parked, shoved}) {
        b->transform()->set_rotation(tilt);
        // Both boxes share the material, so what separates their outcomes is motion alone.
        b->sharedMaterial = sticky;
    }
    Step(1.0);
    const Vector3 p0 = parked->transform()->position(), h0 = shoved->transform()->position();
    // With this tilt -x points downhill. At friction 0.1 the box gains about 2.4 m/s² and covers
    // some 3.2 m in one second; at 0.8 it would stop after about half a metre.
    shoved->attachedRigidbody()->set_velocity(tilt * Vector3(-2, 0, 0));
    Step(1.0);
    EXPECT_LT(Vector3::Distance(parked->transform()->position(), p0), 0.01f);
    EXPECT_GT(Vector3::Distance(shoved->transform()->position(), h0), 2.5f);
}

// ---- queries -------------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, RayCastsFindTheNearestOrTheAskedCollider) {
    std::vector<BoxCollider*> boxes;
    for (float z : {5.0f, 10.0f, 15.0f}) {
        GameObject* g = GameObject::Create("Box" + std::to_string(static_cast<int>(z)));
        g->transform()->set_position({0, 0, z});
        // Unit boxes, so their near faces are at z = 4.5, 9.5 and 14.5.
        boxes.push_back(g->AddComponent<BoxCollider>());
    }
    RaycastHit hit;
    // The direction has length 3, yet the distance below is still 4.5 m: the direction is
    // normalised and its length does not scale the result.
    ASSERT_TRUE(Physics::Raycast(Vector3::zero(), Vector3::forward() * 3, hit));
    EXPECT_EQ(hit.collider, boxes[0]);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-3f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);

    // One collider only: the others in front of it do not count.
    ASSERT_TRUE(boxes[1]->Raycast(Vector3::zero(), Vector3::forward(), hit, 100));
    EXPECT_EQ(hit.collider, boxes[1]);
    EXPECT_NEAR(hit.point.z, 9.5f, 1e-3f);
    // The limit of 9 m ends short of the face at 9.5. The next ray runs at x = 3, beside a box
    // that is 0.5 m wide to each side.
    EXPECT_FALSE(boxes[1]->Raycast(Vector3::zero(), Vector3::forward(), hit, 9.0f));
    EXPECT_FALSE(boxes[1]->Raycast({3, 0, 0}, Vector3::forward(), hit, 100));

    const auto all = Physics::RaycastAll(Vector3::zero(), Vector3::forward(), 100);
    ASSERT_EQ(all.size(), 3u);
    // Results come sorted from nearest to farthest, the same order in which the boxes were made.
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(all[i].collider, boxes[i]);
    EXPECT_FALSE(Physics::Raycast(Vector3::zero(), Vector3::forward(), 4.0f));

    // "Ignore Raycast" is left out by default; triggers only when asked.
    boxes[0]->gameObject()->set_layer(Physics::kIgnoreRaycastLayer);
    ASSERT_TRUE(Physics::Raycast(Vector3::zero(), Vector3::forward(), hit));
    EXPECT_EQ(hit.collider, boxes[1]);
    ASSERT_TRUE(Physics::Raycast(Vector3::zero(), Vector3::forward(), hit, 100, Physics::kAllLayers));
    EXPECT_EQ(hit.collider, boxes[0]);
    boxes[1]->isTrigger = true;
    // Box 5 is skipped for its layer and box 10 for being a trigger, which leaves box 15. Both
    // changes were made on live colliders and take effect without a step.
    ASSERT_TRUE(Physics::Raycast(Vector3::zero(), Vector3::forward(), hit));
    EXPECT_EQ(hit.collider, boxes[2]);
    ASSERT_TRUE(Physics::Raycast(Vector3::zero(), Vector3::forward(), hit, 100, Physics::kDefaultRaycastLayers, true));
    // Asking for triggers brings back box 10 but not box 5, which the default layers still leave
    // out: the two filters are independent.
    EXPECT_EQ(hit.collider, boxes[1]);

    // A sphere cast catches what a thin ray passes by.
    EXPECT_FALSE(Physics::Raycast({0.8f, 0, 0}, Vector3::forward(), 100, Physics::kAllLayers));
    // The sphere's side reaches x = 0.3, inside the box's edge at 0.5, while the centre line at
    // 0.8 passes outside.
    ASSERT_TRUE(Physics::SphereCast({0.8f, 0, 0}, 0.5f, Vector3::forward(), hit, 100, Physics::kAllLayers));
    EXPECT_EQ(hit.collider, boxes[0]);
    // (Box edges are rounded by the 4 cm collision margin, which puts a grazing hit up to 2 cm later.)
    EXPECT_NEAR(hit.distance, 4.5f - std::sqrt(0.25f - 0.09f), 0.03f);

    // Overlaps: what the sphere touches, filtered by layer.
    auto found = Physics::OverlapSphere({0, 0, 7.5f}, 2.2f);
    // The sphere spans z from 5.3 to 9.7 and touches both box 5 and box 10, which starts at 9.5.
    // Box 5 is found although it is on the "Ignore Raycast" layer: the default mask here includes
    // that layer, unlike that of ray casts.
    EXPECT_EQ(found.size(), 1u);  // box 10 is a trigger now; box 5 reaches 5.5
    found = Physics::OverlapSphere({0, 0, 7.5f}, 2.2f, Physics::kAllLayers, true);
    EXPECT_EQ(found.size(), 2u);
    // Clearing that layer's bit drops box 5, and the trigger flag keeps box 10.
    found = Physics::OverlapSphere({0, 0, 7.5f}, 2.2f, ~(1 << Physics::kIgnoreRaycastLayer), true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], boxes[1]);
}

// A ray that ignores one body passes through all of that body's colliders (a car's own body and cabin) and
// stops at the nearest thing beyond; a body it does not ignore still blocks it.
TEST_F(PhysicsContacts, RayCastIgnoringABodyPassesThroughItsOwnColliders) {
    Ground();
    BoxCollider* body = Body<BoxCollider>("Car", {0, 3, 0}, 100);
    body->size = {2, 1, 4};
    GameObject* cabin = GameObject::Create("Cabin");
    cabin->transform()->SetParent(body->transform(), false);
    // The cabin hangs below the body: it spans y from 1.75 to 2.25, the body from 2.5 to 3.5. A
    // downward ray has to pass two separate colliders of the same car.
    cabin->transform()->set_localPosition({0, -1, 0});
    // The cabin has no Rigidbody of its own, so its collider belongs to the car's body and is
    // ignored along with it.
    cabin->AddComponent<BoxCollider>()->size = {1, 0.5f, 1};
    Rigidbody* rb = body->GetComponent<Rigidbody>();
    // Kinematic, so the car stays in the air where it was placed.
    rb->isKinematic = true;
    BoxCollider* other = Body<BoxCollider>("Other", {0, 1, 5}, 1);
    other->GetComponent<Rigidbody>()->isKinematic = true;

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 4, 0}, Vector3::down(), hit, 10));
    EXPECT_EQ(hit.rigidbody, rb) << "a plain ray stops at the car";
    ASSERT_TRUE(Physics::RaycastIgnoring(rb, {0, 4, 0}, Vector3::down(), hit, 10));
    EXPECT_EQ(hit.collider->gameObject()->name(), "Ground");
    // Measured from the ray's own start at y = 4 to the ground at 0, not from the last collider
    // passed through.
    EXPECT_NEAR(hit.distance, 4.0f, 1e-3f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
    EXPECT_FALSE(Physics::RaycastIgnoring(rb, {0, 4, 0}, Vector3::down(), hit, 3.9f)) << "the ground is beyond";
    // Another body is in the way as usual.
    ASSERT_TRUE(Physics::RaycastIgnoring(rb, {0, 4, 5}, Vector3::down(), hit, 10));
    // The ray at z = 5 misses the car, which ends at z = 2, and meets this box with its top at y =
    // 1.5.
    EXPECT_EQ(hit.collider, other);
}

TEST_F(PhysicsContacts, RayCastOnAMeshReportsTheTriangle) {
    GameObject* g = MeshGround("Track", 10, 4);
    // The scale doubles the 2.5 m quads to 5 m, so the hit data has to be right for a scaled mesh
    // and not just for one at its own size.
    g->transform()->set_localScale({2, 1, 2});
    g->transform()->set_position({0, 1, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({3.3f, 5, -1.7f}, Vector3::down(), hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-4f);
    // Must hold before the index is used below: a negative value cast to size_t would read far
    // outside the triangle list.
    ASSERT_GE(hit.triangleIndex, 0);
    const auto& mesh = *g->GetComponent<MeshCollider>()->sharedMesh;
    // The triangle index counts triples in this list, so triangle t has its corners at 3t, 3t + 1
    // and 3t + 2. The barycentric weights follow the same corner order.
    const auto tris = mesh.AllTriangles();
    Vector3 rebuilt;
    for (int k = 0; k < 3; ++k)
        rebuilt += g->transform()->TransformPoint(mesh.vertices[tris[static_cast<size_t>(3 * hit.triangleIndex + k)]]) *
                   hit.barycentric[k];
    // Mesh vertices are local. Once moved to world space and weighted, they must give back the hit
    // point, which checks index, corner order and weights together.
    EXPECT_NEAR(Vector3::Distance(rebuilt, hit.point), 0.0f, 1e-3f);
    EXPECT_NEAR(hit.barycentric.x + hit.barycentric.y + hit.barycentric.z, 1.0f, 1e-4f);
    // The point is 3 m above the surface and within its bounds, so the nearest point is straight
    // below at y = 1.
    EXPECT_NEAR(Vector3::Distance(g->GetComponent<MeshCollider>()->ClosestPoint({3, 4, 2}), {3, 1, 2}), 0.0f, 1e-3f);

    // A mesh without triangles is reported and collides with nothing.
    LogCapture log;
    GameObject* empty = GameObject::Create("Empty");
    empty->AddComponent<MeshCollider>()->sharedMesh = std::make_shared<Mesh>("Nothing");
    // No simulation step is needed: syncing is enough for the empty mesh to have been noticed and
    // logged.
    Physics::SyncTransforms();
    EXPECT_TRUE(log.Contains("MeshCollider on 'Empty' has no mesh"));
}

// ---- layers --------------------------------------------------------------------------------------------------------

TEST_F(PhysicsContacts, LayersNameAndTheMatrixDecidesWhoCollides) {
    ASSERT_TRUE(LayerMask::Define(8, "Car"));
    ASSERT_TRUE(LayerMask::Define(9, "Track"));
    EXPECT_EQ(LayerMask::NameToLayer("Car"), 8);
    EXPECT_EQ(LayerMask::LayerToName(9), "Track");
    EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
    // A mask has one bit per layer: bit 8 for "Car" and bit 0 for "Default", 256 + 1 = 257.
    EXPECT_EQ(LayerMask::GetMask({"Car", "Default"}), (1 << 8) | 1);
    {
        LogCapture log;
        // An unknown name adds no bit and is logged; the known names still count.
        EXPECT_EQ(LayerMask::GetMask({"Car", "Boat"}), 1 << 8);
        EXPECT_TRUE(log.Contains("no layer is named 'Boat'"));
        // Refused definitions: an index beyond the 32 bits of a mask, a name already held by
        // another layer, and an empty name.
        EXPECT_FALSE(LayerMask::Define(32, "Sky"));
        EXPECT_FALSE(LayerMask::Define(10, "Car"));
        EXPECT_FALSE(LayerMask::Define(11, ""));
        EXPECT_TRUE(log.Contains("'Car' already names layer 8"));
    }

    GameObject* ground = Ground();
    ground->set_layer(9);
    Physics::IgnoreLayerCollision(8, 9);
    // Set as (8, 9) and read as (9, 8): the pair has no order.
    EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
    auto* ghost = Body<BoxCollider>("Ghost", {0, 1, 0});
    ghost->gameObject()->set_layer(8);
    auto* solid = Body<BoxCollider>("Solid", {3, 1, 0});
    Step(1.0);
    // With nothing to stop it the ghost falls about 4.9 m in one second, far below -1. The other
    // box, on the default layer, drops 0.5 m and rests.
    EXPECT_LT(ghost->transform()->position().y, -1.0f);
    EXPECT_NEAR(solid->transform()->position().y, 0.5f, 0.02f);

    // Changing the matrix, or an object's layer, applies to bodies already resting.
    Physics::IgnoreLayerCollision(8, 9, false);
    EXPECT_FALSE(Physics::GetIgnoreLayerCollision(8, 9));
    ghost->attachedRigidbody()->set_position({0, 1, 0});
    // The ghost was falling at nearly 10 m/s; without this reset it would carry that speed into
    // the ground after being moved back.
    ghost->attachedRigidbody()->set_velocity(Vector3::zero());
    Step(1.0);
    EXPECT_NEAR(ghost->transform()->position().y, 0.5f, 0.02f);
    Physics::IgnoreLayerCollision(8, 9, true);
    Step(1.0);
    // The ground is under the box at the moment the pair is ignored, so the existing contact has
    // to go and the resting body has to start moving.
    EXPECT_LT(ghost->transform()->position().y, -1.0f);
    // The same effect from the other direction: the matrix stays as it is and the object moves to
    // the ignored layer.
    solid->gameObject()->set_layer(8);
    Step(1.0);
    EXPECT_LT(solid->transform()->position().y, -1.0f);
    // Layer names are held by LayerMask and not by this fixture's objects, so they are put back
    // here. A name that is not defined reads as -1.
    LayerMask::ResetToBuiltIn();
    EXPECT_EQ(LayerMask::NameToLayer("Car"), -1);
}

}  // namespace
