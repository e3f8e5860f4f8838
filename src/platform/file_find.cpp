#include "platform/file_find.h"

#include <sys/stat.h>

#include <string>

#include "platform/path.h"

namespace platform {

PathKind FindPath(std::string_view sjis_path) {
    if (sjis_path.empty()) return PathKind::kMissing;
    std::string path = ResolveLinuxPath(sjis_path);
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
}

}  // namespace platform
