#include "store/file_replace.h"

#include <cstdio>

#include "platform/path.h"
#include "store/stream.h"

bool ReplaceFileWith(const char* path, const std::function<bool(IGStream*)>& write) {
    if (!path || !*path) return false;
    const std::string target = platform::ResolveLinuxPath(path);
    if (target.empty()) return false;
    const std::string temp = target + ".tmp";
    ref_ptr<KestFileStream> file(new KestFileStream);
    if (!file->OpenResolved(temp, "wb", path)) return false;
    bool ok = write(file.get());
    ok = file->CloseChecked() && ok;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
