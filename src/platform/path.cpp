/*
 * Converts paths between the system's Shift-JIS form and Linux UTF-8, and answers simple questions
 * about folders. Separators are changed while the text is still Shift-JIS, and the result is then
 * recoded. ResolveLinuxPath builds on that conversion and consults the disk only to repair letter
 * case, so a path that matches nothing still comes back usable for creating a file.
 */
#include "platform/path.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/text_codec.h"

namespace platform {

std::string ToLinuxPath(std::string_view sjis) {
    std::string fixed;
    fixed.reserve(sjis.size());
    for (size_t i = 0; i < sjis.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        // A double-byte character is copied whole, so a trail byte of 0x5C never reaches the
        // separator test. A lead byte at the very end has no partner and is copied alone.
        if (IsSjisLead(c) && i + 1 < sjis.size()) {
            fixed.push_back(sjis[i]);
            fixed.push_back(sjis[++i]);
        } else if (c == '\\') {
            fixed.push_back('/');
        } else {
            fixed.push_back(sjis[i]);
        }
    }
    return SjisToUtf8(fixed);
}

namespace {
// lstat does not follow links, so a dangling symbolic link counts as existing and its name is
// kept.
bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Finds the one entry of dir whose name equals name without regard to ASCII
// case; several candidates or none leave the name as it is.
std::string MatchInFolder(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found;
    int matches = 0;
    while (dirent* e = ::readdir(d)) {
        if (::strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            ++matches;
        }
    }
    ::closedir(d);
    return matches == 1 ? found : name;
}
}  // namespace

std::string ResolveLinuxPath(std::string_view sjis) {
    std::string path = ToLinuxPath(sjis);
    if (path.empty() || Exists(path)) return path;
    std::vector<std::string> parts;
    size_t start = 0;
    // The bound is inclusive so that a final '/' yields one last empty part: "/a/" splits into "",
    // "a", "", and joining them gives the same path back.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    std::string out;
    bool absolute = path[0] == '/';
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (i > 0) out.push_back('/');
        if (part.empty() || part == "." || part == "..") {
            out += part;
            continue;
        }
        std::string candidate = out + part;
        if (!Exists(candidate)) {
            // Past the first part, out ends in '/' and holds the names already corrected. With
            // "data/bgm" on disk, "Data/BGM" first matches Data in ".", then BGM in "data/". Once
            // a folder is missing, opendir fails and the remaining names pass through unchanged.
            std::string dir = out.empty() ? (absolute ? "/" : ".") : out;
            candidate = out + MatchInFolder(dir, part);
        }
        out = candidate;
    }
    return out;
}

std::string FromLinuxPath(std::string_view utf8) { return Utf8ToSjis(utf8); }

std::string ParentFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Recurses upwards until a folder exists or the parent is "." or "/", then creates downwards as
// the calls return. stat follows links, so a link to a folder is accepted.
bool MakeFolder(const std::string& linux_folder, std::string* reason, unsigned mode) {
    struct stat st;
    if (::stat(linux_folder.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return true;
        if (reason) *reason = "a file stands in its place";
        return false;
    }
    const std::string parent = ParentFolder(linux_folder);
    if (parent != linux_folder && parent != "." && parent != "/" && !MakeFolder(parent, reason, mode)) return false;
    if (::mkdir(linux_folder.c_str(), mode_t(mode)) == 0) return true;
    const int error = errno;
    // The folder may have appeared since the first stat, made by another process or, for "a/b/",
    // by the recursion on "a/b". errno is saved beforehand because the stat here can overwrite it.
    if (error == EEXIST && ::stat(linux_folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
    if (reason) *reason = std::strerror(error);
    return false;
}

std::string ProgramFolder() {
    char exe[4096];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return std::string();
    const std::string path(exe, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace platform
