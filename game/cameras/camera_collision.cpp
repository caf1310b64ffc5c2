#include "game/cameras/camera_collision.h"

#include <algorithm>

#include "engine/core/game_object.h"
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
    // side of the first wall. The nearest hit past the car is nearly always a wall: only when it is debris does the
    // ray need every hit along the way.
    if (!engine::Physics::RaycastIgnoring(ignoredBody.get(), from, dir, hit, raycastLength)) return false;
    if (!Ignored(hit.collider)) return true;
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

void CameraCollision::LateUpdate() { UpdateVolume(); }

void CameraCollision::UpdateVolume() {
    int mask = 0;
    const int layer = gameObject()->layer();
    for (int l = 0; l < engine::LayerMask::kLayerCount; ++l)
        if (!engine::Physics::GetIgnoreLayerCollision(layer, l)) mask |= 1 << l;
    scratch_ = engine::Physics::OverlapSphere(transform()->position(), radius, mask, false);
    std::erase_if(scratch_, [this](const engine::Collider* c) { return Ignored(c); });
    auto found = [this](const engine::Collider* c) {
        return std::find(scratch_.begin(), scratch_.end(), c) != scratch_.end();
    };
    // Exits first (what was counted and is no longer there, gone or switched off included), then enters.
    for (size_t i = 0; i < inVolume_.size();) {
        engine::Collider* c = inVolume_[i].get();
        if (c && found(c)) {
            ++i;
            continue;
        }
        inVolume_.erase(inVolume_.begin() + static_cast<std::ptrdiff_t>(i));
        Leave();
    }
    for (engine::Collider* c : scratch_) {
        const bool counted = std::any_of(inVolume_.begin(), inVolume_.end(),
                                         [c](const engine::Ref<engine::Collider>& r) { return r.get() == c; });
        if (counted) continue;
        inVolume_.emplace_back(c);
        Enter(c);
    }
}

void CameraCollision::OnTriggerEnter(engine::Collider* other) {
    if (Ignored(other)) return;
    Enter(other);
}

void CameraCollision::OnTriggerExit(engine::Collider* other) {
    if (Ignored(other)) return;
    Leave();
}

void CameraCollision::Enter(engine::Collider* other) {
    overlapCollider = other;
    ++isOverlap;
}

void CameraCollision::Leave() {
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
