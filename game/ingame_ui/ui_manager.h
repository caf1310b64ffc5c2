// UIManager: the interface manager of the game scene. It owns the level's popups (win, lose, intro overlay,
// rating, mode unlock), the checkpoint notification, the repair prompts, the VizuRivoz damage score, the fatality
// marker, and the ways to go on after a loss (retry, next checkpoint, skip level, repair, home).
//
// Its start step runs before the level intro's (execution order): it reads the loading manager's `isIngame`,
// which the intro's start step clears, to decide whether to offer the next-checkpoint button.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"

namespace game {

class TrackCompleteUIController;
class TrackFailUIController;
class RateGamePopup;
class UnlockRampModePopup;
class LevelIntro;
class AttentionAnimation;

class UIManager : public engine::Component {
    STL_COMPONENT(UIManager)
public:
    static engine::Ref<UIManager> Instance;

    engine::Ref<TrackCompleteUIController> popupWin;
    engine::Ref<TrackFailUIController> popupLose;
    engine::Ref<engine::GameObject> popupIntro;
    engine::Ref<RateGamePopup> popupRate;
    engine::Ref<UnlockRampModePopup> popupUnlockNewMode;
    engine::Ref<engine::CanvasGroup> checkPointCanvasGroup;
    engine::Sequence showCheckPointTween;
    engine::Ref<engine::Text> textLoseTitle;
    engine::Ref<engine::GameObject> buttonRepair;  // has an AttentionAnimation, an Image, and an Image as child 0
    engine::Ref<engine::GameObject> tutRepair;
    engine::Ref<engine::GameObject> notiRepair;
    engine::Ref<engine::GameObject> goRepair;
    engine::Ref<engine::GameObject> uiWarningExplosion;
    engine::Ref<LevelIntro> levelIntro;
    engine::Ref<engine::GameObject> goScore;
    engine::Ref<engine::Text> textScore;
    engine::Ref<engine::Text> textCountDamage;
    int scoreDamage = 0;
    int scoreVizuRivozRequire = 0;
    engine::Ref<engine::Text> textScoreRequire;
    engine::Ref<engine::Slider> sliderScoreVizuRivoz;
    engine::Ref<engine::Text> textFatality;
    engine::Ref<engine::GameObject> buttonNextCheckpoint;  // child 0: free-skip marker, child 1: rewarded-ad marker

    // Presentation of the HUD (not designer references of the flows above):
    // the driving buttons (pause, reset, repair), hidden while the intro overlay shows (HideWhileShown)
    engine::Ref<engine::GameObject> hudControls;
    // "+10,400" next to the score, popped by every scoring hit (it carries a floating HudPop)
    engine::Ref<engine::Text> textScorePop;
    // the repair button's face; it reads as "nothing to repair" (dimmed, no ad) while the car is whole
    engine::Ref<engine::Button> repairButtonFace;

    int ExecutionOrder() const override { return -400; }
    void Awake() override;  // Instance = this (the level objects look it up before its start)
    void Start() override;  // the next-checkpoint button
    void Update() override;  // HUD presentation: the repair offered only for a damaged car

    void UpdateTextScore();
    void ShowPopupLose(const std::string& loseTitle);
    bool IsLoseShowing() const;
    void ShowCheckPointNotification();
    // Clears the repair prompts: hides the hint and badge, stops the button's attention animation and whitens
    // its two images (the lose and win flows and the repair do this).
    void ClearRepairPrompts();
    void StartRepairAttention();

    // Button handlers.
    void OnClickRepairCar();
    void OnClickNextCP();
    void OnClickRetry();
    void OnBackHome();
    void OnSkipLevel();
    void OnSkipIntro();
    // The HUD's reset button (and its keys): the car back on the track (GameManager::ResetCar).
    void OnClickResetCar();
    // The HUD's and the pause popup's restart button: the level again (GameManager::RestartScene).
    void OnClickRestart();

    // The player car carries damage a repair would mend (dents, lost wheels or counted hits); true without a car.
    static bool PlayerCarDamaged();

private:
    int shownScore_ = 0;  // the score the last pop counted up to
};

}  // namespace game
