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

#include "platform/file_kind.h"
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
            *reason = n < 0 ? WriteFailureReason(errno) : "nothing more could be written";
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

// Removes the temporary file at the name when an interrupted write left
// it: a plain file of one name that no live writer holds. A link, a pipe or
// a second name of a file elsewhere is no writer's: it is left alone, and
// so is a file whose lock cannot be had at all unless `unlockable_is_stale`.
bool RemoveIfStale(const std::string& name, bool unlockable_is_stale) {
    struct stat seen;
    if (::lstat(name.c_str(), &seen) != 0 || !S_ISREG(seen.st_mode) || seen.st_nlink != 1) return false;
    const int fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat held, named;
    bool removed = false;
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1 &&
        (::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && unlockable_is_stale)) &&
        ::lstat(name.c_str(), &named) == 0 && SameFile(held, named))
        removed = ::unlink(name.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Makes the first of the path's temporary names that no live writer holds
// (an interrupted write's file there goes first) as a new plain file, its
// lock held by the descriptor returned; -1 with the reason when none can
// be made. Whatever else stands at a name (a link, a pipe, a folder) is
// neither followed, waited on nor removed, and fails the write.
int TakeTemporary(const std::string& linux_path, std::string* temp, std::string* reason) {
    // A name taken away between its open and its lock is tried again.
    for (int round = 0; round < 100; ++round) {
        bool lost = false;
        for (int n = 0; n < kTemporaryNames && !lost; ++n) {
            const std::string name = TemporaryName(linux_path, n);
            const int fd =
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd < 0) {
                if (errno != EEXIST) {
                    *reason = SystemReason(errno);
                    return -1;
                }
                if (RemoveIfStale(name, true)) {
                    lost = true;
                    continue;
                }
                // Not a writer's file: the write is refused, and the thing
                // there left as it is. (A writer's file renamed away and
                // replaced as it is looked at has no name left: 0 links.)
                struct stat there;
                if (::lstat(name.c_str(), &there) == 0 && (!S_ISREG(there.st_mode) || there.st_nlink > 1)) {
                    *reason = "its temporary name " + FileName(name) + " is taken: " +
                              (S_ISREG(there.st_mode) ? "it is a second name of another file"
                                                      : NotPlainFileReason(there.st_mode));
                    return -1;
                }
                continue;
            }
            // Where no lock can be had at all, the file is written as it
            // always was.
            struct stat held, named;
            if ((::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) || ::fstat(fd, &held) != 0 ||
                ::lstat(name.c_str(), &named) != 0 || !SameFile(held, named)) {
                ::close(fd);
                lost = true;
                continue;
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
    for (int n = 0; n < kTemporaryNames; ++n) RemoveIfStale(TemporaryName(linux_path, n), false);
}

}  // namespace

std::string WrittenName(const std::string& linux_path, std::string* reason) {
    std::string name = linux_path;
    for (int hops = 0;; ++hops) {
        struct stat st;
        if (::lstat(name.c_str(), &st) != 0) break;
        if (!S_ISLNK(st.st_mode)) return name;
        std::string to(PATH_MAX, '\0');
        const ssize_t n = hops < 40 ? ::readlink(name.c_str(), to.data(), to.size()) : (errno = ELOOP, -1);
        if (n < 0 || size_t(n) >= to.size()) {
            *reason = SystemReason(n < 0 ? errno : ENAMETOOLONG);
            return std::string();
        }
        to.resize(size_t(n));
        name = !to.empty() && to.front() == '/' ? to : ParentFolder(name) + "/" + to;
    }
    struct stat reached;
    if (name != linux_path && ::stat(linux_path.c_str(), &reached) == 0) {
        *reason = "the file it leads to has no name to write beside";
        return std::string();
    }
    return name;
}

namespace {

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
        out.reason = OpenFailureReason(linux_path, errno);
        return out;
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0 || !(S_ISFIFO(opened.st_mode) || S_ISCHR(opened.st_mode))) {
        ::close(fd);
        out.reason = "it was replaced while it was written";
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
    if (::stat(linux_path.c_str(), &target) == 0 && !S_ISREG(target.st_mode)) {
        if (S_ISFIFO(target.st_mode) || S_ISCHR(target.st_mode))
            return WriteIntoSpecialFile(linux_path, bytes, before_rename);
        out.reason = NotPlainFileReason(target.st_mode);
        return out;
    }
    const std::string path = WrittenName(linux_path, &out.reason);
    if (path.empty()) return out;
    const std::string folder = ParentFolder(path);
    std::string temp;
    const int fd = TakeTemporary(path, &temp, &out.reason);
    if (fd < 0) return out;
    // Holds the lock from the close that checks the write to the rename.
    const int lock = ::dup(fd);
    // A reader who marked the file read-only keeps it so.
    struct stat old;
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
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
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        out.reason = SystemReason(errno);
        ok = false;
    }
    if (!ok) ::unlink(temp.c_str());
    if (lock >= 0) ::close(lock);
    if (!ok) return out;
    RemoveStaleTemporariesOf(path);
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
