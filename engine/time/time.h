// The two clocks of the game and the fixed step.
//
//   Game clock  scaled by `timeScale`; stands still while the game is paused (time scale 0). Level flow delays,
//               gameplay timers, most tweens.
//   Real clock  advances with the real time that passes between frames, whatever the time scale. Ad pacing,
//               reward grants, waits that must ignore the pause popup.
//
// The engine advances both clocks once per frame with the real time the platform measured (or the time a test
// hands it). Nothing outside the platform backends reads the wall clock, so a test can let thirty seconds of real
// time pass without waiting for them.
#pragma once

#include <cstdint>

namespace engine {

enum class Clock { Game, Real };

struct TimeState {
    double time = 0;                  // game clock, seconds
    double unscaledTime = 0;          // real clock since the engine started (frame based)
    double realtimeSinceStartup = 0;  // real clock, updated at the start of each frame
    float deltaTime = 0;              // game seconds of this frame (fixedDeltaTime inside FixedUpdate)
    float unscaledDeltaTime = 0;
    float timeScale = 1;
    float fixedDeltaTime = 1.0f / 60.0f;
    float maximumDeltaTime = 1.0f / 3.0f;  // a long hitch does not become one giant game step
    double fixedTime = 0;
    int64_t frameCount = 0;
    bool inFixedTimeStep = false;
    // How far the game clock is past the last fixed step, as a fraction of a step (for smooth rendering of
    // bodies that move in fixed steps).
    float fixedStepFraction = 0;
    int maxFixedStepsPerFrame = 8;
};

// Reads the clocks of the current engine.
struct Time {
    static float deltaTime();
    static float unscaledDeltaTime();
    static float fixedDeltaTime();
    static double time();
    static double unscaledTime();
    static double realtimeSinceStartup();
    static double fixedTime();
    static float timeScale();
    static void set_timeScale(float s);
    static int64_t frameCount();
    static double Now(Clock c) { return c == Clock::Game ? time() : realtimeSinceStartup(); }
};

}  // namespace engine
