// Forwarding work to the engine's main thread.
//
// SDKs may call back on threads of their own. `MainThread::Post` (callable from any thread) queues an action;
// the engine runs queued actions on the main thread during the next frame, before the components' Update.
//
// `MainThread::Attach()` installs the draining step into the current engine (once per engine; later calls do
// nothing) and records the calling thread as the main thread. SDK stand-ins and the game call it from the main
// thread before they can receive callbacks. Attaching to a new engine drops what was queued for an old one.
#pragma once

#include <functional>

namespace engine::sdk {

struct MainThread {
    static void Attach();
    // Queues `action` for the next frame. Thread-safe.
    static void Post(std::function<void()> action);
    // Runs `action` now when called on the main thread, else queues it like Post.
    static void RunOrPost(std::function<void()> action);
    // True on the thread that attached last (also true before anything attached: there is no other thread yet).
    static bool IsMainThread();
    // Actions waiting for the next frame.
    static size_t pendingCount();
};

}  // namespace engine::sdk
