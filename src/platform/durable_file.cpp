#include "platform/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "platform/path.h"

namespace platform {
namespace {

std::string SystemReason(int error) { return std::strerror(error); }

bool WriteAll(int fd, std::string_view bytes, std::string* reason) {
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *reason = n < 0 ? SystemReason(errno) : "nothing more could be written";
            return false;
        }
        at += size_t(n);
    }
    return true;
}

// A writer's temporary files are "<path>.tmp" and, while that one is in
// use by another live writer, "<path>.1.tmp" up to "<path>.15.tmp": each
// writer holds a lock on its own until its rename, so a file nobody holds
// is one an interrupted write left.
constexpr int kTemporaryNames = 16;

std::string TemporaryName(const std::string& linux_path, int n) {
    return n == 0 ? linux_path + ".tmp" : linux_path + "." + std::to_string(n) + ".tmp";
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Takes the first of the path's temporary names no live writer holds, its
// lock held by the descriptor returned and its old bytes gone; -1 with
// the reason when none can be taken.
int TakeTemporary(const std::string& linux_path, std::string* temp, std::string* reason) {
    // A name taken away between its open and its lock is tried again.
    for (int round = 0; round < 100; ++round) {
        bool lost = false;
        for (int n = 0; n < kTemporaryNames && !lost; ++n) {
            const std::string name = TemporaryName(linux_path, n);
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                *reason = SystemReason(errno);
                return -1;
            }
            // Where no lock can be had at all, the file is written as it
            // always was.
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                ::close(fd);
                continue;
            }
            struct stat held, named;
            if (::fstat(fd, &held) != 0 || ::stat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
                ::close(fd);
                lost = true;
                continue;
            }
            if (S_ISREG(held.st_mode) && ::ftruncate(fd, 0) != 0) {
                *reason = SystemReason(errno);
                ::unlink(name.c_str());
                ::close(fd);
                return -1;
            }
            *temp = name;
            return fd;
        }
        if (!lost) break;
    }
    *reason = "too many other writes of the file are under way";
    return -1;
}

// The path's temporary files that no live writer holds: interrupted
// writes' leftovers. Nothing else in the folder is touched.
void RemoveStaleTemporariesOf(const std::string& linux_path) {
    for (int n = 0; n < kTemporaryNames; ++n) {
        const std::string name = TemporaryName(linux_path, n);
        const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held, named;
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::lstat(name.c_str(), &named) == 0 && SameFile(held, named))
            ::unlink(name.c_str());
        ::close(fd);
    }
}

// A pipe or a device (an author's "/dev/null" or "/dev/stdout") is written
// into: a file renamed over it would take its place, and a write into it
// cannot be undone, so `before_rename` is asked first. A pipe nobody reads
// fails at once rather than waiting.
WriteOutcome WriteIntoSpecialFile(const std::string& linux_path, std::string_view bytes,
                                  const std::function<bool(std::string* reason)>& before_rename) {
    WriteOutcome out;
    if (before_rename && !before_rename(&out.reason)) return out;
    const int fd = ::open(linux_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        out.reason = errno == ENXIO ? "nothing reads from it" : SystemReason(errno);
        return out;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    bool ok = WriteAll(fd, bytes, &out.reason);
    if (::close(fd) != 0 && ok) {
        out.reason = SystemReason(errno);
        ok = false;
    }
    out.ok = ok;
    return out;
}

WriteOutcome WriteThroughTemporary(const std::string& linux_path, std::string_view bytes,
                                   const std::function<bool(std::string* reason)>& before_rename) {
    WriteOutcome out;
    if (linux_path.empty() || linux_path.back() == '/') {
        out.reason = "no file name";
        return out;
    }
    struct stat target;
    if (::stat(linux_path.c_str(), &target) == 0 && !S_ISREG(target.st_mode) && !S_ISDIR(target.st_mode))
        return WriteIntoSpecialFile(linux_path, bytes, before_rename);
    const std::string folder = ParentFolder(linux_path);
    std::string temp;
    const int fd = TakeTemporary(linux_path, &temp, &out.reason);
    if (fd < 0) return out;
    // Holds the lock from the close that checks the write to the rename.
    const int lock = ::dup(fd);
    struct stat made;
    const bool plain = ::fstat(fd, &made) == 0 && S_ISREG(made.st_mode);
    // A reader who marked the file read-only keeps it so.
    struct stat old;
    if (plain && ::stat(linux_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    bool ok = lock >= 0;
    if (!ok) out.reason = SystemReason(errno);
    ok = ok && WriteAll(fd, bytes, &out.reason);
    if (ok && ::fsync(fd) != 0) {
        out.reason = SystemReason(errno);
        ok = false;
    }
    // Some file systems report a lost write only at the close.
    if (::close(fd) != 0 && ok) {
        out.reason = SystemReason(errno);
        ok = false;
    }
    if (ok && before_rename) ok = before_rename(&out.reason);
    if (ok && std::rename(temp.c_str(), linux_path.c_str()) != 0) {
        out.reason = SystemReason(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    if (lock >= 0) ::close(lock);
    if (!ok) return out;
    RemoveStaleTemporariesOf(linux_path);
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    out.ok = true;
    return out;
}

}  // namespace

void RemoveStaleTemporaries(const std::string& linux_folder, const std::function<bool(const std::string&)>& ours) {
    static std::mutex lock;
    static std::set<std::string> done;
    if (!ours) return;
    char real[PATH_MAX];
    if (!::realpath(linux_folder.c_str(), real)) return;  // no folder, nothing left in it
    std::lock_guard<std::mutex> hold(lock);
    if (!done.insert(real).second) return;
    DIR* dir = ::opendir(real);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!ours(name)) continue;
        const std::string path = std::string(real) + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

WriteOutcome WriteFileDurably(const std::string& linux_path, std::string_view bytes,
                              const std::function<bool(std::string* reason)>& before_rename) {
    return WriteThroughTemporary(linux_path, bytes, before_rename);
}

}  // namespace platform
