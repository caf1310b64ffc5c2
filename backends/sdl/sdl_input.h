// SdlEventPump: drains SDL's event queue once per frame and turns it into engine input and application events.
//
//   mouse          the left button is a touch with finger id Input::kMouseFingerId (began / moved while held /
//                  ended); every motion also feeds the mouse position and the per-frame pointer delta ("Mouse X",
//                  "Mouse Y"); buttons 0 left, 1 right, 2 middle
//   touch screens  each finger a touch, ids 0, 1, 2 ... in the order fingers went down (reused when free)
//   keys           the engine's Key set (letters, arrows, space, escape ...); F11 toggles fullscreen
//   game pads      through SDL's game-controller API: A/B/X/Y, start, back, shoulders and the d-pad as keys;
//                  the left stick as "Horizontal" / "Vertical", the triggers as "Throttle" / "Brake"
//   window         minimised or focus lost -> FocusLost + Pause; restored and focused again -> Resume +
//                  FocusGained; closed (or SDL_QUIT) -> Quit; a size change updates the engine's screen size
// Positions are in drawable pixels with the origin at the lower left, as the engine expects.
#pragma once

#include <cstdint>
#include <map>

#include "engine/math/vector.h"

union SDL_Event;

namespace engine {

class Engine;
class SdlWindow;

class SdlEventPump {
public:
    // `window` may be null (headless): then no window events arrive and positions are not scaled.
    SdlEventPump(Engine& engine, SdlWindow* window);
    ~SdlEventPump();
    SdlEventPump(const SdlEventPump&) = delete;
    SdlEventPump& operator=(const SdlEventPump&) = delete;

    // Handles every queued event. False once a quit was asked (it stays false).
    bool Pump();
    void Handle(const SDL_Event& e);
    bool quitRequested() const { return quit_; }
    // Queues SDL_QUIT, as the system does when the application is asked to close.
    static void PushQuit();
    bool paused() const { return paused_; }

private:
    Vector2 ToPixels(int x, int y) const;
    Vector2 FingerToPixels(float x, float y) const;
    void UpdatePause();
    void RequestQuit();
    void CancelMouseTouch();
    // Handle's parts, by kind of event.
    void HandleWindow(const SDL_Event& e);
    void HandleMouseMotion(const SDL_Event& e);
    void HandleMouseButton(const SDL_Event& e);
    void HandleFinger(const SDL_Event& e);
    void HandleKey(const SDL_Event& e);
    void HandleController(const SDL_Event& e);

    Engine& engine_;
    SdlWindow* window_;
    bool quit_ = false;
    bool mouseDown_ = false;
    Vector2 mousePos_;
    bool hasMousePos_ = false;
    bool minimized_ = false;
    bool focused_ = true;
    bool paused_ = false;
    std::map<int64_t, int> fingers_;              // SDL finger id -> engine finger id
    std::map<int32_t, void*> controllers_;        // joystick instance id -> SDL_GameController*
};

}  // namespace engine
