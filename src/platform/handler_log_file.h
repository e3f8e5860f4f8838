// A log's file that a signal's handler writes whole lines into at once,
// beside the log's own writers: the way out's alarm, where no thread could
// be made, ends the process from its handler, and its lines belong in the
// log as much as on standard error, after what the log holds back of
// repeated reports, as any end has them. The handler takes no lock and
// makes nothing: it has the file only while no writer uses it, and leaves
// its lines unwritten when one does (that writer may be stuck in a pipe
// that takes nothing); a writer waits out the handler's lines, which never
// wait. So a handler's line never lands amid a writer's, nor goes into a
// descriptor the log has closed, or one whose stdio holds part of a line.
#pragma once
#include <atomic>
#include <string>
#include <string_view>

namespace platform {

class HandlerLogFile {
public:
    // Around every use of the log's file by its writers: a write, an
    // open, a close. `fd` at the end: where a handler's line may go until
    // the next use (-1: nowhere: no file open, or stdio holds part of a
    // line).
    void BeginUse();
    void EndUse(int fd);

    // While a handler may end the process (nested waits counted), the
    // log keeps what it holds back ready here, with each use: from the
    // first watch on, what was kept before is never written.
    void Watch(bool on);
    bool Watched() const { return watchers_.load() > 0; }
    // In a use, while watched: what the log holds back, as its file takes
    // it and as standard error takes the lines said there too, each line
    // ended.
    void KeepHeld(std::string in_file, std::string on_error);

    // In a signal's handler: writes `line` and a line feed into the file
    // as far as it takes them at once (write_at_once.h). False when it was
    // in use, or there is none, or it took not all.
    bool WriteLine(std::string_view line);
    // In a signal's handler, before a line that ends the process: what the
    // log holds back, into the file and onto standard error, whole lines
    // as far as each takes them at once; nothing while the file is in use.
    void WriteHeld();

private:
    // The file for a handler, while no writer uses it.
    bool Claim();
    void Release();

    // Writers using the file; -1 while a handler writes.
    std::atomic<int> users_{0};
    std::atomic<int> fd_{-1};
    std::atomic<int> watchers_{0};
    // What KeepHeld last kept, unless a watch began since.
    std::atomic<bool> held_kept_{false};
    std::string held_in_file_, held_on_error_;
};

}  // namespace platform
