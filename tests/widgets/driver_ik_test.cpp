// The driver rig on a small arm of Transforms: the two-bone solver reaching targets, straight limbs, its bend-axis
// fallbacks, the hint, FromToRotation's opposite vectors, the object constraint and the aligner.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/game_object.h"
#include "game/driver/driver_ik.h"
#include "game/ui/screen_widgets.h"
#include "support/test_engine.h"

using namespace engine;
using namespace game;
using game::IK::ObjectConstraint;
using game::IK::TwoBoneIKConstraint;

namespace {

constexpr float kUpper = 0.30f;  // shoulder to elbow, metres
constexpr float kLower = 0.25f;  // elbow to hand

class ArmRig : public testing_support::EngineTest {
protected:
    // A shoulder at `shoulder` with the elbow along +X and the hand bent a little toward +Y (or straight).
    void Build(const Vector3& shoulder = Vector3::zero(), bool straight = false) {
        root = GameObject::Create("Shoulder")->transform();
        root->set_position(shoulder);
        mid = GameObject::Create("Elbow")->transform();
        mid->SetParent(root, false);
        mid->set_localPosition(Vector3(kUpper, 0, 0));
        tip = GameObject::Create("Hand")->transform();
        tip->SetParent(mid, false);
        tip->set_localPosition(straight ? Vector3(kLower, 0, 0)
                                        : Vector3(kLower * std::cos(0.3f), kLower * std::sin(0.3f), 0));
        target = GameObject::Create("Wheel grip")->transform();
        ik = GameObject::Create("Arm IK")->AddComponent<TwoBoneIKConstraint>();
        ik->root = root;
        ik->mid = mid;
        ik->tip = tip;
        ik->target = target;
    }
    Transform* AddHint(const Vector3& p) {
        Transform* h = GameObject::Create("Elbow hint")->transform();
        h->set_position(p);
        ik->hint = h;
        return h;
    }
    // The limb lengths must not change, whatever the solver did.
    void ExpectLengthsKept() {
        EXPECT_NEAR(Vector3::Distance(root->position(), mid->position()), kUpper, 1e-5);
        EXPECT_NEAR(Vector3::Distance(mid->position(), tip->position()), kLower, 1e-5);
    }
    // Length of the bend's cross product: 0 for a straight limb.
    float Bend() const {
        return Vector3::Cross((mid->position() - root->position()).normalized(),
                              (tip->position() - mid->position()).normalized())
            .magnitude();
    }

    Transform* root = nullptr;
    Transform* mid = nullptr;
    Transform* tip = nullptr;
    Transform* target = nullptr;
    TwoBoneIKConstraint* ik = nullptr;
};

}  // namespace

TEST_F(ArmRig, ReachableTargetsAreReachedWithinAMillimetreAndTakeTheTargetsRotation) {
    Build(Vector3(0.2f, 1.1f, -0.3f));
    const std::vector<Vector3> offsets = {Vector3(0.4f, 0.1f, 0.0f),  Vector3(0.1f, -0.3f, 0.25f),
                                          Vector3(-0.2f, 0.2f, 0.3f), Vector3(0.06f, 0.02f, 0.01f),
                                          Vector3(0.0f, 0.0f, 0.54f), Vector3(0.3f, 0.3f, -0.1f)};
    for (const Vector3& o : offsets) {
        target->set_position(root->position() + o);
        target->set_rotation(Quaternion::Euler(o.x * 100, o.y * 200, o.z * 50));
        ik->UpdateIK(1);
        EXPECT_LT(Vector3::Distance(tip->position(), target->position()), 1e-3f) << o.x << "," << o.y << "," << o.z;
        EXPECT_LT(Quaternion::Angle(tip->rotation(), target->rotation()), 0.1f);
        ExpectLengthsKept();
    }
}

TEST_F(ArmRig, ATargetOutOfReachGivesAStraightLimbPointingAtIt) {
    Build();
    for (const Vector3& t : {Vector3(2, 1, 0.5f), Vector3(-0.3f, 0.0f, -1.0f), Vector3(0, 5, 0)}) {
        target->set_position(t);
        ik->UpdateIK(1);
        const Vector3 dir = t.normalized();
        EXPECT_LT(Bend(), 1e-3f);
        EXPECT_LT(Vector3::Distance(tip->position(), dir * (kUpper + kLower)), 1e-3f);
        EXPECT_LT(Vector3::Distance(mid->position(), dir * kUpper), 1e-3f);
        ExpectLengthsKept();
    }
}

TEST_F(ArmRig, AStraightLimbBendsAboutTheTargetAxisOrAboutUp) {
    // Straight along +X, target off the line in the XY plane: the bend axis is cross(T - A, C - B), along Z, so
    // the elbow stays in the XY plane.
    Build(Vector3::zero(), true);
    target->set_position(Vector3(0.3f, 0.2f, 0));
    ik->UpdateIK(1);
    EXPECT_LT(Vector3::Distance(tip->position(), target->position()), 1e-3f);
    EXPECT_NEAR(mid->position().z, 0.0f, 1e-5);
    EXPECT_GT(Bend(), 0.1f);

    // Target on the line as well: the bend is about +Y, so the elbow leaves the line sideways (in Z), not up.
    Build(Vector3(0, 0, 5), true);
    target->set_position(Vector3(0.4f, 0, 5));
    ik->UpdateIK(1);
    EXPECT_LT(Vector3::Distance(tip->position(), target->position()), 1e-3f);
    EXPECT_NEAR(mid->position().y, 0.0f, 1e-5);
    EXPECT_GT(std::fabs(mid->position().z - 5), 0.05f);

    // With a hint the straight limb bends toward the hint's side.
    Build(Vector3(0, 0, 10), true);
    AddHint(Vector3(0.25f, -0.5f, 10));
    target->set_position(Vector3(0.4f, 0, 10));
    ik->UpdateIK(1);
    EXPECT_LT(Vector3::Distance(tip->position(), target->position()), 1e-3f);
    EXPECT_LT(mid->position().y, -0.05f);
}

TEST_F(ArmRig, TheHintSwingsTheElbowTowardItAndAHintWeightOfZeroDoesNot) {
    // The same pose solved three times: no hint, a hint of weight 0, a hint of weight 1 below the shoulder.
    struct Result {
        Vector3 mid, tip;
    };
    auto solve = [this](bool withHint, float hintWeight) {
        Build(Vector3(1, 1, 1));
        if (withHint) AddHint(Vector3(1.25f, 1.0f, 0.6f));
        ik->hintWeight = hintWeight;
        target->set_position(Vector3(1.35f, 1.05f, 1.1f));
        ik->UpdateIK(1);
        return Result{mid->position(), tip->position()};
    };
    const Result plain = solve(false, 1);
    const Result weightless = solve(true, 0);
    const Result hinted = solve(true, 1);
    EXPECT_LT(Vector3::Distance(plain.mid, weightless.mid), 1e-5f);
    EXPECT_LT(Vector3::Distance(hinted.tip, target->position()), 1e-3f);
    ExpectLengthsKept();
    // The elbow's offset across the shoulder-hand line points at the hint's offset.
    const Vector3 a = root->position();
    const Vector3 u = (hinted.tip - a).normalized();
    const Vector3 h = ik->hint->position() - a;
    const Vector3 e = hinted.mid - a;
    const Vector3 hintOff = h - u * Vector3::Dot(h, u);
    const Vector3 midOff = e - u * Vector3::Dot(e, u);
    EXPECT_GT(Vector3::Dot(hintOff.normalized(), midOff.normalized()), 0.999f);
}

TEST_F(ArmRig, WeightsScaleThePullAndAZeroOwnWeightLeavesTheLimbAlone) {
    Build();
    const Vector3 start = tip->position();
    target->set_position(Vector3(0.2f, 0.3f, 0.1f));
    ik->weight = 0;
    ik->UpdateIK(1);
    EXPECT_EQ(tip->position(), start);

    // Half the weight: the hand goes half way to the target.
    ik->weight = 0.5f;
    ik->UpdateIK(1);
    EXPECT_LT(Vector3::Distance(tip->position(), (start + target->position()) * 0.5f), 1e-3f);

    // A constraint with a missing joint does nothing.
    ik->weight = 1;
    ik->mid = nullptr;
    const Vector3 now = tip->position();
    ik->UpdateIK(1);
    EXPECT_EQ(tip->position(), now);
}

TEST(IKMath, FromToRotationTurnsOppositeVectorsHalfWayAboutAnAxisAcrossThem) {
    using IK::TwoBoneIKConstraint;
    struct Case {
        Vector3 from, to;
        Quaternion expected;
    };
    const std::vector<Case> cases = {
        {Vector3(1, 0, 0), Vector3(-1, 0, 0), Quaternion::AngleAxis(180, Vector3(0, 0, 1))},  // cross with +X is 0
        {Vector3(0, 2, 0), Vector3(0, -1, 0), Quaternion::AngleAxis(180, Vector3(0, 0, -1))},
        {Vector3(0, 0, 3), Vector3(0, 0, -3), Quaternion::AngleAxis(180, Vector3(0, 3, 0))},
        {Vector3(1, 0, 0), Vector3(0, 1, 0), Quaternion::AngleAxis(90, Vector3(0, 0, 1))},
        {Vector3(1, 1, 0), Vector3(2, 2, 0), Quaternion::identity()},
        {Vector3(0, 0, 0), Vector3(1, 0, 0), Quaternion::identity()},
    };
    for (const Case& c : cases) {
        const Quaternion q = TwoBoneIKConstraint::FromToRotation(c.from, c.to);
        EXPECT_LT(Quaternion::Angle(q, c.expected), 1e-2f) << c.from.x << c.from.y << c.from.z;
        if (c.from.sqrMagnitude() > 0) {
            EXPECT_LT(Vector3::Distance((q * c.from).normalized(), c.to.normalized()), 1e-4f);
        }
    }
    // Short, nearly opposite vectors whose cross product is too small for an axis still turn (nearly) half way.
    const Vector3 from(0.01f, 0, 0), to(-0.01f, 0.0001f, 0);
    const Quaternion q = TwoBoneIKConstraint::FromToRotation(from, to);
    EXPECT_GT(Vector3::Dot((q * from).normalized(), to.normalized()), 0.999f);

    // The triangle's angle, clamped where the sides make no triangle.
    EXPECT_NEAR(TwoBoneIKConstraint::TriangleAngle(std::sqrt(2.0f), 1, 1), 3.14159265f / 2, 1e-5);
    EXPECT_NEAR(TwoBoneIKConstraint::TriangleAngle(5, 1, 1), 3.14159265f, 1e-5);
    EXPECT_NEAR(TwoBoneIKConstraint::TriangleAngle(0, 1, 1), 0.0f, 1e-3);
    EXPECT_EQ(TwoBoneIKConstraint::TriangleAngle(0.5f, 0, 1), 0.0f);  // a zero-length bone
}

TEST(IKMath, ObjectConstraintBlendsPositionClampedAndRotationBeyondTheTarget) {
    Engine e;
    Transform* bone = GameObject::Create("Hips")->transform();
    Transform* seat = GameObject::Create("Seat")->transform();
    auto* c = GameObject::Create("Hips constraint")->AddComponent<ObjectConstraint>();
    c->constrainedObject = bone;
    c->target = seat;
    seat->set_position(Vector3(2, 0, 0));
    seat->set_rotation(Quaternion::Euler(0, 40, 0));

    c->UpdateIK(0.5f);  // weight 1 x 0.5
    EXPECT_LT(Vector3::Distance(bone->position(), Vector3(1, 0, 0)), 1e-5f);
    EXPECT_NEAR(Quaternion::Angle(bone->rotation(), Quaternion::Euler(0, 20, 0)), 0.0f, 0.05f);

    bone->SetPositionAndRotation(Vector3::zero(), Quaternion::identity());
    c->weight = 3;
    c->UpdateIK(0.5f);  // 1.5: on the target's position, turned past its rotation
    EXPECT_LT(Vector3::Distance(bone->position(), seat->position()), 1e-5f);
    EXPECT_NEAR(Quaternion::Angle(bone->rotation(), Quaternion::Euler(0, 60, 0)), 0.0f, 0.05f);

    c->applyPosition = false;
    c->applyRotation = false;
    bone->SetPositionAndRotation(Vector3::zero(), Quaternion::identity());
    c->UpdateIK(1);
    EXPECT_EQ(bone->position(), Vector3::zero());
    EXPECT_EQ(bone->rotation(), Quaternion::identity());
}

TEST(IKMath, AlignerStandsItsChildrenInARowAlongPadding) {
    Engine e;
    GameObject* row = GameObject::Create("Seats");
    row->transform()->SetPositionAndRotation(Vector3(1, 2, 3), Quaternion::Euler(0, 90, 0));
    for (int i = 0; i < 3; ++i) GameObject::Create("Seat")->transform()->SetParent(row->transform(), false);
    auto* aligner = row->AddComponent<ObjectAligner>();
    aligner->padding = Vector3(0, 0, 2);
    aligner->OnValidate();
    for (int i = 0; i < 3; ++i)  // +Z turned 90 degrees about Y is +X
        EXPECT_LT(Vector3::Distance(row->transform()->GetChild(i)->position(), Vector3(1 + 2.0f * i, 2, 3)), 1e-4f);

    aligner->apply = false;
    aligner->padding = Vector3(0, 1, 0);
    aligner->OnValidate();
    EXPECT_LT(Vector3::Distance(row->transform()->GetChild(2)->position(), Vector3(5, 2, 3)), 1e-4f);
}

TEST_F(ArmRig, TheRigKeepsTheHandOnATurningWheelEveryFrameWithTheProxyWeights) {
    Build(Vector3(0, 1, 0));
    // A steering wheel 0.4 m ahead of the shoulder, turning; the grip sits on its rim.
    GameObject* wheel = GameObject::Create("Steering wheel");
    wheel->transform()->set_position(Vector3(0.35f, 0.9f, 0.1f));
    auto* spin = wheel->AddComponent<AutoRound>();
    spin->isRound = true;
    spin->speed = 120;
    spin->velocity = Vector3(0, 0, 1);
    target->SetParent(wheel->transform(), false);
    target->set_localPosition(Vector3(0.15f, 0, 0));

    GameObject* driver = GameObject::Create("Driver");
    auto* proxy = driver->AddComponent<IKDriverAnimateProxy>();
    auto* rig = driver->AddComponent<DriverIKRig>();
    rig->proxy = proxy;
    rig->rightArm = ik;
    proxy->weightDriveRightArm = 1;
    for (int frame = 0; frame < 90; ++frame) {
        Frames(1);
        ASSERT_LT(Vector3::Distance(tip->position(), target->position()), 1e-3f) << "frame " << frame;
    }
    ExpectLengthsKept();

    // The clip lets go of the wheel: the arm stays where it is while the wheel turns on.
    proxy->weightDriveRightArm = 0;
    const Vector3 held = tip->position();
    Frames(10);
    EXPECT_EQ(tip->position(), held);
    EXPECT_GT(Vector3::Distance(held, target->position()), 0.01f);
}
