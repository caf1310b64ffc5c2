// The platform's short message ("toast"): a line of text that appears near the bottom of the screen for a
// moment and goes away by itself, over everything else, without catching touches.
//
// Toast::Show hands the message to the engine's platform (which records it, or logs it on the desktop) and
// puts it on screen as a real interface overlay of the engine: a dark rounded-looking pill with white text at
// the bottom centre, on a canvas of its own above the simulated ads, kept across scene loads. A short toast
// stays 2 s of real time, a long one 3.5 s (the phone's two lengths), and fades out over its last 0.3 s. A
// new toast replaces the one on screen rather than queueing behind it, so a burst of taps never leaves a
// backlog of messages. Main thread only.
#pragma once

#include <string>

namespace engine {
class GameObject;
class Text;
}  // namespace engine

namespace engine::sdk {

struct Toast {
    enum class Length { Short, Long };
    static constexpr double kShortSeconds = 2.0;
    static constexpr double kLongSeconds = 3.5;

    static void Show(const std::string& message, Length length = Length::Short);

    // What is on screen in the current engine, for tests and the renderer: the message (empty when none) and
    // the overlay's root object (null before the first toast).
    static std::string visibleMessage();
    static GameObject* root();
    static Text* text();
};

}  // namespace engine::sdk
