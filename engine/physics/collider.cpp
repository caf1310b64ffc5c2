// Collider components: registration with the physics world and their shape descriptions.
#include "engine/physics/collider.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physic_material.h"

namespace engine {

using namespace physics_detail;

// Ties colliders to the physics world and describes their shapes to it. Enabling registers a
// collider; disabling or destroying removes it, but only while state_ is set. The same pointer
// leads attachedRigidbody to the owning body. Each shapeDesc copies designer fields into a
// comparable value.
float PhysicMaterial::Combine(float a, PhysicMaterialCombine ma, float b, PhysicMaterialCombine mb) {
    // The larger enumerator wins, so the enum's numeric order matters: Average with Multiply on
    // 0.5 and 0.4 gives 0.2.
    switch (std::max(ma, mb)) {
        case PhysicMaterialCombine::Average: return (a + b) * 0.5f;
        case PhysicMaterialCombine::Minimum: return std::min(a, b);
        case PhysicMaterialCombine::Multiply: return a * b;
        case PhysicMaterialCombine::Maximum: return std::max(a, b);
    }
    return (a + b) * 0.5f;
}

// state_ is not copied and starts null, so the copy is not registered by copying.
Collider::Collider(const Collider& o) : Component(o), isTrigger(o.isTrigger), sharedMaterial(o.sharedMaterial) {}

Collider::~Collider() {
    if (state_) state_->world->RemoveCollider(this);
}

void Collider::OnEnable() { PhysicsWorld::Ensure().impl().AddCollider(this); }
void Collider::OnDisable() {
    if (state_) state_->world->RemoveCollider(this);
}
void Collider::OnDestroy() {
    if (state_) state_->world->RemoveCollider(this);
}

Rigidbody* Collider::attachedRigidbody() const {
    if (state_) {
        WorldImpl* w = state_->world;
        // Ownership may be out of date here, so it is brought up to date first, except during a
        // step.
        if ((state_->needsResolve || w->structureDirty) && !w->inStep) w->Sync();
        // Tested again because state_ may change during Sync.
        if (!state_) return nullptr;
        return state_->owner ? state_->owner->rb : nullptr;
    }
    return gameObject() ? gameObject()->GetComponentInParent<Rigidbody>() : nullptr;
}

ShapeDesc BoxCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeKind::Box;
    d.center = center;
    d.size = size;
    return d;
}

ShapeDesc SphereCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeKind::Sphere;
    d.center = center;
    d.radius = radius;
    return d;
}

ShapeDesc CapsuleCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = ShapeKind::Capsule;
    d.center = center;
    d.radius = radius;
    d.height = height;
    d.direction = direction;
    return d;
}

ShapeDesc MeshCollider::shapeDesc() const {
    ShapeDesc d;
    d.kind = convex ? ShapeKind::ConvexMesh : ShapeKind::TriangleMesh;
    d.mesh = sharedMesh.get();
    // Editing a mesh keeps its pointer; the version makes the descriptions differ.
    d.meshVersion = sharedMesh ? sharedMesh->version() : 0;
    return d;
}

}  // namespace engine
