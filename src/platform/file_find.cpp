/*
 * Resolves Shift-JIS paths to Linux ones and asks stat what stands there. A folder listing filters
 * names by suffix, then by file type, and turns each remaining name back to Shift-JIS and its
 * write time to the Windows count. No state is kept between calls.
 */
#include "platform/file_find.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>

#include "platform/path.h"

namespace platform {

namespace {

// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeEpochOffset = 11644473600ull;

// The length check keeps the subtraction below from wrapping; an empty suffix matches every name.
bool EndsWithNoCase(const std::string& name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string tail = name.substr(name.size() - suffix.size());
    return ::strncasecmp(tail.c_str(), std::string(suffix).c_str(), suffix.size()) == 0;
}

}  // namespace

PathKind FindPath(std::string_view sjis_path) {
    if (sjis_path.empty()) return PathKind::kMissing;
    std::string path = ResolveLinuxPath(sjis_path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

bool ListFilesWithSuffix(std::string_view sjis_folder, std::string_view suffix, std::vector<FoundFile>* out) {
    out->clear();
    std::string folder = sjis_folder.empty() ? std::string(".") : ResolveLinuxPath(sjis_folder);
    if (folder.empty()) return false;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    if (folder.back() != '/') folder += '/';
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!EndsWithNoCase(name, suffix)) continue;
        struct stat st;
        // stat follows links, so a link to a regular file is listed and a dangling one is skipped.
        if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        FoundFile found;
        found.name = FromLinuxPath(name);
        // A time before 1970 would wrap in the unsigned cast, so last_write stays 0 for it; second
        // 0 itself gives 116444736000000000.
        if (st.st_mtim.tv_sec >= 0)
            found.last_write = (static_cast<uint64_t>(st.st_mtim.tv_sec) + kFileTimeEpochOffset) * 10000000ull +
                               static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
        out->push_back(std::move(found));
    }
    ::closedir(dir);
    return true;
}

}  // namespace platform
