#include "platform/profile.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/durable_file.h"
#include "platform/file_kind.h"
#include "platform/path.h"

namespace platform {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Missing is no failure: the lines are then none. False (with the reason)
// when the file is there but could not be read whole.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, std::string* reason) {
    // A pipe or a device in the file's place is not read, never waited on.
    std::string why;
    const int fd = OpenPlainFileToRead(path, &why);
    std::FILE* in = fd < 0 ? nullptr : ::fdopen(fd, "rb");
    if (!in) {
        if (fd < 0 && errno == ENOENT) return true;
        *reason = fd < 0 ? why : std::strerror(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    std::string text;
    char block[4096];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, in)) > 0) text.append(block, n);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) {
        *reason = std::strerror(error);
        return false;
    }
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return true;
}

// "[name]" -> name, else false.
bool SectionName(const std::string& line, std::string& name) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return false;
    size_t close = t.find(']');
    if (close == std::string::npos) return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

bool KeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

bool SameName(const std::string& a, const char* b) { return ::strcasecmp(a.c_str(), b) == 0; }

// Whether something stands at the name: a file, or a link that goes round
// (which the reader put there, and is told of as it is read).
bool Present(const std::string& linux_path) { return ::access(linux_path.c_str(), F_OK) == 0 || errno == ELOOP; }

}  // namespace

std::string GetProfileString(const char* section, const char* key, const char* def, const char* sjis_path) {
    std::string fallback = def ? def : "";
    if (!section || !key || !sjis_path) return fallback;
    std::vector<std::string> lines;
    std::string unread;
    if (!ReadLines(ResolveLinuxPath(sjis_path), lines, &unread)) return fallback;
    bool in_section = false;
    for (const auto& line : lines) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            in_section = SameName(name, section);
            continue;
        }
        if (in_section && KeyValue(line, k, v) && SameName(k, key)) {
            if (v.size() >= 2 && ((v.front() == '"' && v.back() == '"') || (v.front() == '\'' && v.back() == '\'')))
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return fallback;
}

ProfileState CheckProfile(const char* sjis_path, const std::vector<std::string>& keys, std::string* reason) {
    std::string unread;
    std::vector<std::string> lines;
    const std::string path = sjis_path ? ResolveLinuxPath(sjis_path) : std::string();
    // A link that goes round is there, and named for it.
    if (path.empty() || (::access(path.c_str(), F_OK) != 0 && errno != ELOOP)) return ProfileState::kMissing;
    if (!ReadLines(path, lines, &unread)) {
        if (reason) *reason = unread;
        return ProfileState::kUnreadable;
    }
    std::string section;
    for (const auto& line : lines) {
        std::string name, k, v;
        if (SectionName(line, name)) {
            section = name;
            continue;
        }
        if (!KeyValue(line, k, v)) continue;
        const std::string key = section + "/" + k;
        for (const auto& wanted : keys)
            if (SameName(key, wanted.c_str())) return ProfileState::kHoldsSettings;
    }
    return ProfileState::kNoSettings;
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* sjis_path,
                        std::string* reason) {
    std::string why;
    if (!reason) reason = &why;
    if (!section || !key || !sjis_path) {
        *reason = "no file name";
        return false;
    }
    std::string path = ResolveLinuxPath(sjis_path);
    std::vector<std::string> lines;
    // Written back from what could not be read, the file would keep only
    // this key: a passing read error must not cost the other settings.
    std::string unread;
    if (!ReadLines(path, lines, &unread)) {
        *reason = "it could not be read first (" + unread + "), and writing it would lose its other settings";
        return false;
    }

    std::string entry = std::string(key) + "=" + (value ? value : "");
    int section_line = -1;
    int last_in_section = -1;
    bool in_section = false;
    bool done = false;
    for (size_t i = 0; i < lines.size() && !done; ++i) {
        std::string name, k, v;
        if (SectionName(lines[i], name)) {
            if (in_section) break;  // the section ended without the key
            in_section = SameName(name, section);
            if (in_section) {
                section_line = static_cast<int>(i);
                last_in_section = static_cast<int>(i);
            }
            continue;
        }
        if (!in_section) continue;
        if (!Trim(lines[i]).empty()) last_in_section = static_cast<int>(i);
        if (KeyValue(lines[i], k, v) && SameName(k, key)) {
            lines[i] = entry;
            done = true;
        }
    }
    if (!done) {
        if (section_line >= 0) {
            lines.insert(lines.begin() + last_in_section + 1, entry);
        } else {
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        }
    }

    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    const WriteOutcome written = WriteFileDurably(path, text);
    if (!written.ok) *reason = written.reason;
    return written.ok;
}

std::string SearchPath(const char* sjis_name) {
    if (!sjis_name || !*sjis_name) return std::string();
    std::string name = ToLinuxPath(sjis_name);
    // A full path is looked at where it points, as the system's search does.
    if (name.front() == '/') {
        const std::string full = ResolveLinuxPath(sjis_name);
        return Present(full) ? FromLinuxPath(full) : std::string();
    }
    std::vector<std::string> folders;
    folders.reserve(2);  // GCC 12 at -O2 warns falsely of an overflow when the first one grows it
    const std::string program = ProgramFolder();
    if (!program.empty()) folders.push_back(program);
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) folders.emplace_back(cwd);
    for (const auto& dir : folders) {
        std::string full = ResolveLinuxPath(FromLinuxPath(dir + "/" + name));
        if (Present(full)) return FromLinuxPath(full);
    }
    return std::string();
}

}  // namespace platform
