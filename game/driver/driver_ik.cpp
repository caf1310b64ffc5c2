/*
 * Poses a limb or a single bone toward a target by changing the skeleton in place. The rig
 * multiplies the proxy's overall weight by a body part's weight and hands the product to that
 * part's constraint. A limb solve bends the middle joint, aims the root, swings the bend toward
 * the hint and lastly sets the tip's rotation. The order matters, since turning a joint moves the
 * joints below it.
 */
#include "game/driver/driver_ik.h"

#include <algorithm>
#include <cmath>

#include "engine/app/application.h"
#include "engine/math/mathf.h"

namespace game {
namespace IK {

using engine::Quaternion;
using engine::Transform;
using engine::Vector3;

void TwoBoneIKConstraint::UpdateIK(float w) {
    if (!(weight > 0)) return;
    if (!root || !mid || !tip || !target) return;
    const float limbLength0 = Vector3::Distance(root->position(), mid->position());
    const float limbLength1 = Vector3::Distance(mid->position(), tip->position());
    SolveTwoBoneIK(root.get(), mid.get(), tip.get(), target.get(), hint.get(), weight * w, weight * w,
                   weight * hintWeight, limbLength0, limbLength1);
}

float TwoBoneIKConstraint::TriangleAngle(float aLen, float aLen1, float aLen2) {
    // A limb segment of zero length has no angle to bend (and the cosine would divide by zero).
    if (aLen1 * aLen2 == 0.0f) return 0.0f;
    // Law of cosines: sides 0.3 and 0.3 with 0.3 opposite give 0.5, which is 60 degrees. With 0.7
    // opposite the value is about -1.72; the clamp makes it -1, a straight limb, where acos would
    // return NaN.
    const float c = std::clamp((aLen1 * aLen1 + aLen2 * aLen2 - aLen * aLen) / (aLen1 * aLen2) * 0.5f, -1.0f, 1.0f);
    return std::acos(c);
}

Quaternion TwoBoneIKConstraint::FromToRotation(const Vector3& from, const Vector3& to) {
    const Vector3 f = from.normalized();
    const Vector3 t = to.normalized();
    const float d = Vector3::Dot(f, t);
    // Rounding can push the dot product of two unit vectors slightly past 1, which acos cannot
    // take.
    if (d >= 1.0f) return Quaternion::identity();
    Vector3 axis;
    float angle = 0.0f;
    if (d > -1.0f) {
        axis = Vector3::Cross(from, to).normalized();
        angle = std::acos(d) * 57.29578f;
    }
    // Opposite vectors, and nearly opposite ones whose cross product is too short to give an axis (those would
    // otherwise come out as no turn at all instead of a half turn).
    if (d <= -1.0f || (axis == Vector3::zero() && d < 0.0f)) {
        axis = Vector3::Cross(from, Vector3(1, 0, 0));
        if (axis.x == 0.0f && axis.y == 0.0f && axis.z == 0.0f) axis = Vector3::Cross(from, Vector3(0, 1, 0));
        angle = 180.0f;
    }
    return Quaternion::AngleAxis(angle, axis);
}

void TwoBoneIKConstraint::SolveTwoBoneIK(Transform* root, Transform* mid, Transform* tip, Transform* target,
                                         Transform* hint, float posWeight, float rotWeight, float hintWeight,
                                         float limbLength0, float limbLength1) {
    if (!root || !mid || !tip || !target) return;
    const Vector3 aPosition = root->position();
    const Vector3 bPosition = mid->position();
    const Vector3 cPosition = tip->position();
    const Vector3 tPosition =
        cPosition + (target->position() - cPosition) * std::clamp(posWeight, 0.0f, 1.0f);
    // Worked out before any joint turns, because the turns below carry the tip along and would
    // change the rotation the blend starts from.
    const Quaternion tRotation = Quaternion::Nlerp(tip->rotation(), target->rotation(), std::clamp(rotWeight, 0.0f, 1.0f));
    const bool hasHint = hint != nullptr;

    const Vector3 ab = bPosition - aPosition;
    const Vector3 bc = cPosition - bPosition;
    const Vector3 ac = cPosition - aPosition;
    const Vector3 at = tPosition - aPosition;

    const float oldAngle = TriangleAngle(ac.magnitude(), limbLength0, limbLength1);
    const float newAngle = TriangleAngle(at.magnitude(), limbLength0, limbLength1);

    // The bend axis; a straight limb has none of its own, so take it from the hint, the target, or up.
    Vector3 axis = Vector3::Cross(ab, bc);
    if (axis.sqrMagnitude() < k_SqrEpsilon) {
        axis = hasHint ? Vector3::Cross(hint->position() - aPosition, bc) : Vector3::zero();
        if (axis.sqrMagnitude() < k_SqrEpsilon) axis = Vector3::Cross(at, bc);
        if (axis.sqrMagnitude() < k_SqrEpsilon) axis = Vector3::up();
    }
    axis = axis.normalized();

    // A quaternion holds half the turn. Going from a straight limb (180 degrees) to a needed 90,
    // half is 45 and the middle joint folds by 90. A target farther off than the tip makes it
    // negative, which opens the limb.
    const float half = 0.5f * (oldAngle - newAngle);
    const float sinHalf = std::sin(half);
    const Quaternion bend(axis.x * sinHalf, axis.y * sinHalf, axis.z * sinHalf, std::cos(half));
    mid->set_rotation(bend * mid->rotation());

    // Read after the bend, which has fitted the root-to-tip distance to a target within reach, so
    // that turning the root alone then brings the tip onto it.
    const Vector3 acBent = tip->position() - aPosition;
    root->set_rotation(FromToRotation(acBent, at) * root->rotation());

    if (hasHint) {
        const float acSqr = acBent.sqrMagnitude();
        if (acSqr > 0.0f) {
            const Vector3 b2 = mid->position() - aPosition;
            const Vector3 c2 = tip->position() - aPosition;
            const Vector3 u = c2 / std::sqrt(acSqr);
            const Vector3 h = hint->position() - aPosition;
            // Keeps only the part of each offset square to the root-to-tip line, so the swing
            // turns about that line and the tip stays put. With u = (0, 0, 1), a middle joint at
            // (0.1, 0, 0.3) leaves (0.1, 0, 0).
            const Vector3 midOff = b2 - u * Vector3::Dot(b2, u);
            const Vector3 hintOff = h - u * Vector3::Dot(h, u);
            const float maxReach = limbLength0 + limbLength1;
            // The limit is about 3.2% of the limb's length (0.019 for a limb of 0.6): a straighter
            // limb has no dependable bend direction.
            if (midOff.sqrMagnitude() > maxReach * maxReach * 0.001f && hintOff.sqrMagnitude() > 0.0f) {
                Quaternion swing = FromToRotation(midOff, hintOff);
                // Scaling x, y and z but not w, then normalizing, shortens the turn: weight 0.5
                // makes 90 degrees about 53.
                swing.x *= hintWeight;
                swing.y *= hintWeight;
                swing.z *= hintWeight;
                root->set_rotation(swing.normalized() * root->rotation());
            }
        }
    }

    tip->set_rotation(tRotation);
}

void ObjectConstraint::UpdateIK(float w) {
    if (!constrainedObject || !target) return;
    const float k = weight * w;
    if (applyPosition)
        constrainedObject->set_position(
            Vector3::Lerp(constrainedObject->position(), target->position(), std::clamp(k, 0.0f, 1.0f)));
    if (applyRotation)
        constrainedObject->set_rotation(Quaternion::SlerpUnclamped(constrainedObject->rotation(), target->rotation(), k));
}

}  // namespace IK

void DriverIKRig::LateUpdate() {
    if (engine::Application::facts().framesDrawn) Solve();
}

void DriverIKRig::Solve() {
    if (!proxy) return;
    const float w = proxy->weight;
    if (hips) hips->UpdateIK(w * proxy->weightDriveHips);
    if (doorSpine) doorSpine->UpdateIK(w * proxy->weightDoorSpine);
    // A body part weight of 0 leaves the hand in place, but a hint can still swing the elbow.
    if (leftArm) leftArm->UpdateIK(w * proxy->weightDriveLeftArm);
    if (rightArm) rightArm->UpdateIK(w * proxy->weightDriveRightArm);
    if (doorLeftArm) doorLeftArm->UpdateIK(w * proxy->weightDoorLeftArm);
}

void ObjectAligner::OnValidate() {
    if (!apply) return;
    engine::Transform* t = transform();
    const engine::Vector3 origin = t->position();
    const engine::Quaternion rotation = t->rotation();
    for (int i = 0; i < t->childCount(); ++i)
        t->GetChild(i)->set_position(origin + rotation * (padding * static_cast<float>(i)));
}

}  // namespace game
