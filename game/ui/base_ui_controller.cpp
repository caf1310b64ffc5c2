/*
 * Switches screens on and off and covers them with a timed touch blocker. The plain screen uses up
 * its callback at each show or hide, while the animated one calls it in place and leaves it set.
 * An animated hide keeps the object active until the fade's completion handler switches it off.
 */
#include "game/ui/base_ui_controller.h"

#include <cmath>

#include "engine/ui/canvas_group.h"
#include "game/ui/ui_animation.h"

namespace game {

bool BaseUIController::IsActive() const { return gameObject()->activeSelf(); }

void BaseUIController::Show() {
    gameObject()->SetActive(true);
    // Moved out and cleared before the call, so a callback that sets a new OnShow for the next
    // show does not have it wiped afterwards.
    auto cb = std::move(OnShow);
    OnShow = nullptr;
    if (cb) cb();
}

void BaseUIController::Hide() {
    gameObject()->SetActive(false);
    auto cb = std::move(OnHide);
    OnHide = nullptr;
    if (cb) cb();
}

void BaseUIController::SetActive(bool flag) { gameObject()->SetActive(flag); }

void BaseUIController::Block(float duration) {
    if (!(duration > 0)) return;  // zero, negative or not a number: the blocker keeps its state
    if (blocker) blocker->SetActive(true);
    blockTimer_ = duration;
    // The handle is copied, so the timer hides the object it was started for even if `blocker` is
    // reassigned meanwhile.
    engine::Ref<engine::GameObject> target = blocker;
    engine::Tween::To(&blockTimer_, 0.0f, duration).SetLink(this).OnComplete([target] {
        if (target) target->SetActive(false);
    });
}

void AnimatedUIController::Show() {
    gameObject()->SetActive(true);
    if (fadeOutAnimation && fadeOutAnimation->canvasGroup) fadeOutAnimation->canvasGroup->alpha = 1;
    if (OnShow) OnShow();
    Block(showBlockDuration);
    for (auto& a : showAnimations)
        if (a) a->PlayTween();
    OnShowExtras();
}

void AnimatedUIController::Hide() {
    if (OnHide) OnHide();
    Block(hideBlockDuration);
    // Without a fade there is no completion to wait for, so the object goes off at once.
    if (!fadeOutAnimation) {
        gameObject()->SetActive(false);
        return;
    }
    engine::Ref<engine::CanvasGroup> group = fadeOutAnimation->canvasGroup;
    if (group) group->interactable = true;
    engine::Ref<engine::GameObject> self = gameObject();
    // Replaces the fade's own completion action: this is the hide's only one.
    fadeOutAnimation->PlayTween().OnComplete([self, group] {
        if (self) self->SetActive(false);
        if (group) group->interactable = true;
    });
}

void AnimatedUIController::InitializeAnimations() {
    for (auto& a : showAnimations)
        if (a) a->Initialize();
}

}  // namespace game
