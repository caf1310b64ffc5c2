// The run's records in the game scene: the run recorder (game/records/run_recorder.h) and what the player sees
// of it:
//   HUD          the run timer in the top-right corner ("0:12.34") with the level's best under it
//   win screen   a panel on the right: this run's time, the best ("NEW BEST!" when this is it), the medal on its
//                coloured badge, and SAVE REPLAY (the run as a replay file in the data folder)
//   pause popup  a GHOST ON / OFF switch under the panel
// and a player's level file read for the game scene (LoadPlayerLevel).
#pragma once

#include <string>

#include "content/game_scene/game_scene.h"
#include "content/levels/level_loader.h"

namespace game {

class RunRecorder;

// Adds the recorder and its interface to the game scene being built (inside its construction batch).
RunRecorder* AddRunRecords(GameSceneUI& ui, const GameSceneOptions& options);

struct PlayerLevel {
    LevelDefinition level;
    std::string error;  // empty when the file is good
};
// The level file at `path`, strictly read (every problem named with the file and field). `mode` is the mode it
// is played in: the file's own mode must be it.
PlayerLevel LoadPlayerLevel(const std::string& path, GameMode mode);

}  // namespace game
