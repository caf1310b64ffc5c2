// Damage on a real physics world: dents where the car is hit, which collisions count, wheels that come off,
// Repair, and the five points where the game's rules run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "car_world.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "vehicle/vehicle_rules.h"

namespace {

using namespace engine;
using vehicle_testing::CarWorld;

// Records every call of the five rule points.
struct RecordingRules : VehicleRules {
    int starts = 0;
    struct Hit {
        Vector3 impulse;
        float relativeSpeed;
        float strength;
        int contacts;
    };
    std::vector<Hit> hits;
    std::vector<int> detached;
    std::vector<float> uprightDt;
    struct WheelStep {
        int wheel;
        float brake;
        bool onGround;
    };
    std::vector<WheelStep> wheelSteps;
    CarController* seen = nullptr;

    void OnCarStart(CarController& car) override {
        ++starts;
        seen = &car;
    }
    void OnDamagingCollision(CarController&, const Collision& c, float strength) override {
        // Plain values are copied out of the collision, so a test can read them after the callback
        // has returned.
        hits.push_back({c.impulse, c.relativeVelocity.magnitude(), strength, c.contactCount()});
    }
    void OnWheelDetached(CarController&, CarWheel& w) override { detached.push_back(w.index); }
    void OnUprightResetCheck(CarController&, float dt) override { uprightDt.push_back(dt); }
    void OnWheelForceStep(CarController&, CarWheel& w, float brake, bool onGround) override {
        wheelSteps.push_back({w.index, brake, onGround});
    }
};

// Collisions the car's root object receives (every one, counted or not).
class CollisionProbe : public Component {
    STL_COMPONENT(CollisionProbe)
public:
    // Unlike the hits in RecordingRules this list is unfiltered, so a knock too soft to count as
    // damage can still be measured.
    std::vector<Collision> seen;
    void OnCollisionEnter(const Collision& c) override { seen.push_back(c); }
};

// A free box that flies in a straight line: without gravity it keeps its starting height until it
// touches something, so it strikes where it was aimed.
GameObject* Projectile(const Vector3& at, const Vector3& velocity, float mass, const Vector3& size) {
    GameObject* go = GameObject::Create("Projectile");
    go->transform()->set_position(at);
    auto* box = go->AddComponent<BoxCollider>();
    box->size = size;
    auto* rb = go->AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = false;
    rb->set_velocity(velocity);
    return go;
}

class CarDamage : public CarWorld {
protected:
    void SetUp() override {
        CarWorld::SetUp();
        AddGround();
        rules = std::make_shared<RecordingRules>();
        // The rules have to be in place before a test spawns its car, because the player car takes
        // them from here.
        vehicles().playerRules = rules;
    }
    std::shared_ptr<RecordingRules> rules;
};

// Drives a real car into a wall and compares each vertex with its place before the crash. Sorting
// the moved vertices by their old z shows that the damage stays local.
TEST_F(CarDamage, DentsWhereItHitsAWallAndNowhereElse) {
    CarController* car = SpawnSedan();
    Settle(car);
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->set_position({0, 1.5f, 25});
    // Centred at y 1.5 and 3 high, the wall stands on y 0; 1 thick at z 25, its near face is at z
    // 24.5.
    wall->AddComponent<BoxCollider>()->size = {12, 3, 1};
    const auto& mesh = *car->deformableMeshes[0]->mesh();
    // This must be a copy: mesh is a reference to the live mesh, whose vertices the crash moves.
    const std::vector<Vector3> before = mesh.vertices;

    Drive(car, {1, 0, 0, 0}, 6, [&] { return !rules->hits.empty(); });
    ASSERT_FALSE(rules->hits.empty()) << "hitting a wall at speed is damage";
    const auto& hit = rules->hits.front();
    std::printf("[ measured ] wall hit: closing %.1f m/s, impulse %.0f N*s, damage strength %.2f\n",
                hit.relativeSpeed, hit.impulse.magnitude(), hit.strength);
    EXPECT_GE(hit.relativeSpeed, 5.0f);
    // The strength is the impulse over 10000, capped at 10: 30000 N*s gives 3, and anything from
    // 100000 up gives 10.
    EXPECT_NEAR(hit.strength, std::min(hit.impulse.magnitude() / 10000.0f, 10.0f), 1e-4f);

    // The nose dents backwards; the tail is untouched.
    const float nose = car->params.body.center.z + car->params.body.size.z * 0.5f;
    int frontMoved = 0, rearMoved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const Vector3 d = mesh.vertices[i] - before[i];
        // The comparison with zero is exact on purpose, so even the slightest shift behind the
        // car's origin counts as rear damage below.
        if (d.sqrMagnitude() == 0) continue;
        if (before[i].z > nose - 0.4f) {
            ++frontMoved;
            EXPECT_LT(d.z, 0.0f) << "pushed into the car";
        }
        if (before[i].z < 0) ++rearMoved;
    }
    EXPECT_GT(frontMoved, 10);
    EXPECT_EQ(rearMoved, 0);
    EXPECT_FALSE(car->IsWhole());
}

// Feeds hand-made collisions to the filter, so each limit can be tested by itself. Every refused
// case differs in one respect from a hit that counts, which pins the refusal on that respect.
TEST_F(CarDamage, OnlyCollisionsThatPassTheFilterCount) {
    CarController* car = SpawnSedan();
    Frames(1);
    // Layer names outlive this test's objects, so the table is put back with ResetToBuiltIn() at
    // the end.
    ASSERT_TRUE(LayerMask::Define(9, "Harmless"));
    GameObject* other = GameObject::Create("Other");
    auto* otherCollider = other->AddComponent<BoxCollider>();
    GameObject* harmless = GameObject::Create("Harmless");
    harmless->set_layer(9);
    auto* harmlessCollider = harmless->AddComponent<BoxCollider>();

    // Speed and impulse each lie along one axis, so their magnitudes are exactly the numbers
    // passed in. All contacts share one point, since only their count varies between cases.
    auto make = [&](Collider* with, float speed, float impulse, int contacts) {
        Collision c;
        c.collider = with;
        c.gameObject = with->gameObject();
        c.relativeVelocity = {0, 0, -speed};
        c.impulse = {0, 0, impulse};
        for (int i = 0; i < contacts; ++i) c.contacts.push_back({{0, 0.8f, 2.1f}, {0, 0, -1}, 0, nullptr, with});
        return c;
    };
    struct Case {
        const char* what;
        Collision c;
        // Left empty where the car needs no change; calling an empty std::function would throw,
        // hence the check in the loop.
        std::function<void()> setup;
        bool counts;
        float strength;
    };
    // The pair at 4.9 and 5.0 m/s shows that the speed limit is inclusive. For the cap, 250000 /
    // 10000 would be 25, but 10 is expected.
    const std::vector<Case> cases = {
        {"a proper hit", make(otherCollider, 12, 30000, 2), nullptr, true, 3.0f},
        {"strength is capped at 10", make(otherCollider, 40, 250000, 1), nullptr, true, 10.0f},
        {"no contact points", make(otherCollider, 12, 30000, 0), nullptr, false, 0},
        {"closing slower than 5 m/s", make(otherCollider, 4.9f, 30000, 1), nullptr, false, 0},
        {"exactly 5 m/s", make(otherCollider, 5.0f, 30000, 1), nullptr, true, 3.0f},
        {"layer outside the damage filter", make(harmlessCollider, 12, 30000, 1), nullptr, false, 0},
        {"impulse below the car's minimum", make(otherCollider, 12, 3900, 1), nullptr, false, 0},
        {"damage off", make(otherCollider, 12, 30000, 1), [&] { car->damageEnabled = false; }, false, 0},
        {"mesh deformation off", make(otherCollider, 12, 30000, 1), [&] { car->meshDeformation = false; }, false, 0},
    };
    for (const Case& k : cases) {
        // Both switches are turned on again for every case, or one turned off by a setup would
        // make the later cases fail for the wrong reason.
        car->damageEnabled = true;
        car->meshDeformation = true;
        if (k.setup) k.setup();
        float strength = -1;
        EXPECT_EQ(car->IsDamagingCollision(k.c, &strength), k.counts) << k.what;
        if (k.counts) {
            EXPECT_NEAR(strength, k.strength, 1e-5f) << k.what;
        }
    }
    // Delivered as a collision, a counted hit calls the rule once, then dents.
    car->damageEnabled = true;
    // The last case left deformation off, and with it off no hit counts.
    car->meshDeformation = true;
    car->OnCollisionEnter(make(otherCollider, 12, 30000, 2));
    // The second collision is on the filtered layer, so the rule must still have been called just
    // once after it.
    car->OnCollisionEnter(make(harmlessCollider, 12, 30000, 2));
    ASSERT_EQ(rules->hits.size(), 1u);
    EXPECT_NEAR(rules->hits[0].strength, 3.0f, 1e-5f);
    EXPECT_EQ(rules->hits[0].contacts, 2);
    EXPECT_TRUE(car->deformableMeshes[0]->deformer().damaged());
    LayerMask::ResetToBuiltIn();
}

// Hits the same wheel softly and then hard, so that only the impulse against detachImpulse decides
// whether it stays on. Repair must then undo both the lost wheel and the dents.
TEST_F(CarDamage, AWheelComesOffAboveTheDetachImpulseAndRepairMakesTheCarWhole) {
    CarController* car = SpawnSedan();
    auto* probe = car->gameObject()->AddComponent<CollisionProbe>();
    Settle(car);
    CarWheel* frontLeft = car->wheels[0].get();
    // Taken before any hit: its z aims both blocks at the wheel, and the whole position later
    // shows how far the loose wheel has travelled.
    const Vector3 wheelAt = frontLeft->transform()->position();

    // A light knock on the same spot: well below the detach impulse, the wheel stays.
    GameObject* knock = Projectile({-3.0f, 0.7f, wheelAt.z}, {6, 0, 0}, 300, {1, 0.6f, 1});
    Drive(car, {}, 1.0f, [&] { return !probe->seen.empty(); });
    ASSERT_FALSE(probe->seen.empty());
    const float soft = probe->seen.front().impulse.magnitude();
    EXPECT_LT(soft, car->params.detachImpulse);
    EXPECT_FALSE(frontLeft->detached());
    // Out of the way, so the next block hits the car itself and not this one.
    Destroy(knock);
    Drive(car, {}, 1.0f);

    // A heavy block at speed: above the detach impulse, the wheel comes off as a loose body.
    probe->seen.clear();
    // The momentum is 2500 * 30 = 75000 N*s, against 300 * 6 = 1800 for the knock, which puts the
    // two hits on either side of the detach impulse.
    GameObject* block = Projectile({-3.5f, 0.7f, wheelAt.z}, {30, 0, 0}, 2500, {1, 0.6f, 1});
    Drive(car, {}, 1.0f, [&] { return !probe->seen.empty(); });
    ASSERT_FALSE(probe->seen.empty());
    // The car may touch other things meanwhile, so only collisions with the block count, and the
    // strongest of them is the one to compare.
    float hard = 0;
    for (const Collision& c : probe->seen)
        if (c.gameObject == block) hard = std::max(hard, c.impulse.magnitude());
    std::printf("[ measured ] wheel hits: soft %.0f N*s, hard %.0f N*s (detach impulse %.0f)\n", soft, hard,
                car->params.detachImpulse);
    // Stops the test here if the hit was too weak, as the wheel would then have no reason to come
    // off.
    ASSERT_GE(hard, car->params.detachImpulse);
    EXPECT_TRUE(frontLeft->detached());
    EXPECT_EQ(rules->detached, std::vector<int>{0});
    EXPECT_EQ(frontLeft->transform()->parent(), nullptr);
    ASSERT_NE(frontLeft->GetComponent<Rigidbody>(), nullptr);
    EXPECT_NE(frontLeft->GetComponent<SphereCollider>(), nullptr);
    EXPECT_EQ(car->attachedWheelCount(), 3);
    Drive(car, {}, 1.0f);
    EXPECT_GT((frontLeft->transform()->position() - wheelAt).magnitude(), 0.5f) << "the loose wheel moved away";
    EXPECT_FALSE(car->IsWhole());

    // Repair: the wheel is back at once, the dents go over the next frames.
    Destroy(block);
    car->Repair();
    Frames(1);
    EXPECT_FALSE(frontLeft->detached());
    EXPECT_EQ(frontLeft->transform()->parent(), car->wheelsRoot->transform());
    // A further second of frames lets the repair finish; only after it are the loose wheel's body
    // and collider expected to be gone.
    Frames(60);
    EXPECT_EQ(frontLeft->GetComponent<Rigidbody>(), nullptr);
    EXPECT_EQ(frontLeft->GetComponent<SphereCollider>(), nullptr);
    EXPECT_TRUE(car->IsWhole());
    // Exact equality: the repaired mesh has to end on the original vertices, not merely close to
    // them.
    EXPECT_EQ(car->deformableMeshes[0]->mesh()->vertices, car->deformableMeshes[0]->deformer().originalVertices());
    // And it drives on four wheels again.
    Drive(car, {1, 0, 0, 0}, 2.0f);
    EXPECT_EQ(car->groundedWheelCount(), 4);
    EXPECT_GT(car->speedKmh(), 20.0f);
}

// Checks when each rule point is called, how often and with what, first frame by frame from the
// spawn and then over a counted stretch of braking on the ground.
TEST_F(CarDamage, TheRulePointsRunWithTheirArguments) {
    CarController* car = SpawnSedan({0, 1.0f, 0});
    EXPECT_EQ(car->rules, rules) << "the player car takes the player rules";
    EXPECT_EQ(car->countDamage, 0);
    EXPECT_EQ(car->loseTime, 0.0f);
    EXPECT_EQ(rules->starts, 0) << "the car starts on its first frame";
    Frames(1);
    EXPECT_EQ(rules->starts, 1);
    EXPECT_EQ(rules->seen, car);
    // One wheel-force call per wheel per physics step; dropped from 1 m, the wheels are in the air at first.
    ASSERT_EQ(rules->wheelSteps.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(rules->wheelSteps[static_cast<size_t>(i)].wheel, i);
        EXPECT_FALSE(rules->wheelSteps[static_cast<size_t>(i)].onGround);
    }
    // The upright check runs in the physics steps once the car has started: from the next frame on, one call a
    // step with the fixed step's time.
    EXPECT_TRUE(rules->uprightDt.empty());
    Frames(1);
    ASSERT_EQ(rules->uprightDt.size(), 1u);
    EXPECT_FLOAT_EQ(rules->uprightDt[0], 1.0f / 60.0f);

    Settle(car);
    // Drops the calls made while the car was falling and settling; their airborne wheels would
    // break the onGround check below.
    rules->wheelSteps.clear();
    rules->uprightDt.clear();
    Drive(car, {0, 0.6f, 0, 0}, 0.5f);
    // Half a second at 60 steps a second is 30 steps: 4 * 30 = 120 wheel calls, and 30 upright
    // checks.
    EXPECT_EQ(rules->wheelSteps.size(), 4u * 30u);
    EXPECT_EQ(rules->uprightDt.size(), 30u);
    for (const auto& s : rules->wheelSteps) {
        EXPECT_FLOAT_EQ(s.brake, 0.6f);
        EXPECT_TRUE(s.onGround);
    }
    EXPECT_EQ(rules->starts, 1);
}

// Brackets the three-second limit from both sides, then checks that the reset keeps the heading,
// lifts the car clear and lets it land on its wheels.
TEST_F(CarDamage, WithoutRulesAFlippedCarIsPutUprightAfterThreeSeconds) {
    // Cleared before the spawn, so the car never receives the recording rules that SetUp()
    // installed.
    vehicles().playerRules = nullptr;
    CarController* car = SpawnSedan({0, 2.0f, 0}, Quaternion::Euler(0, 30, 180));
    Drive(car, {}, 1.5f);
    ASSERT_LT(car->transform()->up().y, -0.9f) << "lying on its roof";
    const float yBefore = car->transform()->position().y;
    // The car has been upside down since the spawn, so this reaches 1.5 + 1.4 = 2.9 s, just short
    // of the limit; the next 0.3 s makes it 3.2.
    Drive(car, {}, 1.4f);
    EXPECT_LT(car->transform()->up().y, -0.9f) << "not before 3 s";
    Drive(car, {}, 0.3f);
    EXPECT_GT(car->transform()->up().y, 0.99f);
    EXPECT_NEAR(car->transform()->eulerAngles().y, 30.0f, 1.0f);
    // The margin is measured from where the car lay on its roof, and it has to hold even though
    // the car may already be falling again.
    EXPECT_GT(car->transform()->position().y, yBefore + 2.5f);
    Drive(car, {}, 3.0f);
    EXPECT_EQ(car->groundedWheelCount(), 4) << "lands on its wheels";

    // With the automatic reset off nothing happens.
    CarController* other = vehicles().Spawn(0, {10, 2.0f, 0}, Quaternion::Euler(0, 0, 180));
    other->autoReset = false;
    // Five seconds is well past the three-second limit, so a reset that ignored the switch would
    // have shown by now.
    Drive(other, {}, 5.0f);
    EXPECT_LT(other->transform()->up().y, -0.9f);
}

}  // namespace
