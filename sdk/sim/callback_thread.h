// A thread owned by an SDK stand-in, from which it delivers callbacks the way a real SDK calls back from its own
// threads. Jobs run one at a time, in the order they were posted.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine::sdk {

class CallbackThread {
public:
    CallbackThread();
    ~CallbackThread();  // runs what is queued, then joins
    CallbackThread(const CallbackThread&) = delete;
    CallbackThread& operator=(const CallbackThread&) = delete;

    void Post(std::function<void()> job);
    // Posts and waits until the job has run.
    void PostAndWait(std::function<void()> job);
    std::thread::id id() const { return thread_.get_id(); }

private:
    void Run();
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable done_;
    std::deque<std::function<void()>> jobs_;
    bool stop_ = false;
    uint64_t posted_ = 0;
    uint64_t finished_ = 0;
    std::thread thread_;
};

}  // namespace engine::sdk
