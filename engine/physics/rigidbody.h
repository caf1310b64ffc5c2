// Rigidbody: makes an object move under the physics world (gravity, forces, contacts).
//
// Units and conventions (the engine's left-handed frame, +Y up):
//   * velocity in m/s, world space; angularVelocity in radians per second, world space, about the axis it
//     points along with the engine's rotation sense: an angular velocity of (0, w, 0) for t seconds turns the
//     body by Quaternion::AngleAxis(w * t in degrees, up) — the same way a torque about +Y turns it;
//   * mass in kg, forces in N, impulses in N·s, torques in N·m;
//   * drag: each step the velocity is multiplied by 1 / (1 + drag * dt) (angularDrag likewise for the
//     angular velocity). 0.01 barely slows a body, 1 slows it noticeably, 10 stops a car within about a
//     second, 100 holds it still;
//   * centerOfMass is relative to the object's position, in its rotated (unscaled) frame. Until it is set it
//     follows the colliders (their volume-weighted centre); ResetCenterOfMass returns to that.
//
// Forces of mode Force / Acceleration act over the next physics step (all its sub-steps); Impulse and
// VelocityChange change the velocity at once. Every force wakes the body.
//
// Designer fields below are plain members; a change takes effect at the next physics step (mass and centre of
// mass may change at run time). The body's pose is written back to the Transform after each step; with
// interpolation on, the Transform shows the body blended between its last two steps instead (smooth rendering
// when the frame rate and the fixed step differ). Setting the Transform teleports the body.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/core/component.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {

enum class ForceMode { Force, Acceleration, Impulse, VelocityChange };
enum class RigidbodyInterpolation { None, Interpolate };

// Axes that the solver may not move or turn the body about (world axes).
enum class RigidbodyConstraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr RigidbodyConstraints operator|(RigidbodyConstraints a, RigidbodyConstraints b) {
    return static_cast<RigidbodyConstraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasConstraint(RigidbodyConstraints set, RigidbodyConstraints flag) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
}

namespace physics_detail {
struct BodyState;
}

class Rigidbody : public Component {
    STL_COMPONENT(Rigidbody)
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    // Designer fields.
    float mass = 1.0f;
    float drag = 0.0f;
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;  // moved only by the game (MovePosition / Transform); pushes dynamic bodies
    RigidbodyInterpolation interpolation = RigidbodyInterpolation::None;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    float maxAngularVelocity = 50.0f;  // rad/s
    int solverIterations = 0;          // 0 = the world's setting (10)

    // State.
    Vector3 velocity() const;
    void set_velocity(const Vector3& v);
    Vector3 angularVelocity() const;  // rad/s, world space
    void set_angularVelocity(const Vector3& w);

    Vector3 centerOfMass() const;  // local (see the header comment)
    void set_centerOfMass(const Vector3& local);
    void ResetCenterOfMass();
    Vector3 worldCenterOfMass() const;
    // Principal moments of inertia about the centre of mass (kg·m²), in the body's frame.
    Vector3 inertiaTensor() const;

    // Pose of the body's object as the physics world has it (may differ from the Transform while
    // interpolating). Setting it teleports the body.
    Vector3 position() const;
    Quaternion rotation() const;
    void set_position(const Vector3& p);
    void set_rotation(const Quaternion& q);
    // Moves a kinematic body to the pose during the next step (things it hits are pushed along); a dynamic
    // body is teleported there at the next step.
    void MovePosition(const Vector3& p);
    void MoveRotation(const Quaternion& q);

    void AddForce(const Vector3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const Vector3& localForce, ForceMode mode = ForceMode::Force);
    void AddTorque(const Vector3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const Vector3& localTorque, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const Vector3& force, const Vector3& worldPosition, ForceMode mode = ForceMode::Force);
    // Pushes the body away from `explosionPosition` with `explosionForce` scaled down linearly to 0 at
    // `explosionRadius` (radius 0: full force at any distance), applied at the point of its colliders nearest
    // to the explosion. `upwardsModifier` moves the apparent centre of the explosion down by that many metres,
    // which lifts the body more.
    void AddExplosionForce(float explosionForce, const Vector3& explosionPosition, float explosionRadius,
                           float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

    // Velocity of the body at a world point (linear plus the angular part).
    Vector3 GetPointVelocity(const Vector3& worldPoint) const;
    Vector3 GetRelativePointVelocity(const Vector3& localPoint) const;

    // Sleeping bodies are not simulated until something wakes them (a force, a contact, a velocity).
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Physics internals.
    physics_detail::BodyState* physicsState() const { return state_; }
    void set_physicsState(physics_detail::BodyState* s) { state_ = s; }
    // Values held while the body is not in a world (before OnEnable, while disabled).
    struct Detached {
        Vector3 velocity;
        Vector3 angularVelocity;
        bool comSet = false;
        Vector3 com;
    };
    Detached& detached() { return detached_; }
    const Detached& detached() const { return detached_; }

private:
    physics_detail::BodyState* state_ = nullptr;
    Detached detached_;
};

}  // namespace engine
