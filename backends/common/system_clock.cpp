/*
 * Reads the operating system's clock and breaks it into calendar fields, in UTC or local time.
 * Seconds and milliseconds come from one clock reading, so the two cannot disagree.
 */
#include "backends/common/system_clock.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <thread>

namespace engine {
namespace {

struct Now {
    std::time_t seconds;
    int millisecond;
};

Now ReadSystemClock() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Rounds down for times before 1970 as well, which keeps the millisecond within 0 to 999: -1
    // ms gives (-1 - 999) / 1000 = -1 second, and -1 + 1000 = 999 ms.
    const auto secs = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
    return {static_cast<std::time_t>(secs), static_cast<int>(ms - secs * 1000)};
}

CivilTime FromTm(const std::tm& tm, int millisecond) {
    CivilTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
    t.millisecond = millisecond;
    return t;
}

}  // namespace

CivilTime SystemWallClock::UtcNow() const {
    const Now now = ReadSystemClock();
    std::tm tm{};
    gmtime_r(&now.seconds, &tm);
    return FromTm(tm, now.millisecond);
}

CivilTime SystemWallClock::LocalNow() const {
    const Now now = ReadSystemClock();
    std::tm tm{};
    localtime_r(&now.seconds, &tm);
    return FromTm(tm, now.millisecond);
}

void InstallSystemWallClock() {
    SetWallClock(std::make_shared<const SystemWallClock>());
}

void PauseRealTime(double seconds) {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

}  // namespace engine
