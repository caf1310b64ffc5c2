// Small reusable animations that a screen plays when it is shown: a slide of a widget's anchored position, a fade
// of a widget group, a colour change of an image. Each animates one widget with `curve` as its ease over
// `duration`, after `delay`.
//
//   Initialize()  once, when the owning screen is created (the slide records its rest position there).
//   PlayTween()   puts the widget in its start state at once, starts the tween, stores and returns it. A tween
//                 started earlier by the same component is not stopped; `tween` refers to the newest.
//   StopTween()   kills the stored tween without completing it (the widget stays where it was; completion actions
//                 such as the fade's restoring of touch do not run), then clears it.
#pragma once

#include "engine/core/component.h"
#include "engine/math/animation_curve.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace game {

class UIAnimationBase : public engine::Component {
    STL_ABSTRACT_COMPONENT(UIAnimationBase)
public:
    // Ease-in-out from (0, 0) to (1, 1) with flat ends: 3t² − 2t³.
    engine::AnimationCurve curve = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float duration = 1;
    float delay = 0;
    engine::Tweener tween;

    virtual void Initialize() {}
    virtual engine::Tweener PlayTween() = 0;
    virtual void StopTween();
};

class UIAnimationAnchoredPos : public UIAnimationBase {
    STL_COMPONENT(UIAnimationAnchoredPos)
public:
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Vector2 offset;
    bool resetOnStart = true;
    bool inverse = true;
    engine::Vector2 startPosition;
    engine::Vector2 endPosition;

    void Initialize() override;
    engine::Tweener PlayTween() override;
};

class UIAnimationGroupFade : public UIAnimationBase {
    STL_COMPONENT(UIAnimationGroupFade)
public:
    engine::Ref<engine::CanvasGroup> canvasGroup;
    float startValue = 0;
    float endValue = 1;
    bool disableTouch = true;

    engine::Tweener PlayTween() override;
};

class UIAnimationImage : public UIAnimationBase {
    STL_COMPONENT(UIAnimationImage)
public:
    engine::Ref<engine::Image> image;
    engine::Color startValue = engine::Color(1, 1, 1, 1);
    engine::Color endValue = engine::Color(1, 1, 1, 1);

    engine::Tweener PlayTween() override;
};

}  // namespace game
