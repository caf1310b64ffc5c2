/*
 * Drives the level screens with tweens and connects the settings popup to the player's profile.
 * The Show overrides run the base Show first, then set their groups to alpha 0 and fade them in.
 * The settings popup reads the profile in Start; its slider and quality handlers then write
 * changes to the profile object and update the display. Enabling and disabling that popup in a
 * level also stops and restarts game time. The fade transition raises two flags as it goes, which
 * PlayFade clears at the start of each run.
 */
#include "game/ingame_ui/track_screens.h"

#include <cmath>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/quality_settings.h"
#include "engine/time/time.h"
#include "engine/ui/ui_tweens.h"
#include "game/profile/user_data.h"
#include "game/ui/simple_slider.h"
#include "vehicle/vehicle_system.h"

namespace game {

using engine::Ease;

// ---- lose popup -----------------------------------------------------------------------------------------------

void TrackFailUIController::Show() {
    BaseUIController::Show();
    if (engine::CanvasGroup* buttons = buttonCanvasGroup.get()) {
        auto* rt = static_cast<engine::RectTransform*>(buttons->transform());
        // Later shows must reuse the first position, because the group may still be offset by a
        // slide that was cut short.
        if (!hasRest_) {
            buttonRest_ = rt->anchoredPosition();
            hasRest_ = true;
        }
        // Tweens left from an earlier show are killed by target, on both the group and its
        // transform. A leftover fade would fight the new one over alpha, and its completion would
        // make the buttons clickable too early.
        engine::Tween::Kill(buttons);
        engine::Tween::Kill(rt);
        buttons->alpha = 0;
        buttons->interactable = false;
        engine::Ref<engine::CanvasGroup> group = buttons;
        // The title fades from 0 to 0.4 s and the buttons from 0.5 to 0.75 s. Clicks are accepted
        // only from the end of that second fade.
        engine::DOFade(buttons, 1.0f, 0.25f).SetDelay(0.5f).OnComplete([group] {
            if (group) group->interactable = true;
        });
        rt->set_anchoredPosition(buttonRest_ + engine::Vector2(0, 30));
        engine::DOAnchorPos(rt, buttonRest_, 0.25f).SetDelay(0.5f);
    }
    if (engine::CanvasGroup* title = titleCanvasGroup.get()) {
        engine::Tween::Kill(title);
        title->alpha = 0;
        engine::DOFade(title, 1.0f, 0.4f);
    }
}

// ---- in-level screen ------------------------------------------------------------------------------------------

void TrackPlayUIController::Show() {
    BaseUIController::Show();
    if (canvasGroup) {
        canvasGroup->alpha = 0;
        engine::DOFade(canvasGroup.get(), 1.0f, 0.35f);
    }
}

void TrackPlayUIController::SetResetRemainingCount(int count) {
    // Stored before anything else because SetBackButtonEnabled, called at the end, tests it.
    resetRemainingCount = count;
    // Zero or a negative count hides both the counter and the back button. A count of 3 shows "x3"
    // and the button.
    if (count <= 0) {
        if (textResetCount) textResetCount->gameObject()->SetActive(false);
        if (backButton) backButton->SetActive(false);
        return;
    }
    if (textResetCount) {
        textResetCount->gameObject()->SetActive(true);
        textResetCount->text = "x" + std::to_string(count);
    }
    SetBackButtonEnabled(true);
}

void TrackPlayUIController::SetBackButtonEnabled(bool flag) {
    // A request to show the button is refused while no resets remain; a request to hide it is
    // carried out at any count.
    if (backButton) backButton->SetActive(flag && resetRemainingCount > 0);
}

// Shared with UIManager: fade the group in, hold, fade it out, hide it.
engine::Sequence PlayCheckPointNotification(engine::Sequence& previous, engine::CanvasGroup* group,
                                            const engine::Object* owner) {
    // The earlier run has to end first, even when there is no group to show. Its closing callback
    // would otherwise hide the group in the middle of the new notification.
    previous.Kill();
    previous.Reset();
    if (!group) return previous;
    group->gameObject()->SetActive(true);
    group->alpha = 0;
    engine::Ref<engine::GameObject> go = group->gameObject();
    previous = engine::Tween::Sequence();
    // The whole notification lasts 0.2 + 0.5 + 0.2 = 0.9 s. The link ends it with its owner.
    previous.Append(engine::DOFade(group, 1.0f, 0.2f))
        .AppendInterval(0.5f)
        .Append(engine::DOFade(group, 0.0f, 0.2f))
        .AppendCallback([go] {
            if (go) go->SetActive(false);
        })
        .SetLink(owner);
    return previous;
}

void TrackPlayUIController::ShowCheckPointNotification() {
    PlayCheckPointNotification(showCheckPointTween, checkPointCanvasGroup.get(), this);
}

// ---- wasted screen --------------------------------------------------------------------------------------------

void TrackWastedUIController::Show() {
    BaseUIController::Show();
    if (canvasGroup) {
        canvasGroup->alpha = 0;
        engine::DOFade(canvasGroup.get(), 1.0f, 1.0f);
    }
}

// ---- pause / settings popup -----------------------------------------------------------------------------------

void TrackPauseUIController::OnEnable() {
    if (isIngame) engine::Time::set_timeScale(0);
}

void TrackPauseUIController::OnDisable() {
    // Time resumes at exactly 1, whatever scale was set before the popup opened.
    if (isIngame) engine::Time::set_timeScale(1);
}

UserData* TrackPauseUIController::Profile() {
    // Looks the profile up again as long as none has been found, then keeps the one it got. The
    // result can still be null, so callers check it.
    if (!current) current = UserData::current;
    return current;
}

void TrackPauseUIController::Start() {
    current = UserData::current;
    engine::Ref<TrackPauseUIController> self = this;
    // The handlers are attached before the stored volumes are put into the sliders, so a change
    // reported from then on reaches the labels and fills.
    if (musicSlider)
        musicSlider->OnValueChanged = [self](float v) {
            if (self) self->OnMusicSliderUpdate(v);
        };
    if (soundSlider)
        soundSlider->OnValueChanged = [self](float v) {
            if (self) self->OnSoundSliderUpdate(v);
        };
    if (UserData* p = Profile()) {
        if (soundSlider) soundSlider->set_NormalizedValue(p->soundVolume);
        if (musicSlider) musicSlider->set_NormalizedValue(p->musicVolume);
        // Only the values 1 and 0 have a mark; with another stored value neither is shown.
        if (imgGraphicHigh) imgGraphicHigh->SetActive(p->graphicQuality == 1);
        if (imgGraphicLow) imgGraphicLow->SetActive(p->graphicQuality == 0);
    }
}

std::string TrackPauseUIController::PercentText(float value) {
    const float scaled = value * 100.0f;
    // Converting NaN or infinity to an integer is undefined, so such input gives "0%". Otherwise
    // the fraction is cut off, not rounded: 0.756 becomes "75%".
    if (!std::isfinite(scaled)) return "0%";
    return std::to_string(static_cast<long long>(std::trunc(scaled))) + "%";
}

void TrackPauseUIController::OnMusicSliderUpdate(float value) {
    if (textMusicVolume) textMusicVolume->text = PercentText(value);
    if (filledImageMusicVolume) filledImageMusicVolume->set_fillAmount(value);
    if (UserData* p = Profile()) p->musicVolume = value;
    // The music of either scene follows the profile's music volume from the next frame on (MusicPlayer).
}

void TrackPauseUIController::OnSoundSliderUpdate(float value) {
    if (textSoundVolume) textSoundVolume->text = PercentText(value);
    if (filledImageSoundVolume) filledImageSoundVolume->set_fillAmount(value);
    // The sound volume takes effect here at once through the listener, while the music handler
    // only stores its value for the music player to pick up.
    engine::AudioListener::set_volume(value);
    if (UserData* p = Profile()) p->soundVolume = value;
}

// Deactivating the object runs OnDisable, and that is what restarts game time in a level.
void TrackPauseUIController::Continue() { gameObject()->SetActive(false); }

void TrackPauseUIController::BackHome() { engine::Engine::Current().scenes().LoadSceneAsync(0); }

void TrackPauseUIController::ShowQualityMarks(bool high) {
    if (imgGraphicHigh) imgGraphicHigh->SetActive(high);
    if (imgGraphicLow) imgGraphicLow->SetActive(!high);
}

void TrackPauseUIController::OnClickGraphicQuality() {
    UserData* p = Profile();
    if (!p) return;
    // A stored 0 switches to high, and any other value switches to low. The profile's 1 maps to
    // engine quality level 2, and its 0 to level 0.
    const bool toHigh = p->graphicQuality == 0;
    p->graphicQuality = toHigh ? 1 : 0;
    engine::QualitySettings::SetQualityLevel(toHigh ? 2 : 0);
    ShowQualityMarks(toHigh);
    if (isIngame) engine::VehicleSystem::Get().SetCollisionParticles(toHigh);
}

// ---- fade transition ------------------------------------------------------------------------------------------

void TrackTransitionUIController::PlayFade() {
    // A fade still running is stopped before the flags are cleared; its callbacks could otherwise
    // set them during the new run and hide the image early.
    fade_.Kill();
    fade_.Reset();
    fadeInCompleted = false;
    fadeOutCompleted = false;
    engine::Image* image = imageFade.get();
    if (!image) {
        engine::Log::Error("TrackTransitionUIController on '{}': no fade image set", gameObject()->name());
        // Both flags are raised so that a caller polling them does not wait forever.
        fadeInCompleted = fadeOutCompleted = true;  // nothing to wait for
        return;
    }
    image->gameObject()->SetActive(true);
    image->color = engine::Color(0, 0, 0, 0);
    engine::Ref<TrackTransitionUIController> self = this;
    fade_ = engine::Tween::Sequence();
    // With the default durations the screen is black at 0.2 s, starts to clear at 0.3 s and is
    // clear at 0.5 s. A fade-in of zero or less goes black immediately and raises its flag before
    // this call returns.
    if (fadeInDuration > 0) {
        fade_.Append(engine::DOFade(image, 1.0f, fadeInDuration)).AppendCallback([self] {
            if (self) self->fadeInCompleted = true;
        });
    } else {
        image->color = engine::Color::black();
        fadeInCompleted = true;
    }
    engine::Ref<engine::GameObject> go = image->gameObject();
    fade_.AppendInterval(fullDarkDuration)
        .Append(engine::DOFade(image, 0.0f, fadeOutDuration))
        .AppendCallback([self, go] {
            if (self) self->fadeOutCompleted = true;
            if (go) go->SetActive(false);
        })
        .SetLink(this);
}

}  // namespace game
