#include "platform/durable_file.h"

#include <dirent.h>
#include <fcntl.h>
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

// ".sav" of "ss2026.sav"; "" for a name without one.
std::string ExtensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// Removes the "*<ext>.tmp" files an interrupted write left in the folder,
// once per folder and extension in a run: later temporary files there are
// this run's own, possibly being written on another thread.
void RemoveStaleTemporaries(const std::string& folder, const std::string& ext) {
    static std::mutex lock;
    static std::set<std::string> done;
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) return;  // no folder, nothing left in it
    const std::string key = std::string(real) + '\n' + ext;
    std::lock_guard<std::mutex> hold(lock);
    if (!done.insert(key).second) return;
    const std::string suffix = ext + ".tmp";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
    }
    ::closedir(dir);
}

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

WriteOutcome WriteThroughTemporary(const std::string& linux_path, std::string_view bytes,
                                   const std::function<bool(std::string* reason)>& before_rename,
                                   bool remove_stale) {
    WriteOutcome out;
    if (linux_path.empty() || linux_path.back() == '/') {
        out.reason = "no file name";
        return out;
    }
    const std::string folder = ParentFolder(linux_path);
    if (remove_stale) RemoveStaleTemporaries(folder, ExtensionOf(FileName(linux_path)));

    const std::string temp = linux_path + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        out.reason = SystemReason(errno);
        return out;
    }
    // A reader who marked the file read-only keeps it so.
    struct stat old;
    if (::stat(linux_path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
    bool ok = WriteAll(fd, bytes, &out.reason);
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
    if (!ok) {
        ::unlink(temp.c_str());
        return out;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    out.ok = true;
    return out;
}

}  // namespace

WriteOutcome WriteFileDurably(const std::string& linux_path, std::string_view bytes,
                              const std::function<bool(std::string* reason)>& before_rename) {
    return WriteThroughTemporary(linux_path, bytes, before_rename, true);
}

WriteOutcome WriteFileDurablyBesideOthers(const std::string& linux_path, std::string_view bytes) {
    return WriteThroughTemporary(linux_path, bytes, nullptr, false);
}

}  // namespace platform
