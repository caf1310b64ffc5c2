// Selectable: the base of interactive widgets (buttons, sliders, toggles). It tracks whether the widget is
// pressed and tints its target graphic by state.
//
// A selectable reacts to touch only when IsInteractable(): its own `interactable` flag and those of its canvas
// groups. The tint (ColorTint transition) is written to the target graphic's rendererColor: the state's colour
// times colorMultiplier, applied at once when the state changes (checked on every event and once a frame).
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"

namespace engine {

struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor{245.0f / 255.0f, 245.0f / 255.0f, 245.0f / 255.0f, 1.0f};
    Color pressedColor{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 1.0f};
    Color disabledColor{200.0f / 255.0f, 200.0f / 255.0f, 200.0f / 255.0f, 128.0f / 255.0f};
    float colorMultiplier = 1.0f;
};

class Selectable : public Component,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler {
    STL_COMPONENT(Selectable)
public:
    enum class Transition { None, ColorTint };
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    // The graphic that is tinted. When unset at creation, the first Graphic on the same object.
    Ref<Graphic> targetGraphic;

    // Own flag and canvas groups.
    bool IsInteractable() const;
    SelectionState currentSelectionState() const;
    bool isPointerDown() const { return pointerDown_; }
    bool isPointerInside() const { return pointerInside_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void OnPointerEnter(PointerEventData& e) override;
    void OnPointerExit(PointerEventData& e) override;

protected:
    void ApplyState(bool force = false);

private:
    bool pointerDown_ = false;
    bool pointerInside_ = false;
    SelectionState applied_ = SelectionState::Normal;
    bool appliedOnce_ = false;
};

}  // namespace engine
