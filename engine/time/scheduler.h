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
//         co_await engine::WaitUntil([this] { return ready; });
//     }
//
// A routine runs at once up to its first wait. Its frame (its locals, the predicate it waits on) is destroyed
// when it finishes or the moment it is dropped: stopped, its owner destroyed (right after the owner's OnDestroy,
// while the owner still exists) or its owner's object deactivated. A routine that stops itself (or deactivates
// its own object) runs on to its next co_await and is destroyed there. So a local guard in a routine may use its
// owner in its destructor.
//
// The rule for co_await expressions. GCC 12 destroys the members of a temporary twice when that temporary is
// built member by member inside a co_await expression: the closure of a lambda whose captures have destructors
// (a Ref, a string, a shared_ptr, a std::function), or an aggregate `T{...}` with such members. A Ref captured
// that way releases its object's shared counter one time too many, and the next handle to that object writes to
// freed memory. (Temporaries made by a constructor or returned by a function are destroyed correctly.) So:
//   - WaitUntil / WaitWhile take an inline lambda only if its captures are trivially destructible (`this`,
//     raw pointers, references, numbers). A predicate that captures a Ref or anything else with a destructor
//     is named first and passed as an lvalue; the awaiter copies it and refers to nothing of the caller's:
//         engine::Ref<Point> point = ...;
//         auto arrived = [point] { return !point || point->isCompleted; };
//         co_await engine::WaitUntil(arrived);
//     Passing such a predicate inline does not compile (the deleted constructor below).
//   - Build no such closure or aggregate anywhere else in a co_await expression either; name it first.
// Our awaiters are built by their constructors and hold nothing the routine owns, so they are safe inline.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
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

namespace detail {
// A predicate a routine may wait on: callable as bool(), and either passed as an lvalue (it is copied) or, if a
// temporary, trivially destructible (see the co_await rule at the top of this file).
template <class F>
concept WaitPredicate = std::is_invocable_r_v<bool, std::remove_reference_t<F>&>;
template <class F>
concept InlineSafePredicate =
    WaitPredicate<F> && (std::is_lvalue_reference_v<F> || std::is_trivially_destructible_v<std::remove_cvref_t<F>>);
}  // namespace detail

// Waits until the predicate is true; it is first tested at the next scheduler tick, then once per tick.
struct WaitUntil : WaitBase {
    template <class F>
        requires detail::InlineSafePredicate<F>
    explicit WaitUntil(F&& pred) {
        cond.kind = WaitCondition::Kind::Predicate;
        cond.predicate = std::function<bool()>(std::forward<F>(pred));
    }
    // A temporary predicate that has a destructor (a lambda capturing a Ref, a std::function): name it and pass
    // the name (the co_await rule at the top of this file).
    template <class F>
        requires(detail::WaitPredicate<F> && !detail::InlineSafePredicate<F>)
    explicit WaitUntil(F&&) = delete;
};
// Waits while the predicate is true; the same rules as WaitUntil.
struct WaitWhile : WaitBase {
    template <class F>
        requires detail::InlineSafePredicate<F>
    explicit WaitWhile(F&& pred) {
        cond.kind = WaitCondition::Kind::Predicate;
        cond.predicate = [p = std::function<bool()>(std::forward<F>(pred))] { return !p(); };
    }
    template <class F>
        requires(detail::WaitPredicate<F> && !detail::InlineSafePredicate<F>)
    explicit WaitWhile(F&&) = delete;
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
        bool isRoutine = false;
        Routine::Handle routine;  // empty once the frame has been destroyed
        bool running = false;     // being resumed, or its predicate tested: its frame must not be destroyed now
    };
    bool Due(const Task& t, double gameNow, double realNow, int64_t frame) const;
    // Marks the task dropped and destroys its routine frame unless that frame is running right now.
    void Cancel(Task& t, std::vector<Routine::Handle>& frames);
    // Destroys frames collected by Cancel (their locals' destructors may call back into the scheduler).
    static void DestroyFrames(std::vector<Routine::Handle>& frames);
    void ResumeRoutine(Task& t);
    std::vector<std::unique_ptr<Task>> tasks_;
    std::vector<std::unique_ptr<Task>> added_;
    TaskId next_ = 1;
    bool ticking_ = false;
};

}  // namespace engine
