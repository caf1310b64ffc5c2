// The driver figure's rig: constraints that correct the animated skeleton so that hands and body meet their
// targets in the car (wheel, door, seat), plus the small components around them.
//
//   IK::TwoBoneIKConstraint  bends a two-segment limb (root, mid, tip: shoulder, elbow, hand) so that the tip
//                            reaches `target` and takes its rotation, swinging the bend toward `hint` when there
//                            is one. A target out of reach gives a straight limb pointing at it.
//   IK::ObjectConstraint     pulls a bone's position (blended, clamped) and rotation (spherical blend, not clamped:
//                            a weight above 1 turns past the target) toward a target.
//   IKDriverAnimateProxy     the per-body-part weights the driver's animation clips animate.
//   DriverIKRig              runs the constraints every frame with the proxy's weights (see below).
//   AnimationEventReceiver   turns the clips' timed events into callbacks (each runs only when set).
//   ObjectAligner            authoring aid: stands the children in a row, child i at position + rotation x
//                            (padding x i).
//
// Everything is in world space; angles given to angle-axis rotations are degrees. The constraints keep no state
// between calls: each UpdateIK reads the current pose and writes rotations (the object constraint also a
// position), so they must run after the frame's animation has posed the skeleton. A constraint with a missing
// joint or target does nothing.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace game {
namespace IK {

class IKConstraint : public engine::Component {
    STL_ABSTRACT_COMPONENT(IKConstraint)
public:
    float weight = 1;

    // Applies the constraint once with the external weight `w`.
    virtual void UpdateIK(float w) = 0;
};

class TwoBoneIKConstraint : public IKConstraint {
    STL_COMPONENT(TwoBoneIKConstraint)
public:
    static constexpr float k_SqrEpsilon = 1e-8f;

    engine::Ref<engine::Transform> root;
    engine::Ref<engine::Transform> mid;
    engine::Ref<engine::Transform> tip;
    engine::Ref<engine::Transform> target;
    engine::Ref<engine::Transform> hint;  // optional
    float hintWeight = 1;

    // Nothing while the own weight is not above 0. The limb lengths are measured now; position and rotation are
    // pulled by weight x w, the hint by weight x hintWeight (w does not scale the hint).
    void UpdateIK(float w) override;

    // One solve of the limb. `hint` may be null.
    static void SolveTwoBoneIK(engine::Transform* root, engine::Transform* mid, engine::Transform* tip,
                               engine::Transform* target, engine::Transform* hint, float posWeight, float rotWeight,
                               float hintWeight, float limbLength0, float limbLength1);
    // The angle (radians) opposite side aLen in a triangle whose other sides are aLen1 and aLen2; lengths that
    // make no triangle clamp to 0 or pi. A zero-length side beside the angle gives 0.
    static float TriangleAngle(float aLen, float aLen1, float aLen2);
    // The turn of `from` onto `to`. Opposite vectors turn half way round about an axis across `from`:
    // cross(from, +X), or cross(from, +Y) when that is zero.
    static engine::Quaternion FromToRotation(const engine::Vector3& from, const engine::Vector3& to);
};

class ObjectConstraint : public IKConstraint {
    STL_COMPONENT(ObjectConstraint)
public:
    bool applyPosition = true;
    bool applyRotation = true;
    engine::Ref<engine::Transform> constrainedObject;
    engine::Ref<engine::Transform> target;

    void UpdateIK(float w) override;
};

}  // namespace IK

class IKDriverAnimateProxy : public engine::Component {
    STL_COMPONENT(IKDriverAnimateProxy)
public:
    float weight = 1;
    float weightDriveHips = 0;
    float weightDriveLeftArm = 0;
    float weightDriveRightArm = 0;
    float weightDoorSpine = 0;
    float weightDoorLeftArm = 0;
};

// Runs the driver's constraints once per frame, after everything else has moved (LateUpdate, late in the order),
// each with the overall weight x its body part's weight from the proxy: the hips first (they carry the body),
// then the door spine, then the arms (driving and door). Empty slots are skipped; without a proxy nothing runs.
class DriverIKRig : public engine::Component {
    STL_COMPONENT(DriverIKRig)
public:
    static constexpr int kExecutionOrder = 1000;

    engine::Ref<IKDriverAnimateProxy> proxy;
    engine::Ref<IK::ObjectConstraint> hips;
    engine::Ref<IK::ObjectConstraint> doorSpine;
    engine::Ref<IK::TwoBoneIKConstraint> leftArm;
    engine::Ref<IK::TwoBoneIKConstraint> rightArm;
    engine::Ref<IK::TwoBoneIKConstraint> doorLeftArm;

    int ExecutionOrder() const override { return kExecutionOrder; }
    void LateUpdate() override;  // Solve(), when frames are drawn
    // One pass of every constraint with the proxy's current weights.
    void Solve();
};

class AnimationEventReceiver : public engine::Component {
    STL_COMPONENT(AnimationEventReceiver)
public:
    std::function<void(int)> OnOpenDoor;
    std::function<void()> OnCloseDoor;
    std::function<void()> OnEnterCarDone;
    std::function<void()> OnExitCarDone;

    void AnimationEvent_OpenDoor(int flag) {
        if (OnOpenDoor) OnOpenDoor(flag);
    }
    void AnimationEvent_CloseDoor() {
        if (OnCloseDoor) OnCloseDoor();
    }
    void AnimationEvent_OnEnterCarDone() {
        if (OnEnterCarDone) OnEnterCarDone();
    }
    void AnimationEvent_OnExitCarDone() {
        if (OnExitCarDone) OnExitCarDone();
    }
};

class ObjectAligner : public engine::Component {
    STL_COMPONENT(ObjectAligner)
public:
    bool apply = true;
    engine::Vector3 padding;

    // What the authoring tool calls after an edit of the values: lines the children up when `apply` is set.
    void OnValidate();
};

}  // namespace game
