/*
 * Converts between a value in 0..1 and a knob offset measured from the middle of the track.
 * Writing the value and dragging both run the one-time setup first, then move the knob, store the
 * value and call the listener, in that order, so a listener already sees the new state.
 */
#include "game/ui/simple_slider.h"

#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/math/mathf.h"

namespace game {

void SimpleSliderPointer::OnDrag(engine::PointerEventData& e) {
    if (OnDragging) OnDragging(e);
}

void SimpleSliderPointer::OnPointerDown(engine::PointerEventData& e) { e.useDragThreshold = false; }

void SimpleSlider::EnsureInitialized() {
    if (initialized) return;
    // Set before the work and never cleared here: the references and the direction must be in
    // place by the first call, and the track is not measured again.
    initialized = true;
    if (sliderRectTransform) {
        const engine::Rect r = sliderRectTransform->rect();
        slideDistance = 0.5f * (direction == Direction::Horizontal ? r.width : r.height);
    }
    if (pointer) {
        engine::Ref<SimpleSlider> self = this;
        pointer->OnDragging = [self](engine::PointerEventData& e) {
            if (self) self->OnDrag(e);
        };
    }
}

void SimpleSlider::PlacePointer(float t) {
    if (!pointerRectTransform) return;
    engine::Vector3 p = pointerRectTransform->localPosition();
    if (direction == Direction::Horizontal) {
        p.x = t;
        p.y = 0;
    } else {
        p.x = 0;
        p.y = t;
    }
    pointerRectTransform->set_localPosition(p);
}

void SimpleSlider::set_NormalizedValue(float v) {
    normalizedValue = v;
    EnsureInitialized();
    // With a half length of 100, 0.75 gives 2 * 100 * 0.75 - 100 = 50.
    PlacePointer(2 * slideDistance * std::clamp(v, 0.0f, 1.0f) - slideDistance);
    if (OnValueChanged) OnValueChanged(normalizedValue);
}

void SimpleSlider::OnDrag(engine::PointerEventData& e) {
    EnsureInitialized();
    if (!sliderRectTransform) return;
    engine::Vector2 local;
    if (!engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(sliderRectTransform.get(), e.position,
                                                                          local))
        return;
    float t = direction == Direction::Horizontal ? local.x : local.y;
    t = std::clamp(t, -slideDistance, slideDistance);
    PlacePointer(t);
    // The inverse of the mapping in set_NormalizedValue: half length 100 and t = 50 give 150 / 200
    // = 0.75. A track without length reports 0, which avoids dividing by zero.
    float v = slideDistance == 0 ? 0.0f : std::clamp((slideDistance + t) / (2 * slideDistance), 0.0f, 1.0f);
    normalizedValue = v;
    if (OnValueChanged) OnValueChanged(normalizedValue);
}

void SimpleSlider::OnDragBase(engine::PointerEventData* e) {
    if (e) OnDrag(*e);
}

}  // namespace game
