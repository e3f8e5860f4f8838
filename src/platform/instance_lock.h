// The single-instance lock: a named lock held for the whole run, standing in
// for a named mutex. An flock on a file in the user's runtime folder
// ($BRUME_RUNTIME_DIR, else $XDG_RUNTIME_DIR, else the temporary folder).
#pragma once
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

    // False when another process holds the lock of that name.
    bool Acquire(const char* name);
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace platform
