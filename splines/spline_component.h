// SplineComponent: a Spline placed in the world. The points are in this object's local space; the world-space
// helpers below apply the object's Transform (a track piece moved or turned as a whole moves its spline).
// Mesh generators on this object or its children use it (see mesh_generator.h); followers such as the
// autopilot and the intro camera read it in world space.
#pragma once

#include "engine/core/component.h"
#include "splines/spline.h"

namespace engine {

class SplineComponent : public Component {
    STL_COMPONENT(SplineComponent)
public:
    SplineComponent() = default;
    SplineComponent(const SplineComponent&) = default;

    Spline spline;

    // The sample at `distance` with position and directions in world space (the rotation too).
    SplineSample EvaluateWorld(float distance) const;
    Vector3 WorldPosition(float distance) const { return EvaluateWorld(distance).position; }
    // Distance along the spline nearest to a world-space point (optionally only within `window` metres of
    // `hintDistance`, see Spline::FindNearestDistance).
    float NearestDistance(const Vector3& worldPosition) const;
    float NearestDistance(const Vector3& worldPosition, float hintDistance, float window) const;
    float length() const { return spline.length(); }
};

}  // namespace engine
