#include "platform/handler_log_file.h"

#include <sched.h>

#include "platform/write_at_once.h"

namespace platform {

void HandlerLogFile::BeginUse() {
    for (int n = users_.load();;) {
        if (n < 0) {
            // A handler's line: a write that never waits.
            sched_yield();
            n = users_.load();
        } else if (users_.compare_exchange_weak(n, n + 1)) {
            return;
        }
    }
}

void HandlerLogFile::EndUse(int fd) {
    fd_ = fd;
    --users_;
}

bool HandlerLogFile::WriteLine(std::string_view line) {
    int idle = 0;
    if (!users_.compare_exchange_strong(idle, -1)) return false;
    const int fd = fd_.load();
    const bool written = fd >= 0 && WriteAtOnce(fd, line, true);
    users_ = 0;
    return written;
}

}  // namespace platform
