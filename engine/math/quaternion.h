// Quaternion: rotations in the engine's left-handed frame (+X right, +Y up, +Z forward).
//
// Layout (x, y, z, w) with w the scalar part. The algebra is the ordinary Hamilton product, the
// same as glm::quat's; only the storage order differs (glm::quat's constructor takes w first),
// so toGlm()/the glm constructor are the only places that reorder.
//
// Conventions:
//   * a positive angle about an axis turns clockwise when looking along the axis (left-handed):
//     Euler(0, 90, 0) * forward == right, Euler(90, 0, 0) * forward == down;
//   * Euler(x, y, z) rotates about z first, then about x, then about y (all about fixed world
//     axes), i.e. Euler(x, y, z) == AngleAxis(y, up) * AngleAxis(x, right) * AngleAxis(z, forward);
//   * eulerAngles() reads the angles back with each one in [0, 360);
//   * a * b applies b first, then a: (a * b) * v == a * (b * v);
//   * == compares by dot product (dot > 1 - 1e-6), so tiny rounding differences count as equal;
//     q and -q (the same rotation) do not compare equal.
#pragma once

#include <glm/gtc/quaternion.hpp>

#include "engine/math/vector.h"

namespace engine {

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    // The default is the identity rotation.
    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    explicit constexpr Quaternion(const glm::quat& q) : x(q.x), y(q.y), z(q.z), w(q.w) {}

    glm::quat toGlm() const { return glm::quat(w, x, y, z); }

    static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

    constexpr float& operator[](int i) {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Quaternion index must be 0..3");
        }
    }
    constexpr float operator[](int i) const {
        switch (i) {
            case 0: return x;
            case 1: return y;
            case 2: return z;
            case 3: return w;
            default: throw std::out_of_range("Quaternion index must be 0..3");
        }
    }

    // Euler angles in degrees, each in [0, 360). At the gimbal pole (x = +-90) z reads as 0.
    Vector3 eulerAngles() const;
    void SetEulerAngles(const Vector3& euler) { *this = Euler(euler); }
    // Unit-length copy; a (nearly) zero quaternion gives the identity.
    Quaternion normalized() const;
    void Normalize() { *this = normalized(); }
    // The rotation as an angle in degrees (0..360) about a unit axis. Identity gives angle 0, axis +X.
    void ToAngleAxis(float& angle, Vector3& axis) const;

    // Degrees; z first, then x, then y.
    static Quaternion Euler(float x, float y, float z);
    static Quaternion Euler(const Vector3& euler) { return Euler(euler.x, euler.y, euler.z); }
    // Rotation of `angle` degrees about `axis` (normalised here; a zero axis gives the identity).
    static Quaternion AngleAxis(float angle, const Vector3& axis);
    // The rotation that turns +Z onto `forward` and +Y as close to `up` as possible. A zero forward
    // gives the identity; an up parallel to forward falls back to the shortest turn of +Z onto forward.
    static Quaternion LookRotation(const Vector3& forward, const Vector3& up = Vector3::up());
    // The shortest rotation that turns direction `from` onto direction `to`.
    static Quaternion FromToRotation(const Vector3& from, const Vector3& to);
    static Quaternion Inverse(const Quaternion& q);
    static constexpr float Dot(const Quaternion& a, const Quaternion& b) {
        return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    }
    // Angle in degrees (0..180) between two rotations.
    static float Angle(const Quaternion& a, const Quaternion& b);
    // Spherical interpolation along the shorter arc; t clamped to [0, 1].
    static Quaternion Slerp(const Quaternion& a, const Quaternion& b, float t);
    // As Slerp, but t is not clamped: t > 1 carries on past b, t < 0 goes back beyond a.
    static Quaternion SlerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear blend along the shorter arc; t clamped to [0, 1]. Same as Nlerp.
    static Quaternion Lerp(const Quaternion& a, const Quaternion& b, float t);
    static Quaternion LerpUnclamped(const Quaternion& a, const Quaternion& b, float t);
    // Normalised linear blend along the shorter arc; t clamped to [0, 1].
    static Quaternion Nlerp(const Quaternion& a, const Quaternion& b, float t);
    // Turns `from` toward `to` by at most maxDegreesDelta (a negative value turns away).
    static Quaternion RotateTowards(const Quaternion& from, const Quaternion& to, float maxDegreesDelta);
    static Quaternion Normalize(const Quaternion& q) { return q.normalized(); }
};

// Composition: the result applies b first, then a.
Quaternion operator*(const Quaternion& a, const Quaternion& b);
// Rotates v by q (q is expected to be unit length).
Vector3 operator*(const Quaternion& q, const Vector3& v);
bool operator==(const Quaternion& a, const Quaternion& b);
inline bool operator!=(const Quaternion& a, const Quaternion& b) { return !(a == b); }

inline glm::quat toGlm(const Quaternion& q) { return q.toGlm(); }
inline Quaternion fromGlm(const glm::quat& q) { return Quaternion(q); }

}  // namespace engine
