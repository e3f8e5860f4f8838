// A write that never waits: a pipe whose reader holds it open and reads
// nothing takes nothing, and a writer that must not wait on it (a signal's
// handler, the way out with no thread to wait on a sink meanwhile) writes
// only what is taken at once, and leaves the rest.
#pragma once
#include <string_view>

namespace platform {

// Writes `text`, with a line feed after it when `line_end`, into `fd` as
// far as the file takes it at once: a piece at a time, each no longer than
// a pipe with room takes whole, after a look (poll) that finds room. True
// when all of it was written; otherwise errno says why, 0 when the file
// took no more. Takes no lock and allocates nothing: a signal's handler
// may call it. Another writer that fills a pipe between the look and the
// write can still hold it.
bool WriteAtOnce(int fd, std::string_view text, bool line_end);

}  // namespace platform
