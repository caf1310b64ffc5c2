// FramePacer: measures the real time of each frame and keeps frames from running faster than a target rate
// (the display's refresh rate unless the game asks for another). Reads the system's high-resolution clock,
// which only backends may do.
#pragma once

#include <cstdint>

namespace engine {

class FramePacer {
public:
    FramePacer();
    // Frames per second to cap at; 0 or less: no cap.
    void set_targetFps(int fps) { target_ = fps; }
    int targetFps() const { return target_; }
    // Seconds since the previous call (the first call returns one frame at the target rate, or 1/60 s).
    double FrameTime();
    // Sleeps until at least one frame period has passed since the last FrameTime().
    void Wait();

    static double Now();

private:
    int target_ = 60;
    double last_ = -1.0;
};

}  // namespace engine
