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

// Replaces the file at the Linux path by `bytes`. They go into a temporary
// file beside it, "<path>.tmp" (or, while another writer of the same path
// holds that one, "<path>.N.tmp" for N up to 15, locked by its writer until
// its rename), which is synced and closed with both results checked, then
// renamed over the path, and the folder is synced so the rename itself
// lasts. The new file keeps the mode of the one it replaces. Up to 16
// writers of one path at once each succeed, and the file is one of theirs
// whole. A temporary file is made new, as the writer's own: a plain file
// of the path's temporary names that no writer holds (an interrupted
// write's) is removed, and anything else at such a name (a link, a pipe, a
// folder) fails the write, named, and is never followed, waited on nor
// removed; no other file in the folder is touched. `before_rename`, when given, runs once the new
// bytes are safe in the temporary file; false (with its reason) keeps the
// old file. On any failure the temporary file goes and the path keeps
// whatever it held.
// A path that is a link is written where it leads (through a chain of
// links, relative or absolute): the temporary file is made beside the file
// at its end, and the link stays. A path that names a pipe or a character
// device is written into instead, after `before_rename` agrees; a pipe
// nobody reads fails at once. Anything else that is no plain file (a
// folder, a socket, a block device) is refused, the reason naming it.
WriteOutcome WriteFileDurably(const std::string& linux_path, std::string_view bytes,
                              const std::function<bool(std::string* reason)>& before_rename = nullptr);

// The name a write of the path replaces: a link, or a chain of them, is
// followed to where it leads (a name that may not be there yet), so that
// the link stays and the file it names gets the bytes. Empty, with the
// reason, when the links go round, or when the path reaches a file that
// has no name there (a descriptor's link in /proc to a removed file).
std::string WrittenName(const std::string& linux_path, std::string* reason);

// Removes the plain files in the folder whose names `ours` accepts: the
// temporary files of a writer that gives each file a new name (and so never
// writes over what an interrupted write left), matched by that writer's own
// pattern. Once per folder in a run: later ones there are this run's own.
void RemoveStaleTemporaries(const std::string& linux_folder, const std::function<bool(const std::string&)>& ours);

}  // namespace platform
