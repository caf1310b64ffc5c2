#include "engine/time/scheduler.h"

#include <algorithm>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"

namespace engine {

WaitForSeconds::WaitForSeconds(float s) {
    cond.kind = WaitCondition::Kind::Seconds;
    cond.clock = Clock::Game;
    cond.until = Time::time() + s;
}
WaitForSecondsRealtime::WaitForSecondsRealtime(float s) {
    cond.kind = WaitCondition::Kind::Seconds;
    cond.clock = Clock::Real;
    cond.until = Time::realtimeSinceStartup() + s;
}
NextFrame::NextFrame(int frames) {
    cond.kind = WaitCondition::Kind::Frames;
    cond.frame = Time::frameCount() + std::max(1, frames);
}
Scheduler::Scheduler() = default;
Scheduler::~Scheduler() { Clear(); }

TaskId Scheduler::Delay(Component* owner, float seconds, Clock clock, std::function<void()> action) {
    auto t = std::make_unique<Task>();
    t->id = next_++;
    t->owner = owner;
    t->hasOwner = owner != nullptr;
    t->action = std::move(action);
    t->clock = clock;
    t->due = Time::Now(clock) + std::max(0.0f, seconds);
    TaskId id = t->id;
    added_.push_back(std::move(t));
    return id;
}

namespace {
void ReportFailure(Routine::Handle h) {
    if (auto err = h.promise().error) {
        try {
            std::rethrow_exception(err);
        } catch (const std::exception& e) {
            Log::Error("routine failed: {}", e.what());
        } catch (...) {
            Log::Error("routine failed");
        }
    }
}
}  // namespace

void Scheduler::Cancel(Task& t, std::vector<Routine::Handle>& frames) {
    t.cancelled = true;
    if (t.routine && !t.running) {
        frames.push_back(t.routine);
        t.routine = {};
    }
}

void Scheduler::DestroyFrames(std::vector<Routine::Handle>& frames) {
    for (Routine::Handle h : frames) h.destroy();
    frames.clear();
}

// Resumes a routine that is due (or just started) and handles its end: a finished routine, or one dropped while
// it ran, has its frame destroyed now that it no longer runs.
void Scheduler::ResumeRoutine(Task& t) {
    t.routine.promise().wait = WaitCondition{};
    t.running = true;
    t.routine.resume();
    t.running = false;
    if (t.routine.done()) {
        ReportFailure(t.routine);
        t.cancelled = true;
    }
    if (t.cancelled) {
        Routine::Handle h = t.routine;
        t.routine = {};
        h.destroy();
    }
}

TaskId Scheduler::Start(Component* owner, Routine routine) {
    if (!routine.valid()) return 0;
    auto t = std::make_unique<Task>();
    t->id = next_++;
    t->owner = owner;
    t->hasOwner = owner != nullptr;
    t->isRoutine = true;
    t->routine = routine.release();
    TaskId id = t->id;
    // A routine runs at once up to its first wait, as callers expect.
    Task* raw = t.get();
    added_.push_back(std::move(t));
    ResumeRoutine(*raw);
    return id;
}

void Scheduler::Stop(TaskId id) {
    std::vector<Routine::Handle> frames;
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->id == id && !t->cancelled) Cancel(*t, frames);
    DestroyFrames(frames);
}

void Scheduler::StopAll(const Component* owner) {
    if (!owner) return;
    std::vector<Routine::Handle> frames;
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (!t->cancelled && t->hasOwner && t->owner.get() == owner) Cancel(*t, frames);
    DestroyFrames(frames);
}

void Scheduler::StopAllOfObject(const GameObject* go) {
    if (!go) return;
    std::vector<Routine::Handle> frames;
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (!t->cancelled && t->hasOwner) {
                Component* c = t->owner.get();
                if (c && c->gameObject() == go) Cancel(*t, frames);
            }
    DestroyFrames(frames);
}

bool Scheduler::IsRunning(TaskId id) const {
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->id == id && !t->cancelled) return !(t->hasOwner && !t->owner);
    return false;
}

size_t Scheduler::taskCount() const {
    size_t n = 0;
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (!t->cancelled && !(t->hasOwner && !t->owner)) ++n;
    return n;
}

bool Scheduler::Due(const Task& t, double gameNow, double realNow, int64_t frame) const {
    if (t.isRoutine) {
        if (!t.routine) return false;
        const WaitCondition& w = t.routine.promise().wait;
        switch (w.kind) {
            case WaitCondition::Kind::None: return true;
            case WaitCondition::Kind::Seconds:
                return (w.clock == Clock::Game ? gameNow : realNow) + 1e-9 >= w.until;
            case WaitCondition::Kind::Frames: return frame >= w.frame;
            case WaitCondition::Kind::Predicate: return !w.predicate || w.predicate();
        }
        return true;
    }
    return (t.clock == Clock::Game ? gameNow : realNow) + 1e-9 >= t.due;
}

void Scheduler::Tick(double gameNow, double realNow, int64_t frame) {
    if (ticking_) return;
    ticking_ = true;
    for (auto& t : added_) tasks_.push_back(std::move(t));
    added_.clear();
    // Tasks are handled in the order they were scheduled; work scheduled while ticking waits for the next tick.
    // Tasks are only appended (to added_) while ticking, so `t` stays valid through callbacks.
    std::vector<Routine::Handle> frames;
    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        Task* t = tasks_[i].get();
        if (t->cancelled) continue;
        if (t->hasOwner && !t->owner) {
            Cancel(*t, frames);
            DestroyFrames(frames);
            continue;
        }
        if (t->isRoutine) {
            // The predicate lives in the frame: keep the frame while it is tested, even if the test stops it.
            t->running = true;
            bool due = Due(*t, gameNow, realNow, frame);
            t->running = false;
            if (t->cancelled) {
                Cancel(*t, frames);
                DestroyFrames(frames);
                continue;
            }
            if (due) ResumeRoutine(*t);
        } else if (Due(*t, gameNow, realNow, frame)) {
            t->cancelled = true;
            auto action = std::move(t->action);
            if (action) action();
        }
    }
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const std::unique_ptr<Task>& t) { return t->cancelled; }),
                 tasks_.end());
    ticking_ = false;
}

void Scheduler::Clear() {
    // Destroying a frame runs its locals' destructors, which may start or stop work: repeat until nothing is left.
    for (int guard = 0; guard < 16; ++guard) {
        std::vector<Routine::Handle> frames;
        for (auto* list : {&tasks_, &added_})
            for (auto& t : *list)
                if (!t->cancelled) Cancel(*t, frames);
        if (frames.empty()) break;
        DestroyFrames(frames);
    }
    if (ticking_) return;  // Tick drops the cancelled tasks when it returns
    // A routine that was running (Clear from inside it) keeps its frame until it returns to the scheduler.
    auto gone = [](const std::unique_ptr<Task>& t) { return !t->running; };
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), gone), tasks_.end());
    added_.erase(std::remove_if(added_.begin(), added_.end(), gone), added_.end());
}

}  // namespace engine
