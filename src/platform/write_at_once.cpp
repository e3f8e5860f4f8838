#include "platform/write_at_once.h"

#include <limits.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

bool WriteAtOnce(int fd, std::string_view text, bool line_end) {
    char end[] = "\n";
    const size_t total = text.size() + (line_end ? 1 : 0);
    for (size_t done = 0; done < total;) {
        pollfd room{fd, POLLOUT, 0};
        int ready = 0;
        do ready = ::poll(&room, 1, 0);
        while (ready < 0 && errno == EINTR);
        if (ready < 0) return false;
        if (ready == 0 || (room.revents & POLLOUT) == 0) {
            errno = 0;
            return false;
        }
        // A pipe that shows room takes this much whole; a line shorter
        // than that goes in one write with its end, never split from it.
        const size_t piece = std::min(total - done, size_t(PIPE_BUF));
        iovec parts[2];
        int count = 0;
        if (done < text.size())
            parts[count++] = {const_cast<char*>(text.data() + done), std::min(piece, text.size() - done)};
        if (line_end && done + piece == total) parts[count++] = {end, 1};
        ssize_t n = 0;
        do n = ::writev(fd, parts, count);
        while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        if (n == 0) {
            errno = 0;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

}  // namespace platform
