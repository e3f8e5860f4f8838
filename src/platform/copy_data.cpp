/*
 * Receives messages for windows over UNIX-domain sockets and holds the sending side too. Each
 * listener ties a window to a socket path and to the connections still being read. Nothing arrives
 * by itself: PollCopyData accepts, reads what is there without blocking, and keeps partial
 * messages for the next poll. The sender's close marks the end of a message, so there is no length
 * or header. The listener list has no lock, so its users belong on one thread.
 */
#include "platform/copy_data.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/instance_lock.h"
#include "platform/window_messages.h"
#include "platform/window_system.h"

namespace platform {

namespace {

// More than any table a spreadsheet sends; a sender past it is cut off.
constexpr size_t kMaxMessage = 16u << 20;

struct Connection {
    int fd = -1;
    std::string bytes;
};

struct Listener {
    HWND hwnd = nullptr;
    int fd = -1;
    std::string path;
    std::vector<Connection> connections;
};

std::vector<Listener>& Listeners() {
    static std::vector<Listener> listeners;
    return listeners;
}

bool FillAddress(const char* path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    // The terminating zero must fit as well: with the 108 bytes Linux gives sun_path, 107
    // characters is the longest path.
    if (!path || !*path || std::strlen(path) >= sizeof address.sun_path) return false;
    std::strcpy(address.sun_path, path);
    return true;
}

void Close(Listener& l) {
    for (Connection& c : l.connections) ::close(c.fd);
    l.connections.clear();
    if (l.fd >= 0) {
        ::close(l.fd);
        ::unlink(l.path.c_str());
    }
    l.fd = -1;
}

}  // namespace

std::string CopyDataSocketPath() {
    if (const char* p = std::getenv("BRUME_DEBUG_SOCKET")) return p;
    return RuntimeFolder() + "/brume_debug-" + std::to_string(::getuid()) + ".sock";
}

bool ListenForCopyData(HWND hwnd, const char* path) {
    // Comes first, so a window has at most one listener; the old one is gone even when the new
    // path is then refused.
    StopCopyData(hwnd);
    sockaddr_un address;
    if (!hwnd || !FillAddress(path, address)) return false;
    struct stat st;
    // lstat does not follow a link, so a symbolic link here counts as another kind of file and is
    // refused.
    if (::lstat(path, &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) return false;
        ::unlink(path);
    }
    // Non-blocking, so the accept loop in PollCopyData ends once no sender is waiting.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return false;
    }
    ::chmod(path, 0600);  // only this user's programs may drive the window
    Listener l;
    l.hwnd = hwnd;
    l.fd = fd;
    l.path = path;
    Listeners().push_back(std::move(l));
    return true;
}

void StopCopyData(HWND hwnd) {
    std::vector<Listener>& all = Listeners();
    for (auto it = all.begin(); it != all.end();) {
        if (it->hwnd == hwnd) {
            Close(*it);
            it = all.erase(it);
        } else {
            ++it;
        }
    }
}

void PollCopyData() {
    struct Delivery {
        HWND hwnd;
        std::string bytes;
    };
    std::vector<Delivery> ready;
    for (Listener& l : Listeners()) {
        while (true) {
            const int c = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (c < 0) break;
            l.connections.push_back({c, {}});
        }
        for (auto it = l.connections.begin(); it != l.connections.end();) {
            bool done = false, failed = false;
            char buffer[4096];
            while (true) {
                const ssize_t n = ::read(it->fd, buffer, sizeof buffer);
                if (n > 0) {
                    it->bytes.append(buffer, static_cast<size_t>(n));
                    // Checked after the append: exactly 16777216 bytes still pass, and one more
                    // drops the connection with all it sent.
                    if (it->bytes.size() > kMaxMessage) {
                        failed = true;
                        break;
                    }
                    continue;
                }
                // End of file completes the message. A sender that wrote nothing still causes a
                // delivery, with size 0.
                if (n == 0) {
                    done = true;
                    break;
                }
                if (errno == EINTR) continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK) failed = true;
                break;
            }
            if (done || failed) {
                // A failed connection's bytes are discarded, so a window never gets a message cut
                // short by a read error.
                if (done) ready.push_back({l.hwnd, std::move(it->bytes)});
                ::close(it->fd);
                it = l.connections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Delivered after the walk: a receiver may stop listening.
    for (Delivery& d : ready) {
        // The pointer leads into d.bytes, which is gone when this function returns; a receiver
        // that wants the data later must copy it.
        COPYDATASTRUCT data{0, static_cast<DWORD>(d.bytes.size()), d.bytes.data()};
        SendMessageA(d.hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    }
}

// True means the socket took all the bytes, not that the window has handled them.
bool SendCopyData(const char* path, const void* data, size_t size) {
    sockaddr_un address;
    if (!FillAddress(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    const char* p = static_cast<const char*>(data);
    while (ok && size > 0) {
        // A write may take only part: if 4 of 10 bytes go, the next round sends 6 from p + 4.
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            size -= static_cast<size_t>(n);
        }
    }
    ::close(fd);
    return ok;
}

}  // namespace platform
