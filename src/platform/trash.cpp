/*
 * Moves a file into a trash folder by rename alone, never by copying. The path is resolved and
 * made absolute, a trash on the file's own device is chosen, an info record is written there, and
 * only then is the file renamed into place. Rename cannot cross file systems, which is why device
 * numbers decide the choice of trash.
 */
#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/path.h"

namespace platform {

namespace {

// The path from the root, with "." and ".." and repeated separators gone.
std::string Absolute(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[4096];
        // The empty result makes the lstat in MoveToTrash fail, so nothing is moved.
        if (!::getcwd(cwd, sizeof cwd)) return {};
        full = std::string(cwd) + "/" + full;
    }
    std::string out;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos) j = full.size();
        const std::string part = full.substr(i, j - i);
        if (part == "..") {
            // Drops the last part kept so far; at the root there is none and out stays empty.
            // "/a/./b//../c" becomes "/a/c".
            const size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += "/" + part;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

// A trash folder with its "files" and "info" folders, made when missing.
bool PrepareTrash(const std::string& trash) {
    return MakeFolder(trash + "/files", nullptr, 0700) && MakeFolder(trash + "/info", nullptr, 0700);
}

std::string HomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is passed over, here and for HOME below.
    if (data && data[0] == '/') return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return std::string(home) + "/.local/share/Trash";
}

// The top folder of the mount holding the path: the highest ancestor still
// on the same device.
std::string MountTop(const std::string& abs_path, dev_t device) {
    std::string top = ParentFolder(abs_path);
    while (top != "/") {
        const std::string up = ParentFolder(top);
        struct stat st;
        // For a file in /mnt/usb/a with a mount at /mnt/usb, the climb stops there because /mnt is
        // on another device.
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// The trash for a file on the given device, prepared; "" when none can be.
std::string TrashFor(const std::string& abs_path, dev_t device) {
    const std::string home = HomeTrash();
    // The folder must exist before stat can tell its device, so it is made even if the file turns
    // out to lie elsewhere.
    if (!home.empty() && PrepareTrash(home)) {
        struct stat st;
        if (::stat(home.c_str(), &st) == 0 && st.st_dev == device) return home;
    }
    const std::string top = MountTop(abs_path, device);
    // Empty for the root, so that the names below start with one slash, not two.
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    // An administrator's shared ".Trash" counts only when it is a real,
    // sticky folder; otherwise the per-user ".Trash-$uid".
    struct stat shared;
    if (::lstat((base + "/.Trash").c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX)) {
        const std::string trash = base + "/.Trash/" + uid;
        if (PrepareTrash(trash)) return trash;
    }
    const std::string trash = base + "/.Trash-" + uid;
    if (PrepareTrash(trash)) {
        struct stat st;
        // lstat does not follow links, so a symbolic link in this place is refused.
        if (::lstat(trash.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == device) return trash;
    }
    return {};
}

// Percent-encodes every byte except the unreserved ones and "/".
std::string EscapePath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up give table indexes of 0 to 15: 0xE3 becomes "%E3", a
    // space "%20".
    for (unsigned char c : path) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_' || c == '.' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string DeletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    ::localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
    return text;
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure; otherwise the loop could spin forever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool MoveToTrash(std::string_view sjis_path) {
    const std::string linux_path = ResolveLinuxPath(sjis_path);
    if (linux_path.empty()) return false;
    const std::string abs_path = Absolute(linux_path);
    struct stat st;
    // The root is refused. lstat looks at a symbolic link itself, so the link is what gets
    // trashed, not its target.
    if (abs_path == "/" || ::lstat(abs_path.c_str(), &st) != 0) return false;
    const std::string trash = TrashFor(abs_path, st.st_dev);
    if (trash.empty()) return false;

    const std::string info_text =
        "[Trash Info]\nPath=" + EscapePath(abs_path) + "\nDeletionDate=" + DeletionDate() + "\n";
    const std::string base = FileName(abs_path);
    // A second "notes.txt" becomes "notes.txt.2", the next "notes.txt.3"; after 9999 names the
    // move is given up.
    for (int n = 1; n < 10000; ++n) {
        // The info file is claimed first, with O_EXCL, so two trashings of
        // the same name never share a slot.
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "/info/" + name + ".trashinfo";
        const std::string target = trash + "/files/" + name;
        struct stat taken;
        // Rename would replace an existing file without a word, so a name found under "files" is
        // skipped even if it has no info record.
        if (::lstat(target.c_str(), &taken) == 0) continue;
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Only a taken name is worth another try; other errors end the attempt.
            if (errno == EEXIST) continue;
            return false;
        }
        const bool written = WriteAll(fd, info_text);
        const bool closed = ::close(fd) == 0;
        // The record is complete and closed before the file moves. If any of the three steps
        // fails, the record is taken away again so that it does not describe a file that never
        // arrived.
        if (!written || !closed || std::rename(abs_path.c_str(), target.c_str()) != 0) {
            ::unlink(info.c_str());
            return false;
        }
        return true;
    }
    return false;
}

}  // namespace platform
