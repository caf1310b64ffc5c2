// Input of the current frame: touches (the mouse counts as a touch with its own finger id), keys, mouse
// buttons and axes. The platform backend queues raw events from any thread-free context (the main thread's
// event pump); the engine applies them at the start of each frame, so every reader in a frame sees the same
// state. Tests queue events by hand.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/math/vector.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;       // pixels, origin bottom-left
    Vector2 deltaPosition;  // since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

// Keys the game and the vehicle controls use (keyboard and gamepad buttons map onto these).
enum class Key {
    None,
    W, A, S, D, R, P, F11,
    Up, Down, Left, Right,
    Space, Escape, Return, Backspace, LeftShift,
    Alpha1, Alpha2, Alpha3, Alpha4,
    GamepadA, GamepadB, GamepadX, GamepadY, GamepadStart, GamepadBack,
    GamepadLeftShoulder, GamepadRightShoulder,
    Back,  // the phone's back key (SDL's AC_BACK)
    Count
};

class Input {
public:
    // Mouse finger id used when the mouse stands in for a touch.
    static constexpr int kMouseFingerId = 100;

    // ---- reading (game code) ----
    static int touchCount();
    static Touch GetTouch(int index);
    static const std::vector<Touch>& touches();
    static bool GetKey(Key k);
    static bool GetKeyDown(Key k);
    static bool GetKeyUp(Key k);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
    // Named axes: "Mouse X" / "Mouse Y" (pointer delta of this frame, in the engine's units: pixels × 0.1),
    // "Horizontal" / "Vertical" (keys and left stick, -1..1), "Throttle", "Brake" (triggers, 0..1).
    static float GetAxis(const std::string& name);
    // Accelerometer for tilt steering (device units of gravity).
    static Vector3 acceleration();

    // ---- feeding (platform backend, tests) ----
    void QueueTouch(int fingerId, TouchPhase phase, Vector2 position);
    void QueueKey(Key k, bool down);
    void QueueMouseButton(int button, bool down, Vector2 position);
    void QueueMouseMove(Vector2 position, Vector2 delta);
    void SetAxis(const std::string& name, float value);  // held until changed (sticks, triggers)
    void SetAcceleration(Vector3 a) { acceleration_ = a; }

    // Applies what was queued since the last frame. Called by the engine at the start of each frame.
    void BeginFrame();
    void Clear();

    // Instance access for the reading statics.
    static Input& current();

private:
    struct QueuedTouch {
        int fingerId;
        TouchPhase phase;
        Vector2 position;
    };
    std::vector<QueuedTouch> queuedTouches_;
    std::vector<std::pair<Key, bool>> queuedKeys_;
    std::vector<std::pair<int, bool>> queuedButtons_;
    Vector2 queuedMouseDelta_;
    Vector2 queuedMousePos_;
    bool mouseMoved_ = false;

    std::vector<Touch> touches_;
    std::map<int, Vector2> lastTouchPos_;
    std::array<bool, static_cast<size_t>(Key::Count)> keys_{}, keysDown_{}, keysUp_{};
    std::array<bool, 3> buttons_{}, buttonsDown_{}, buttonsUp_{};
    Vector2 mousePos_;
    Vector2 mouseDelta_;
    std::map<std::string, float> axes_;
    Vector3 acceleration_{0, -1, 0};
};

}  // namespace engine
