/*
 * Implements the scalar helpers that need more than a one-line body: rounding, wrapping, angles,
 * smoothing, powers of two and noise. The angle functions reduce a difference with Repeat and then
 * work on plain numbers, and SmoothDampAngle hands over to SmoothDamp. PerlinNoise reads a
 * permutation table that is built on first use and constant afterwards. SmoothDamp keeps its state
 * in the caller's velocity variable.
 */
#include "engine/math/mathf.h"

#include <algorithm>
#include <array>

namespace engine::Mathf {

double RoundHalfEven(double value) {
    // Infinity minus its own floor would be NaN, so non-finite input is returned unchanged.
    if (!std::isfinite(value)) return value;
    const double floorV = std::floor(value);
    const double diff = value - floorV;
    if (diff < 0.5) return floorV;
    if (diff > 0.5) return floorV + 1.0;
    // Exactly halfway: pick the even neighbour.
    return std::fmod(floorV, 2.0) == 0.0 ? floorV : floorV + 1.0;
}

bool Approximately(float a, float b) {
    // The tiny floor lets 0 match 0 under the strict comparison. It adds almost no tolerance: 0
    // and 1e-10 do not match.
    return std::fabs(b - a) < std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
}

float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
}

float Repeat(float t, float length) {
    if (length == 0.0f) return 0.0f;
    // floor makes negative t wrap upward. The clamp absorbs rounding, and a tiny negative t can
    // therefore return length itself.
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
}

float PingPong(float t, float length) {
    // One full bounce takes 2 * length. For t = 5 and length = 3 the wrapped t is 5 and the result
    // is 3 - 2 = 1.
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
}

float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
}

float LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    // The result is not wrapped: from 350 to 10 at t = 0.5 it is 360, not 0.
    return a + delta * Clamp01(t);
}

float MoveTowardsAngle(float current, float target, float maxDelta) {
    const float delta = DeltaAngle(current, target);
    // Returns target as passed in, because current + delta may differ from it by whole turns: 350
    // towards 10 with maxDelta 30 gives 10, not 370.
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
}

float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                 float deltaTime) {
    // No time passed: nothing moves (and the velocity is kept, instead of becoming 0 / 0).
    if (deltaTime <= 0.0f) return current;
    smoothTime = std::max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    const float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);

    // Saved because target is moved closer below when the speed limit applies, while the overshoot
    // check needs the real one.
    const float originalTo = target;
    const float maxChange = maxSpeed * smoothTime;
    const float change = Clamp(current - target, -maxChange, maxChange);
    target = current - change;

    // Uses the old velocity, so it must run before the update. From 0 to 10 at rest, with
    // smoothTime 1 and deltaTime 0.1, temp is -2, the velocity becomes about 3.28 and the output
    // about 0.17.
    const float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * e;
    float output = target + (change + temp) * e;

    // Never pass the original target.
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
        // The test covers both directions: moving up it fires when output is above the target,
        // otherwise when output is at or below it.
        output = originalTo;
        currentVelocity = 0.0f;
    }
    return output;
}

float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed,
                      float deltaTime) {
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

int NextPowerOfTwo(int value) {
    if (value <= 1) return 1;
    // Subtracting 1 keeps exact powers unchanged. The shifts then fill every bit below the top
    // one: 17 becomes 16, then 31, and the result is 32.
    unsigned v = static_cast<unsigned>(value - 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return static_cast<int>(v + 1);
}

int ClosestPowerOfTwo(int value) {
    if (value <= 1) return 1;
    const int next = NextPowerOfTwo(value);
    const int prev = next >> 1;
    if (next == value) return value;
    return (value - prev) < (next - value) ? prev : next;
}

namespace {

// A fixed shuffle of 0..255 (made once from a small linear congruential generator), repeated twice
// so lookups never need wrapping.
const std::array<std::uint8_t, 512>& Permutation() {
    static const std::array<std::uint8_t, 512> table = [] {
        std::array<std::uint8_t, 256> p{};
        for (int i = 0; i < 256; ++i) p[i] = static_cast<std::uint8_t>(i);
        std::uint32_t state = 0x2545F491u;
        for (int i = 255; i > 0; --i) {
            state = state * 1664525u + 1013904223u;
            // Drops the low bits, which repeat with short periods in this kind of generator. j
            // stays within 0..i, as the shuffle requires.
            const int j = static_cast<int>((state >> 8) % static_cast<std::uint32_t>(i + 1));
            std::swap(p[i], p[j]);
        }
        std::array<std::uint8_t, 512> out{};
        for (int i = 0; i < 512; ++i) out[i] = p[i & 255];
        return out;
    }();
    return table;
}

// Its first and second derivatives are 0 at t = 0 and t = 1, so neighbouring cells join without a
// visible crease.
float Fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// Dot product of one of eight unit-ish gradient directions with (x, y).
float Gradient(std::uint8_t hash, float x, float y) {
    switch (hash & 7) {
        case 0: return x + y;
        case 1: return -x + y;
        case 2: return x - y;
        case 3: return -x - y;
        case 4: return x;
        case 5: return -x;
        case 6: return y;
        default: return -y;
    }
}

}  // namespace

float PerlinNoise(float x, float y) {
    const auto& perm = Permutation();
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    // Cell indices wrap every 256 units (worked out in double so huge or negative inputs stay in range).
    const auto wrap = [](float cell) {
        const double c = static_cast<double>(cell);
        const int i = static_cast<int>(c - 256.0 * std::floor(c / 256.0));
        return i < 0 ? 0 : (i > 255 ? 255 : i);
    };
    const int xi = wrap(fx);
    const int yi = wrap(fy);
    const float dx = x - fx;
    const float dy = y - fy;
    const float u = Fade(dx);
    const float v = Fade(dy);

    // Indices stay inside the table: the largest is 255 + 255 + 1 = 511. The first letter selects
    // the x side of the cell, the second the y side.
    const std::uint8_t aa = perm[perm[xi] + yi];
    const std::uint8_t ab = perm[perm[xi] + yi + 1];
    const std::uint8_t ba = perm[perm[xi + 1] + yi];
    const std::uint8_t bb = perm[perm[xi + 1] + yi + 1];

    const float x1 = LerpUnclamped(Gradient(aa, dx, dy), Gradient(ba, dx - 1.0f, dy), u);
    const float x2 = LerpUnclamped(Gradient(ab, dx, dy - 1.0f), Gradient(bb, dx - 1.0f, dy - 1.0f), u);
    const float n = LerpUnclamped(x1, x2, v);  // about -1..1
    return Clamp01(0.5f + 0.5f * n);
}

}  // namespace engine::Mathf
