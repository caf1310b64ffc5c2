#include "backends/common/process_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace engine {
namespace {

long ReadPid(int fd) {
    char buffer[32] = {};
    const ssize_t n = pread(fd, buffer, sizeof buffer - 1, 0);
    if (n <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(buffer, &end, 10);
    return pid > 0 ? pid : 0;
}

}  // namespace

ProcessLock::Result ProcessLock::Acquire(const std::filesystem::path& folder) {
    Result result;
    const std::filesystem::path file = folder / kFileName;
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        result.error = "cannot create the lock file " + file.string() + ": " + std::strerror(errno);
        return result;
    }
    int rc;
    do {
        rc = flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        if (err == EWOULDBLOCK) {
            result.heldElsewhere = true;
            result.holderPid = ReadPid(fd);
            result.error = "the profile in " + folder.string() + " is in use by another stuntline process" +
                           (result.holderPid > 0 ? " (process " + std::to_string(result.holderPid) + ")" : "");
        } else {
            result.error = "cannot lock " + file.string() + ": " + std::strerror(err);
        }
        close(fd);
        return result;
    }
    // Ours now: record who holds it (for the message a second start prints).
    const std::string pid = std::to_string(static_cast<long>(getpid())) + "\n";
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock holds all the same; only the message for a second start loses the process id.
    }
    result.lock.reset(new ProcessLock(fd, file));
    return result;
}

ProcessLock::~ProcessLock() {
    if (fd_ >= 0) close(fd_);  // closing the descriptor releases the lock
}

}  // namespace engine
