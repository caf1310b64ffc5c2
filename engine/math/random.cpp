/*
 * Steps one shared xorshift128 state and shapes its bits into floats, integers, points and
 * rotations. Draws go through NextBits, which holds the generator's lock for a single step, so a
 * sample built from several draws can interleave with other threads. Seeding, saving and restoring
 * the state take the same lock.
 */
#include "engine/math/random.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>

#include "engine/math/mathf.h"

namespace engine {

namespace {

// Fills the four words with a wrapping multiply-and-add chain. The state can't be all zero, since
// seed 0 still gives s1 = 1.
Random::State Seeded(std::int32_t seed) {
    Random::State s;
    s.s0 = static_cast<std::uint32_t>(seed);
    s.s1 = s.s0 * 1812433253u + 1u;
    s.s2 = s.s1 * 1812433253u + 1u;
    s.s3 = s.s2 * 1812433253u + 1u;
    return s;
}

struct Generator {
    std::mutex mutex;
    Random::State state = Seeded(static_cast<std::int32_t>(std::random_device{}()));

    // Call with the mutex held. The oldest word is mixed into t first because the shift down
    // overwrites it.
    std::uint32_t Next() {
        std::uint32_t t = state.s0 ^ (state.s0 << 11);
        state.s0 = state.s1;
        state.s1 = state.s2;
        state.s2 = state.s3;
        state.s3 = state.s3 ^ (state.s3 >> 19) ^ t ^ (t >> 8);
        return state.s3;
    }
};

Generator& Gen() {
    static Generator g;
    return g;
}

std::uint32_t NextBits() {
    Generator& g = Gen();
    std::lock_guard lock(g.mutex);
    return g.Next();
}

// Uniform in [0, 1] with both ends reachable (23 random bits).
float Unit() { return static_cast<float>(NextBits() & 0x7FFFFFu) / static_cast<float>(0x7FFFFFu); }

}  // namespace

void Random::InitState(std::int32_t seed) {
    Generator& g = Gen();
    std::lock_guard lock(g.mutex);
    g.state = Seeded(seed);
}

Random::State Random::state() {
    Generator& g = Gen();
    std::lock_guard lock(g.mutex);
    return g.state;
}

void Random::setState(const State& s) {
    Generator& g = Gen();
    std::lock_guard lock(g.mutex);
    // An all-zero state would make xorshift return zeros forever.
    g.state = (s.s0 | s.s1 | s.s2 | s.s3) == 0 ? Seeded(0) : s;
}

float Random::value() { return Unit(); }

float Random::Range(float min, float max) { return min + (max - min) * Unit(); }

int Random::Range(int min, int max) {
    if (min == max) return min;
    const bool swapped = max < min;
    const std::int64_t lo = swapped ? max : min;
    // Widened to 64 bits because max - min can overflow int: the full int range spans 2^32 - 1.
    // Range(5, 2) has lo = 2 and span = 3, so it yields 3, 4 or 5.
    const std::int64_t span = swapped ? static_cast<std::int64_t>(min) - max : static_cast<std::int64_t>(max) - min;
    // Multiply-shift maps 32 random bits onto [0, span) without a modulo.
    const auto offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(NextBits()) *
                                                   static_cast<std::uint64_t>(span)) >> 32);
    // [min, max) normally; (max, min] when swapped.
    return static_cast<int>(swapped ? lo + 1 + offset : lo + offset);
}

Vector3 Random::onUnitSphere() {
    // Uniform height and uniform angle give a uniform point on the sphere.
    const float z = Range(-1.0f, 1.0f);
    const float phi = Range(0.0f, 2.0f * Mathf::PI);
    const float r = std::sqrt(std::max(0.0f, 1.0f - z * z));
    return {r * std::cos(phi), r * std::sin(phi), z};
}

// The cube root offsets volume growing with the cube of the radius; without it points would crowd
// the centre.
Vector3 Random::insideUnitSphere() { return onUnitSphere() * std::cbrt(Unit()); }

Vector2 Random::insideUnitCircle() {
    const float phi = Range(0.0f, 2.0f * Mathf::PI);
    // The square root spreads points evenly by area: a draw of 0.25 gives radius 0.5, and that
    // disc holds a quarter of the area.
    const float r = std::sqrt(Unit());
    return {r * std::cos(phi), r * std::sin(phi)};
}

Quaternion Random::rotationUniform() {
    // Shoemake's method: three uniform numbers give a uniformly distributed unit quaternion.
    const float u1 = Unit();
    const float u2 = Range(0.0f, 2.0f * Mathf::PI);
    const float u3 = Range(0.0f, 2.0f * Mathf::PI);
    // The squares of a and b add up to 1, which makes the quaternion unit length up to rounding.
    const float a = std::sqrt(1.0f - u1);
    const float b = std::sqrt(u1);
    return Quaternion(a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)).normalized();
}

}  // namespace engine
