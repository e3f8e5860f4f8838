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

// What the settings file holds for this program, looked at as a whole.
enum class SettingsFileState {
    kMissing,          // in neither the program's folder nor the current one
    kUnreadable,       // there, but it could not be read (the reason says why)
    kNotSettings,      // none of its lines is a key the program reads: empty, or some other file
    kNoStorySettings,  // only the window's place and mode, which the program writes back itself
    kSettings,         // the story's own settings: its data, module or display
};
SettingsFileState CheckSettingsFile(const ConfigInfo& config, std::string* reason = nullptr);

// What is wrong with the file in that state, in words that follow its name
// ("is in neither ...", "could not be read (reason)", ...); "" for kSettings.
std::string SettingsFileFault(SettingsFileState state, const std::string& reason);

// Appends "\\" to a non-empty folder name that does not end in a separator.
void AppendPathSeparator(std::string& path);
