// AirTime: how long a car has been off the ground, and the moment it comes back down.
//
// Fed once per step with whether any wheel touches the ground and the car's vertical speed. A car counts as
// airborne only when no wheel touches; a landing is reported on the step the first wheel touches again after
// at least kMinAirSeconds off the ground (a bump in the road or a kerb is not a jump). The sound and the chase
// camera both read it, so they agree on what a jump is.
#pragma once

#include <algorithm>

namespace engine {

struct AirTime {
    static constexpr float kMinAirSeconds = 0.3f;

    float seconds = 0;       // off the ground so far (0 on the ground)
    float fallSpeed = 0;     // the last vertical speed seen in the air, downwards positive (m/s)
    int landings = 0;        // landings so far: a reader that keeps the last count it saw never misses one,
                             // however many steps ran between two of its frames
    float landedAfter = 0;   // the air time of the last landing
    float landingSpeed = 0;  // the fall speed it came down with

    void Step(bool grounded, float verticalSpeed, float dt) {
        if (!grounded) {
            seconds += dt;
            fallSpeed = std::max(0.0f, -verticalSpeed);
            return;
        }
        if (seconds >= kMinAirSeconds) {
            ++landings;
            landedAfter = seconds;
            landingSpeed = fallSpeed;
        }
        seconds = 0;
        fallSpeed = 0;
    }
    bool airborne() const { return seconds >= kMinAirSeconds; }
    // 0..1: how hard a landing at `speed` m/s downwards is (a short hop 0, a big drop 1).
    static float Impact(float speed) { return std::clamp((speed - 2.0f) / 10.0f, 0.0f, 1.0f); }
};

}  // namespace engine
