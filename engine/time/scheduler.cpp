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
WaitUntil::WaitUntil(std::function<bool()> pred) {
    cond.kind = WaitCondition::Kind::Predicate;
    cond.predicate = std::move(pred);
}
WaitWhile::WaitWhile(std::function<bool()> pred) {
    cond.kind = WaitCondition::Kind::Predicate;
    cond.predicate = [p = std::move(pred)] { return !p(); };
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

TaskId Scheduler::Start(Component* owner, Routine routine) {
    if (!routine.valid()) return 0;
    auto t = std::make_unique<Task>();
    t->id = next_++;
    t->owner = owner;
    t->hasOwner = owner != nullptr;
    t->routine = routine.release();
    TaskId id = t->id;
    // A routine runs at once up to its first wait, as callers expect.
    Task* raw = t.get();
    added_.push_back(std::move(t));
    raw->routine.resume();
    if (raw->routine.done()) {
        if (raw->routine.promise().error) {
            try {
                std::rethrow_exception(raw->routine.promise().error);
            } catch (const std::exception& e) {
                Log::Error("routine failed: {}", e.what());
            } catch (...) {
                Log::Error("routine failed");
            }
        }
        raw->cancelled = true;
    }
    return id;
}

void Scheduler::Stop(TaskId id) {
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->id == id) t->cancelled = true;
}

void Scheduler::StopAll(const Component* owner) {
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->hasOwner && t->owner.get() == owner) t->cancelled = true;
}

void Scheduler::StopAllOfObject(const GameObject* go) {
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->hasOwner) {
                Component* c = t->owner.get();
                if (c && c->gameObject() == go) t->cancelled = true;
            }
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
    if (t.routine) {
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
    const size_t n = tasks_.size();
    for (size_t i = 0; i < n; ++i) {
        Task* t = tasks_[i].get();
        if (t->cancelled) continue;
        if (t->hasOwner && !t->owner) {
            t->cancelled = true;
            continue;
        }
        if (!Due(*t, gameNow, realNow, frame)) continue;
        if (t->routine) {
            t->routine.promise().wait = WaitCondition{};
            t->routine.resume();
            if (t->routine.done()) {
                if (auto err = t->routine.promise().error) {
                    try {
                        std::rethrow_exception(err);
                    } catch (const std::exception& e) {
                        Log::Error("routine failed: {}", e.what());
                    } catch (...) {
                        Log::Error("routine failed");
                    }
                }
                t->cancelled = true;
            }
        } else {
            t->cancelled = true;
            auto action = std::move(t->action);
            if (action) action();
        }
    }
    auto finished = [](const std::unique_ptr<Task>& t) { return t->cancelled; };
    for (auto& t : tasks_)
        if (t->cancelled && t->routine) {
            t->routine.destroy();
            t->routine = {};
        }
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), finished), tasks_.end());
    ticking_ = false;
}

void Scheduler::Clear() {
    for (auto* list : {&tasks_, &added_})
        for (auto& t : *list)
            if (t->routine) {
                t->routine.destroy();
                t->routine = {};
            }
    tasks_.clear();
    added_.clear();
}

}  // namespace engine
