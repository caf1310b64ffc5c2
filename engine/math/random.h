// Random: the game's process-wide pseudo-random generator (xorshift128).
//
// At start-up the generator is seeded from std::random_device, so runs differ; InitState(seed)
// makes every later draw reproducible (tests and replays call it). The generator is shared by the
// whole process and guarded by a mutex, so draws from any thread are safe (but their interleaving
// across threads is, naturally, not reproducible).
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {

class Random {
public:
    // The generator's complete state, to save and restore a sequence.
    struct State {
        std::uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        friend bool operator==(const State&, const State&) = default;
    };

    static void InitState(std::int32_t seed);
    static State state();
    static void setState(const State& s);

    // Uniform in [min, max], both ends included (and in [max, min] if they are swapped).
    static float Range(float min, float max);
    // Uniform integer in [min, max): max is excluded. min == max gives min. With max < min the
    // result is in (max, min].
    static int Range(int min, int max);
    // Mixed or non-float arguments (Range(0.5f, 2), Range(0.0, 1.0)) use the float form.
    template <class A, class B>
        requires std::is_arithmetic_v<A> && std::is_arithmetic_v<B> &&
                 (!(std::is_integral_v<A> && std::is_integral_v<B>))
    static float Range(A min, B max) {
        return Range(static_cast<float>(min), static_cast<float>(max));
    }
    // Uniform in [0, 1], both ends included.
    static float value();
    // A uniformly distributed point inside (or on) the unit sphere / unit circle.
    static Vector3 insideUnitSphere();
    static Vector2 insideUnitCircle();
    // A uniformly distributed point on the unit sphere's surface.
    static Vector3 onUnitSphere();
    // A uniformly distributed rotation.
    static Quaternion rotationUniform();
};

}  // namespace engine
