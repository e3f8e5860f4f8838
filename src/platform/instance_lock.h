// The single-instance lock: a named lock held for the whole run, standing in
// for a named mutex. A record lock (fcntl F_SETLK) on a file in the user's
// runtime folder ($BRUME_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the
// temporary folder). Record locks belong to the process: a forked child does
// not hold them, so no child can outlive the program still holding it, and
// the system drops them when the process ends, however it ends.
#pragma once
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

    // False when another process holds the lock of that name; Holder() then
    // names that process.
    bool Acquire(const char* name);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The lock file of the last Acquire.
    const std::string& Path() const { return path_; }
    // The process holding the lock when Acquire failed; 0 when unknown.
    pid_t Holder() const { return holder_; }

private:
    int fd_ = -1;
    std::string path_;
    pid_t holder_ = 0;
};

}  // namespace platform
