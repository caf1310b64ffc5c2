/*
 * Runs an endless yoyo tween on the widget's scale and remembers the scale found at the first
 * start, so that stopping can put it back.
 */
#include "game/ui/attention_animation.h"

#include "engine/core/transform.h"
#include "engine/tween/transform_tweens.h"

namespace game {

void AttentionAnimation::Play() {
    if (tween.IsActive()) return;  // already pulsing
    // Read once, so every later play and stop uses the same base: a rest scale of 1 swings to 1.15
    // and back.
    if (!hasRest_) {
        restScale_ = transform()->localScale();
        hasRest_ = true;
    }
    transform()->set_localScale(restScale_);
    tween = engine::DOScale(transform(), restScale_ * pulseScale, halfPeriod)
                .SetEase(engine::Ease::InOutSine)
                .SetLoops(-1, engine::LoopType::Yoyo);
}

void AttentionAnimation::Stop() {
    tween.Kill();
    tween.Reset();
    if (hasRest_) transform()->set_localScale(restScale_);
}

void AttentionAnimation::OnDisable() {
    if (tween.IsActive()) Stop();
}

}  // namespace game
