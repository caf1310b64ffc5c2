// Timed work on the main thread: delayed actions and routines (C++20 coroutines), each on one of the two clocks.
//
// Every task may have an owner component. A task is dropped, without running, when its owner is destroyed or
// its owner's game object is deactivated, so a delay scheduled by a screen never fires into a scene that has
// been unloaded. Due tasks run once per frame, after Update (and before tweens and LateUpdate).
//
// Routines:
//     engine::Routine Blink(Light* l) {
//         co_await engine::WaitForSeconds(0.5f);          // game clock
//         co_await engine::WaitForSecondsRealtime(2.0f);  // real clock
//         co_await engine::NextFrame();
//         co_await engine::WaitUntil([&] { return ready; });
//     }
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/time/time.h"

namespace engine {

class Component;
class GameObject;
using TaskId = uint64_t;

// What a suspended routine waits for.
struct WaitCondition {
    enum class Kind { None, Seconds, Frames, Predicate } kind = Kind::None;
    Clock clock = Clock::Game;
    double until = 0;  // clock reading at which the wait ends
    int64_t frame = 0;
    std::function<bool()> predicate;
};

class Routine {
public:
    struct promise_type {
        WaitCondition wait;
        std::exception_ptr error;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : h_(h) {}
    Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            destroy();
            h_ = o.h_;
            o.h_ = {};
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { destroy(); }

    bool valid() const { return static_cast<bool>(h_); }
    bool done() const { return !h_ || h_.done(); }
    Handle handle() const { return h_; }
    Handle release() {
        Handle h = h_;
        h_ = {};
        return h;
    }

private:
    void destroy() {
        if (h_) h_.destroy();
        h_ = {};
    }
    Handle h_;
};

// Awaitables. Each records its condition in the routine's promise and suspends; the scheduler resumes it.
struct WaitBase {
    WaitCondition cond;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::Handle h) { h.promise().wait = std::move(cond); }
    void await_resume() const noexcept {}
};
struct WaitForSeconds : WaitBase {
    explicit WaitForSeconds(float s);
};
struct WaitForSecondsRealtime : WaitBase {
    explicit WaitForSecondsRealtime(float s);
};
struct NextFrame : WaitBase {
    explicit NextFrame(int frames = 1);
};
struct WaitUntil : WaitBase {
    explicit WaitUntil(std::function<bool()> pred);
};
struct WaitWhile : WaitBase {
    explicit WaitWhile(std::function<bool()> pred);
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();

    TaskId Delay(Component* owner, float seconds, Clock clock, std::function<void()> action);
    TaskId Start(Component* owner, Routine routine);
    void Stop(TaskId id);
    void StopAll(const Component* owner);
    // Drops the tasks of every component of a game object (the object was deactivated).
    void StopAllOfObject(const GameObject* go);
    bool IsRunning(TaskId id) const;
    size_t taskCount() const;

    // Runs every task that is due. Called once per frame by the engine.
    void Tick(double gameNow, double realNow, int64_t frame);
    void Clear();

private:
    struct Task {
        TaskId id = 0;
        Ref<Component> owner;
        bool hasOwner = false;
        bool cancelled = false;
        // A delayed action...
        std::function<void()> action;
        Clock clock = Clock::Game;
        double due = 0;
        // ...or a routine.
        Routine::Handle routine;
    };
    bool Due(const Task& t, double gameNow, double realNow, int64_t frame) const;
    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<std::unique_ptr<Task>> added_;
    TaskId next_ = 1;
    bool ticking_ = false;
};

}  // namespace engine
