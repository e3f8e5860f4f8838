#include "core/config_info.h"

#include "core/data_notice.h"
#include "platform/profile.h"
#include "platform/text_codec.h"

namespace {
// "section/name": the section is the text before the first '/', the name
// the text after it.
bool SplitKey(const char* key, std::string& section, std::string& name) {
    if (!key) return false;
    std::string k(key);
    size_t slash = k.find('/');
    if (slash == std::string::npos || slash == 0) return false;
    section = k.substr(0, slash);
    name = k.substr(slash + 1);
    return !name.empty();
}
}  // namespace

ConfigInfo::ConfigInfo(const char* name) {
    std::string found = platform::SearchPath(name);
    path_ = found.empty() ? std::string(name ? name : "") : found;
}

std::string ConfigInfo::Read(const char* key) const {
    if (path_.empty()) return std::string();
    std::string section, name;
    if (!SplitKey(key, section, name)) return std::string();
    std::string v = platform::GetProfileString(section.c_str(), name.c_str(), "", path_.c_str());
    if (v.size() > 1023) v.resize(1023);
    return v;
}

void ConfigInfo::Write(const char* key, const std::string& value) const {
    if (path_.empty()) return;
    std::string section, name;
    if (!SplitKey(key, section, name)) return;
    std::string reason;
    if (!platform::WriteProfileString(section.c_str(), name.c_str(), value.c_str(), path_.c_str(), &reason))
        NoteWriteFailure(path_, reason);
}

void AppendPathSeparator(std::string& path) {
    if (path.empty()) return;
    // The last whole character: the second byte of a two-byte character
    // (表, ソ, 能) can equal '\\' and is no separator.
    size_t last = 0;
    for (size_t i = 0; i < path.size();) {
        last = i;
        i += platform::IsSjisLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    const bool separator = last + 1 == path.size() && (path[last] == '/' || path[last] == '\\');
    if (!separator) path += "\\";
}
