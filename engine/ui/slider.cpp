/*
 * Turns written numbers and pointer positions into a clamped value and shows it through the
 * anchors of the fill and the handle. Value changes all end in Set, which clamps, drops unchanged
 * values, refreshes the visuals and then notifies. For the pointer, OnPointerDown fixes the grab
 * offset, UpdateDrag maps the point to 0..1 along the track, and set_normalizedValue leads back to
 * Set.
 */
#include "engine/ui/slider.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace engine {

float Slider::ClampValue(float v) const {
    const float lo = std::min(minValue_, maxValue_);
    const float hi = std::max(minValue_, maxValue_);
    // std::clamp needs lo <= hi, hence the sorted limits, and it would let NaN through; a stored
    // NaN never equals itself, so each later write would count as a change.
    float c = std::isnan(v) ? lo : std::clamp(v, lo, hi);
    if (wholeNumbers_) c = std::round(c);
    return c;
}

void Slider::Set(float v, bool notify) {
    const float c = ClampValue(v);
    if (c == value_) return;
    value_ = c;
    UpdateVisuals();
    if (notify) onValueChanged.Invoke(value_);
}

float Slider::normalizedValue() const {
    // An empty range would divide by zero. A reversed range works: min 10, max 0 and value 7.5
    // give -2.5 / -10 = 0.25.
    if (std::fabs(maxValue_ - minValue_) < 1e-6f) return 0.0f;
    return std::clamp((value_ - minValue_) / (maxValue_ - minValue_), 0.0f, 1.0f);
}

void Slider::set_normalizedValue(float n) {
    const float t = std::isnan(n) ? 0.0f : n;
    set_value(minValue_ + (maxValue_ - minValue_) * t);
}

void Slider::set_minValue(float v) {
    if (v == minValue_) return;
    minValue_ = v;
    set_value(value_);
    // Needed although Set refreshes too: with value 1, raising the maximum from 1 to 2 leaves the
    // value alone, so Set returns early, yet the normalized value drops to 0.5.
    UpdateVisuals();
}

void Slider::set_maxValue(float v) {
    if (v == maxValue_) return;
    maxValue_ = v;
    set_value(value_);
    UpdateVisuals();
}

void Slider::set_wholeNumbers(bool w) {
    if (w == wholeNumbers_) return;
    wholeNumbers_ = w;
    set_value(value_);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    const int a = axis();
    const float n = normalizedValue();
    if (RectTransform* fill = fillRect.get()) {
        Vector2 amin = Vector2::zero();
        Vector2 amax = Vector2::one();
        Image* img = fill->gameObject()->GetComponent<Image>();
        if (img && img->type == Image::Type::Filled) {
            img->set_fillAmount(n);
        } else if (reverse()) {
            // A reversed fill grows from the far end: 0.25 spans 0.75 to 1.
            amin[a] = 1.0f - n;
        } else {
            amax[a] = n;
        }
        fill->set_anchorMin(amin);
        fill->set_anchorMax(amax);
    }
    if (RectTransform* handle = handleRect.get()) {
        Vector2 amin = Vector2::zero();
        Vector2 amax = Vector2::one();
        amin[a] = amax[a] = reverse() ? 1.0f - n : n;
        handle->set_anchorMin(amin);
        handle->set_anchorMax(amax);
    }
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    UpdateVisuals();
}

bool Slider::MayDrag() const { return isActiveAndEnabled() && IsInteractable(); }

RectTransform* Slider::track() const {
    if (RectTransform* f = fillRect.get())
        if (auto* p = dynamic_cast<RectTransform*>(f->parent())) return p;
    if (RectTransform* h = handleRect.get())
        if (auto* p = dynamic_cast<RectTransform*>(h->parent())) return p;
    return dynamic_cast<RectTransform*>(transform());
}

void Slider::OnPointerDown(PointerEventData& e) {
    if (!MayDrag()) return;
    Selectable::OnPointerDown(e);
    e.useDragThreshold = false;  // the value follows the finger from the first move
    // Clears the offset of an earlier handle grab, which would otherwise shift a press on the
    // track.
    offset_ = Vector2::zero();
    RectTransform* handle = handleRect.get();
    Vector2 local;
    if (handle && RectTransformUtility::RectangleContainsScreenPoint(handle, e.position) &&
        RectTransformUtility::ScreenPointToLocalPointInRectangle(handle, e.position, local)) {
        offset_ = local - handle->rect().center();
    } else {
        UpdateDrag(e);
    }
}

void Slider::OnDrag(PointerEventData& e) {
    if (!MayDrag()) return;
    UpdateDrag(e);
}

void Slider::UpdateDrag(const PointerEventData& e) {
    RectTransform* t = track();
    if (!t) return;
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(t, e.position, local)) return;
    const Rect r = t->rect();
    const int a = axis();
    const float size = r.size()[a];
    if (size == 0.0f) return;
    // On a track from -100 to 100, a local 50 with no offset gives 150 / 200 = 0.75, which a
    // reversed direction turns into 0.25.
    const float along = std::clamp((local[a] - offset_[a] - r.position()[a]) / size, 0.0f, 1.0f);
    set_normalizedValue(reverse() ? 1.0f - along : along);
}

}  // namespace engine
