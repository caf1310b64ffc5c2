// SimpleSlider: a one-dimensional slider with a draggable knob (the pause popup's volume sliders).
//
//   sliderRectTransform   the track; its half length (width, or height when Vertical) is `slideDistance`
//   pointerRectTransform  the knob, placed along the track at t in [-slideDistance, slideDistance] (local x, or
//                         local y when Vertical; the other coordinate 0)
//   pointer               the knob's SimpleSliderPointer: its drags are routed to OnDrag
//
// Writing NormalizedValue stores the value as given, places the knob at the clamped value and reports the stored
// value to OnValueChanged. A drag places the knob under the finger (clamped to the track) and reports the value
// of that place, 0..1.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"

namespace game {

class SimpleSliderPointer : public engine::Component, public engine::IDragHandler, public engine::IPointerDownHandler {
    STL_COMPONENT(SimpleSliderPointer)
public:
    std::function<void(engine::PointerEventData&)> OnDragging;

    void OnDrag(engine::PointerEventData& e) override;
    // A press on the knob starts the drag at once (no drag threshold), so small moves register.
    void OnPointerDown(engine::PointerEventData& e) override;
};

class SimpleSlider : public engine::Component {
    STL_COMPONENT(SimpleSlider)
public:
    enum class Direction { Horizontal = 0, Vertical = 1 };

    std::function<void(float)> OnValueChanged;
    engine::Ref<engine::RectTransform> sliderRectTransform;
    engine::Ref<engine::RectTransform> pointerRectTransform;
    engine::Ref<SimpleSliderPointer> pointer;
    Direction direction = Direction::Horizontal;
    bool initialized = false;
    float slideDistance = 0;
    float normalizedValue = 0;

    float NormalizedValue() const { return normalizedValue; }
    void set_NormalizedValue(float v);

    void EnsureInitialized();
    void OnDrag(engine::PointerEventData& e);
    // For generic event bindings: forwards a non-empty event to OnDrag.
    void OnDragBase(engine::PointerEventData* e);

    void Awake() override { EnsureInitialized(); }

private:
    void PlacePointer(float t);
};

}  // namespace game
