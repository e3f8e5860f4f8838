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
                                   const std::function<bool(std::string* reason)>& before_rename) {
    WriteOutcome out;
    if (linux_path.empty() || linux_path.back() == '/') {
        out.reason = "no file name";
        return out;
    }
    const std::string folder = ParentFolder(linux_path);
    // A temporary file an interrupted write of this same file left is
    // simply written over; nothing else in the folder is touched.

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

WriteOutcome WriteFileDurablyBesideOthers(const std::string& linux_path, std::string_view bytes) {
    return WriteThroughTemporary(linux_path, bytes, nullptr);
}

}  // namespace platform
