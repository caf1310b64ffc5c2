/*
 * Implements the vector operations that need square roots, trigonometry or special cases:
 * normalising, stepping, turning, projecting and smoothing. The turning methods split a vector
 * into length and direction, rotate the direction about a unit axis, then scale it back.
 * Degenerate input is caught before a division or a cross product would break down, and gets a
 * plain fallback such as zero, a straight blend or an arbitrary perpendicular. The functions keep
 * no state of their own, so SmoothDamp relies on the caller to hold the velocity between calls.
 */
#include "engine/math/vector.h"

#include <algorithm>

#include "engine/math/mathf.h"

namespace engine {

namespace {

// Vectors this short or shorter normalise to zero.
constexpr float kNormalizeEpsilon = 1e-5f;
// Squared-length floor below which an angle between vectors is reported as 0.
constexpr float kEpsilonNormalSqrt = 1e-15f;

// Rotates v about the unit axis by `radians` (Rodrigues' formula; positive turns v toward
// Cross(axis, v), i.e. from a toward b when axis = normalize(Cross(a, b))).
Vector3 RotateAboutAxis(const Vector3& v, const Vector3& axis, float radians) {
    const float c = std::cos(radians);
    const float s = std::sin(radians);
    // Keeps the part of v along the axis and turns the rest. This holds only for a unit axis;
    // another length would distort the result.
    return v * c + Vector3::Cross(axis, v) * s + axis * (Vector3::Dot(axis, v) * (1.0f - c));
}

// Some unit vector perpendicular to the unit vector n.
Vector3 AnyPerpendicular(const Vector3& n) {
    // A cross product with a nearly parallel vector is almost zero, so +X serves only while n
    // leans away from it. Once |n.x| reaches 0.9, |n.y| is at most about 0.44, which leaves +Y
    // well clear of n.
    const Vector3 other = std::fabs(n.x) < 0.9f ? Vector3::right() : Vector3::up();
    return Vector3::Cross(n, other).normalized();
}

}  // namespace

// --- Vector2 -------------------------------------------------------------------------------

Vector2 Vector2::normalized() const {
    const float m = magnitude();
    return m > kNormalizeEpsilon ? *this / m : zero();
}

float Vector2::Distance(const Vector2& a, const Vector2& b) { return (a - b).magnitude(); }

Vector2 Vector2::Lerp(const Vector2& a, const Vector2& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector2 Vector2::MoveTowards(const Vector2& current, const Vector2& target, float maxDistanceDelta) {
    const Vector2 to = target - current;
    const float sq = to.sqrMagnitude();
    // Returning target itself avoids overshoot and rounding drift, and the zero test prevents a
    // division by zero below. A negative delta skips the distance test and moves away from target.
    // From (0, 0) to (3, 4) with delta 2, sq = 25 exceeds 4 and the result is (1.2, 1.6).
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + to / std::sqrt(sq) * maxDistanceDelta;
}

Vector2 Vector2::ClampMagnitude(const Vector2& v, float maxLength) {
    const float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

float Vector2::Angle(const Vector2& from, const Vector2& to) {
    const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    // Rounding can push the cosine slightly past 1, where acos would return NaN.
    const float d = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

float Vector2::SignedAngle(const Vector2& from, const Vector2& to) {
    const float unsignedAngle = Angle(from, to);
    // The sign comes from the 2D cross product: (1, 0) to (0, 1) gives +90, and the reverse gives
    // -90.
    const float sign = Mathf::Sign(from.x * to.y - from.y * to.x);
    return unsignedAngle * sign;
}

Vector2 Vector2::SmoothDamp(const Vector2& current, const Vector2& target, Vector2& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    // The 3D version updates this local copy, so its x and y must be written back for the caller's
    // next step.
    Vector3 velocity(currentVelocity);
    const Vector3 result = Vector3::SmoothDamp(Vector3(current), Vector3(target), velocity, smoothTime, maxSpeed,
                                               deltaTime);
    currentVelocity = velocity.xy();
    return result.xy();
}

// --- Vector3 -------------------------------------------------------------------------------

Vector3 Vector3::normalized() const {
    const float m = magnitude();
    return m > kNormalizeEpsilon ? *this / m : zero();
}

float Vector3::Distance(const Vector3& a, const Vector3& b) { return (a - b).magnitude(); }

Vector3 Vector3::Lerp(const Vector3& a, const Vector3& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector3 Vector3::Slerp(const Vector3& a, const Vector3& b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector3 Vector3::SlerpUnclamped(const Vector3& a, const Vector3& b, float t) {
    const float aMag = a.magnitude();
    const float bMag = b.magnitude();
    // Without a direction on one side there is nothing to turn: blend straight.
    if (aMag < kNormalizeEpsilon || bMag < kNormalizeEpsilon) return LerpUnclamped(a, b, t);

    // Length changes linearly while direction turns at a constant rate. For (2, 0, 0) to (0, 4, 0)
    // at t = 0.5, the length is 3 and the turn 45 degrees, giving about (2.12, 2.12, 0).
    const float length = aMag + (bMag - aMag) * t;
    const Vector3 aDir = a / aMag;
    const Vector3 bDir = b / bMag;
    const float d = Dot(aDir, bDir);
    if (d > 1.0f - kNormalizeEpsilon) {
        // Same direction: blending the lengths is all there is.
        return LerpUnclamped(a, b, t);
    }
    Vector3 axis;
    float angle;
    if (d < -1.0f + kNormalizeEpsilon) {
        // Opposite directions: any perpendicular axis gives a half turn.
        axis = AnyPerpendicular(aDir);
        angle = Mathf::PI * t;
    } else {
        // The checks above keep d away from both 1 and -1, so the cross product is long enough to
        // normalise and acos needs no clamp.
        axis = Cross(aDir, bDir).normalized();
        angle = std::acos(d) * t;
    }
    return RotateAboutAxis(aDir, axis, angle) * length;
}

Vector3 Vector3::MoveTowards(const Vector3& current, const Vector3& target, float maxDistanceDelta) {
    const Vector3 to = target - current;
    const float sq = to.sqrMagnitude();
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + to / std::sqrt(sq) * maxDistanceDelta;
}

Vector3 Vector3::RotateTowards(const Vector3& current, const Vector3& target, float maxRadiansDelta,
                               float maxMagnitudeDelta) {
    const float curMag = current.magnitude();
    const float tgtMag = target.magnitude();
    if (curMag < kNormalizeEpsilon || tgtMag < kNormalizeEpsilon) return MoveTowards(current, target, maxMagnitudeDelta);

    // Length and direction have separate limits, so one can reach the target before the other.
    const float newMag = Mathf::MoveTowards(curMag, tgtMag, maxMagnitudeDelta);
    const Vector3 curDir = current / curMag;
    const Vector3 tgtDir = target / tgtMag;
    const float d = Mathf::Clamp(Dot(curDir, tgtDir), -1.0f, 1.0f);
    const float angle = std::acos(d);
    // Snaps to the target direction when it is within reach, and also when the angle is too small
    // to define an axis. A negative maxRadiansDelta otherwise turns away from the target.
    if (angle <= maxRadiansDelta || angle < 1e-7f) return tgtDir * newMag;
    const Vector3 axis = d < -1.0f + kNormalizeEpsilon ? AnyPerpendicular(curDir) : Cross(curDir, tgtDir).normalized();
    return RotateAboutAxis(curDir, axis, maxRadiansDelta) * newMag;
}

Vector3 Vector3::ClampMagnitude(const Vector3& v, float maxLength) {
    const float sq = v.sqrMagnitude();
    if (sq > maxLength * maxLength) return v / std::sqrt(sq) * maxLength;
    return v;
}

float Vector3::Angle(const Vector3& from, const Vector3& to) {
    const float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    const float d = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(d) * Mathf::Rad2Deg;
}

float Vector3::SignedAngle(const Vector3& from, const Vector3& to, const Vector3& axis) {
    const float unsignedAngle = Angle(from, to);
    // Only the sign of the dot product matters, so axis need not be unit length.
    return unsignedAngle * Mathf::Sign(Dot(axis, Cross(from, to)));
}

Vector3 Vector3::Project(const Vector3& v, const Vector3& onNormal) {
    // Dividing by the squared length lets onNormal have a length other than 1: (3, 4, 0) onto (2,
    // 0, 0) is 6 / 4 of it, or (3, 0, 0).
    const float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return zero();
    return onNormal * (Dot(v, onNormal) / sq);
}

Vector3 Vector3::ProjectOnPlane(const Vector3& v, const Vector3& planeNormal) {
    const float sq = Dot(planeNormal, planeNormal);
    // Without a usable normal there is no plane, so v comes back unchanged, whereas Project
    // returns zero.
    if (sq < Mathf::Epsilon) return v;
    return v - planeNormal * (Dot(v, planeNormal) / sq);
}

Vector3 Vector3::SmoothDamp(const Vector3& current, const Vector3& target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
    if (deltaTime <= 0.0f) return current;
    // The floor keeps omega finite when smoothTime is zero or negative.
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates exp(-x), the decay of a critically damped spring. At x = 1 it gives 1 / 2.715,
    // about 0.368.
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    Vector3 change = current - target;
    const Vector3 originalTo = target;

    // Limit the step to maxSpeed * smoothTime.
    const float maxChange = maxSpeed * smoothTime;
    const float sq = change.sqrMagnitude();
    if (sq > maxChange * maxChange) change = change / std::sqrt(sq) * maxChange;
    const Vector3 limitedTarget = current - change;

    // Must be computed before the next line overwrites the velocity, because output needs the step
    // based on the old one.
    const Vector3 temp = (currentVelocity + change * omega) * deltaTime;
    currentVelocity = (currentVelocity - temp * omega) * e;
    Vector3 output = limitedTarget + (change + temp) * e;

    // Never pass the target.
    if (Dot(originalTo - current, output - originalTo) > 0.0f) {
        // The dot product is positive when output lies beyond the target as seen from current.
        // Clearing the velocity stops the next call from carrying on past it.
        output = originalTo;
        currentVelocity = zero();
    }
    return output;
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
    normal = normal.normalized();
    if (normal == zero()) normal = forward();
    // Needs the final normal from the lines above. Removing the tangent's part along it makes the
    // two perpendicular: (0, 2, 0) and (1, 1, 0) become (0, 1, 0) and (1, 0, 0).
    tangent = ProjectOnPlane(tangent, normal).normalized();
    // A zero tangent, or one parallel to the normal, leaves nothing after projection, so a
    // perpendicular is picked instead.
    if (tangent == zero()) tangent = AnyPerpendicular(normal);
}

// --- Vector4 -------------------------------------------------------------------------------

Vector4 Vector4::normalized() const {
    const float m = magnitude();
    return m > kNormalizeEpsilon ? *this / m : zero();
}

float Vector4::Distance(const Vector4& a, const Vector4& b) { return (a - b).magnitude(); }

Vector4 Vector4::Lerp(const Vector4& a, const Vector4& b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }

Vector4 Vector4::MoveTowards(const Vector4& current, const Vector4& target, float maxDistanceDelta) {
    const Vector4 to = target - current;
    const float sq = to.sqrMagnitude();
    if (sq == 0.0f || (maxDistanceDelta >= 0.0f && sq <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + to / std::sqrt(sq) * maxDistanceDelta;
}

Vector4 Vector4::Project(const Vector4& v, const Vector4& onNormal) {
    const float sq = Dot(onNormal, onNormal);
    if (sq < Mathf::Epsilon) return zero();
    return onNormal * (Dot(v, onNormal) / sq);
}

}  // namespace engine
