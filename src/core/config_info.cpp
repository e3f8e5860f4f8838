/*
 * Reads and writes single values of a profile file and judges whether that file belongs to this
 * program. The constructor settles the path once; Read and Write split each key into section and
 * name, and do nothing with the file when the path is empty or the key malformed.
 * CheckSettingsFile tests the file against the two key lists below, and SettingsFileFault puts the
 * verdict into words.
 */
#include "core/config_info.h"

#include <vector>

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
    // "pos" and "/pos" are refused here and "setting/" at the end; "a/b/c" gives section "a" and
    // name "b/c".
    if (slash == std::string::npos || slash == 0) return false;
    section = k.substr(0, slash);
    name = k.substr(slash + 1);
    return !name.empty();
}

// The keys the program writes back itself at the end of every run.
const std::vector<std::string>& WrittenBackKeys() {
    static const std::vector<std::string> keys = {"setting/pos", "setting/screen"};
    return keys;
}

// The keys the story brings: what the engine reads at start-up
// (KestApp::LoadConfig) and the data the application mounts (data_folders).
const std::vector<std::string>& StoryKeys() {
    // A new story key belongs here too: a file holding only keys in neither list is judged not to
    // be a settings file.
    static const std::vector<std::string> keys = {
        "system/module", "config/use_sse", "config/use_d3d", "config/no_resolution_change_fullscreen",
        "archive/pic",   "archive/scenario", "archive/se",   "archive/voice",
        "archive/music", "archive/score",    "archive/add"};
    return keys;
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
    // The limit counts bytes, not characters.
    if (v.size() > 1023) v.resize(1023);
    return v;
}

void ConfigInfo::Write(const char* key, const std::string& value) const {
    if (path_.empty()) return;
    std::string section, name;
    if (!SplitKey(key, section, name)) return;
    // Write returns nothing; a failure goes out only through NoteWriteFailure, with this reason.
    std::string reason;
    if (!platform::WriteProfileString(section.c_str(), name.c_str(), value.c_str(), path_.c_str(), &reason))
        NoteWriteFailure(path_, reason);
}

SettingsFileState CheckSettingsFile(const ConfigInfo& config, std::string* reason) {
    const char* path = config.Path().c_str();
    std::vector<std::string> read = StoryKeys();
    read.insert(read.end(), WrittenBackKeys().begin(), WrittenBackKeys().end());
    switch (platform::CheckProfile(path, read, reason)) {
        case platform::ProfileState::kMissing: return SettingsFileState::kMissing;
        case platform::ProfileState::kUnreadable: return SettingsFileState::kUnreadable;
        case platform::ProfileState::kNoSettings: return SettingsFileState::kNotSettings;
        case platform::ProfileState::kHoldsSettings: break;
    }
    // Second pass, with the story keys alone: a file holding only "setting/pos" passes the first
    // check and fails this one, which gives kNoStorySettings.
    return platform::CheckProfile(path, StoryKeys(), reason) == platform::ProfileState::kHoldsSettings
               ? SettingsFileState::kSettings
               : SettingsFileState::kNoStorySettings;
}

std::string SettingsFileFault(SettingsFileState state, const std::string& reason) {
    switch (state) {
        case SettingsFileState::kMissing: return "is in neither the program's folder nor the current one";
        case SettingsFileState::kUnreadable: return "could not be read (" + reason + ")";
        case SettingsFileState::kNotSettings:
            return "is not a settings file (none of its lines is a key the program reads; it is left as it is)";
        case SettingsFileState::kNoStorySettings:
            return "holds only the window's place and screen mode, which the program writes itself";
        case SettingsFileState::kSettings: break;
    }
    return std::string();
}

void AppendPathSeparator(std::string& path) {
    // An empty name stays empty, since a lone backslash would mean the root of the drive.
    if (path.empty()) return;
    // The last whole character: the second byte of a two-byte character
    // (表, ソ, 能) can equal '\\' and is no separator.
    size_t last = 0;
    // Walks from the front, because a byte's role depends on those before it. 表 is 0x95 0x5C: last
    // stops at the 0x95, so last + 1 is short of the size and a separator is added.
    for (size_t i = 0; i < path.size();) {
        last = i;
        // A lead byte with nothing after it counts as one byte, which keeps the step inside the
        // string.
        i += platform::IsSjisLead(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    const bool separator = last + 1 == path.size() && (path[last] == '/' || path[last] == '\\');
    if (!separator) path += "\\";
}
