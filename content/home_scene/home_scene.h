// The home scene (build index 0): the game's front end.
//
// RegisterHomeScene registers a builder with the scene manager; every load of build index 0 assembles, from the
// content folder (home_scene/home.json for the layout values, the car catalogue for the garage):
//
//   world       sun, ambient light, sky, a physics world with the garage floor, the display spot, the backdrop
//               road with its car, the home camera and the garage orbit rig (GarageCameraController)
//   interface   one canvas (1920 x 1080 reference): the home panel (balances with the two gift buttons,
//               progress "m/20", version label, Play, Garage), the level-list popup (mode list, Track and
//               VizuRivoz lists, Back), the garage panel (car strip, name and stat bars, the three unlock buttons,
//               Play, Ready, Back), the economy screens (economy_screens.h: daily reward, shop, cash and car
//               offers) and the floating hint text; an event system; a focus frame for keys and gamepads
//               (engine/ui/focus_navigator.h)
//   managers    MainMenuManager and GarageController with every designer reference wired, the loading manager
//               (kept across loads; built here on the first start)
//
// A home data file that cannot be read is logged with its file, field and what was expected, and the built-in
// values are used, so the game still boots to its menu.
#pragma once

#include <string>

#include "content/home_scene/economy_screens.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "engine/ui/focus_navigator.h"

namespace game {

class MainMenuManager;
class GarageController;
class GarageCameraController;
class PictureBoard;

struct HomeSceneOptions {
    std::string contentDir;  // the folder holding home_scene/, cars/ and levels/
};

// What the last build of the home scene made.
struct HomeSceneBuild {
    MainMenuManager* menu = nullptr;
    GarageController* garage = nullptr;
    GarageCameraController* orbit = nullptr;
    // Home panel
    engine::Button* playButton = nullptr;
    engine::Button* garageButton = nullptr;
    engine::Button* getCashButton = nullptr;
    engine::Button* getDiamondButton = nullptr;
    engine::Button* cheatButton = nullptr;  // hidden, over the version label
    // Level-list popup
    engine::Button* modeTrackButton = nullptr;
    engine::Button* modeVizuRivozButton = nullptr;
    engine::Button* listBackButton = nullptr;
    // Garage
    engine::Button* garagePlayButton = nullptr;
    engine::Button* garageReadyButton = nullptr;
    engine::Button* garageBackButton = nullptr;
    engine::FocusNavigator* navigator = nullptr;  // keyboard and gamepad focus
    PictureBoard* pictures = nullptr;  // the cached car and level pictures of the lists
    std::string configError;  // why home.json was not used, empty when it was
    EconomyBuild economy;     // the daily reward, the shop and the offers, with their entry buttons
};

void RegisterHomeScene(engine::SceneManager& scenes, HomeSceneOptions options);
HomeSceneBuild BuildHomeScene(const HomeSceneOptions& options);
const HomeSceneBuild& LastHomeSceneBuild();

}  // namespace game
