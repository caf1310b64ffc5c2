// Calendar time: the date and time of day in the real world.
//
// The game needs the real date for a few things only (the profile's active-day count and save time stamp, the
// daily reward's day of the year, "time since" texts). It never asks the operating system itself: it asks the
// installed `WallClock`. The one implementation that reads the system clock lives in the platform backend
// (backends/common/system_clock.h, `engine::InstallSystemWallClock()`), which the game binary installs at
// start. Tests install a `ManualWallClock` and set the date by hand.
//
// When no clock has been installed, a fixed clock standing at 2000-01-01 00:00:00 UTC answers and a warning
// is logged once, so headless code keeps working but the missing installation is visible.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

// A proleptic Gregorian date and time of day, with no time zone attached (the caller knows whether it is UTC
// or local). Fields are not validated on construction; IsValid() checks them.
struct CivilTime {
    int year = 2000;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59
    int millisecond = 0;

    bool IsValid() const;
    int DayOfYear() const;  // 1..366
    // Milliseconds since 1970-01-01 00:00:00 of the same zone (negative before it).
    int64_t ToEpochMilliseconds() const;
    static CivilTime FromEpochMilliseconds(int64_t ms);
    bool SameDate(const CivilTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

class WallClock {
  public:
    virtual ~WallClock() = default;
    virtual CivilTime UtcNow() const = 0;
    virtual CivilTime LocalNow() const = 0;
};

// A clock that shows whatever it is told: a UTC time plus a fixed offset for local time.
class ManualWallClock : public WallClock {
  public:
    explicit ManualWallClock(CivilTime utc = {}, int localOffsetMinutes = 0);
    CivilTime UtcNow() const override;
    CivilTime LocalNow() const override;
    void SetUtc(CivilTime utc);
    void SetLocalOffsetMinutes(int minutes);
    void AdvanceSeconds(int64_t seconds);

  private:
    mutable std::mutex mutex_;
    CivilTime utc_;
    int offsetMinutes_;
};

// The clock in use (the fixed default when none was installed). Passing nullptr restores the default.
std::shared_ptr<const WallClock> CurrentWallClock();
void SetWallClock(std::shared_ptr<const WallClock> clock);

}  // namespace engine
