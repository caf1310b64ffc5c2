// The game scene (build index 1): one level of the selected mode, played from the spawn to a win or a loss.
//
// RegisterGameScene registers a builder with the scene manager. Every load of build index 1 runs it, and it
// assembles the scene from the content folder:
//
//   level        content/levels/catalogue.json lists the level files of each mode; every level of both modes is
//                read (a broken file is logged). The selected one (the profile's `currentModeSelected` /
//                `currentTrackSelected`, wrapped by the number of levels) is turned into a level template
//                (level_loader.h) and decides the spawn point and the out-of-range zones of the scene; the other
//                slots of the level lists stay empty, since playing another level loads the scene anew.
//   look         the track's painted textures and shared materials on every piece and the landing deck
//                (track_textures.h)
//   world        sun, ambient light, the four skies, physics world, the car catalogue with the game's rules at
//                the five points of the car simulation (GameVehicleRules)
//   GameManager  every designer reference wired: spawn point, level lists, track parent, both out-of-range
//                groups, explosion / fire / smoke effects (the smoke follows the car), the warning tint, the
//                chase camera, skies, the VizuRivoz surface material
//   cameras      the chase camera rig (CreateDriveCameraRig) and the intro chain of every level template
//                (AddLevelIntro, timings from the level file)
//   interface    the HUD and every popup (BuildGameSceneUI), an event system
//   autopilot    with `autoplay`, an Autopilot that drives the player car along the level's driving line
//
// A level file that cannot be used (missing, unreadable, a missing or wrong field) refuses the load: nothing of
// the level is built and no session manager is created, so the run never starts and the profile is not
// touched. The error (file, field, what was expected) goes to the engine's error log and to `lastLoadError()`,
// the player gets a toast naming the level, and the home scene (build index 0) is loaded at the end of the frame
// when one is registered.
#pragma once

#include <string>

#include "content/game_scene/ui_builder.h"
#include "engine/core/scene.h"
#include "game/profile/constants.h"

namespace game {

class GameManager;
class DriveCameraController;
class Autopilot;
class RunRecorder;

inline constexpr int kHomeSceneIndex = 0;
inline constexpr int kGameSceneIndex = 1;

struct ReplayData;

struct GameSceneOptions {
    std::string contentDir;  // the folder holding levels/ and cars/
    bool autoplay = false;   // add the autopilot
    // A player's level file played instead of the selected level (its mode from the file; no records kept).
    std::string levelFile;
    // A replay fed to the car instead of a driver (content/records/replay_check.h).
    const ReplayData* replay = nullptr;
    std::string gameVersion;  // written into saved replays
};

// What the last build of the game scene made (empty pointers when the level was refused).
struct GameSceneBuild {
    GameManager* gameManager = nullptr;
    DriveCameraController* driveCamera = nullptr;
    Autopilot* autopilot = nullptr;
    RunRecorder* recorder = nullptr;  // the run's clock, ghost and replay
    GameSceneUI ui;
    std::string levelName;  // as in the level file
    std::string error;      // why the level was refused, empty when it was built
};

void RegisterGameScene(engine::SceneManager& scenes, GameSceneOptions options);
// Builds the game scene into the active scene (what the registered builder does).
GameSceneBuild BuildGameScene(const GameSceneOptions& options);
const GameSceneBuild& LastGameSceneBuild();

// The toast the player sees when a level cannot be loaded ("Level 3 of Track could not be loaded").
std::string LevelLoadFailureMessage(GameMode mode, int levelNumber);

}  // namespace game
