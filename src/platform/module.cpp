/*
 * Maps Windows-style library calls onto dlopen, dlsym and dlclose, and a wildcard search onto
 * glob. A trailing .dll becomes .so before the disk is touched, so callers can keep using the
 * names they know. Loading falls back to a lookup that ignores ASCII case, while searching takes
 * the pattern's case as written.
 */
#include "platform/module.h"

#include <dlfcn.h>
#include <glob.h>

#include "platform/path.h"

namespace platform {
namespace {
std::string SoName(std::string p) {
    if (p.size() >= 4) {
        std::string ext = p.substr(p.size() - 4);
        for (auto& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
        // Only the last four bytes change: "a.DLL" gives "a.so". A Shift-JIS trail byte is never
        // as low as '.', so the dot matched here is a real one.
        if (ext == ".dll") p.replace(p.size() - 4, 4, ".so");
    }
    return p;
}
}  // namespace

std::string ModuleFileName(const std::string& sjis_path) { return SoName(sjis_path); }

HMODULE LoadLibrary(const char* sjis_path) {
    if (!sjis_path) return nullptr;
    std::string path = ResolveLinuxPath(SoName(sjis_path));
    // dlopen searches the library path for names without a slash.
    if (path.find('/') == std::string::npos) path = "./" + path;
    return ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* GetProcAddress(HMODULE module, const char* name) { return module ? ::dlsym(module, name) : nullptr; }

void FreeLibrary(HMODULE module) {
    if (module) ::dlclose(module);
}

std::vector<std::string> FindFiles(const char* sjis_pattern) {
    std::vector<std::string> names;
    if (!sjis_pattern) return names;
    std::string pattern = SoName(ToLinuxPath(sjis_pattern));
    // Zeroed so that globfree below has nothing to release when glob fails before allocating.
    glob_t g{};
    if (::glob(pattern.c_str(), 0, nullptr, &g) == 0) {
        for (size_t i = 0; i < g.gl_pathc; ++i) {
            std::string full = g.gl_pathv[i];
            size_t slash = full.rfind('/');
            names.push_back(FromLinuxPath(slash == std::string::npos ? full : full.substr(slash + 1)));
        }
    }
    ::globfree(&g);
    return names;
}

}  // namespace platform
