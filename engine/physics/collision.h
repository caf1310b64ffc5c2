// What the physics layer reports: contacts of a collision and ray-cast hits.
//
// Pointers in these structs are valid while the callback runs (or, for a RaycastHit, until the collider is
// destroyed); keep a Ref<> to hold on to an object beyond that.
#pragma once

#include <vector>

#include "engine/math/vector.h"

namespace engine {

class Collider;
class Rigidbody;
class GameObject;
class Transform;

struct ContactPoint {
    Vector3 point;           // world position of the contact
    Vector3 normal;          // unit, world space, pointing from the other collider toward this one
    float separation = 0;    // distance between the surfaces at the point; negative while they overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

// Delivered to OnCollisionEnter of both objects when two colliders start touching.
// Seen from the receiving side: `collider`, `rigidbody`, `gameObject`, `transform` are the *other* side's.
struct Collision {
    Collider* collider = nullptr;      // the other collider
    Rigidbody* rigidbody = nullptr;    // the other collider's body (null for a static collider)
    GameObject* gameObject = nullptr;  // the other collider's object
    Transform* transform = nullptr;    // the other body's transform (the collider's when it has no body)
    std::vector<ContactPoint> contacts;
    // Velocity of the other side relative to this side at the contact, just before the step that brought
    // them together (m/s). Its length is the closing speed a game cares about.
    Vector3 relativeVelocity;
    // Total impulse the contact applied to this side during the step (N·s): normal plus friction.
    Vector3 impulse;

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int i) const { return contacts.at(static_cast<size_t>(i)); }
};

struct RaycastHit {
    Vector3 point;
    Vector3 normal;   // surface normal at the hit, unit, world space
    float distance = 0;
    Collider* collider = nullptr;
    Rigidbody* rigidbody = nullptr;  // the body the collider belongs to, if any
    Transform* transform = nullptr;  // the body's transform, else the collider's
    int triangleIndex = -1;          // triangle of a mesh collider (into the mesh's triangles, all sub-meshes)
    Vector3 barycentric;             // barycentric coordinate of the hit on that triangle
};

}  // namespace engine
