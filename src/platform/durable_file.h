// Writing a whole file so that the disk holds the old file or the new one,
// never a torn or empty one, whatever stops the program or the machine on
// the way. Every file the program keeps for its reader (settings, saves,
// global data) is written through here.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// What a write did: done, or why not in a few words (the system's own text
// for the error where there is one).
struct WriteOutcome {
    bool ok = false;
    std::string reason;
};

// Replaces the file at the Linux path by `bytes`. They go into "<path>.tmp"
// beside it, which is synced and closed with both results checked, then
// renamed over the path, and the folder is synced so the rename itself
// lasts. The new file keeps the mode of the one it replaces. The first
// write of a run into a folder (for one name extension) removes the
// temporary files of that extension that an interrupted earlier write left
// there. `before_rename`, when given, runs once the new bytes are safe in
// the temporary file; false (with its reason) keeps the old file. On any
// failure the temporary file goes and the path keeps whatever it held.
WriteOutcome WriteFileDurably(const std::string& linux_path, std::string_view bytes,
                              const std::function<bool(std::string* reason)>& before_rename = nullptr);

// The same, without removing the temporary files in the folder: for a
// process that runs beside others writing there (the authoring tool in a
// parallel build), whose temporary files are theirs and not left over.
WriteOutcome WriteFileDurablyBesideOthers(const std::string& linux_path, std::string_view bytes);

}  // namespace platform
