#include "platform/instance_lock.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/file_kind.h"

namespace platform {

std::string RuntimeFolder() {
    if (const char* d = std::getenv("BRUME_RUNTIME_DIR")) return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR")) return x;
    return "/tmp";
}

namespace {

struct flock WholeFile(short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 0;
    return l;
}

int SetLock(int fd, struct flock* lock) { return ::fcntl(fd, F_SETLK, lock); }

InstanceLock::LockCall g_lock_call = SetLock;

}  // namespace

void InstanceLock::SetLockCallForTest(LockCall call) { g_lock_call = call ? call : SetLock; }

bool InstanceLock::Acquire(const char* name) {
    Release();
    holder_ = 0;
    problem_.clear();
    path_ = RuntimeFolder() + "/" + (name ? name : "lock") + "-" + std::to_string(::getuid()) + ".lock";
    // Close-on-exec: a program started from this one gets no copy either.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // No place for a lock: do not stop the program for it.
        problem_ = "the lock file could not be made: " + OpenFailureReason(path_, errno);
        return true;
    }
    struct flock l = WholeFile(F_WRLCK);
    if (g_lock_call(fd, &l) != 0) {
        const int error = errno;
        // Only these say another process holds it; any other refusal (no
        // record locks on a network or FUSE folder) is no second program.
        if (error != EACCES && error != EAGAIN) {
            problem_ = std::string("the lock could not be taken: ") + std::strerror(error);
            ::close(fd);
            return true;
        }
        struct flock probe = WholeFile(F_WRLCK);
        if (::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder_ = probe.l_pid;
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        struct flock l = WholeFile(F_UNLCK);
        ::fcntl(fd_, F_SETLK, &l);
        ::close(fd_);
    }
    fd_ = -1;
}

}  // namespace platform
