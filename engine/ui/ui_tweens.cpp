/*
 * Builds tweens for widget properties from lambdas that capture a raw component pointer. Check
 * turns a null component away before a lambda can use it, logging an error and leaving the caller
 * with a default Tweener. Own then registers the component as the tween's target and link.
 * Position and size go through the RectTransform setters, so the layout follows the values
 * written.
 */
#include "engine/ui/ui_tweens.h"

#include <algorithm>
#include <cmath>

#include "engine/log/log.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace engine {

namespace {

template <class C>
bool Check(const C* c, const char* shortcut) {
    if (c) return true;
    Log::Error("{}: no component to animate", shortcut);
    return false;
}

// The target is a bare address, taken from the pointer type C. In C++ the same object may have
// another address through a different base class, so comparisons should start from the same type.
template <class C>
Tweener Own(Tweener t, C* c) {
    return t.SetTarget(static_cast<const void*>(c)).SetLink(c);
}

// std::round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
Vector2 Snap(const Vector2& v) { return {std::round(v.x), std::round(v.y)}; }

}  // namespace

Tweener DOFade(CanvasGroup* group, float alpha, float duration) {
    if (!Check(group, "DOFade")) return {};
    return Own(Tween::To([group] { return group->alpha; }, [group](float a) { group->alpha = a; }, alpha, duration),
               group);
}

// Animates color.a, not the rendererColor that Selectable and Toggle write, so a fade and a state
// tint do not overwrite each other.
Tweener DOFade(Graphic* graphic, float alpha, float duration) {
    if (!Check(graphic, "DOFade")) return {};
    return Own(Tween::To([graphic] { return graphic->color.a; }, [graphic](float a) { graphic->color.a = a; }, alpha,
                         duration),
               graphic);
}

// The whole colour is written, alpha included, so a DOFade running on the same graphic competes
// for the alpha and the later write wins.
Tweener DOColor(Graphic* graphic, const Color& color, float duration) {
    if (!Check(graphic, "DOColor")) return {};
    return Own(Tween::To([graphic] { return graphic->color; }, [graphic](Color c) { graphic->color = c; }, color,
                         duration),
               graphic);
}

Tweener DOFillAmount(Image* image, float fillAmount, float duration) {
    if (!Check(image, "DOFillAmount")) return {};
    // NaN is tested first because std::clamp would pass it on; 1.4 ends at 1 and -0.2 at 0.
    const float end = std::isnan(fillAmount) ? 0.0f : std::clamp(fillAmount, 0.0f, 1.0f);
    return Own(Tween::To([image] { return image->fillAmount(); }, [image](float v) { image->set_fillAmount(v); }, end,
                         duration),
               image);
}

Tweener DOAnchorPos(RectTransform* rt, const Vector2& anchoredPosition, float duration, bool snapping) {
    if (!Check(rt, "DOAnchorPos")) return {};
    return Own(Tween::To([rt] { return rt->anchoredPosition(); },
                         [rt, snapping](Vector2 p) { rt->set_anchoredPosition(snapping ? Snap(p) : p); },
                         anchoredPosition, duration),
               rt);
}

Tweener DOAnchorPosX(RectTransform* rt, float x, float duration, bool snapping) {
    if (!Check(rt, "DOAnchorPosX")) return {};
    return Own(Tween::To([rt] { return rt->anchoredPosition().x; },
                         [rt, snapping](float v) {
                             // y is read again at every write, not captured at the start, so a
                             // DOAnchorPosY or another move of y can run at the same time.
                             rt->set_anchoredPosition({snapping ? std::round(v) : v, rt->anchoredPosition().y});
                         },
                         x, duration),
               rt);
}

Tweener DOAnchorPosY(RectTransform* rt, float y, float duration, bool snapping) {
    if (!Check(rt, "DOAnchorPosY")) return {};
    return Own(Tween::To([rt] { return rt->anchoredPosition().y; },
                         [rt, snapping](float v) {
                             // The mirror case: x is read at every write and kept.
                             rt->set_anchoredPosition({rt->anchoredPosition().x, snapping ? std::round(v) : v});
                         },
                         y, duration),
               rt);
}

Tweener DOSizeDelta(RectTransform* rt, const Vector2& sizeDelta, float duration, bool snapping) {
    if (!Check(rt, "DOSizeDelta")) return {};
    // set_sizeDelta ignores an equal value, so with snapping the steps that round to the same size
    // cause no new layout of the children.
    return Own(Tween::To([rt] { return rt->sizeDelta(); },
                         [rt, snapping](Vector2 s) { rt->set_sizeDelta(snapping ? Snap(s) : s); }, sizeDelta,
                         duration),
               rt);
}

Tweener DOText(Text* label, const std::string& text, float duration, bool richText, ScrambleMode scramble,
               const std::string& scrambleChars) {
    if (!Check(label, "DOText")) return {};
    TextOptions options;
    options.richText = richText;
    options.scramble = scramble;
    options.scrambleChars = scrambleChars;
    return Own(Tween::ToText([label] { return label->text; }, [label](const std::string& s) { label->text = s; }, text,
                             duration, options),
               label);
}

Tweener DOCounter(Text* label, int from, int to, float duration, bool thousandsGrouping) {
    if (!Check(label, "DOCounter")) return {};
    CounterOptions options;
    options.thousands = thousandsGrouping;
    // No getter is passed: the count begins at `from`, whatever the label shows.
    return Own(Tween::Counter(from, to, duration, [label](const std::string& s) { label->text = s; }, options), label);
}

}  // namespace engine
