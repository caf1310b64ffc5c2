// Tween shortcuts for interface widgets, on top of the generic tween API (engine/tween/tween.h).
//
//     DOFade(canvasGroup, 1.0f, 0.5f).SetDelay(0.2f);
//     DOAnchorPos(panel, {0, -50}, 0.3f).SetEase(Ease::OutBack);
//     DOCounter(textCash, 0, 1250, 1.0f);   // "0" ... "1,250"
//
// Every shortcut targets the component (Tween::Kill(component) stops it) and is linked to it: once the
// component is destroyed the tween is dropped before it writes again. Start values are read when the tween
// starts playing. A null component gives an inactive handle and an error line.
#pragma once

#include <string>

#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace engine {

class CanvasGroup;
class Graphic;
class Image;
class Text;
class RectTransform;

Tweener DOFade(CanvasGroup* group, float alpha, float duration);
Tweener DOFade(Graphic* graphic, float alpha, float duration);
Tweener DOColor(Graphic* graphic, const Color& color, float duration);
// The end value is clamped to [0, 1], as the fill amount is.
Tweener DOFillAmount(Image* image, float fillAmount, float duration);
// snapping: the position is rounded to whole interface units on every step.
Tweener DOAnchorPos(RectTransform* rt, const Vector2& anchoredPosition, float duration, bool snapping = false);
Tweener DOAnchorPosX(RectTransform* rt, float x, float duration, bool snapping = false);
Tweener DOAnchorPosY(RectTransform* rt, float y, float duration, bool snapping = false);
Tweener DOSizeDelta(RectTransform* rt, const Vector2& sizeDelta, float duration, bool snapping = false);
// Types the text from its current content to `text` (see TextOptions in tween.h for the rich text and scramble
// rules).
Tweener DOText(Text* label, const std::string& text, float duration, bool richText = true,
               ScrambleMode scramble = ScrambleMode::None, const std::string& scrambleChars = "");
// Counts from `from` to `to` as whole numbers, grouped by thousands with commas when asked.
Tweener DOCounter(Text* label, int from, int to, float duration, bool thousandsGrouping = true);

}  // namespace engine
