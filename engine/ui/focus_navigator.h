// FocusNavigator: an interface played with keys or a gamepad. The arrow keys (or W A S D, a gamepad's pad or
// left stick) move a visible focus frame between the buttons on screen, Return, Space or a gamepad's A presses
// the focused one.
//
// Buttons are found, not listed: every active, interactable Button that a finger tapping its centre would
// reach is a candidate (so a popup that covers a screen takes the focus to its own buttons, a locked or hidden
// button is skipped, so is one with nothing drawn (a hidden control), and buttons added later by any screen are navigable without wiring). A press is that tap:
// the button's own click listeners run, nothing more.
//
// The focus shows only while keys are used: the first key press brings it up on the screen's main button (the
// largest candidate; of equal ones, the one nearest the middle of the screen), a touch or click hides it. When
// the focused button goes (the screen changed), the focus moves to the new screen's main button. A move goes to
// the nearest candidate in that direction (distance along it plus twice the distance across it); with none
// there the focus stays.
//
// The frame is drawn on the navigator's own canvas (sorting order `sortingOrder`, above the screens, below the
// loading panel), as four bars around the focused button, pulsing gently on the real clock.
#pragma once

#include <array>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"

namespace engine {

class FocusNavigator : public Component {
    STL_COMPONENT(FocusNavigator)
public:
    Color frameColor{1.0f, 0.8f, 0.2f, 1.0f};
    float frameWidth = 6;    // pixels
    float framePadding = 6;  // pixels outside the button's rectangle
    float stickThreshold = 0.6f;
    float repeatDelay = 0.4f, repeatInterval = 0.16f;  // a held stick, real seconds

    // A canvas at `sortingOrder` holding a navigator and its frame.
    static FocusNavigator* Create(int sortingOrder);

    // Whether a tap at the button's centre would reach it now (active, interactable, top-most there).
    static bool Reaches(const Button* button);
    // Every button that could be pressed now and is seen.
    static std::vector<Button*> Candidates();

    Button* focused() const { return shown_ ? focused_.get() : nullptr; }
    bool shown() const { return shown_; }
    // Shows the focus (on the main button when none is focused). False when nothing can be focused.
    bool Show();
    void Hide();
    // Moves the focus one step in `direction` (screen axes, +y up); shows it first when hidden.
    bool Move(Vector2 direction);
    // Presses the focused button as a tap would. False when none is focused or it cannot be reached.
    bool PressFocused();

    void Awake() override;
    void Update() override;
    void LateUpdate() override;

private:
    static Button* MainButton(const std::vector<Button*>& candidates);
    bool ReadKeys();
    void PlaceFrame();

    Ref<Button> focused_;
    bool shown_ = false;
    std::array<Ref<Image>, 4> bars_;
    int stickDir_ = -1;  // the direction the stick holds (0 right, 1 left, 2 up, 3 down), -1 none
    double stickNext_ = 0;
};

}  // namespace engine
