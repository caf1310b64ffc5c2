// CameraCollision: keeps the chase camera in front of level geometry that comes between it and the car.
//
// It sits on the chase rig's pivot. Its volume, a sphere of `radius` about the pivot, counts what touches the
// pivot (`isOverlap`, `overlapCollider`, with enter and exit as OnTriggerEnter / OnTriggerExit); the chase camera
// calls ExecuteOverlap every frame: a ray from the car towards the pivot's nominal place, tested against every
// collider of the world, puts the pivot just in front of the nearest hit (`offset` along the ray), or back at
// its nominal place when the way is clear. So no wall ever stands between the camera and the car, also in a loop
// or a tube where the camera would be behind a wall its volume never touched.
//
// The volume is a query of the world once per drawn frame (after the chase camera has placed the pivot), not a
// trigger body in it: the pivot moves once per drawn frame, and a body of it in the physics world would make and
// drop broadphase pairs on frames, which reorders the world's pair and contact lists and with them the solver's
// order, so a crash among fragments would come out differently at each frame rate. It sees the colliders of
// the layers that collide with the pivot's own layer, triggers left out.
//
// Make the volume larger than `offset`: a pulled-in pivot must still touch the wall it was pulled in front of,
// otherwise its overlap would end at once and the camera would stay pulled in after the car drove on.
//
// The colliders of `ignoredBody` (the car the camera follows; the chase camera sets it) never count: the car
// itself is never "in the way" of its own camera. Nor do colliders of moving (non-kinematic) bodies: loose
// wheels, fragments and knocked-down obstacles are debris, not walls.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"

namespace game {

class CameraCollision : public engine::Component {
    STL_COMPONENT(CameraCollision)
public:
    float offset = 0.3f;                         // how far in front of a hit the pivot goes, along the ray
    float radius = 0.6f;                         // the volume about the pivot
    int isOverlap = 0;                           // colliders overlapping the volume now
    engine::Ref<engine::Collider> overlapCollider;  // the one that entered last
    bool triggerExit = false;                    // the last overlap just ended: place once more
    engine::Vector3 localPosition;               // the pivot's nominal local position
    float raycastLength = 0;                     // length of localPosition
    engine::Ref<engine::Rigidbody> ignoredBody;  // the followed car (its colliders are not obstacles)

    void ResetState();
    void SetLocalPositionAndRotation(const engine::Vector3& p, const engine::Quaternion& r);
    // The pull-in, from the car's position (world).
    void ExecuteOverlap(const engine::Vector3& targetPosition);

    // After the chase camera's LateUpdate (1000): the volume is measured where the pivot was placed this frame.
    int ExecutionOrder() const override { return 1001; }
    void LateUpdate() override;
    // Measures the volume now: an enter for each collider that came in since the last measure, an exit for each
    // that left (or was destroyed or switched off).
    void UpdateVolume();

    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

private:
    bool Ignored(const engine::Collider* other) const;
    void Enter(engine::Collider* other);
    void Leave();
    std::vector<engine::Ref<engine::Collider>> inVolume_;  // what the last measure counted
    std::vector<engine::Collider*> scratch_;
    bool NearestWall(const engine::Vector3& from, const engine::Vector3& dir, engine::RaycastHit& hit) const;
};

}  // namespace game
