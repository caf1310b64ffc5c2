// Button: a selectable that runs its onClick listeners when clicked (pressed and released over it) while
// interactable, canvas groups included.
//
// Instantiate copies the listener list as it is: listeners that refer to objects inside the copied tree still
// refer to the originals, so wire those after copying.
#pragma once

#include "engine/ui/selectable.h"
#include "engine/ui/ui_event.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler {
    STL_COMPONENT(Button)
public:
    UIEvent<> onClick;

    void OnPointerClick(PointerEventData& e) override;
    // Clicks the button from code (ignored while it is not active or not interactable).
    void Press();
};

}  // namespace engine
