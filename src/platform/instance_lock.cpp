#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace platform {

std::string RuntimeFolder() {
    if (const char* d = std::getenv("BRUME_RUNTIME_DIR")) return d;
    if (const char* x = std::getenv("XDG_RUNTIME_DIR")) return x;
    return "/tmp";
}

bool InstanceLock::Acquire(const char* name) {
    Release();
    std::string path = RuntimeFolder() + "/" + (name ? name : "lock") + "-" + std::to_string(::getuid()) + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;  // no place for a lock: do not stop the program for it
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ >= 0) {
        ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    fd_ = -1;
}

}  // namespace platform
