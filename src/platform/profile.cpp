#include "platform/profile.h"

#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/path.h"

namespace platform {
namespace {

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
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

}  // namespace

std::string GetProfileString(const char* section, const char* key, const char* def, const char* sjis_path) {
    std::string fallback = def ? def : "";
    if (!section || !key || !sjis_path) return fallback;
    std::vector<std::string> lines;
    if (!ReadLines(ResolveLinuxPath(sjis_path), lines)) return fallback;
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

bool WriteProfileString(const char* section, const char* key, const char* value, const char* sjis_path) {
    if (!section || !key || !sjis_path) return false;
    std::string path = ResolveLinuxPath(sjis_path);
    std::vector<std::string> lines;
    ReadLines(path, lines);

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

    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        for (const auto& l : lines) out << l << "\r\n";
        out.flush();
        if (!out) {
            out.close();
            std::remove(tmp.c_str());
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

std::string SearchPath(const char* sjis_name) {
    if (!sjis_name || !*sjis_name) return std::string();
    std::string name = ToLinuxPath(sjis_name);
    std::vector<std::string> folders;
    folders.reserve(2);  // GCC 12 at -O2 warns falsely of an overflow when the first one grows it
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        std::string dir(exe);
        size_t slash = dir.rfind('/');
        if (slash != std::string::npos) folders.push_back(dir.substr(0, slash));
    }
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd)) folders.emplace_back(cwd);
    for (const auto& dir : folders) {
        std::string full = ResolveLinuxPath(FromLinuxPath(dir + "/" + name));
        if (::access(full.c_str(), F_OK) == 0) return FromLinuxPath(full);
    }
    return std::string();
}

}  // namespace platform
