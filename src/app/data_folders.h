// The data folders the settings file's [archive] section names, as the
// program mounts them: each kind ("scenario", "pic", "se", "voice",
// "music", "score") is a folder or an archive, and "add" lists extra
// archives mounted over them under the names their "alias" members give.
#pragma once
#include <string>

class ConfigInfo;
class IGCDBNode;

// Mounts "pic" and "parts" at once (the logos and icons are read before
// the player starts) and writes the "folder/..." settings the player
// mounts the rest from.
void ApplyDataFolders(const ConfigInfo& config, IGCDBNode* settings);

// The extra archives of the comma-separated list, each mounted under its
// alias; one that is missing or has no alias is noted and skipped.
void MountExtraArchives(const std::string& list);
