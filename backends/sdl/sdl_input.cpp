/*
 * Turns SDL's event queue into engine input and application events. Pump drains the queue and
 * hands each event to Handle, which picks a handler by type; mouse and finger positions are
 * converted to pixels with y pointing up before they are queued on the engine's Input. The left
 * mouse button also acts as a touch, tracked across events by mouseDown_ and mousePos_. Minimizing
 * and focus loss meet in UpdatePause, which posts a pause or resume only when the combined state
 * changes. A quit request is latched, and Pump returns false from then on.
 */
#include "backends/sdl/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>

#include "backends/sdl/sdl_app.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/log/log.h"

namespace engine {

namespace {

// Maps by scancode, the physical key position, so W, A, S and D stay in the same place on other
// keyboard layouts. Keys not listed give Key::None, which HandleKey drops.
Key KeyFor(SDL_Scancode s) {
    switch (s) {
        case SDL_SCANCODE_W: return Key::W;
        case SDL_SCANCODE_A: return Key::A;
        case SDL_SCANCODE_S: return Key::S;
        case SDL_SCANCODE_D: return Key::D;
        case SDL_SCANCODE_R: return Key::R;
        case SDL_SCANCODE_P: return Key::P;
        case SDL_SCANCODE_F11: return Key::F11;
        case SDL_SCANCODE_UP: return Key::Up;
        case SDL_SCANCODE_DOWN: return Key::Down;
        case SDL_SCANCODE_LEFT: return Key::Left;
        case SDL_SCANCODE_RIGHT: return Key::Right;
        case SDL_SCANCODE_SPACE: return Key::Space;
        case SDL_SCANCODE_ESCAPE: return Key::Escape;
        case SDL_SCANCODE_AC_BACK: return Key::Back;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER: return Key::Return;
        case SDL_SCANCODE_BACKSPACE: return Key::Backspace;
        case SDL_SCANCODE_LSHIFT: return Key::LeftShift;
        case SDL_SCANCODE_1: return Key::Alpha1;
        case SDL_SCANCODE_2: return Key::Alpha2;
        case SDL_SCANCODE_3: return Key::Alpha3;
        case SDL_SCANCODE_4: return Key::Alpha4;
        default: return Key::None;
    }
}

// The d-pad gives the same keys as the keyboard's arrows, so code that reads those needs no extra
// case for a pad.
Key ButtonFor(Uint8 b) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A: return Key::GamepadA;
        case SDL_CONTROLLER_BUTTON_B: return Key::GamepadB;
        case SDL_CONTROLLER_BUTTON_X: return Key::GamepadX;
        case SDL_CONTROLLER_BUTTON_Y: return Key::GamepadY;
        case SDL_CONTROLLER_BUTTON_START: return Key::GamepadStart;
        case SDL_CONTROLLER_BUTTON_BACK: return Key::GamepadBack;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return Key::GamepadLeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return Key::GamepadRightShoulder;
        case SDL_CONTROLLER_BUTTON_DPAD_UP: return Key::Up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Key::Down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Key::Left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Key::Right;
        default: return Key::None;
    }
}

// Stick values with a dead zone, -1..1.
float Stick(Sint16 v) {
    float f = static_cast<float>(v) / 32767.0f;
    const float dead = 0.15f;
    if (std::fabs(f) < dead) return 0.0f;
    // Rescaled so the output starts at 0 at the edge of the dead zone instead of jumping to 0.15.
    // A raw 16384 is about 0.5 and gives (0.5 - 0.15) / 0.85 = 0.41. SDL's minimum, -32768, lands
    // just below -1, which the clamp corrects.
    return std::clamp((f - std::copysign(dead, f)) / (1.0f - dead), -1.0f, 1.0f);
}

// SDL numbers the buttons left 1, middle 2, right 3, while the engine gets left 0, right 1, middle
// 2. Other buttons give -1 and are not queued.
int MouseButtonIndex(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

}  // namespace

SdlEventPump::SdlEventPump(Engine& engine, SdlWindow* window) : engine_(engine), window_(window) {
    // Pads can only be opened when the game controller subsystem was started; without it the map
    // stays empty here. Pads are filed under their joystick instance id, which stays the same
    // while a device index can shift as pads come and go.
    if (SDL_WasInit(SDL_INIT_GAMECONTROLLER)) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_IsGameController(i))
                if (SDL_GameController* c = SDL_GameControllerOpen(i))
                    controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
    }
}

SdlEventPump::~SdlEventPump() {
    for (auto& [id, c] : controllers_) SDL_GameControllerClose(static_cast<SDL_GameController*>(c));
}

// Converts SDL window coordinates (origin at the top left) to drawable pixels with the origin at
// the bottom left. In a 1280x720 window with a 2560x1440 drawable, (100, 50) becomes (200, 1440 -
// 100 = 1340). Without a window there is no scale to apply, and only y is flipped, using the
// screen height from the facts.
Vector2 SdlEventPump::ToPixels(int x, int y) const {
    if (!window_) return Vector2(static_cast<float>(x), static_cast<float>(engine_.facts().screenHeight - y));
    int ww = 1, wh = 1, dw = 1, dh = 1;
    window_->WindowSize(ww, wh);
    window_->DrawableSize(dw, dh);
    float sx = ww > 0 ? static_cast<float>(dw) / static_cast<float>(ww) : 1.0f;
    float sy = wh > 0 ? static_cast<float>(dh) / static_cast<float>(wh) : 1.0f;
    return Vector2(static_cast<float>(x) * sx, static_cast<float>(dh) - static_cast<float>(y) * sy);
}

// SDL gives finger positions as fractions of the window, so no dpi scale is needed. On a 1920x1080
// screen (0.25, 0.25) becomes (480, 810).
Vector2 SdlEventPump::FingerToPixels(float x, float y) const {
    const float w = static_cast<float>(engine_.facts().screenWidth), h = static_cast<float>(engine_.facts().screenHeight);
    return Vector2(x * w, (1.0f - y) * h);
}

void SdlEventPump::UpdatePause() {
    const bool shouldPause = minimized_ || !focused_;
    // Minimizing often brings a focus loss as well; the second cause finds the state unchanged and
    // posts nothing. Likewise, play resumes only when both causes are gone.
    if (shouldPause == paused_) return;
    paused_ = shouldPause;
    engine_.PostAppEvent(paused_ ? AppEvent::Pause : AppEvent::Resume);
}

// Ends a held mouse touch as Canceled rather than Ended, so that it can be told from a normal
// release, and reports the left button as up. If the real release arrives later, HandleMouseButton
// finds mouseDown_ already false and sends no second end of the touch.
void SdlEventPump::CancelMouseTouch() {
    if (!mouseDown_) return;
    mouseDown_ = false;
    engine_.input().QueueTouch(Input::kMouseFingerId, TouchPhase::Canceled, mousePos_);
    engine_.input().QueueMouseButton(0, false, mousePos_);
}

// Asks for the end of the run through SDL's queue, so the request takes the same path as one from
// the system and is seen when Pump next reaches it. SDL_PushEvent copies the event, so the local
// variable is enough.
void SdlEventPump::PushQuit() {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// Handles all waiting events even when a quit is among them, so input queued behind it still
// reaches the engine before the caller sees false.
bool SdlEventPump::Pump() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) Handle(e);
    return !quit_;
}

// The first quit request of the run tells the engine; later ones change nothing.
void SdlEventPump::RequestQuit() {
    if (quit_) return;
    quit_ = true;
    engine_.PostAppEvent(AppEvent::Quit);
}

void SdlEventPump::Handle(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
        case SDL_APP_TERMINATING:
            RequestQuit();
            break;
        case SDL_APP_WILLENTERBACKGROUND:
            // Shares the flag with window minimizing, so going to the background on a phone pauses
            // in the same way.
            minimized_ = true;
            UpdatePause();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            minimized_ = false;
            UpdatePause();
            break;
        case SDL_WINDOWEVENT:
            HandleWindow(e);
            break;
        case SDL_MOUSEMOTION:
            HandleMouseMotion(e);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            HandleMouseButton(e);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            HandleFinger(e);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            HandleKey(e);
            break;
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            HandleController(e);
            break;
        default:
            break;
    }
}

void SdlEventPump::HandleWindow(const SDL_Event& e) {
    // Events of other windows are ignored; with no window set, each window event is accepted.
    if (window_ && e.window.windowID != window_->id()) return;
    switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            RequestQuit();
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN:
            // Done before the pause is posted, because the release of the button may not reach
            // this window any more.
            CancelMouseTouch();
            minimized_ = true;
            UpdatePause();
            break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_MAXIMIZED:
            // Clears only one of the two causes: a window restored without focus stays paused
            // until the focus returns.
            minimized_ = false;
            UpdatePause();
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            // The check drops repeated focus events. The two cases mirror each other: FocusLost
            // comes before the pause, and FocusGained after the resume.
            if (focused_) {
                CancelMouseTouch();
                focused_ = false;
                engine_.PostAppEvent(AppEvent::FocusLost);
                UpdatePause();
            }
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            if (!focused_) {
                focused_ = true;
                UpdatePause();
                engine_.PostAppEvent(AppEvent::FocusGained);
            }
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
            // FingerToPixels reads the screen size from these facts, so they must follow each size
            // change.
            if (window_) window_->UpdateFacts(engine_.facts());
            break;
        default:
            break;
    }
}

// Every motion feeds the mouse position and delta; while the left button is held it also moves the mouse touch.
void SdlEventPump::HandleMouseMotion(const SDL_Event& e) {
    // SDL also makes mouse events out of touches. HandleFinger already reports those, so taking
    // them here would count each touch twice.
    if (e.motion.which == SDL_TOUCH_MOUSEID) return;
    Input& in = engine_.input();
    Vector2 p = ToPixels(e.motion.x, e.motion.y);
    // The first motion has no earlier position to compare with, so its delta is zero rather than a
    // jump from the origin.
    Vector2 delta = hasMousePos_ ? p - mousePos_ : Vector2::zero();
    mousePos_ = p;
    hasMousePos_ = true;
    in.QueueMouseMove(p, delta);
    if (mouseDown_) in.QueueTouch(Input::kMouseFingerId, TouchPhase::Moved, p);
}

// A button at a new position moves the mouse there first; the left button begins and ends the mouse touch.
void SdlEventPump::HandleMouseButton(const SDL_Event& e) {
    if (e.button.which == SDL_TOUCH_MOUSEID) return;
    Input& in = engine_.input();
    const bool down = e.type == SDL_MOUSEBUTTONDOWN;
    Vector2 p = ToPixels(e.button.x, e.button.y);
    // Taking the position over first makes the comparison below equal, so a first click sends no
    // false movement.
    if (!hasMousePos_) {
        mousePos_ = p;
        hasMousePos_ = true;
    }
    if (p != mousePos_) {
        in.QueueMouseMove(p, p - mousePos_);
        if (mouseDown_) in.QueueTouch(Input::kMouseFingerId, TouchPhase::Moved, p);
        mousePos_ = p;
    }
    int b = MouseButtonIndex(e.button.button);
    if (b >= 0) in.QueueMouseButton(b, down, p);
    // Acts only on a change, so a release after CancelMouseTouch, or a repeated press, does not
    // begin or end a touch.
    if (b == 0 && down != mouseDown_) {
        mouseDown_ = down;
        in.QueueTouch(Input::kMouseFingerId, down ? TouchPhase::Began : TouchPhase::Ended, p);
    }
}

// A finger going down takes the lowest free engine finger id; it keeps it until it goes up.
void SdlEventPump::HandleFinger(const SDL_Event& e) {
    Input& in = engine_.input();
    const Vector2 p = FingerToPixels(e.tfinger.x, e.tfinger.y);
    if (e.type == SDL_FINGERDOWN) {
        // SDL's finger ids can be any number, while these stay small and are reused. With fingers
        // 0 and 1 down, lifting 0 frees it, and the next finger down gets 0 again.
        int id = 0;
        while (std::any_of(fingers_.begin(), fingers_.end(), [id](const auto& kv) { return kv.second == id; })) ++id;
        fingers_[e.tfinger.fingerId] = id;
        in.QueueTouch(id, TouchPhase::Began, p);
        return;
    }
    auto it = fingers_.find(e.tfinger.fingerId);
    // Motion or release of a finger whose start was not seen has no engine id and is dropped.
    if (it == fingers_.end()) return;
    if (e.type == SDL_FINGERMOTION) {
        in.QueueTouch(it->second, TouchPhase::Moved, p);
    } else {
        in.QueueTouch(it->second, TouchPhase::Ended, p);
        fingers_.erase(it);
    }
}

void SdlEventPump::HandleKey(const SDL_Event& e) {
    const bool down = e.type == SDL_KEYDOWN;
    // The system repeats a held key as further key-down events; only the first press is passed on.
    if (down && e.key.repeat) return;
    Key k = KeyFor(e.key.keysym.scancode);
    if (k == Key::None) return;
    engine_.input().QueueKey(k, down);
    if (k == Key::F11 && down && window_) window_->ToggleFullscreen();
}

// Game pads coming and going, their buttons as keys, the left stick and the triggers as axes.
void SdlEventPump::HandleController(const SDL_Event& e) {
    Input& in = engine_.input();
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // For an added pad, which is a device index; for a removed one it is the instance id,
            // the key of controllers_. The two must not be mixed up.
            if (SDL_IsGameController(e.cdevice.which))
                if (SDL_GameController* c = SDL_GameControllerOpen(e.cdevice.which)) {
                    controllers_[SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c))] = c;
                    Log::Info("game pad connected: {}", SDL_GameControllerName(c) ? SDL_GameControllerName(c) : "?");
                }
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            if (auto it = controllers_.find(e.cdevice.which); it != controllers_.end()) {
                SDL_GameControllerClose(static_cast<SDL_GameController*>(it->second));
                controllers_.erase(it);
                // A pad that is gone sends no more axis events, so a stick or trigger held at that
                // moment would otherwise keep its last value. The pads share these four axes.
                in.SetAxis("Horizontal", 0);
                in.SetAxis("Vertical", 0);
                in.SetAxis("Throttle", 0);
                in.SetAxis("Brake", 0);
            }
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            Key k = ButtonFor(e.cbutton.button);
            if (k != Key::None) in.QueueKey(k, e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        }
        case SDL_CONTROLLERAXISMOTION:
            switch (e.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX: in.SetAxis("Horizontal", Stick(e.caxis.value)); break;
                // SDL reports a stick pushed up as negative; the sign is turned so that up is
                // positive.
                case SDL_CONTROLLER_AXIS_LEFTY: in.SetAxis("Vertical", -Stick(e.caxis.value)); break;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    // Triggers rest at 0 and end at 32767, so they map to 0..1 without the dead
                    // zone of the sticks; 16384 gives about 0.5.
                    in.SetAxis("Throttle", std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, 0.0f, 1.0f));
                    break;
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    in.SetAxis("Brake", std::clamp(static_cast<float>(e.caxis.value) / 32767.0f, 0.0f, 1.0f));
                    break;
                default: break;
            }
            break;
        default:
            break;
    }
}

}  // namespace engine
