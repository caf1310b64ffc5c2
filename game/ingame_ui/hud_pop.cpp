/*
 * Runs up to four tweens on one object: a scale and a fade in, then an optional rise and fade out.
 * Play restarts them together, and enabling the object calls it. Disabling the object kills them
 * and puts back the rest position and full scale, so the next run starts clean.
 */
#include "game/ingame_ui/hud_pop.h"

#include "engine/core/game_object.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/ui_tweens.h"

namespace game {

void HudPop::KillTweens() {
    scale_.Kill();
    fade_.Kill();
    move_.Kill();
    fadeOut_.Kill();
}

void HudPop::OnEnable() { Play(); }

void HudPop::OnDisable() {
    KillTweens();
    if (haveRest_) static_cast<engine::RectTransform*>(transform())->set_anchoredPosition(restPosition_);
    transform()->set_localScale(engine::Vector3::one());
}

void HudPop::Play() {
    KillTweens();
    auto* rt = static_cast<engine::RectTransform*>(transform());
    // The rest position is read on the first play only. A replay in mid-rise would otherwise take
    // the drifted position as rest, and the marker would creep upwards.
    if (!haveRest_) {
        restPosition_ = rt->anchoredPosition();
        haveRest_ = true;
    }
    rt->set_anchoredPosition(restPosition_);
    engine::CanvasGroup* group = gameObject()->GetOrAddComponent<engine::CanvasGroup>();
    group->alpha = 0;
    rt->set_localScale(engine::Vector3::one() * fromScale);
    scale_ = engine::DOScale(rt, 1.0f, duration).SetEase(engine::Ease::OutBack).SetLink(this);
    fade_ = engine::DOFade(group, 1.0f, duration * 0.6f).SetLink(this);
    if (!floatAway) return;
    // All delays count from this call: with the default timings the rise starts at 0.35 + 0.35 =
    // 0.7 s and ends at 1.4 s.
    move_ = engine::DOAnchorPosY(rt, restPosition_.y + rise, riseDuration)
                .SetDelay(duration + hold)
                .SetEase(engine::Ease::OutCubic)
                .SetLink(this);
    engine::Ref<engine::GameObject> self = gameObject();
    fadeOut_ = engine::DOFade(group, 0.0f, riseDuration)
                   .SetDelay(duration + hold)
                   .SetLink(this)
                   .OnComplete([self] {
                       // Hiding the object runs OnDisable, which moves it back to rest.
                       if (self) self->SetActive(false);
                   });
}

void HideWhileShown::OnEnable() {
    if (target) target->SetActive(false);
}

void HideWhileShown::OnDisable() {
    if (target) target->SetActive(true);
}

}  // namespace game
