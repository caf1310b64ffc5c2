/*
 * One worker thread runs jobs from a mutex-guarded deque in order and counts the finished ones,
 * which tells PostAndWait when its own job is done.
 */
#include "sdk/sim/callback_thread.h"

namespace engine::sdk {

// thread_ is declared last, so the mutex, queue and counters exist before Run starts using them.
CallbackThread::CallbackThread() : thread_([this] { Run(); }) {}

CallbackThread::~CallbackThread() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void CallbackThread::Post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ++posted_;
    }
    cv_.notify_all();
}

void CallbackThread::PostAndWait(std::function<void()> job) {
    uint64_t ticket;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        ticket = ++posted_;
    }
    cv_.notify_all();
    std::unique_lock lock(mutex_);
    // The third job posted has ticket 3 and is done once finished_ reaches 3. A job on this thread
    // must not call this, as it would wait for itself.
    done_.wait(lock, [&] { return finished_ >= ticket; });
}

void CallbackThread::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        if (job) job();
        lock.lock();
        ++finished_;
        done_.notify_all();
    }
}

}  // namespace engine::sdk
