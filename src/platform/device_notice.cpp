#include "platform/device_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace platform {
namespace {

bool g_audio_reported = false;

}  // namespace

void PrintNotice(std::string_view line) {
    std::string out(line);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

void ReportNoAudioDevice(std::string_view reason) {
    if (g_audio_reported) return;
    g_audio_reported = true;
    std::string line = "brume: no audio device";
    if (!reason.empty()) {
        line += " (";
        line += reason;
        line += ')';
    }
    line += "; playing without sound";
    PrintNotice(line);
}

bool NoAudioDeviceReported() { return g_audio_reported; }

QuietStandardError::QuietStandardError() {
    std::fflush(stderr);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) ::dup2(null, STDERR_FILENO);
    ::close(null);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
}

}  // namespace platform
