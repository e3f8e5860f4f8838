// The user's trash, kept as desktops keep it (the freedesktop.org Trash
// layout): the file moved under "files", and beside it under "info" a
// ".trashinfo" record of where it came from and when, so a file manager
// can put it back.
#pragma once
#include <string_view>

namespace platform {

// Moves a file (Shift-JIS path) into the trash of its file system: the
// home trash ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash) when it lies
// on the same device, else the trash at the top of its mount. Never
// deletes: false when the file stays where it was.
bool MoveToTrash(std::string_view sjis_path);

}  // namespace platform
