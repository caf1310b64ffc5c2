/*
 * Turns touches, tilt, keys and gamepad axes into one CarInputs per frame for the active player
 * car. The widgets keep state between pointer events: a pedal holds the ids of the fingers on it,
 * while the wheel and the stick belong to one finger at a time, with -1 meaning free.
 * CarControls::Update polls that state: it switches the visible widgets if the scheme changed,
 * takes a touch and a keyboard snapshot, maps them and passes the result on. The mapping keeps no
 * state of its own.
 */
#include "vehicle/car_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/math/mathf.h"
#include "engine/time/time.h"
#include "engine/ui/rect_transform.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace engine {

namespace {
// Rescales what lies beyond the dead zone, so the output grows from 0 instead of jumping at its
// edge: with dz 0.15, an input of 0.575 gives 0.425 / 0.85 = 0.5. dz must stay below 1.
float DeadZone(float v, float dz) {
    const float a = std::abs(v);
    if (a <= dz) return 0;
    return Mathf::Sign(v) * std::min(1.0f, (a - dz) / (1 - dz));
}
// Compares sizes but returns the signed value, so -0.8 beats 0.5; a plain max would lose left
// steering. A tie goes to a.
float Stronger(float a, float b) { return std::abs(a) >= std::abs(b) ? a : b; }

// The midpoint of two opposite corners is the rectangle's centre wherever its pivot lies.
Vector2 ScreenCentre(const Component* c) {
    auto* rt = dynamic_cast<RectTransform*>(c->transform());
    if (!rt) return Vector2(c->transform()->position().x, c->transform()->position().y);
    const auto corners = rt->GetWorldCorners();
    return Vector2((corners[0].x + corners[2].x) * 0.5f, (corners[0].y + corners[2].y) * 0.5f);
}
// Never below 1, because Follow divides by it.
float ScreenRadius(const Component* c) {
    auto* rt = dynamic_cast<RectTransform*>(c->transform());
    if (!rt) return 1;
    const auto corners = rt->GetWorldCorners();
    return std::max(1.0f, 0.5f * std::min(std::abs(corners[2].x - corners[0].x), std::abs(corners[2].y - corners[0].y)));
}
}  // namespace

CarInputs MapControls(ControlScheme scheme, const TouchControlState& touch, const KeyboardControlState& keys,
                      const ControlTuning& tuning) {
    CarInputs in;
    // The pedal flags are the default for gas and brake; the joystick case replaces both, so
    // pedals count for nothing there.
    float touchSteer = 0, touchGas = touch.gas ? 1.0f : 0.0f, touchBrake = touch.brake ? 1.0f : 0.0f;
    switch (scheme) {
        case ControlScheme::TouchButtons:
            touchSteer = (touch.right ? 1.0f : 0.0f) - (touch.left ? 1.0f : 0.0f);
            break;
        case ControlScheme::Tilt: {
            // Tilting the device to the right (right edge down) reads as positive x.
            const float a = std::abs(touch.tiltX);
            // With the default tuning a tilt of 0.245 gives 0.205 / 0.41 = 0.5. The 0.01 floor
            // keeps the divisor positive when full lock is not above the dead zone.
            const float k = Mathf::Clamp01((a - tuning.tiltDeadZone) /
                                           std::max(0.01f, tuning.tiltFullLock - tuning.tiltDeadZone));
            touchSteer = touch.tiltX >= 0 ? k : -k;
            break;
        }
        case ControlScheme::SteeringWheel:
            touchSteer = Mathf::Clamp(touch.wheelAngle / tuning.wheelFullLock, -1.0f, 1.0f);
            break;
        case ControlScheme::Joystick: {
            const float x = DeadZone(touch.joystick.x, tuning.joystickDeadZone);
            const float y = DeadZone(touch.joystick.y, tuning.joystickDeadZone);
            touchSteer = x;
            // One axis is split by sign, so the stick can't ask for gas and brake together.
            touchGas = std::max(0.0f, y);
            touchBrake = std::max(0.0f, -y);
            break;
        }
    }
    const float keySteer = Mathf::Clamp(keys.horizontal, -1.0f, 1.0f);
    const float keyGas = std::max(Mathf::Clamp01(keys.vertical), Mathf::Clamp01(keys.throttleAxis));
    const float keyBrake = std::max(Mathf::Clamp01(-keys.vertical), Mathf::Clamp01(keys.brakeAxis));
    in.steer = Stronger(touchSteer, keySteer);
    in.throttle = std::max(touchGas, keyGas);
    in.brake = std::max(touchBrake, keyBrake);
    in.handbrake = (touch.handbrake || keys.handbrake) ? 1.0f : 0.0f;
    return in;
}

KeyboardControlState ReadKeyboardControls() {
    KeyboardControlState k;
    k.horizontal = Input::GetAxis("Horizontal");
    k.vertical = Input::GetAxis("Vertical");
    k.throttleAxis = Input::GetAxis("Throttle");
    k.brakeAxis = Input::GetAxis("Brake");
    k.handbrake = Input::GetKey(Key::Space) || Input::GetKey(Key::GamepadB);
    return k;
}

// ---- widgets ----

void HeldLook::Apply(bool held) const {
    if (RectTransform* f = face.get()) {
        const float k = held ? heldScale : 1.0f;
        f->set_localScale(Vector3(k, k, 1));
    }
    if (Graphic* g = tint.get()) g->color = held ? heldColor : idleColor;
}

void TouchPedal::OnPointerDown(PointerEventData& e) {
    // One entry per finger: with two fingers down, lifting one leaves the pedal pressed.
    if (std::find(fingers_.begin(), fingers_.end(), e.pointerId) == fingers_.end()) fingers_.push_back(e.pointerId);
}
void TouchPedal::OnPointerUp(PointerEventData& e) {
    fingers_.erase(std::remove(fingers_.begin(), fingers_.end(), e.pointerId), fingers_.end());
}
void TouchPedal::OnDisable() {
    // Without this, a finger held while the pedal is disabled could still count as pressed once it
    // is enabled again.
    fingers_.clear();
    look.Apply(false);
}

float TouchSteeringWheel::FingerAngle(const Vector2& screen) const {
    const Vector2 d = screen - ScreenCentre(this);
    // Screen y is up; clockwise turns are positive.
    return -std::atan2(d.y, d.x) * Mathf::Rad2Deg;
}
void TouchSteeringWheel::OnPointerDown(PointerEventData& e) {
    if (finger_ >= 0) return;
    finger_ = e.pointerId;
    e.useDragThreshold = false;
    // Only changes from this angle turn the wheel, so gripping it anywhere doesn't make it jump.
    lastFingerAngle_ = FingerAngle(e.position);
}
void TouchSteeringWheel::OnDrag(PointerEventData& e) {
    if (e.pointerId != finger_) return;
    const float a = FingerAngle(e.position);
    // atan2 wraps at ±180: going from 179 to -179 gives -358, which the loops turn into the real
    // +2.
    float delta = a - lastFingerAngle_;
    while (delta > 180) delta -= 360;
    while (delta < -180) delta += 360;
    lastFingerAngle_ = a;
    // The finger's angle is stored unclamped, so at full lock turning back moves the wheel at
    // once, with no overshoot to undo.
    angle = Mathf::Clamp(angle + delta, -maxAngle, maxAngle);
}
void TouchSteeringWheel::OnPointerUp(PointerEventData& e) {
    if (e.pointerId == finger_) finger_ = -1;
}
void TouchSteeringWheel::Update() {
    if (finger_ < 0 && angle != 0) {
        const float step = returnSpeed * Time::deltaTime();
        // The last step lands on 0 exactly: at 720 degrees per second and a 0.02 s frame the step
        // is 14.4, so 10 becomes 0 instead of swinging to -4.4.
        angle = std::abs(angle) <= step ? 0.0f : angle - Mathf::Sign(angle) * step;
    }
    // Negated because a positive z rotation turns counterclockwise.
    transform()->set_localEulerAngles(Vector3(0, 0, -angle));
    look.Apply(held());
}
void TouchSteeringWheel::OnDisable() {
    finger_ = -1;
    angle = 0;
    transform()->set_localEulerAngles(Vector3::zero());
    look.Apply(false);
}

void TouchJoystick::Follow(const Vector2& screen) {
    const float radius = ScreenRadius(this);
    Vector2 v = (screen - ScreenCentre(this)) / radius;
    // Shortens to the unit circle but keeps the direction: with radius 100, an offset of (300,
    // 400) becomes (0.6, 0.8) and the knob goes to (60, 80).
    if (v.magnitude() > 1) v = v.normalized();
    value = v;
    if (RectTransform* k = knob.get()) k->set_anchoredPosition(v * radius);
}
void TouchJoystick::OnPointerDown(PointerEventData& e) {
    if (finger_ >= 0) return;
    finger_ = e.pointerId;
    e.useDragThreshold = false;
    Follow(e.position);
}
void TouchJoystick::OnDrag(PointerEventData& e) {
    if (e.pointerId == finger_) Follow(e.position);
}
void TouchJoystick::OnPointerUp(PointerEventData& e) {
    if (e.pointerId != finger_) return;
    finger_ = -1;
    // The stick centres at once on release, unlike the wheel, which turns back over several
    // frames.
    value = Vector2::zero();
    if (RectTransform* k = knob.get()) k->set_anchoredPosition(Vector2::zero());
}
void TouchJoystick::OnDisable() {
    finger_ = -1;
    value = Vector2::zero();
    if (RectTransform* k = knob.get()) k->set_anchoredPosition(Vector2::zero());
    look.Apply(false);
}

// ---- the chain ----

TouchControlState CarControls::ReadTouchState() const {
    TouchControlState t;
    // A missing or inactive pedal reads as released. The wheel and stick need no such check, since
    // their OnDisable zeroes what is read here.
    t.gas = gas && gas->isActiveAndEnabled() && gas->pressed();
    t.brake = brake && brake->isActiveAndEnabled() && brake->pressed();
    t.left = left && left->isActiveAndEnabled() && left->pressed();
    t.right = right && right->isActiveAndEnabled() && right->pressed();
    t.handbrake = handbrake && handbrake->isActiveAndEnabled() && handbrake->pressed();
    t.tiltX = Input::acceleration().x;
    t.wheelAngle = wheel ? wheel->angle : 0.0f;
    t.joystick = joystick ? joystick->value : Vector2::zero();
    return t;
}

void CarControls::ApplyScheme(ControlScheme scheme) {
    appliedScheme_ = static_cast<int>(scheme);
    for (auto& go : buttonsOnly)
        if (go) go->SetActive(scheme == ControlScheme::TouchButtons);
    for (auto& go : pedals)
        if (go) go->SetActive(scheme != ControlScheme::Joystick);
    if (wheelObject) wheelObject->SetActive(scheme == ControlScheme::SteeringWheel);
    if (joystickObject) joystickObject->SetActive(scheme == ControlScheme::Joystick);
    if (tiltHint) tiltHint->SetActive(scheme == ControlScheme::Tilt);
}

void CarControls::Update() {
    VehicleSystem& vs = VehicleSystem::Get();
    const ControlScheme scheme = vs.controlScheme();
    // appliedScheme_ starts at -1, which matches no scheme, so the first Update always sets the
    // widgets' visibility.
    if (static_cast<int>(scheme) != appliedScheme_) ApplyScheme(scheme);
    // Stored even when there is no player car, so lastInputs stays current.
    last_ = MapControls(scheme, ReadTouchState(), ReadKeyboardControls(), tuning);
    if (CarController* car = vs.activePlayerCar()) car->SetPlayerInputs(last_);
}

}  // namespace engine
