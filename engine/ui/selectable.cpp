/*
 * Reduces the interactable flags and two pointer flags to one state and colours the target graphic
 * by it. The pointer handlers change a flag and call ApplyState, which repaints only on a new
 * state or when forced; LateUpdate repeats the call to catch changes that come without an event,
 * such as a canvas group switched off.
 */
#include "engine/ui/selectable.h"

#include "engine/core/game_object.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/graphic.h"

namespace engine {

bool Selectable::IsInteractable() const { return interactable && EffectiveInteractable(gameObject()); }

// The order of the tests is the priority: a held widget that stops being interactable shows
// Disabled, not Pressed.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pointerDown_) return SelectionState::Pressed;
    if (pointerInside_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::Awake() {
    if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() { ApplyState(true); }

void Selectable::OnDisable() {
    pointerDown_ = false;
    pointerInside_ = false;
    ApplyState(true);
}

void Selectable::LateUpdate() { ApplyState(); }

void Selectable::ApplyState(bool force) {
    const SelectionState s = currentSelectionState();
    // applied_ starts out as Normal, so without appliedOnce_ a first unforced Normal would never
    // be painted.
    if (!force && appliedOnce_ && s == applied_) return;
    applied_ = s;
    appliedOnce_ = true;
    Graphic* g = targetGraphic.get();
    if (!g) return;
    if (transition != Transition::ColorTint) {
        g->rendererColor = Color::white();
        return;
    }
    Color c = colors.normalColor;
    switch (s) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    g->rendererColor = c * colors.colorMultiplier;
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    pointerDown_ = true;
    ApplyState();
}

// No IsInteractable() test here, so a press also ends on a widget that was disabled while held.
void Selectable::OnPointerUp(PointerEventData&) {
    pointerDown_ = false;
    ApplyState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    pointerInside_ = true;
    ApplyState();
}

void Selectable::OnPointerExit(PointerEventData&) {
    pointerInside_ = false;
    ApplyState();
}

}  // namespace engine
