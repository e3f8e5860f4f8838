// Loadable modules. Names inside the system end in ".dll"; the shared
// object of the same stem (".so") is what gets loaded.
#pragma once
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace platform {

// The file a module path stands for here: ".so" in place of ".dll".
std::string ModuleFileName(const std::string& sjis_path);

// dlopen(RTLD_NOW | RTLD_LOCAL) of a Shift-JIS path; null on failure.
HMODULE LoadLibrary(const char* sjis_path);
void* GetProcAddress(HMODULE module, const char* name);
void FreeLibrary(HMODULE module);

// Expands a wildcard path (Shift-JIS, '\\' or '/'); returns the matching
// file names without their folder, in Shift-JIS, ".so" names for ".dll".
std::vector<std::string> FindFiles(const char* sjis_pattern);

}  // namespace platform
