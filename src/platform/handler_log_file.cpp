/*
 * Shares one log descriptor between the log's writers and a signal's handler through a single
 * count, users_. Writers raise it in BeginUse and lower it in EndUse; the handler's WriteLine and
 * WriteHeld swap it from 0 to -1 while they write, or give up at once. The text KeepHeld stores is
 * read under that same claim.
 */
#include "platform/handler_log_file.h"

#include <sched.h>

#include "platform/device_notice.h"
#include "platform/write_at_once.h"

namespace platform {
namespace {

// Each line of `text` (each ended) by `write`, until one is not taken.
template <class Write>
void WriteEachLine(std::string_view text, Write write) {
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string_view::npos; at = end + 1)
        if (!write(text.substr(at, end - at))) return;
}

}  // namespace

void HandlerLogFile::BeginUse() {
    for (int n = users_.load();;) {
        if (n < 0) {
            // A handler's lines: writes that never wait.
            sched_yield();
            n = users_.load();
        } else if (users_.compare_exchange_weak(n, n + 1)) {
            return;
        }
    }
}

void HandlerLogFile::EndUse(int fd) {
    // The descriptor is stored before the count drops, so a handler that claims the file at 0
    // already sees this fd.
    fd_ = fd;
    --users_;
}

void HandlerLogFile::Watch(bool on) {
    if (!on) --watchers_;
    // What was kept before may have been said since.
    else if (watchers_++ == 0) held_kept_ = false;
}

void HandlerLogFile::KeepHeld(std::string in_file, std::string on_error) {
    held_in_file_ = std::move(in_file);
    held_on_error_ = std::move(on_error);
    held_kept_ = true;
}

// One try, in the strong form: a weak exchange may fail even when the file is idle, which would
// lose the handler's lines.
bool HandlerLogFile::Claim() {
    int idle = 0;
    return users_.compare_exchange_strong(idle, -1);
}

void HandlerLogFile::Release() { users_ = 0; }

bool HandlerLogFile::WriteLine(std::string_view line) {
    if (!Claim()) return false;
    const int fd = fd_.load();
    const bool written = fd >= 0 && WriteAtOnce(fd, line, true);
    Release();
    return written;
}

void HandlerLogFile::WriteHeld() {
    if (!Claim()) return;
    if (held_kept_.load()) {
        if (const int fd = fd_.load(); fd >= 0)
            WriteEachLine(held_in_file_, [fd](std::string_view line) { return WriteAtOnce(fd, line, true); });
        WriteEachLine(held_on_error_, WriteStandardErrorAtOnce);
    }
    Release();
}

}  // namespace platform
