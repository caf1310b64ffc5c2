// Rigid bodies on a real Bullet world: conventions, forces, drag, sleeping, compounds, kinematics, interpolation.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class PhysicsBodies : public EngineTest {
protected:
    PhysicsWorld& world() { return PhysicsWorld::Ensure(); }

    // A static box whose top face is at y = 0.
    GameObject* Ground(const Quaternion& rot = Quaternion::identity()) {
        GameObject* g = GameObject::Create("Ground");
        g->transform()->set_rotation(rot);
        auto* c = g->AddComponent<BoxCollider>();
        c->size = {60, 1, 60};
        c->center = {0, -0.5f, 0};
        return g;
    }
    Rigidbody* BoxBody(const std::string& name, const Vector3& pos, const Vector3& size = Vector3::one(), float mass = 1) {
        GameObject* g = GameObject::Create(name);
        g->transform()->set_position(pos);
        g->AddComponent<BoxCollider>()->size = size;
        auto* rb = g->AddComponent<Rigidbody>();
        rb->mass = mass;
        return rb;
    }
    // A body without gravity or drag, away from everything else.
    Rigidbody* FreeBody(const std::string& name, float mass = 1) {
        Rigidbody* rb = BoxBody(name, Vector3(0, 100, 0) + Vector3(10.0f * static_cast<float>(free_++), 0, 0),
                                Vector3::one(), mass);
        rb->useGravity = false;
        rb->drag = 0;
        rb->angularDrag = 0;
        return rb;
    }
    int free_ = 0;
};

TEST_F(PhysicsBodies, RotatedBoxIsWhereItsTransformSaysAndSpinsTheEngineWay) {
    GameObject* bar = GameObject::Create("Bar");
    bar->AddComponent<BoxCollider>()->size = {4, 1, 1};
    bar->transform()->set_rotation(Quaternion::Euler(0, 30, 0));
    for (float x : {1.8f, -1.8f}) {
        const Vector3 p = bar->transform()->TransformPoint({x, 0, 0});
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(p + Vector3::up() * 5, Vector3::down(), hit)) << x;
        EXPECT_NEAR(hit.point.y, 0.5f, 1e-3f);
        EXPECT_EQ(hit.collider, bar->GetComponent<BoxCollider>());
        // The same point turned the other way round is off the bar.
        const Vector3 mirrored = Quaternion::Euler(0, -30, 0) * Vector3(x, 0, 0);
        EXPECT_FALSE(Physics::Raycast(mirrored + Vector3::up() * 5, Vector3::down())) << x;
    }

    // Angular velocity about +Y turns the body as AngleAxis(+angle, up) does.
    Rigidbody* rb = FreeBody("Spinner");
    rb->maxAngularVelocity = 100;
    rb->set_angularVelocity({0, 1, 0});
    Step(0.5);
    const Quaternion expected = Quaternion::AngleAxis(0.5f * 57.29578f, Vector3::up());
    EXPECT_LT(Quaternion::Angle(rb->rotation(), expected), 0.5f);
    EXPECT_LT(Quaternion::Angle(rb->transform()->rotation(), expected), 0.5f);

    // A torque about +Y speeds the same sense up.
    Rigidbody* t = FreeBody("Torqued");
    t->AddTorque({0, 5, 0});
    Frames(1);
    EXPECT_GT(t->angularVelocity().y, 0.0f);
}

TEST_F(PhysicsBodies, ForceModesChangeVelocityAsDocumented) {
    struct Case {
        ForceMode mode;
        float input;
        int substeps;
    };
    // Mass 2, one step of 1/60 s: each case should add 0.1 m/s.
    const Case cases[] = {{ForceMode::Force, 12.0f, 1},       {ForceMode::Acceleration, 6.0f, 1},
                          {ForceMode::Impulse, 0.2f, 1},      {ForceMode::VelocityChange, 0.1f, 1},
                          {ForceMode::Force, 12.0f, 4},       {ForceMode::Acceleration, 6.0f, 3}};
    int i = 0;
    for (const Case& c : cases) {
        world().substeps = c.substeps;
        Rigidbody* rb = FreeBody("Body" + std::to_string(i++), 2.0f);
        Frames(1);
        rb->AddForce({c.input, 0, 0}, c.mode);
        Frames(1);
        EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-4f) << "case " << i << " substeps " << c.substeps;
        // A continuous force lasts one step only.
        Frames(1);
        EXPECT_NEAR(rb->velocity().x, 0.1f, 1e-4f) << "case " << i;
    }
    world().substeps = 1;

    // Off-centre: lifts and turns (r x F about +Z for a push up at +X).
    Rigidbody* rb = FreeBody("Lever");
    rb->AddForceAtPosition({0, 60, 0}, rb->worldCenterOfMass() + Vector3(0.5f, 0, 0));
    Frames(1);
    EXPECT_NEAR(rb->velocity().y, 1.0f, 1e-3f);
    EXPECT_GT(rb->angularVelocity().z, 0.5f);
    EXPECT_NEAR(rb->GetPointVelocity(rb->worldCenterOfMass()).y, rb->velocity().y, 1e-4f);

    // Explosions push away from the centre, weaker with distance, nothing beyond the radius.
    const Vector3 blast(0, -100, 0);
    Rigidbody* nearBody = FreeBody("Near");
    nearBody->set_position(blast + Vector3(2, 0, 0));
    Rigidbody* farBody = FreeBody("Far");
    farBody->set_position(blast + Vector3(0, 0, 3.5f));
    Rigidbody* outside = FreeBody("Outside");
    outside->set_position(blast + Vector3(8, 0, 0));
    for (Rigidbody* b : {nearBody, farBody, outside}) b->AddExplosionForce(600, blast, 5, 0, ForceMode::Force);
    Frames(1);
    EXPECT_GT(nearBody->velocity().x, 0.0f);
    EXPECT_GT(farBody->velocity().z, 0.0f);
    EXPECT_GT(nearBody->velocity().magnitude(), farBody->velocity().magnitude());
    EXPECT_EQ(outside->velocity(), Vector3::zero());
}

TEST_F(PhysicsBodies, GravitySwitchesAtRunTimeAndExplosionsLiftWithTheUpwardModifier) {
    Rigidbody* floating = FreeBody("Floating");
    Step(0.5);
    EXPECT_EQ(floating->velocity(), Vector3::zero());
    floating->useGravity = true;
    Step(0.5);
    EXPECT_NEAR(floating->velocity().y, -9.81f * 0.5f, 0.05f);
    Physics::set_gravity({0, -2, 0});
    floating->set_velocity(Vector3::zero());
    Step(0.5);
    EXPECT_NEAR(floating->velocity().y, -1.0f, 0.02f);
    floating->useGravity = false;
    floating->set_velocity(Vector3::zero());
    Step(0.5);
    EXPECT_EQ(floating->velocity(), Vector3::zero());
    Physics::set_gravity({0, -9.81f, 0});

    // A blast level with the body pushes it sideways only; moved down by the modifier it also lifts it.
    const Vector3 blast(0, -50, 0);
    Rigidbody* level = FreeBody("Level");
    level->set_position(blast + Vector3(2, 0, 0));
    Rigidbody* lifted = FreeBody("Lifted");
    lifted->set_position(blast + Vector3(0, 0, 2));
    level->AddExplosionForce(10, blast, 5, 0, ForceMode::Impulse);
    lifted->AddExplosionForce(10, blast + Vector3(0, 0, -40), 0, 3, ForceMode::Impulse);
    EXPECT_GT(level->velocity().x, 0.5f);
    EXPECT_NEAR(level->velocity().y, 0.0f, 1e-4f);
    EXPECT_GT(lifted->velocity().y, 0.1f);
    EXPECT_GT(lifted->velocity().z, 0.0f);
}

TEST_F(PhysicsBodies, DragSlowsAsOneOverOnePlusDragTimesDt) {
    for (float drag : {0.01f, 1.0f, 10.0f}) {
        Rigidbody* rb = FreeBody("Drag" + std::to_string(drag));
        rb->drag = drag;
        rb->set_velocity({20, 0, 0});
        Step(1.0);
        const float expected = 20.0f / std::pow(1.0f + drag / 60.0f, 60.0f);
        EXPECT_NEAR(rb->velocity().x, expected, 0.01f * 20.0f) << drag;
        if (drag == 0.01f) {
            EXPECT_GT(rb->velocity().x, 19.7f);  // barely slows
        } else if (drag == 1.0f) {
            EXPECT_LT(rb->velocity().x, 10.0f);  // noticeably
        } else {
            EXPECT_LT(rb->velocity().x, 0.01f);  // a car stops within a second
        }
        Destroy(rb->gameObject());
    }

    // 100 holds a body still even on a frictionless 15 degree slope (0 lets it slide away).
    Ground(Quaternion::Euler(15, 0, 0));
    auto ice = std::make_shared<PhysicMaterial>(0.0f, 0.0f, 0.0f);
    ice->frictionCombine = PhysicMaterialCombine::Minimum;
    std::vector<Rigidbody*> boxes;
    for (float drag : {0.0f, 100.0f}) {
        const Vector3 up = Quaternion::Euler(15, 0, 0) * Vector3::up();
        Rigidbody* rb = BoxBody("Slope" + std::to_string(drag), up * 0.5f + Vector3(drag > 0 ? 5.0f : -5.0f, 0, 0));
        rb->transform()->set_rotation(Quaternion::Euler(15, 0, 0));
        rb->GetComponent<BoxCollider>()->sharedMaterial = ice;
        rb->drag = drag;
        boxes.push_back(rb);
    }
    const Vector3 start0 = boxes[0]->position(), start1 = boxes[1]->position();
    Step(2.0);
    EXPECT_GT(Vector3::Distance(boxes[0]->position(), start0), 2.0f);
    EXPECT_LT(Vector3::Distance(boxes[1]->position(), start1), 0.1f);
}

TEST_F(PhysicsBodies, SleepsAtRestAndWakesOnForceContactOrRequest) {
    Ground();
    Rigidbody* rest = BoxBody("Rest", {0, 0.5f, 0});
    Step(4.0);
    EXPECT_TRUE(rest->IsSleeping());
    EXPECT_LT(rest->velocity().magnitude(), 1e-3f);

    rest->AddForce({0, 3, 0}, ForceMode::VelocityChange);
    EXPECT_FALSE(rest->IsSleeping());
    Step(0.1);
    EXPECT_GT(rest->position().y, 0.6f);

    // Put to sleep in mid-air it stays; woken it falls.
    Rigidbody* hang = BoxBody("Hang", {5, 3, 0});
    Frames(1);
    hang->Sleep();
    Step(1.0);
    EXPECT_TRUE(hang->IsSleeping());
    EXPECT_NEAR(hang->position().y, 3.0f, 0.01f);
    hang->WakeUp();
    Step(0.5);
    EXPECT_LT(hang->position().y, 2.5f);

    // A sleeping body hit by another wakes up.
    Rigidbody* sleeper = BoxBody("Sleeper", {-5, 0.5f, 0});
    Step(4.0);
    ASSERT_TRUE(sleeper->IsSleeping());
    BoxBody("Falling", {-5, 3, 0});
    Step(0.8);
    EXPECT_FALSE(sleeper->IsSleeping());
}

TEST_F(PhysicsBodies, ChildCollidersCombineIntoTheBodyWithItsCentreOfMass) {
    Ground();
    GameObject* root = GameObject::Create("Cart");
    root->transform()->set_position({0, 2, 0});
    auto* rb = root->AddComponent<Rigidbody>();
    rb->mass = 10;
    std::vector<BoxCollider*> parts;
    for (float x : {-1.0f, 1.0f}) {
        GameObject* child = GameObject::Create(x < 0 ? "Left" : "Right");
        child->transform()->SetParent(root->transform(), false);
        child->transform()->set_localPosition({x, 0, 0});
        parts.push_back(child->AddComponent<BoxCollider>());
    }
    for (BoxCollider* c : parts) EXPECT_EQ(c->attachedRigidbody(), rb);
    EXPECT_NEAR(Vector3::Distance(rb->worldCenterOfMass(), {0, 2, 0}), 0.0f, 1e-4f);

    // A bigger right part pulls the centre of mass to the right; an explicit one wins until reset.
    parts[1]->size = {1, 1, 3};
    EXPECT_GT(rb->centerOfMass().x, 0.4f);
    rb->set_centerOfMass({0, -0.4f, 0});
    EXPECT_NEAR(Vector3::Distance(rb->worldCenterOfMass(), {0, 1.6f, 0}), 0.0f, 1e-4f);

    // It lands on both parts and keeps level.
    Step(3.0);
    EXPECT_NEAR(root->transform()->position().y, 0.5f, 0.02f);
    EXPECT_LT(Quaternion::Angle(root->transform()->rotation(), Quaternion::identity()), 1.0f);
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1, 5, 0}, Vector3::down(), hit));
    EXPECT_EQ(hit.collider, parts[1]);
    EXPECT_EQ(hit.rigidbody, rb);
    EXPECT_EQ(hit.transform, root->transform());

    // Mass changes at run time: the same impulse gives half the speed at twice the mass.
    rb->mass = 20;
    rb->AddForce({10, 0, 0}, ForceMode::Impulse);
    EXPECT_NEAR(rb->velocity().x, 0.5f, 1e-3f);
}

TEST_F(PhysicsBodies, ConvexMeshBodiesRestOnTheirHull) {
    Ground();
    // A 1 x 0.5 x 2 box mesh as a convex collider lands flat at its half height.
    GameObject* g = GameObject::Create("Brick");
    g->transform()->set_position({0, 2, 0});
    auto* mc = g->AddComponent<MeshCollider>();
    mc->sharedMesh = Mesh::Box({1, 0.5f, 2});
    mc->convex = true;
    Rigidbody* rb = g->AddComponent<Rigidbody>();
    rb->mass = 3;
    Step(3.0);
    EXPECT_NEAR(rb->position().y, 0.25f, 0.03f);
    EXPECT_LT(Quaternion::Angle(rb->rotation(), Quaternion::identity()), 1.0f);
    EXPECT_TRUE(rb->IsSleeping());

    // A non-convex mesh cannot move with a dynamic body: it is reported and its hull is used instead.
    LogCapture log;
    GameObject* h = GameObject::Create("Hollow");
    h->transform()->set_position({5, 2, 0});
    h->AddComponent<MeshCollider>()->sharedMesh = Mesh::Box({1, 1, 1});
    Rigidbody* hb = h->AddComponent<Rigidbody>();
    Step(3.0);
    EXPECT_TRUE(log.Contains("MeshCollider on 'Hollow': a non-convex mesh cannot move with a dynamic Rigidbody"));
    EXPECT_NEAR(hb->position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsBodies, KinematicBodiesPushAndTeleportsFollowTheTransform) {
    Ground();
    Rigidbody* crate = BoxBody("Crate", {2, 0.5f, 0});
    Rigidbody* pusher = BoxBody("Pusher", {0, 0.5f, 0});
    pusher->isKinematic = true;
    Step(0.5);
    EXPECT_NEAR(pusher->position().y, 0.5f, 1e-4f);  // no gravity on a kinematic body
    for (int i = 0; i < 60; ++i) {
        pusher->MovePosition(pusher->position() + Vector3(0.05f, 0, 0));
        Frames(1);
    }
    EXPECT_NEAR(pusher->transform()->position().x, 3.0f, 1e-3f);
    EXPECT_GT(crate->position().x, 3.5f);

    // A figure held kinematic in the air drops once it is let go (and a drag set inside the step counts there).
    Rigidbody* held = BoxBody("Held", {-5, 3, 0});
    held->isKinematic = true;
    Step(0.5);
    EXPECT_NEAR(held->position().y, 3.0f, 1e-4f);
    held->isKinematic = false;
    Step(0.3);
    EXPECT_LT(held->position().y, 2.7f);
    Rigidbody* braked = FreeBody("Braked");
    braked->set_velocity({10, 0, 0});
    const auto hook = world().AddPreStep([&](float) { braked->drag = 10; });
    Frames(1);
    world().RemoveHook(hook);
    EXPECT_NEAR(braked->velocity().x, 10.0f / (1.0f + 10.0f / 60.0f), 1e-3f);

    // Moving the Transform of a dynamic body teleports it.
    crate->set_velocity(Vector3::zero());
    crate->transform()->set_position({-10, 4, 0});
    Frames(1);
    EXPECT_NEAR(crate->position().x, -10.0f, 1e-3f);
    EXPECT_LT(crate->position().y, 4.0f);
}

TEST_F(PhysicsBodies, InterpolationBlendsTheShownPoseBetweenSteps) {
    Rigidbody* rb = FreeBody("Smooth");
    rb->interpolation = RigidbodyInterpolation::Interpolate;
    rb->set_velocity({6, 0, 0});
    // Frames of half a fixed step: every other frame has no step and shows the pose half-way.
    for (int i = 0; i < 12; ++i) engine().RunFrame(1.0 / 120.0);
    engine().RunFrame(1.0 / 120.0);
    const float fraction = engine().time().fixedStepFraction;
    ASSERT_NEAR(fraction, 0.5f, 1e-3f);
    const float stepMove = 6.0f / 60.0f;
    EXPECT_NEAR(rb->transform()->position().x, rb->position().x - stepMove * (1 - fraction), 1e-4f);
    engine().RunFrame(1.0 / 120.0);
    EXPECT_NEAR(rb->transform()->position().x, rb->position().x - stepMove, 1e-4f);
}

TEST_F(PhysicsBodies, StepHooksRunAroundEverySubStepAndDumpListsTheWorld) {
    Ground();
    BoxBody("Ball", {0, 0.5f, 0});
    world().substeps = 3;
    std::vector<std::string> calls;
    auto pre = world().AddPreStep([&](float dt) { calls.push_back("pre " + std::to_string(std::lround(1 / dt))); });
    world().AddPostStep([&](float dt) {
        EXPECT_TRUE(world().inStep());
        calls.push_back("post " + std::to_string(std::lround(1 / dt)));
    });
    Frames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"pre 180", "post 180", "pre 180", "post 180", "pre 180", "post 180"}));
    world().RemoveHook(pre);
    calls.clear();
    Frames(1);
    EXPECT_EQ(calls.size(), 3u);

    Step(0.5);
    const std::string dump = world().DumpText();
    EXPECT_NE(dump.find("body \"Ball\" mass=1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("static \"Ground\"/BoxCollider"), std::string::npos) << dump;
    EXPECT_NE(dump.find("contact "), std::string::npos) << dump;
}

TEST_F(PhysicsBodies, BadMassIsReportedAndReplaced) {
    LogCapture log;
    Rigidbody* rb = BoxBody("Weightless", {0, 5, 0}, Vector3::one(), 0.0f);
    Frames(1);
    EXPECT_TRUE(log.Contains("Rigidbody on 'Weightless': mass must be above 0"));
    EXPECT_GT(rb->mass, 0.0f);
}

}  // namespace
