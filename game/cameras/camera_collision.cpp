#include "game/cameras/camera_collision.h"

#include "engine/core/transform.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"

namespace game {

void CameraCollision::ResetState() {
    isOverlap = 0;
    triggerExit = false;
}

void CameraCollision::SetLocalPositionAndRotation(const engine::Vector3& p, const engine::Quaternion& r) {
    localPosition = p;
    raycastLength = p.magnitude();
    transform()->SetLocalPositionAndRotation(p, r);
}

void CameraCollision::ExecuteOverlap(const engine::Vector3& targetPosition) {
    engine::Transform* pivot = transform();
    // The way from the car to where the pivot belongs (not to where it was pulled last frame: the rig may have
    // turned since).
    engine::Transform* rig = pivot->parent();
    const engine::Vector3 nominal = rig ? rig->TransformPoint(localPosition) : localPosition;
    engine::Vector3 d = nominal - targetPosition;
    d = d.magnitude() > 1e-5f ? d / d.magnitude() : engine::Vector3::zero();

    engine::RaycastHit hit;
    if (d != engine::Vector3::zero() && NearestWall(targetPosition, d, hit))
        pivot->set_position(hit.point - d * offset);
    else
        pivot->set_localPosition(localPosition);
    triggerExit = false;
}

bool CameraCollision::NearestWall(const engine::Vector3& from, const engine::Vector3& dir,
                                  engine::RaycastHit& hit) const {
    // Every collider along the way counts, not only the one that touched the volume last: in a loop or a tube
    // the camera can be behind a wall it never touched. Nearest first, so the camera always ends up on the car's
    // side of the first wall.
    for (const engine::RaycastHit& h : engine::Physics::RaycastAll(from, dir, raycastLength)) {
        if (Ignored(h.collider)) continue;
        hit = h;
        return true;
    }
    return false;
}

bool CameraCollision::Ignored(const engine::Collider* other) const {
    if (!other) return true;
    const engine::Rigidbody* body = other->attachedRigidbody();
    if (!body) return false;
    // The followed car, and anything that flies about (loose wheels, fragments, a knocked-down gate): the camera
    // does not dodge debris.
    return body == ignoredBody.get() || !body->isKinematic;
}

void CameraCollision::OnTriggerEnter(engine::Collider* other) {
    if (Ignored(other)) return;
    overlapCollider = other;
    ++isOverlap;
}

void CameraCollision::OnTriggerExit(engine::Collider* other) {
    if (Ignored(other)) return;
    // A ResetState while something still overlapped leaves the count low; it never goes below zero, so the next
    // overlap counts from a clean state.
    if (isOverlap <= 0) {
        isOverlap = 0;
        triggerExit = true;
        return;
    }
    if (--isOverlap == 0) triggerExit = true;
}

}  // namespace game
