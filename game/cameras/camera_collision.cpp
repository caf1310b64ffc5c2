#include "game/cameras/camera_collision.h"

#include "engine/core/transform.h"
#include "engine/physics/collision.h"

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
    engine::Vector3 d = pivot->position() - targetPosition;
    d = d.magnitude() > 1e-5f ? d / d.magnitude() : engine::Vector3::zero();

    engine::RaycastHit hit;
    engine::Collider* wall = overlapCollider.get();
    if (wall && d != engine::Vector3::zero() && wall->Raycast(targetPosition, d, hit, raycastLength))
        pivot->set_position(hit.point - d * offset);
    else
        pivot->set_localPosition(localPosition);
    triggerExit = false;
}

bool CameraCollision::Ignored(const engine::Collider* other) const {
    if (!other) return true;
    engine::Rigidbody* ignored = ignoredBody.get();
    return ignored && other->attachedRigidbody() == ignored;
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
