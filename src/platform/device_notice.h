// What the program says on standard error when a device it can do without
// is missing, and a guard that keeps the system libraries' own complaints
// (ALSA, Wayland, X11 print theirs while SDL tries each backend) off it, so
// that the reader sees one line from the program instead of a dozen. The
// platform layer's own text reaches standard error through here, so a
// reader that leaves it (a pipe into `head`) ends only that sink.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// Writes one line of the platform layer's own text (already UTF-8: it may
// quote SDL's errors and the environment) to standard error, with a line
// feed; from any thread, and past a QuietStandardError held meanwhile.
void PrintNotice(std::string_view line);

// Writes the text to standard error as it stands, as PrintNotice writes
// its lines. Once a write finds nobody reading the pipe (EPIPE, with
// SIGPIPE set aside), nothing more is written there and the loss is said
// once through the function below.
void WriteStandardError(std::string_view text);

// Writes the line to standard error, with a line feed, only as far as it
// is taken at once (a file, a pipe with room, a terminal not held:
// write_at_once.h), and returns whether all of it was. It takes no lock: a
// signal handler may call it, and a thread that must not block on a sink
// that takes nothing.
bool WriteStandardErrorAtOnce(std::string_view line);

// Where the loss of standard error is said ("brume: standard error cannot
// be written (nothing reads from it); its entries are lost"): the system
// log. A loss met before this is set is said when it is set. Called on the
// thread whose write found it, with no lock of this file held.
void SetStandardErrorLossLog(void (*log)(const std::string& line));

// Prints "brume: no audio device (REASON); playing without sound" once per
// process; later calls print nothing. The sound output calls it when it
// falls back to silent buffers.
void ReportNoAudioDevice(std::string_view reason);

// For tests: whether the audio line was printed in this process.
bool NoAudioDeviceReported();

// While alive, standard error goes to /dev/null. Hold it only around calls
// into the system libraries that may chatter (opening a video or audio
// backend); the program's own line is printed after it ends.
class QuietStandardError {
public:
    QuietStandardError();
    ~QuietStandardError();
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

private:
    int saved_ = -1;
};

}  // namespace platform
