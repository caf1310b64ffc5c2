// Toggle: an on/off switch. A click (while interactable) flips isOn; a change calls onValueChanged with the new
// state. The check-mark graphic is shown while on (its rendererColor alpha is 1 when on, 0 when off).
#pragma once

#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Toggle : public Selectable, public IPointerClickHandler {
    STL_COMPONENT(Toggle)
public:
    Ref<Graphic> graphic;
    UIEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void set_isOn(bool on) { Set(on, true); }
    void SetIsOnWithoutNotify(bool on) { Set(on, false); }

    void OnEnable() override;
    void OnPointerClick(PointerEventData& e) override;

private:
    void Set(bool on, bool notify);
    void ShowMark();

    bool isOn_ = true;
};

}  // namespace engine
