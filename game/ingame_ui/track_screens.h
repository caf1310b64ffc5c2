// The level screens of the game scene besides the interface manager:
//
//   TrackFailUIController       the lose popup: its title and button groups fade in (the buttons a little later,
//                               sliding down into place, and only clickable once visible)
//   TrackPlayUIController       an in-level screen with a checkpoint notification, a reset counter and a back
//                               button
//   TrackWastedUIController     a "wasted" screen with retry and continue buttons
//   TrackPauseUIController      the settings popup: music / sound sliders, graphics quality switch, continue and
//                               home. As the in-level pause (`isIngame`) it stops game time while it is enabled.
//   TrackTransitionUIController a full-screen fade to black and back, whose progress callers poll
//
// Every animation of these screens runs on the game clock, except the pause popup, which shows while the game
// clock stands still and therefore animates nothing.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/ui/base_ui_controller.h"

namespace game {

class UserData;
class SimpleSlider;

class TrackFailUIController : public BaseUIController {
    STL_COMPONENT(TrackFailUIController)
public:
    engine::Ref<engine::CanvasGroup> titleCanvasGroup;
    engine::Ref<engine::CanvasGroup> buttonCanvasGroup;

    void Show() override;
    void Replay() { BaseUIController::Hide(); }
    void BackHome() { BaseUIController::Hide(); }

private:
    bool hasRest_ = false;
    engine::Vector2 buttonRest_;  // the button group's laid-out position, taken at the first show
};

class TrackPlayUIController : public BaseUIController {
    STL_COMPONENT(TrackPlayUIController)
public:
    engine::Ref<engine::CanvasGroup> checkPointCanvasGroup;
    engine::Ref<engine::Text> textResetCount;
    engine::Ref<engine::GameObject> backButton;
    std::function<void()> OnPause;
    std::function<void()> OnReplay;
    engine::Sequence showCheckPointTween;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    int resetRemainingCount = 0;

    void Show() override;
    void Pause() {
        if (OnPause) OnPause();
    }
    void Replay() {
        if (OnReplay) OnReplay();
    }
    void SetResetRemainingCount(int count);
    void SetBackButtonEnabled(bool flag);
    void ShowCheckPointNotification();
};

class TrackWastedUIController : public BaseUIController {
    STL_COMPONENT(TrackWastedUIController)
public:
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::RectTransform> retryButtonRectTransform;
    engine::Ref<engine::RectTransform> continueButtonRectTransform;
    std::function<void()> OnRetry;
    std::function<void()> OnContinue;

    void Show() override;
    void Retry() {
        if (OnRetry) OnRetry();
    }
    void Continue() {}
};

class TrackPauseUIController : public BaseUIController {
    STL_COMPONENT(TrackPauseUIController)
public:
    std::function<void()> OnContinue;
    std::function<void()> OnBackHome;
    engine::Ref<SimpleSlider> musicSlider;
    engine::Ref<SimpleSlider> soundSlider;
    engine::Ref<engine::Text> textMusicVolume;
    engine::Ref<engine::Text> textSoundVolume;
    engine::Ref<engine::Image> filledImageMusicVolume;
    engine::Ref<engine::Image> filledImageSoundVolume;
    engine::Ref<engine::GameObject> imgGraphicLow;
    engine::Ref<engine::GameObject> imgGraphicHigh;
    engine::Ref<engine::GameObject> audioListener;  // not used
    bool isIngame = true;
    UserData* current = nullptr;

    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void OnMusicSliderUpdate(float value);
    void OnSoundSliderUpdate(float value);
    void Continue();
    void BackHome();
    void OnClickGraphicQuality();

    // "<integer part of value x 100>%".
    static std::string PercentText(float value);

private:
    UserData* Profile();
    void ShowQualityMarks(bool high);
};

class TrackTransitionUIController : public engine::Component {
    STL_COMPONENT(TrackTransitionUIController)
public:
    engine::Ref<engine::Image> imageFade;
    bool fadeInCompleted = false;
    bool fadeOutCompleted = false;
    float fadeInDuration = 0.2f;
    float fadeOutDuration = 0.2f;
    float fullDarkDuration = 0.1f;

    void SetDurations(float fadeIn, float fadeOut, float dark) {
        fadeInDuration = fadeIn;
        fadeOutDuration = fadeOut;
        fullDarkDuration = dark;
    }
    void PlayFade();

private:
    engine::Sequence fade_;
};

}  // namespace game
