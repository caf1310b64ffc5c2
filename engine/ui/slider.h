// Slider: a value between minValue and maxValue, shown by a fill rectangle and/or a handle, set by pressing and
// dragging along the track.
//
// The track is the fill rectangle's parent (else the handle's parent, else the slider's own rectangle). A press
// on the track sets the value under the finger at once; a press on the handle keeps the finger's offset from
// the handle's centre, so the value does not jump. Writing `value` clamps it to [min, max] (rounded when
// wholeNumbers) and calls onValueChanged when the stored value changes.
//
// Visuals: the fill rectangle's anchors span 0..normalizedValue along the direction (or, when the fill carries a
// Filled Image, the image's fill amount is the normalized value and the anchors span the whole track); the
// handle's anchors sit at the normalized value.
#pragma once

#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Slider : public Selectable, public IDragHandler {
    STL_COMPONENT(Slider)
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    Ref<RectTransform> fillRect;
    Ref<RectTransform> handleRect;
    Direction direction = Direction::LeftToRight;
    UIEvent<float> onValueChanged;

    float minValue() const { return minValue_; }
    float maxValue() const { return maxValue_; }
    bool wholeNumbers() const { return wholeNumbers_; }
    float value() const { return value_; }
    float normalizedValue() const;
    // These re-clamp the value (and report it when that changes it).
    void set_minValue(float v);
    void set_maxValue(float v);
    void set_wholeNumbers(bool w);
    void set_value(float v) { Set(v, true); }
    void set_normalizedValue(float n);
    void SetValueWithoutNotify(float v) { Set(v, false); }

    void OnEnable() override;
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;

    // Re-applies the fill and handle anchors (done on every value change and when enabled).
    void UpdateVisuals();

private:
    float ClampValue(float v) const;
    void Set(float v, bool notify);
    bool MayDrag() const;
    bool reverse() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }
    int axis() const { return (direction == Direction::LeftToRight || direction == Direction::RightToLeft) ? 0 : 1; }
    RectTransform* track() const;
    void UpdateDrag(const PointerEventData& e);

    float minValue_ = 0.0f;
    float maxValue_ = 1.0f;
    bool wholeNumbers_ = false;
    float value_ = 0.0f;
    Vector2 offset_;
};

}  // namespace engine
