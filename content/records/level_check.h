// Headless runs of one level on the current engine, for the command line and the tests:
//
//   RunSession     plays the level (a shipped one, or a player's level file) with the autopilot of a style, or
//                  with a replay's inputs fed to the car per fixed step, until the win screen or the lose popup
//                  (or 600 s of game time), and says how it went: the result, the run time in fixed steps, and
//                  the poses driven (the ghost of this run).
//   CheckLevelFile `stuntline --check-level PATH`: reads the file strictly, then lets the autopilot and the
//                  keyboard autopilot try it, and prints whether it can be won, the lap times and suggested
//                  medal times (gold: the slower winning lap and 5 %, rounded up to a whole second; silver: a
//                  quarter more than gold, rounded up). Exit status 0 when it can be won, 1 when not or when the
//                  file is broken (every problem named with the file and field).
//   CheckReplayFile `stuntline --replay FILE [--level-file PATH]`: re-simulates the recorded run from its
//                  inputs and reports whether it reproduces the recorded result and time (exactly: the same step
//                  count), and how far the re-run strayed from the recorded poses. Exit status 0 when it does,
//                  1 when not, 2 when the replay (or the level it needs) cannot be read.
//
// Each run starts a fresh engine with a settings store in memory and a new profile, so nothing of the player's
// own data is read or written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "game/profile/constants.h"
#include "game/records/ghost.h"
#include "game/records/replay.h"
#include "game/session/autopilot.h"

namespace game {

struct SessionPlan {
    std::string contentDir;
    GameMode mode = GameMode::Track;
    int levelIndex = 0;
    std::string levelFile;  // a player's level file instead of the shipped level
    int car = 0;
    AutopilotStyle style = AutopilotStyle::Smooth;
    const ReplayData* replay = nullptr;  // feed these inputs instead of the autopilot
    double timeLimitSeconds = 600;
};

struct SessionOutcome {
    bool won = false, lost = false, landed = false;
    std::string loseTitle;
    std::string error;  // the level could not be loaded
    int64_t steps = 0;  // run time in fixed steps (to the landing)
    GhostTrack ghost;
    ReplayData replay;  // the run as a replay
    double seconds() const;
};

// Plays on the current engine (whose settings store and profile the caller set up).
SessionOutcome RunSession(const SessionPlan& plan);
// The same in a fresh engine with an in-memory store and a new profile.
SessionOutcome RunSessionInFreshEngine(const SessionPlan& plan);

int CheckLevelFile(const std::string& path, const std::string& contentDir, std::FILE* out, std::FILE* err);
int CheckReplayFile(const std::string& replayPath, const std::string& levelFile, const std::string& contentDir,
                    std::FILE* out, std::FILE* err);

// Suggested medal times from the slower winning lap.
float SuggestedGold(double slowerLapSeconds);
float SuggestedSilver(float gold);

}  // namespace game
