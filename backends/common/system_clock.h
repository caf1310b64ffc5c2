// The wall clock of the operating system. The game binary installs it once at start:
//     engine::InstallSystemWallClock();
// This is the only place that reads the system's date and time; everything else asks
// engine::CurrentWallClock().
#pragma once

#include "engine/app/wall_clock.h"

namespace engine {

class SystemWallClock : public WallClock {
  public:
    CivilTime UtcNow() const override;
    CivilTime LocalNow() const override;  // in the process's time zone (TZ), daylight saving included
};

void InstallSystemWallClock();

// Waits `seconds` of real time (the pauses between save attempts at exit).
void PauseRealTime(double seconds);

}  // namespace engine
