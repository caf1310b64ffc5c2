// PauseKey: the HUD's buttons through keys. Escape on a keyboard, the phone's back key and a gamepad's Start
// press the HUD's pause button while the pause popup is closed, and the popup's continue button while it is
// open. R on a keyboard and a gamepad's Y press the HUD's reset button.
//
// A key press is a tap on that button and nothing more: it runs the button's own click handlers, and only when a
// finger tapping the button's centre would reach it. So the key does nothing while the button is hidden or not
// interactable, or while something covers it: the intro overlay, the lose, win, rating or mode-unlock popups,
// or an ad on screen.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"

namespace game {

class PauseKey : public engine::Component {
    STL_COMPONENT(PauseKey)
public:
    engine::Ref<engine::Button> pauseButton;     // on the HUD: opens the pause popup
    engine::Ref<engine::GameObject> pausePopup;  // open while its object is active
    engine::Ref<engine::Button> continueButton;  // in the popup: closes it
    engine::Ref<engine::Button> resetButton;     // on the HUD: the car back on the track

    // Whether one of the pause keys went down this frame.
    static bool KeyPressed();
    // Whether one of the reset keys went down this frame.
    static bool ResetKeyPressed();
    // Taps `button` as a finger would; false (and nothing happens) when no tap could reach it now.
    static bool Tap(engine::Button* button);

    void Update() override;
};

}  // namespace game
