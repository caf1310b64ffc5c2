// Mathf: scalar helpers for gameplay code. Angles are in degrees unless a name says radians.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace engine::Mathf {

inline constexpr float PI = 3.14159265358979f;
inline constexpr float Deg2Rad = PI / 180.0f;
inline constexpr float Rad2Deg = 180.0f / PI;
// The smallest positive float (a denormal), as the tolerance floor of Approximately.
inline constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
inline constexpr float Infinity = std::numeric_limits<float>::infinity();
inline constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

// --- basic ---------------------------------------------------------------------------------
// Min / Max / Clamp take any arithmetic types and return their common type, so mixing an int
// literal with a float (Clamp(speed, 0, 1)) is not ambiguous.
template <class A, class B>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
constexpr std::common_type_t<A, B> Min(A a, B b) {
    using T = std::common_type_t<A, B>;
    return static_cast<T>(a) < static_cast<T>(b) ? static_cast<T>(a) : static_cast<T>(b);
}
template <class A, class B>
    requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B>
constexpr std::common_type_t<A, B> Max(A a, B b) {
    using T = std::common_type_t<A, B>;
    return static_cast<T>(a) > static_cast<T>(b) ? static_cast<T>(a) : static_cast<T>(b);
}
template <class V, class L, class H>
    requires std::is_arithmetic_v<V> && std::is_arithmetic_v<L> && std::is_arithmetic_v<H>
constexpr std::common_type_t<V, L, H> Clamp(V value, L min, H max) {
    using T = std::common_type_t<V, L, H>;
    T v = static_cast<T>(value);
    if (v < static_cast<T>(min)) v = static_cast<T>(min);
    else if (v > static_cast<T>(max)) v = static_cast<T>(max);
    return v;
}
constexpr float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

constexpr float Abs(float f) { return f < 0.0f ? -f : f; }
constexpr double Abs(double f) { return f < 0.0 ? -f : f; }
constexpr int Abs(int v) { return v < 0 ? -v : v; }
// 1 for zero and positive values, -1 for negative ones.
constexpr float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

inline float Sqrt(float f) { return std::sqrt(f); }
inline float Pow(float f, float p) { return std::pow(f, p); }
inline float Exp(float p) { return std::exp(p); }
inline float Log(float f) { return std::log(f); }
inline float Log(float f, float base) { return std::log(f) / std::log(base); }
inline float Log10(float f) { return std::log10(f); }
// Trigonometry works in radians.
inline float Sin(float f) { return std::sin(f); }
inline float Cos(float f) { return std::cos(f); }
inline float Tan(float f) { return std::tan(f); }
inline float Asin(float f) { return std::asin(f); }
inline float Acos(float f) { return std::acos(f); }
inline float Atan(float f) { return std::atan(f); }
inline float Atan2(float y, float x) { return std::atan2(y, x); }

inline float Floor(float f) { return std::floor(f); }
inline float Ceil(float f) { return std::ceil(f); }
inline int FloorToInt(float f) { return static_cast<int>(std::floor(f)); }
inline int CeilToInt(float f) { return static_cast<int>(std::ceil(f)); }

// Round to nearest with ties to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2): banker's rounding, the
// rounding the game's number formatting uses. Independent of the FPU rounding mode.
double RoundHalfEven(double value);
// Round to nearest, ties to even.
inline float Round(float f) { return static_cast<float>(RoundHalfEven(f)); }
inline int RoundToInt(float f) { return static_cast<int>(RoundHalfEven(f)); }

// Tolerant comparison: |a - b| < max(1e-6 * max(|a|, |b|), 8 * Epsilon).
bool Approximately(float a, float b);

// --- interpolation -------------------------------------------------------------------------
// t clamped to [0, 1].
constexpr float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
constexpr float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
// Where value lies between a and b, clamped to [0, 1]; 0 when a == b.
constexpr float InverseLerp(float a, float b, float value) {
    return a != b ? Clamp01((value - a) / (b - a)) : 0.0f;
}
// Hermite ease between from and to (3t^2 - 2t^3 after clamping t).
constexpr float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
}
// Moves current toward target by at most maxDelta (a negative maxDelta moves away).
float MoveTowards(float current, float target, float maxDelta);

// --- angles and wrapping -------------------------------------------------------------------
// t - floor(t / length) * length, kept inside [0, length]: Repeat(-1, 3) == 2. A length of 0 gives 0.
float Repeat(float t, float length);
// Bounces t back and forth between 0 and length.
float PingPong(float t, float length);
// The shortest signed difference target - current in degrees, in (-180, 180]: DeltaAngle(350, 10) == 20.
float DeltaAngle(float current, float target);
// Lerp that turns through the shorter way around 360 degrees; t clamped to [0, 1].
float LerpAngle(float a, float b, float t);
// MoveTowards for angles: takes the shorter way around and lands exactly on target.
float MoveTowardsAngle(float current, float target, float maxDelta);

// --- smoothing -----------------------------------------------------------------------------
// Critically damped smoothing toward target (the widely published game-programming form):
//   smoothTime = max(0.0001, smoothTime); omega = 2 / smoothTime; x = omega * deltaTime;
//   exp = 1 / (1 + x + 0.48 x^2 + 0.235 x^3); change = clamp(current - target, +-maxSpeed * smoothTime);
//   temp = (velocity + omega * change) * deltaTime; velocity = (velocity - omega * temp) * exp;
//   result = (current - change) + (change + temp) * exp,
// and when the result would pass the original target it stops on the target with velocity 0.
// Pass Mathf::Infinity as maxSpeed for no speed limit. A deltaTime of 0 changes nothing.
float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime);
// SmoothDamp for angles in degrees: heads for target the shorter way around.
float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                      float deltaTime);

// --- integers ------------------------------------------------------------------------------
constexpr bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
// The smallest power of two >= value (1 for values <= 1).
int NextPowerOfTwo(int value);
// The power of two nearest to value (ties go to the larger one; 1 for values <= 1).
int ClosestPowerOfTwo(int value);

// --- noise ---------------------------------------------------------------------------------
// Deterministic 2D gradient (Perlin) noise, in [0, 1], 0.5 at integer lattice points, smooth
// everywhere, repeating every 256 units.
float PerlinNoise(float x, float y);

}  // namespace engine::Mathf
