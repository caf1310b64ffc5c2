/*
 * Builds the tweens that slide, fade or recolour one widget and keeps the latest in the component,
 * where StopTween finds it. A missing widget yields an empty tweener, which also replaces the
 * stored one.
 */
#include "game/ui/ui_animation.h"

namespace game {

namespace Tween = engine::Tween;

void UIAnimationBase::StopTween() {
    if (tween.IsActive()) tween.Kill(false);
    tween = engine::Tweener();
}

void UIAnimationAnchoredPos::Initialize() {
    if (!rectTransform) return;
    // Both ends are fixed here, so this must run before PlayTween and while the widget is at rest.
    startPosition = rectTransform->anchoredPosition();
    endPosition = startPosition + offset;
}

engine::Tweener UIAnimationAnchoredPos::PlayTween() {
    if (!rectTransform) return tween = engine::Tweener();
    engine::Ref<engine::RectTransform> rt = rectTransform;
    // With inverse on, the slide ends at rest: rest (0, 0) and offset (0, -300) start it at (0,
    // -300). Without resetOnStart it begins wherever the widget stands.
    if (resetOnStart) rt->set_anchoredPosition(inverse ? endPosition : startPosition);
    engine::Vector2 to = inverse ? startPosition : endPosition;
    tween = Tween::To([rt] { return rt ? rt->anchoredPosition() : engine::Vector2(); },
                      [rt](engine::Vector2 v) {
                          if (rt) rt->set_anchoredPosition(v);
                      },
                      to, duration)
                .SetEase(curve)
                .SetDelay(delay)
                .SetTarget(rt.get())
                .SetLink(rt.get());
    return tween;
}

engine::Tweener UIAnimationGroupFade::PlayTween() {
    if (!canvasGroup) return tween = engine::Tweener();
    engine::Ref<engine::CanvasGroup> g = canvasGroup;
    g->alpha = startValue;
    // The tween gets a raw pointer to alpha, unlike the slide's tested Ref, so the group must stay
    // alive while it runs.
    tween = Tween::To(&g->alpha, endValue, duration).SetEase(curve).SetDelay(delay).SetTarget(g.get()).SetLink(g.get());
    if (disableTouch) {
        // Read before it is cleared, so a group that was not interactable beforehand stays that
        // way after the fade.
        bool remembered = g->interactable;
        g->interactable = false;
        tween.OnComplete([g, remembered] {
            if (g) g->interactable = remembered;
        });
    }
    return tween;
}

engine::Tweener UIAnimationImage::PlayTween() {
    if (!image) return tween = engine::Tweener();
    engine::Ref<engine::Image> img = image;
    img->color = startValue;
    tween = Tween::To([img] { return img ? img->color : engine::Color(); },
                      [img](engine::Color c) {
                          if (img) img->color = c;
                      },
                      endValue, duration)
                .SetEase(curve)
                .SetDelay(delay)
                .SetTarget(img.get())
                .SetLink(img.get());
    return tween;
}

}  // namespace game
