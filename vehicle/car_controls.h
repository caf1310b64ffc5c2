// How the player's hands become the car's inputs.
//
// Four touch control schemes, chosen in the game's settings:
//   0 TouchButtons   gas, brake, left, right and handbrake buttons
//   1 Tilt           steering by tilting the device (accelerometer x); gas, brake and handbrake buttons
//   2 SteeringWheel  an on-screen wheel turned with a finger; gas, brake and handbrake buttons
//   3 Joystick       one stick: x steers, up is gas, down is brake; handbrake button
// Keyboard and gamepad always work as well and map onto the same inputs: "Horizontal" steers, "Vertical" up is
// gas and down is brake (W/S, arrows, left stick), the "Throttle" / "Brake" axes (triggers) add to them, Space
// or the gamepad's B button is the handbrake. Where touch and keys both ask for something the stronger wins.
//
// `MapControls` is the mapping itself (a pure function). The touch widgets (TouchPedal, TouchSteeringWheel,
// TouchJoystick) turn the frame's touches into `TouchControlState`; `CarControls` (on the dashboard) runs the
// whole chain every frame and drives the player car.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "vehicle/drivetrain.h"

namespace engine {

class CarController;

enum class ControlScheme { TouchButtons = 0, Tilt = 1, SteeringWheel = 2, Joystick = 3 };
inline constexpr int kControlSchemeCount = 4;

struct TouchControlState {
    bool gas = false;
    bool brake = false;
    bool left = false;
    bool right = false;
    bool handbrake = false;
    float tiltX = 0;         // device acceleration along its x axis, in g
    float wheelAngle = 0;    // on-screen steering wheel, degrees, positive to the right
    Vector2 joystick;        // stick offset, each axis -1..1
};

struct KeyboardControlState {
    float horizontal = 0;  // -1..1
    float vertical = 0;    // -1..1
    float throttleAxis = 0;  // 0..1
    float brakeAxis = 0;     // 0..1
    bool handbrake = false;
};

struct ControlTuning {
    float tiltFullLock = 0.45f;    // tilt (g) that gives full steering
    float tiltDeadZone = 0.04f;
    float wheelFullLock = 180.0f;  // on-screen wheel angle (degrees) that gives full steering
    float joystickDeadZone = 0.15f;
};

CarInputs MapControls(ControlScheme scheme, const TouchControlState& touch, const KeyboardControlState& keys,
                      const ControlTuning& tuning = {});

// The keyboard / gamepad part of this frame, read from engine Input.
KeyboardControlState ReadKeyboardControls();

// ---- touch widgets ----
// Interface widgets under an overlay canvas; they take their fingers from the engine's EventSystem (so a popup
// drawn over the controls blocks them). Each needs a ray-cast target Graphic (an Image) on its object.

// How a control shows that a finger holds it: its drawn face (a child, so the touch area itself never changes)
// shrinks a little and its tinted part takes the held colour. Every part is optional.
struct HeldLook {
    Ref<RectTransform> face;
    Ref<Graphic> tint;
    Color idleColor = Color::white();
    Color heldColor = Color::white();
    float heldScale = 1.0f;
    void Apply(bool held) const;
};

// A hold button: `pressed` while at least one finger that went down on it is still down.
class TouchPedal : public Component, public IPointerDownHandler, public IPointerUpHandler {
    STL_COMPONENT(TouchPedal)
public:
    HeldLook look;
    bool pressed() const { return !fingers_.empty(); }
    void OnPointerDown(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Update() override { look.Apply(pressed()); }
    void OnDisable() override;

private:
    std::vector<int> fingers_;
};

// A wheel the finger turns: the angle follows the finger's rotation around the wheel's centre, up to
// ±maxAngle; released, it springs back to 0 at returnSpeed degrees per second. The widget's own rotation shows
// the angle.
class TouchSteeringWheel : public Component,
                           public IPointerDownHandler,
                           public IDragHandler,
                           public IPointerUpHandler {
    STL_COMPONENT(TouchSteeringWheel)
public:
    float maxAngle = 180;
    float returnSpeed = 720;
    float angle = 0;  // degrees, positive to the right (clockwise on screen)
    HeldLook look;
    bool held() const { return finger_ >= 0; }
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Update() override;
    void OnDisable() override;

private:
    float FingerAngle(const Vector2& screen) const;
    int finger_ = -1;
    float lastFingerAngle_ = 0;
};

// A stick: `value` is the finger's offset from the widget's centre over its radius (half its smaller side),
// each axis -1..1 and no longer than 1; 0 when released. The optional knob is moved to show it.
class TouchJoystick : public Component, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
    STL_COMPONENT(TouchJoystick)
public:
    Vector2 value;
    Ref<RectTransform> knob;
    HeldLook look;  // usually on the knob
    bool held() const { return finger_ >= 0; }
    void OnPointerDown(PointerEventData& e) override;
    void OnDrag(PointerEventData& e) override;
    void OnPointerUp(PointerEventData& e) override;
    void Update() override { look.Apply(held()); }
    void OnDisable() override;

private:
    void Follow(const Vector2& screen);
    int finger_ = -1;
};

// Reads the widgets of the active scheme and the keyboard, and feeds the player car every frame (only while
// the car is controllable; the car ignores inputs otherwise). Runs before the cars' own updates.
class CarControls : public Component {
    STL_COMPONENT(CarControls)
public:
    Ref<TouchPedal> gas, brake, left, right, handbrake;
    Ref<TouchSteeringWheel> wheel;
    Ref<TouchJoystick> joystick;
    // Widgets shown per scheme (the pedals of the first scheme, the wheel, the stick ...).
    std::vector<Ref<GameObject>> buttonsOnly;   // left / right buttons
    std::vector<Ref<GameObject>> pedals;        // gas / brake (hidden with the joystick)
    Ref<GameObject> wheelObject, joystickObject;
    Ref<GameObject> tiltHint;                   // shown with the tilt scheme only
    ControlTuning tuning;

    int ExecutionOrder() const override { return -100; }
    void Update() override;
    // Shows the widgets of `scheme`, hides the others.
    void ApplyScheme(ControlScheme scheme);
    // What the controls asked for this frame (for tests and the dashboard).
    const CarInputs& lastInputs() const { return last_; }
    TouchControlState ReadTouchState() const;

private:
    CarInputs last_;
    int appliedScheme_ = -1;
};

}  // namespace engine
