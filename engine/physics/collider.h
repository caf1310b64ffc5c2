// Colliders: the shapes of objects for the physics world.
//
// A collider belongs to the nearest enabled Rigidbody on its object or above it in the hierarchy; all colliders
// of a body combine into one compound shape that moves with it (child objects keep their pose relative to the
// body). A collider without a body is static: track pieces, walls, trigger zones. The Transform's scale applies
// to the shape (a rotated child under a non-uniformly scaled parent uses its own lossy scale, as engines do).
//
// Designer fields are plain members; changes (sizes, isTrigger, the material or its values, the mesh or its
// version, the object's layer) are picked up at the next physics step or query. Enabling / disabling the
// component or its object adds / removes the shape.
//
// Triggers: an `isTrigger` collider does not push anything; it reports OnTriggerEnter / OnTriggerExit, exactly
// once per overlap, to the components of its own object (and of its body's object) and of the other collider's
// object (and of that collider's body's object). A pair needs a Rigidbody on at least one side (a static trigger
// zone sees cars, not track pieces); two triggers never report each other. When an overlapping collider is
// disabled or destroyed, the exit callbacks run at that moment, while both colliders are still valid.
//
// Layers: the collision layer is the GameObject's layer (for a body's compound: the body object's layer).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/component.h"
#include "engine/math/vector.h"
#include "engine/render/mesh.h"

namespace engine {

class Rigidbody;
class PhysicMaterial;
class PhysicsWorld;
struct RaycastHit;

namespace physics_detail {
struct ColliderState;
enum class ShapeKind { Box, Sphere, Capsule, ConvexMesh, TriangleMesh };
// Plain description of a collider's shape, in the collider's own (unscaled) frame.
struct ShapeDesc {
    ShapeKind kind = ShapeKind::Box;
    Vector3 center;
    Vector3 size{1, 1, 1};  // box
    float radius = 0.5f;    // sphere, capsule
    float height = 2.0f;    // capsule, end to end
    int direction = 1;      // capsule axis: 0 = X, 1 = Y, 2 = Z
    const Mesh* mesh = nullptr;
    uint64_t meshVersion = 0;
    bool operator==(const ShapeDesc&) const = default;
};
}  // namespace physics_detail

class Collider : public Component {
    STL_ABSTRACT_COMPONENT(Collider)
public:
    ~Collider() override;

    bool isTrigger = false;
    std::shared_ptr<PhysicMaterial> sharedMaterial;  // null = default material

    // The body this collider moves with (null for a static collider).
    Rigidbody* attachedRigidbody() const;
    // World-space axis-aligned box around the shape (as placed now).
    Bounds bounds() const;
    // The point of the collider nearest to `position` (the position itself when it is inside). Mesh colliders
    // that are not convex search their triangles.
    Vector3 ClosestPoint(const Vector3& position) const;
    // Ray cast against this collider only; other colliders are ignored. `direction` need not be unit length.
    bool Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Physics internals.
    virtual physics_detail::ShapeDesc shapeDesc() const = 0;
    physics_detail::ColliderState* physicsState() const { return state_; }
    void set_physicsState(physics_detail::ColliderState* s) { state_ = s; }

protected:
    Collider() = default;
    Collider(const Collider& o);

private:
    physics_detail::ColliderState* state_ = nullptr;
};

// Box edges and corners are rounded by Bullet's collision margin (4 cm, less for boxes thinner than 40 cm), so
// a ray or sweep that grazes an edge meets it up to a couple of centimetres late; faces are exact.
class BoxCollider : public Collider {
    STL_COMPONENT(BoxCollider)
public:
    BoxCollider() = default;
    BoxCollider(const BoxCollider&) = default;
    Vector3 center;
    Vector3 size{1, 1, 1};
    physics_detail::ShapeDesc shapeDesc() const override;
};

class SphereCollider : public Collider {
    STL_COMPONENT(SphereCollider)
public:
    SphereCollider() = default;
    SphereCollider(const SphereCollider&) = default;
    Vector3 center;
    float radius = 0.5f;
    physics_detail::ShapeDesc shapeDesc() const override;
};

// A capsule along one local axis; `height` includes both caps (a height below 2 * radius gives a sphere).
class CapsuleCollider : public Collider {
    STL_COMPONENT(CapsuleCollider)
public:
    CapsuleCollider() = default;
    CapsuleCollider(const CapsuleCollider&) = default;
    Vector3 center;
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;  // 0 = X, 1 = Y, 2 = Z
    physics_detail::ShapeDesc shapeDesc() const override;
};

// A mesh as a collision shape.
//   convex = false: the exact triangles, static only (track pieces). Internal edges between neighbouring
//                   triangles are smoothed so wheels and bodies roll over seams without bumps. On a moving
//                   (non-kinematic) body a non-convex mesh is not possible: it is used as its convex hull,
//                   with a warning.
//   convex = true:  the convex hull of the vertices (any body).
// Editing the mesh (its version changes) rebuilds the shape at the next step; meshes shared by several
// colliders share one collision shape.
class MeshCollider : public Collider {
    STL_COMPONENT(MeshCollider)
public:
    MeshCollider() = default;
    MeshCollider(const MeshCollider&) = default;
    std::shared_ptr<Mesh> sharedMesh;
    bool convex = false;
    physics_detail::ShapeDesc shapeDesc() const override;
};

}  // namespace engine
