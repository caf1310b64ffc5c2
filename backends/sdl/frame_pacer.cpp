#include "backends/sdl/frame_pacer.h"

#include <chrono>
#include <thread>

namespace engine {

FramePacer::FramePacer() = default;

double FramePacer::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

double FramePacer::FrameTime() {
    double now = Now();
    double dt = last_ < 0 ? (target_ > 0 ? 1.0 / target_ : 1.0 / 60.0) : now - last_;
    last_ = now;
    return dt;
}

void FramePacer::Wait() {
    if (target_ <= 0 || last_ < 0) return;
    const double period = 1.0 / target_;
    const double until = last_ + period;
    // Sleep most of the way, then yield for the last stretch (sleeps overshoot by up to a millisecond or so).
    for (;;) {
        double left = until - Now();
        if (left <= 0) break;
        if (left > 0.002)
            std::this_thread::sleep_for(std::chrono::duration<double>(left - 0.0015));
        else
            std::this_thread::yield();
    }
}

}  // namespace engine
