// The single-instance lock: a named lock held for the whole run, standing in
// for a named mutex. A record lock (fcntl F_SETLK) on a file in the user's
// runtime folder ($BRUME_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the
// temporary folder). Record locks belong to the process: a forked child does
// not hold them, so no child can outlive the program still holding it, and
// the system drops them when the process ends, however it ends.
#pragma once
#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace platform {

// $BRUME_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else "/tmp".
std::string RuntimeFolder();

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock() { Release(); }
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // False only when another process holds the lock of that name; Holder()
    // then names that process. When the lock file cannot be made or the
    // file system refuses record locks, true without the lock: Held() is
    // false and Problem() says why.
    bool Acquire(const char* name);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The lock file of the last Acquire.
    const std::string& Path() const { return path_; }
    // The process holding the lock when Acquire failed; 0 when unknown.
    pid_t Holder() const { return holder_; }
    // Why the last Acquire runs without the lock; empty when it took it or
    // another holds it.
    const std::string& Problem() const { return problem_; }

    // For tests: the call that takes the lock (fcntl F_SETLK by default),
    // to stand in for a file system that refuses record locks.
    using LockCall = int (*)(int fd, struct flock* lock);
    static void SetLockCallForTest(LockCall call);

private:
    int fd_ = -1;
    std::string path_;
    pid_t holder_ = 0;
    std::string problem_;
};

}  // namespace platform
