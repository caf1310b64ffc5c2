/*
 * Turns queued device events into a state that holds still for a frame. The Queue calls only store
 * events; BeginFrame applies them in arrival order and works out the one-frame facts such as key
 * edges, touch phases and pointer movement. The static readers look at the current engine's Input.
 * Axis and acceleration values skip the queue and take effect at once.
 */
#include "engine/input/input.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace engine {

Input& Input::current() { return Engine::Current().input(); }

int Input::touchCount() { return static_cast<int>(current().touches_.size()); }
Touch Input::GetTouch(int index) {
    auto& t = current().touches_;
    // An index out of range gives a default Touch, whose phase reads Began, so callers should
    // check against touchCount first.
    if (index < 0 || index >= static_cast<int>(t.size())) return Touch{};
    return t[static_cast<size_t>(index)];
}
const std::vector<Touch>& Input::touches() { return current().touches_; }
// The key is used directly as an array index, so it must be below Key::Count.
bool Input::GetKey(Key k) { return current().keys_[static_cast<size_t>(k)]; }
bool Input::GetKeyDown(Key k) { return current().keysDown_[static_cast<size_t>(k)]; }
bool Input::GetKeyUp(Key k) { return current().keysUp_[static_cast<size_t>(k)]; }
bool Input::GetMouseButton(int b) { return b >= 0 && b < 3 && current().buttons_[static_cast<size_t>(b)]; }
bool Input::GetMouseButtonDown(int b) { return b >= 0 && b < 3 && current().buttonsDown_[static_cast<size_t>(b)]; }
bool Input::GetMouseButtonUp(int b) { return b >= 0 && b < 3 && current().buttonsUp_[static_cast<size_t>(b)]; }
Vector2 Input::mousePosition() { return current().mousePos_; }
Vector3 Input::acceleration() { return current().acceleration_; }

float Input::GetAxis(const std::string& name) {
    Input& in = current();
    // Mouse axes return early and are not clamped: a movement of 25 pixels gives 2.5.
    if (name == "Mouse X") return in.mouseDelta_.x * 0.1f;
    if (name == "Mouse Y") return in.mouseDelta_.y * 0.1f;
    float v = 0;
    // Looked up with find, so asking for an unknown axis gives 0 and adds no entry.
    if (auto it = in.axes_.find(name); it != in.axes_.end()) v = it->second;
    auto key = [&](Key k) { return in.keys_[static_cast<size_t>(k)] ? 1.0f : 0.0f; };
    if (name == "Horizontal") v += key(Key::D) + key(Key::Right) - key(Key::A) - key(Key::Left);
    if (name == "Vertical") v += key(Key::W) + key(Key::Up) - key(Key::S) - key(Key::Down);
    // Stick and keys add up: a stick at 0.5 with D held makes 1.5, cut to 1. Opposite keys cancel
    // out.
    return std::clamp(v, -1.0f, 1.0f);
}

void Input::QueueTouch(int fingerId, TouchPhase phase, Vector2 position) {
    queuedTouches_.push_back({fingerId, phase, position});
}
void Input::QueueKey(Key k, bool down) { queuedKeys_.emplace_back(k, down); }
void Input::QueueMouseButton(int button, bool down, Vector2 position) {
    queuedButtons_.emplace_back(button, down);
    queuedMousePos_ = position;
    mouseMoved_ = true;
}
void Input::QueueMouseMove(Vector2 position, Vector2 delta) {
    queuedMousePos_ = position;
    // Movements add up while the last position wins, so several events in one frame lose no
    // distance.
    queuedMouseDelta_ = queuedMouseDelta_ + delta;
    mouseMoved_ = true;
}
void Input::SetAxis(const std::string& name, float value) { axes_[name] = value; }

void Input::BeginFrame() {
    // Touches: ended ones from last frame go; the rest become stationary until moved again.
    std::vector<Touch> next;
    for (auto& t : touches_)
        if (t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled) {
            t.phase = TouchPhase::Stationary;
            t.deltaPosition = Vector2::zero();
            next.push_back(t);
        }
    for (const auto& q : queuedTouches_) {
        auto it = std::find_if(next.begin(), next.end(), [&](const Touch& t) { return t.fingerId == q.fingerId; });
        if (q.phase == TouchPhase::Began) {
            // A second Began for a finger still listed starts a fresh touch at the end of the
            // list, so a finger id appears only once.
            if (it != next.end()) next.erase(it);
            Touch t;
            t.fingerId = q.fingerId;
            t.position = q.position;
            t.phase = TouchPhase::Began;
            next.push_back(t);
            continue;
        }
        if (it == next.end()) continue;  // a move or end of a finger we never saw go down
        // Sums the steps of the frame: from x 10 to 14 to 20 gives 4 + 6 = 10.
        it->deltaPosition = it->deltaPosition + (q.position - it->position);
        it->position = q.position;
        if (q.phase == TouchPhase::Moved) {
            // A touch that starts and moves in the same frame stays Began, otherwise readers would
            // miss its start; its delta is still updated.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
        } else {
            it->phase = q.phase;  // Ended / Canceled (a touch that began and ended in one frame reports Ended)
        }
    }
    queuedTouches_.clear();
    touches_ = std::move(next);

    keysDown_.fill(false);
    keysUp_.fill(false);
    for (auto [k, down] : queuedKeys_) {
        auto i = static_cast<size_t>(k);
        // An edge needs a change from the held state, so repeated down events give just one. A
        // press and release in one frame set both flags and leave the key up.
        if (down && !keys_[i]) keysDown_[i] = true;
        if (!down && keys_[i]) keysUp_[i] = true;
        keys_[i] = down;
    }
    queuedKeys_.clear();

    buttonsDown_.fill(false);
    buttonsUp_.fill(false);
    for (auto [b, down] : queuedButtons_) {
        // Buttons outside the three tracked ones are dropped before they can index the arrays.
        if (b < 0 || b >= 3) continue;
        auto i = static_cast<size_t>(b);
        if (down && !buttons_[i]) buttonsDown_[i] = true;
        if (!down && buttons_[i]) buttonsUp_[i] = true;
        buttons_[i] = down;
    }
    queuedButtons_.clear();
    // Without a mouse event the old position stays, whereas the delta is replaced each frame and
    // so falls back to zero.
    if (mouseMoved_) mousePos_ = queuedMousePos_;
    mouseDelta_ = queuedMouseDelta_;
    queuedMouseDelta_ = Vector2::zero();
    mouseMoved_ = false;
}

// Resets everything, including unapplied events, held axes and acceleration; keys that were down
// report no release.
void Input::Clear() {
    *this = Input();
}

}  // namespace engine
