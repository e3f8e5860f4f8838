// What the program says on standard error when a device it can do without
// is missing, and a guard that keeps the system libraries' own complaints
// (ALSA, Wayland, X11 print theirs while SDL tries each backend) off it, so
// that the reader sees one line from the program instead of a dozen.
#pragma once
#include <string_view>

namespace platform {

// Writes one line of the platform layer's own text (already UTF-8: it may
// quote SDL's errors and the environment) to standard error, with a line
// feed; from any thread, and past a QuietStandardError held meanwhile.
void PrintNotice(std::string_view line);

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
