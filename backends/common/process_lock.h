// One game process per data folder.
//
// Two processes on one folder would each load the profile, play, and save over the other's progress. The game
// binary therefore takes an exclusive lock on `stuntline.lock` in the data folder before it opens the settings
// store, and holds it for the life of the process. The lock is the operating system's (flock on an open file
// description): it goes with the process however the process ends, so a lock file left by a killed or crashed
// run never blocks the next start. The file itself holds the process id of the holder, for the message a
// second start prints; it is never deleted.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace engine {

class ProcessLock {
  public:
    static constexpr const char* kFileName = "stuntline.lock";

    struct Result {
        std::unique_ptr<ProcessLock> lock;
        bool heldElsewhere = false;  // another process holds the folder
        long holderPid = 0;          // its process id when known (0 otherwise)
        std::string error;           // empty on success; otherwise what is wrong, naming the folder
    };
    // Takes the folder's lock without waiting. The folder must exist.
    static Result Acquire(const std::filesystem::path& folder);

    ~ProcessLock();
    ProcessLock(const ProcessLock&) = delete;
    ProcessLock& operator=(const ProcessLock&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    ProcessLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace engine
