// A replay: everything needed to drive a run again from its inputs, and what it came to.
//
// A replay file is JSON, read strictly (engine/json/json_reader.h; errors name the file and the field):
//
//   { "format": "stuntline-replay", "version": 1, "game": "<version of the build that recorded it>",
//     "level": { "mode": "Track", "number": 3 }            a shipped level, or
//     "level": { "file": "my_level.json", "hash": "<16 hex digits>", "mode": "Track" }   a player's level file
//                                                         (played again with --level-file; the hash is of its
//                                                         exact bytes, so a changed file is named as such)
//     "car": 0,                                           the car's place in the catalogue
//     "random": [s0, s1, s2, s3],                         the game's random generator when the car could be driven
//     "result": "win" | "lose", "steps": 2659,            the run's result and time (fixed steps of 1/60 s)
//     "inputs": "<base64>",                               the driver's inputs, one entry per fixed step
//     "resets": [812, 2040],                              steps after which the player put the car back (R)
//     "ghost": "<base64>" }                               the run's poses (ghost.h), to see where a re-run parts
//
// Inputs are kept bit-exact (the car gets the very same numbers): per step one byte saying which of throttle,
// brake, steer, handbrake changed, then each changed value as its 4 bytes; a run of unchanged steps is one
// zero byte and its length. Every count is bounded: at most kMaxReplaySteps steps (an hour), 10 000 resets,
// inputs within their ranges. Nothing in a replay names a file to write or a folder: its "file" is only
// compared with the name of the level file the player gives.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "game/profile/constants.h"
#include "game/records/ghost.h"
#include "vehicle/drivetrain.h"

namespace game {

inline constexpr int kReplayVersion = 1;
inline constexpr int64_t kMaxReplaySteps = int64_t{60} * 3600;
inline constexpr size_t kMaxReplayResets = 10000;

struct ReplayData {
    std::string gameVersion;
    // The level: a shipped one (levelFile empty) or a player's level file (its name and content hash).
    GameMode mode = GameMode::Track;
    int levelNumber = 1;  // shipped levels, from 1
    std::string levelFile, levelHash;
    int car = 0;
    std::array<uint32_t, 4> random{};
    bool won = false;
    int64_t steps = 0;  // the run's time in fixed steps (to the landing)
    std::vector<engine::CarInputs> inputs;  // per fixed step from the moment the car could be driven
    std::vector<int64_t> resets;            // player resets, each after that many steps
    GhostTrack ghost;
};

std::string EncodeInputs(const std::vector<engine::CarInputs>& inputs);
engine::LoadResult<std::vector<engine::CarInputs>> DecodeInputs(const std::string& bytes, const std::string& what);

std::string WriteReplay(const ReplayData& replay);
// `file` names the replay in errors.
engine::LoadResult<ReplayData> ParseReplay(const std::string& text, const std::string& file);

}  // namespace game
