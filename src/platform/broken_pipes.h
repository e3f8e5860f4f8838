// A pipe or socket whose reader has gone (standard error read by `head`,
// a log file or the sound capture made a pipe) fails its write with EPIPE
// instead of ending the process: each writer then names that one sink as
// lost, once, and the program plays on and ends with its data written.
#pragma once

namespace platform {

// Sets SIGPIPE aside for the whole process (once; later calls do nothing).
// The program calls it first of all, before any thread starts. The tool
// keeps the default: a tool whose output is no longer read just ends.
void IgnoreBrokenPipes();

}  // namespace platform
