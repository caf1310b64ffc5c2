/*
 * Carries spline samples out through the object's Transform and world points in through its
 * inverse; without a Transform, local and world space are taken as the same.
 */
#include "splines/spline_component.h"

#include "engine/core/transform.h"

namespace engine {

SplineSample SplineComponent::EvaluateWorld(float distance) const {
    SplineSample s = spline.Evaluate(distance);
    const Transform* t = transform();
    if (!t) return s;
    s.position = t->TransformPoint(s.position);
    s.tangent = t->TransformVector(s.tangent).normalized();
    s.up = t->TransformVector(s.up);
    // Scale can tilt `up` off the tangent, so the pair is made orthonormal before `right` and the
    // rotation are derived from it.
    Vector3::OrthoNormalize(s.tangent, s.up);
    s.right = Vector3::Cross(s.up, s.tangent);
    s.rotation = Quaternion::LookRotation(s.tangent, s.up);
    return s;
}

float SplineComponent::NearestDistance(const Vector3& worldPosition) const {
    const Transform* t = transform();
    return spline.FindNearestDistance(t ? t->InverseTransformPoint(worldPosition) : worldPosition);
}

float SplineComponent::NearestDistance(const Vector3& worldPosition, float hintDistance, float window) const {
    const Transform* t = transform();
    return spline.FindNearestDistance(t ? t->InverseTransformPoint(worldPosition) : worldPosition, hintDistance,
                                      window);
}

}  // namespace engine
