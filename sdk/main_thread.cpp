/*
 * Actions from any thread collect in one mutex-guarded vector, and a subsystem added to the engine
 * empties it once a frame. Attaching records the calling thread's id, which decides whether
 * RunOrPost runs an action at once or queues it. The queue is shared by the whole process, while
 * the draining subsystem belongs to one engine.
 */
#include "sdk/main_thread.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/engine.h"

namespace engine::sdk {

namespace {

struct Queue {
    std::mutex mutex;
    std::vector<std::function<void()>> actions;
    std::thread::id mainThread;
    bool attached = false;
};

Queue& TheQueue() {
    static Queue q;
    return q;
}

// Runs the queued actions once a frame, after Start and before Update.
class MainThreadDrain final : public Subsystem {
public:
    void PreUpdate() override {
        std::vector<std::function<void()>> batch;
        {
            // The swap holds the lock only briefly, and the actions run after it is released. An
            // action may therefore call Post without deadlocking on the mutex; what it posts waits
            // for the next frame.
            std::lock_guard lock(TheQueue().mutex);
            batch.swap(TheQueue().actions);
        }
        for (auto& action : batch)
            if (action) action();
    }
    int priority() const override { return -100; }
};

}  // namespace

void MainThread::Attach() {
    Engine& engine = Engine::Current();
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.mainThread = std::this_thread::get_id();
    q.attached = true;
    if (!engine.FindSubsystem<MainThreadDrain>()) {
        q.actions.clear();
        engine.EmplaceSubsystem<MainThreadDrain>();
    }
}

void MainThread::Post(std::function<void()> action) {
    std::lock_guard lock(TheQueue().mutex);
    TheQueue().actions.push_back(std::move(action));
}

void MainThread::RunOrPost(std::function<void()> action) {
    if (IsMainThread()) {
        if (action) action();
    } else {
        Post(std::move(action));
    }
}

bool MainThread::IsMainThread() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    return !q.attached || q.mainThread == std::this_thread::get_id();
}

size_t MainThread::pendingCount() {
    std::lock_guard lock(TheQueue().mutex);
    return TheQueue().actions.size();
}

}  // namespace engine::sdk
