// The physics world's change tracking on a real Bullet world: a sync (before every step and query) looks only at
// colliders whose transform changed since the last one, so every way a collider can move or change layer has to
// reach the world. Each case queries between the changes (every query is a sync) and has the world cross-check
// the colliders it skipped.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

class PhysicsSync : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        world().set_verifyAwakeSet(true);
    }
    void TearDown() override {
        EXPECT_EQ(world().awakeSetFaults(), 0u);
        EngineTest::TearDown();
    }
    PhysicsWorld& world() { return PhysicsWorld::Ensure(); }

    static GameObject* Box(const std::string& name, const Vector3& pos, Transform* parent = nullptr) {
        GameObject* g = GameObject::Create(name);
        if (parent) g->transform()->SetParent(parent, false);
        g->transform()->set_position(pos);
        g->AddComponent<BoxCollider>();
        return g;
    }
    // What a ray straight down at (x, z) meets first, from y = 20 ("" for nothing).
    static std::string Under(float x, float z, int mask = Physics::kAllLayers, float* height = nullptr) {
        RaycastHit hit;
        if (!Physics::Raycast({x, 20, z}, Vector3::down(), hit, 40, mask)) return "";
        if (height) *height = hit.point.y;
        return hit.collider->gameObject()->name();
    }
};

// Moving any transform above a collider moves the collider: a parent without colliders, a grandparent, a scale
// that grows the shape, a re-parent under something placed elsewhere.
TEST_F(PhysicsSync, CollidersFollowEveryTransformAboveThem) {
    GameObject* root = GameObject::Create("Root");
    GameObject* mid = GameObject::Create("Mid");
    mid->transform()->SetParent(root->transform(), false);
    GameObject* child = Box("Child", {0, 0, 0}, mid->transform());
    ASSERT_EQ(Under(0, 0), "Child");

    struct Move {
        const char* what;
        void (*apply)(GameObject* root, GameObject* mid);
        float x, z;          // where the child's box is now
        float wasX, wasZ;    // and where it was
    };
    const Move moves[] = {
        {"parent", [](GameObject*, GameObject* m) { m->transform()->set_localPosition({5, 0, 0}); }, 5, 0, 0, 0},
        {"grandparent", [](GameObject* r, GameObject*) { r->transform()->set_position({0, 0, 7}); }, 5, 7, 5, 0},
        {"rotation above", [](GameObject* r, GameObject*) { r->transform()->set_rotation(Quaternion::Euler(0, 90, 0)); },
         0, 2, 5, 7},
    };
    for (const Move& m : moves) {
        m.apply(root, mid);
        EXPECT_EQ(Under(m.x, m.z), "Child") << m.what;
        EXPECT_EQ(Under(m.wasX, m.wasZ), "") << m.what << ": nothing left where it was";
    }

    // A scale above grows the box (1 m wide until now).
    root->transform()->set_rotation(Quaternion::identity());
    ASSERT_EQ(Under(5, 7), "Child");
    EXPECT_EQ(Under(5, 8.2f), "");
    root->transform()->set_localScale({3, 3, 3});  // the child now sits at (15, 0, 7), 3 m wide
    EXPECT_EQ(Under(15, 8.2f), "Child");

    // Re-parented under an object elsewhere, with its local pose kept.
    GameObject* other = GameObject::Create("Other");
    other->transform()->set_position({-20, 0, 0});
    child->transform()->SetParent(other->transform(), false);
    EXPECT_EQ(Under(-20, 0), "Child");
    EXPECT_EQ(Under(15, 7), "");
}

// Disabled colliders leave the world; one moved while disabled comes back where it is now. Two colliders on one
// object are tracked apart: removing one leaves the other followed.
TEST_F(PhysicsSync, EnabledAgainAfterAMoveAndSharedObjectsStayTracked) {
    GameObject* g = Box("Crate", {0, 0, 0});
    auto* box = g->GetComponent<BoxCollider>();
    ASSERT_EQ(Under(0, 0), "Crate");
    box->set_enabled(false);
    EXPECT_EQ(Under(0, 0), "");
    g->transform()->set_position({4, 0, 0});
    EXPECT_EQ(Under(4, 0), "");
    box->set_enabled(true);
    EXPECT_EQ(Under(4, 0), "Crate");
    EXPECT_EQ(Under(0, 0), "");

    // The whole object switched off, moved, and on again.
    g->SetActive(false);
    g->transform()->set_position({8, 0, 0});
    EXPECT_EQ(Under(8, 0), "");
    g->SetActive(true);
    EXPECT_EQ(Under(8, 0), "Crate");

    // A second collider on the same object; the first goes, the second still follows the object.
    auto* sphere = g->AddComponent<SphereCollider>();
    sphere->center = {0, 0, 3};
    ASSERT_TRUE(Physics::Raycast({8, 20, 3}, Vector3::down(), 40));
    Destroy(box);
    Step(0.02);
    g->transform()->set_position({12, 0, 0});
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({12, 20, 3}, Vector3::down(), hit, 40));
    EXPECT_EQ(hit.collider, sphere);
    EXPECT_FALSE(Physics::Raycast({8, 20, 3}, Vector3::down(), 40));
}

// Bodies: a kinematic body moved by its transform between two queries, a trigger riding on it, and a collider
// re-parented from one body to another (the ray reports the body it belongs to now).
TEST_F(PhysicsSync, KinematicMovesAndRe_parentedCollidersReachQueries) {
    GameObject* lift = Box("Lift", {0, 0, 0});
    auto* rb = lift->AddComponent<Rigidbody>();
    rb->isKinematic = true;
    GameObject* sensor = GameObject::Create("Sensor");
    sensor->transform()->SetParent(lift->transform(), false);
    sensor->transform()->set_localPosition({0, 0, 3});
    sensor->AddComponent<BoxCollider>()->isTrigger = true;
    ASSERT_EQ(Under(0, 0), "Lift");

    lift->transform()->set_position({6, 0, 0});
    EXPECT_EQ(Under(6, 0), "Lift");
    EXPECT_EQ(Under(0, 0), "");
    auto found = Physics::OverlapSphere({6, 0, 3}, 0.2f, Physics::kAllLayers, true);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->gameObject(), sensor);
    Step(0.1);  // the step keeps it there
    lift->transform()->set_position({6, 5, 0});
    float y = 0;
    EXPECT_EQ(Under(6, 0, Physics::kAllLayers, &y), "Lift");
    EXPECT_NEAR(y, 5.5f, 1e-3f);

    // A collider moved from the lift onto another body.
    GameObject* cart = Box("Cart", {-6, 0, 0});
    auto* cartBody = cart->AddComponent<Rigidbody>();
    cartBody->isKinematic = true;
    GameObject* rider = Box("Rider", {6, 8, 0}, lift->transform());
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({6, 20, 0}, Vector3::down(), hit, 40));
    EXPECT_EQ(hit.collider->gameObject(), rider);
    EXPECT_EQ(hit.rigidbody, rb);
    rider->transform()->SetParent(cart->transform(), false);
    rider->transform()->set_localPosition({0, 3, 0});
    ASSERT_TRUE(Physics::Raycast({-6, 20, 0}, Vector3::down(), hit, 40));
    EXPECT_EQ(hit.collider->gameObject(), rider);
    EXPECT_EQ(hit.rigidbody, cartBody);
    EXPECT_EQ(rider->GetComponent<BoxCollider>()->attachedRigidbody(), cartBody);
    EXPECT_EQ(Under(6, 0), "Lift") << "the lift no longer carries it\n" << world().DumpText();
}

// The centre of mass a body reports follows every change of its colliders made since the last step: a child
// moved inside the body, a size edited, a collider added, one re-parented into the body, and the object moved.
TEST_F(PhysicsSync, CentreOfMassFollowsColliderChangesBeforeTheStep) {
    GameObject* car = Box("Car", {0, 10, 0});
    auto* rb = car->AddComponent<Rigidbody>();
    rb->useGravity = false;
    GameObject* nose = Box("Nose", {0, 10, 2}, car->transform());  // two equal boxes: the centre is between them
    EXPECT_NEAR(Vector3::Distance(rb->worldCenterOfMass(), {0, 10, 1}), 0.0f, 1e-4f);

    struct Change {
        const char* what;
        void (*apply)(GameObject* car, GameObject* nose);
        Vector3 com;
    };
    const Change changes[] = {
        {"child moved", [](GameObject*, GameObject* n) { n->transform()->set_localPosition({0, 0, 4}); }, {0, 10, 2}},
        // 8 m³ at z = 4 against 1 m³ at 0.
        {"size edited", [](GameObject*, GameObject* n) { n->GetComponent<BoxCollider>()->size = {2, 2, 2}; },
         {0, 10, 32.0f / 9.0f}},
        {"collider added", [](GameObject* c, GameObject*) { Box("Tail", {0, 10, -4}, c->transform()); },
         {0, 10, 28.0f / 10.0f}},
        {"re-parented in",
         [](GameObject* c, GameObject*) {
             GameObject* roof = Box("Roof", {0, 0, 0});
             ASSERT_TRUE(Physics::Raycast({0, 20, 0}, Vector3::down(), 40));  // the world knows it as static
             roof->transform()->SetParent(c->transform(), false);
             roof->transform()->set_localPosition({0, 10, 0});
         },
         {0, 120.0f / 11.0f, 28.0f / 11.0f}},
        {"object moved", [](GameObject* c, GameObject*) { c->transform()->set_position({5, 0, 0}); },
         {5, 10.0f / 11.0f, 28.0f / 11.0f}},
    };
    for (const Change& ch : changes) {
        ch.apply(car, nose);
        EXPECT_NEAR(Vector3::Distance(rb->worldCenterOfMass(), ch.com), 0.0f, 1e-3f)
            << ch.what << ": " << rb->worldCenterOfMass().x << ", " << rb->worldCenterOfMass().y << ", "
            << rb->worldCenterOfMass().z;
    }
}

// A static collider's layer changed after the world last looked at it: queries filter by it and bodies stop
// colliding with it.
TEST_F(PhysicsSync, ALayerChangeBetweenQueriesReachesTheWorld) {
    GameObject* ground = GameObject::Create("Ground");
    auto* c = ground->AddComponent<BoxCollider>();
    c->size = {20, 1, 20};
    c->center = {0, -0.5f, 0};
    GameObject* crate = Box("Crate", {0, 2, 0});
    crate->AddComponent<Rigidbody>();
    crate->set_layer(8);
    Step(1.0);
    EXPECT_NEAR(crate->transform()->position().y, 0.5f, 0.02f);
    EXPECT_EQ(Under(5, 5, 1), "Ground");

    Physics::IgnoreLayerCollision(8, 9);
    ground->set_layer(9);
    EXPECT_EQ(Under(5, 5, 1), "") << "not on the default layer any more";
    EXPECT_EQ(Under(5, 5, 1 << 9), "Ground");
    crate->GetComponent<Rigidbody>()->WakeUp();
    Step(1.0);
    EXPECT_LT(crate->transform()->position().y, -1.0f) << "the crate falls through the ground on the ignored layer";
}

}  // namespace
