// Best times, medals and ghosts of the shipped levels, in the settings store under keys of their own (the
// profile document "user_data" is not touched):
//
//   "record_<Mode>_<NN>"  the level's record as a small JSON object:
//                         {"version": 1, "bestSteps": 2659, "medal": "gold"}
//                         (bestSteps: the best run in fixed steps of 1/60 s; medal: the best medal earned)
//   "ghost_<Mode>_<NN>"   the ghost of that best run (ghost.h), base64
//   "ghost_visible"       1 (default) or 0: the pause popup's ghost switch
//
// <Mode> is "Track" or "VizuRivoz", NN the level number from 01. A record is written only when a run beats
// the best (a slower run changes nothing; a better medal for the same time cannot happen), and it reaches
// storage in the same save, the same transaction, as the profile that the win screen writes right after
// (SerializeEventHandler::SaveProgress), so a best time is exactly as durable as the level it won.
//
// A record that cannot be read (a damaged value) is reported in the log and treated as no record; it is
// replaced by the next finish, never before.
#pragma once

#include <optional>
#include <string>

#include "game/profile/constants.h"
#include "game/records/ghost.h"
#include "game/records/run_time.h"

namespace game {

struct LevelId {
    GameMode mode = GameMode::Track;
    int index = 0;  // 0-based, as currentTrackSelected
};

struct LevelRecord {
    int64_t bestSteps = 0;
    Medal medal = Medal::None;
    double bestSeconds() const { return StepsToSeconds(bestSteps); }
};

std::string RecordKey(const LevelId& level);
std::string GhostKey(const LevelId& level);
inline constexpr const char* kGhostVisibleKey = "ghost_visible";

// The stored record; nothing when there is none (or it cannot be read, which is logged).
std::optional<LevelRecord> LoadLevelRecord(const LevelId& level);

struct FinishOutcome {
    int64_t steps = 0;
    Medal medal = Medal::None;   // of this run
    bool newBest = false;        // this run is the level's new best (its ghost was kept)
    LevelRecord best;            // the record after this run
};
// A finish of `steps` on the level with these medal times: the record is updated (in the store, unsaved:
// the caller's next save writes it) when the run is the best so far, and the ghost kept with it when one is
// given.
FinishOutcome RecordFinish(const LevelId& level, int64_t steps, float timeGold, float timeSilver,
                           const GhostTrack* ghost);

// The ghost of the level's best run; nothing when there is none (a damaged one is logged).
std::optional<GhostTrack> LoadGhost(const LevelId& level);

bool GhostVisible();
void SetGhostVisible(bool on);

// What a level list item shows under the level: "GOLD 0:44.317", or "" before the first finish.
std::string LevelRecordText(GameMode mode, int index);

}  // namespace game
