// The interface of the game scene: the HUD canvas with the interface manager, and every popup of a level (intro
// overlay, lose, win, pause / settings, rating, mode unlock) plus the fade transition, as interface objects
// laid out for the 1920 x 1080 reference screen, with every designer reference of the screens wired and every
// button bound to its handler.
//
// Call it from the game scene's builder (inside its construction batch). Popups are created inactive; the HUD's
// score group starts hidden (the session manager shows it in VizuRivoz levels), the repair group shown.
//
// Keys: Escape, the phone's back key and a gamepad's Start tap the HUD's pause button, or the pause popup's
// continue button while it is open; R and a gamepad's Y tap the HUD's reset button (PauseKey, on the HUD canvas).
//
// Canvases (sorting order): the car's dashboard draws at 10; the HUD at 20, above it; the popups at 30, so a
// popup covers and blocks the driving controls; the fade transition at 50, over everything.
#pragma once

#include "engine/core/game_object.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"

namespace game {

class UIManager;
class TrackFailUIController;
class TrackCompleteUIController;
class TrackPauseUIController;
class TrackTransitionUIController;
class RateGamePopup;
class UnlockRampModePopup;
class SimpleSlider;
class LoadingManager;

struct GameSceneUI {
    engine::Canvas* hudCanvas = nullptr;
    engine::Canvas* popupCanvas = nullptr;
    UIManager* uiManager = nullptr;

    // HUD
    engine::GameObject* hudControls = nullptr;  // pause, reset and repair (hidden during the intro)
    engine::Button* pauseButton = nullptr;
    engine::Button* resetButton = nullptr;
    engine::Button* restartButton = nullptr;  // the level again from its last checkpoint (GameManager::RestartScene)
    engine::Button* repairButton = nullptr;
    engine::GameObject* checkPointNotification = nullptr;
    engine::GameObject* fatalityMarker = nullptr;
    engine::GameObject* warningExplosion = nullptr;        // UIManager.uiWarningExplosion
    engine::GameObject* gameWarningExplosion = nullptr;    // a red screen-edge tint for GameManager.uiWarningExplosion
    engine::GameObject* scoreGroup = nullptr;

    // Popups
    engine::GameObject* popupIntro = nullptr;
    engine::Button* skipIntroButton = nullptr;
    TrackFailUIController* popupLose = nullptr;
    engine::Button* loseRetryButton = nullptr;
    engine::Button* loseHomeButton = nullptr;
    engine::Button* loseNextCheckpointButton = nullptr;  // UIManager.buttonNextCheckpoint
    engine::Button* loseSkipLevelButton = nullptr;
    TrackCompleteUIController* popupWin = nullptr;
    engine::Button* winX3Button = nullptr;
    engine::Button* winFreeCashButton = nullptr;
    engine::Button* winHomeButton = nullptr;
    engine::Button* winRetryButton = nullptr;
    engine::Button* winNextLevelButton = nullptr;
    TrackPauseUIController* popupPause = nullptr;
    engine::Button* pauseContinueButton = nullptr;
    engine::Button* pauseRestartButton = nullptr;
    engine::Button* pauseHomeButton = nullptr;
    engine::Button* pauseGraphicsButton = nullptr;
    RateGamePopup* popupRate = nullptr;
    engine::Button* rateStarButtons[5] = {};
    engine::Button* rateSubmitButton = nullptr;
    engine::Button* rateCloseButton = nullptr;
    UnlockRampModePopup* popupUnlockNewMode = nullptr;
    engine::Button* unlockPlayNowButton = nullptr;
    engine::Button* unlockLaterButton = nullptr;
    TrackTransitionUIController* transition = nullptr;
};

GameSceneUI BuildGameSceneUI();

// The loading manager with its full-screen loading panel, on a canvas of its own (sorting order 1000: over the
// game's interface, under the ads and the toast), kept across scene loads. The panel is laid out opaque, as at
// boot; the panel image has three children in this order: a logo image, the title bar's frame image (holding the
// filled title bar, `imageTitle`) and the tip text. Its pictures are drawn in their sprites, so the white tints
// the manager animates show them as drawn. No graphic of the panel catches touches: the panel stays active while
// faded out, and the game beneath it must stay playable.
//
// When a live loading manager already exists (it survives loads), that one is returned and nothing is built.
LoadingManager* BuildLoadingManager();

}  // namespace game
