/*
 * Sends clicks and setters through Set, which ignores an unchanged state and updates the mark
 * before it calls the listeners.
 */
#include "engine/ui/toggle.h"

#include "engine/ui/graphic.h"

namespace engine {

void Toggle::Set(bool on, bool notify) {
    if (on == isOn_) return;
    isOn_ = on;
    ShowMark();
    if (notify) onValueChanged.Invoke(isOn_);
}

void Toggle::ShowMark() {
    // Writes only the alpha, so the red, green and blue stay.
    if (Graphic* g = graphic.get()) g->rendererColor.a = isOn_ ? 1.0f : 0.0f;
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    ShowMark();
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!isActiveAndEnabled() || !IsInteractable()) return;
    set_isOn(!isOn_);
}

}  // namespace engine
