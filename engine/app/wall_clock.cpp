/*
 * Converts between calendar fields and a count of milliseconds, and hands out the process-wide
 * clock. Arithmetic on dates goes through that count, so carries across days, months and years
 * need no code of their own. ManualWallClock guards its time and offset with its own mutex, while
 * a separate global mutex guards which clock is installed.
 */
#include "engine/app/wall_clock.h"

#include "engine/log/log.h"

#include <atomic>
#include <chrono>

namespace engine {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Rounds towards minus infinity, where C++ division rounds towards zero. For -1 over 86,400,000
// the quotient is 0 with a remainder and differing signs, so the result is -1.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::mutex g_clockMutex;
std::shared_ptr<const WallClock> g_clock;
std::atomic<bool> g_warnedDefault{false};

std::shared_ptr<const WallClock> DefaultClock() {
    static const auto clock = std::make_shared<const ManualWallClock>();
    return clock;
}

}  // namespace

bool CivilTime::IsValid() const {
    using namespace std::chrono;
    const year_month_day ymd{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                             std::chrono::day{static_cast<unsigned>(day)}};
    // ok() rejects dates such as 30 February. The tests on the plain ints are still needed,
    // because chrono's month and day hold small values and a number like 257 may not survive the
    // conversion.
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && ymd.ok() && hour >= 0 && hour < 24 &&
           minute >= 0 && minute < 60 && second >= 0 && second < 60 && millisecond >= 0 && millisecond < 1000;
}

int CivilTime::DayOfYear() const {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    const sys_days jan1 = year_month_day{std::chrono::year{year}, January, std::chrono::day{1}};
    // The difference counts from zero, hence the added 1: 1 March 2024 is 60 days after 1 January
    // and gives 61.
    return static_cast<int>((date - jan1).count()) + 1;
}

int64_t CivilTime::ToEpochMilliseconds() const {
    using namespace std::chrono;
    const sys_days date =
        year_month_day{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                       std::chrono::day{static_cast<unsigned>(day)}};
    const int64_t days = date.time_since_epoch().count();
    // The LL factors keep the sum in 64 bits. One millisecond before 1970 is day -1 plus
    // 86,399,999, which gives -1.
    return days * kMsPerDay + ((hour * 60LL + minute) * 60LL + second) * 1000LL + millisecond;
}

CivilTime CivilTime::FromEpochMilliseconds(int64_t ms) {
    using namespace std::chrono;
    // Flooring keeps rest within 0 to 86,399,999 even before 1970, so no time field comes out
    // negative: -1 gives day -1 and 23:59:59.999.
    const int64_t days = FloorDiv(ms, kMsPerDay);
    int64_t rest = ms - days * kMsPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    CivilTime t;
    t.year = static_cast<int>(ymd.year());
    t.month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    t.day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    t.millisecond = static_cast<int>(rest % 1000);
    rest /= 1000;
    t.second = static_cast<int>(rest % 60);
    rest /= 60;
    t.minute = static_cast<int>(rest % 60);
    t.hour = static_cast<int>(rest / 60);
    return t;
}

ManualWallClock::ManualWallClock(CivilTime utc, int localOffsetMinutes)
    : utc_(utc), offsetMinutes_(localOffsetMinutes) {}

CivilTime ManualWallClock::UtcNow() const {
    std::lock_guard lock(mutex_);
    return utc_;
}

CivilTime ManualWallClock::LocalNow() const {
    std::lock_guard lock(mutex_);
    // Local time is worked out on each call and never stored. With an offset of 60, 23:30 UTC
    // reads as 00:30 on the next day.
    return CivilTime::FromEpochMilliseconds(utc_.ToEpochMilliseconds() + offsetMinutes_ * 60'000LL);
}

void ManualWallClock::SetUtc(CivilTime utc) {
    std::lock_guard lock(mutex_);
    utc_ = utc;
}

void ManualWallClock::SetLocalOffsetMinutes(int minutes) {
    std::lock_guard lock(mutex_);
    offsetMinutes_ = minutes;
}

void ManualWallClock::AdvanceSeconds(int64_t seconds) {
    std::lock_guard lock(mutex_);
    utc_ = CivilTime::FromEpochMilliseconds(utc_.ToEpochMilliseconds() + seconds * 1000);
}

// The returned shared_ptr keeps the clock alive for the caller even if another is installed
// meanwhile. The inner block releases the lock before the warning is logged.
std::shared_ptr<const WallClock> CurrentWallClock() {
    {
        std::lock_guard lock(g_clockMutex);
        if (g_clock) return g_clock;
    }
    // exchange lets just one thread see false, so concurrent first calls log once. The flag is not
    // reset, so removing a clock later brings no second warning.
    if (!g_warnedDefault.exchange(true))
        Log::Warn("no wall clock installed: dates read as 2000-01-01 00:00:00 UTC");
    return DefaultClock();
}

void SetWallClock(std::shared_ptr<const WallClock> clock) {
    std::lock_guard lock(g_clockMutex);
    g_clock = std::move(clock);
}

}  // namespace engine
