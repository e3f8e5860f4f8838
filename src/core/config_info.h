// The settings file: every value is addressed as "section/name".
#pragma once
#include <string>

class ConfigInfo {
public:
    // Looks the name up next to the program and in the current folder;
    // when it is found nowhere the name is used as given (saving creates it).
    explicit ConfigInfo(const char* name);
    virtual ~ConfigInfo() = default;

    // "" when the file, section or name is missing.
    std::string Read(const char* key) const;
    void Write(const char* key, const std::string& value) const;

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Appends "\\" to a non-empty folder name that does not end in a separator.
void AppendPathSeparator(std::string& path);
