#include "platform/device_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

bool g_audio_reported = false;

// The standard error the reader sees, while a guard has sent it to
// /dev/null (-1 otherwise): a line from another thread still reaches it.
std::mutex g_quiet_lock;
int g_seen_error = -1;

}  // namespace

void PrintNotice(std::string_view line) {
    std::string out(line);
    out += '\n';
    std::lock_guard<std::mutex> hold(g_quiet_lock);
    if (g_seen_error >= 0) {
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(g_seen_error, out.data() + at, out.size() - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
        return;
    }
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
    std::lock_guard<std::mutex> hold(g_quiet_lock);
    std::fflush(stderr);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0) return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (saved_ >= 0) {
        ::dup2(null, STDERR_FILENO);
        if (g_seen_error < 0) g_seen_error = saved_;
    }
    ::close(null);
}

QuietStandardError::~QuietStandardError() {
    if (saved_ < 0) return;
    std::lock_guard<std::mutex> hold(g_quiet_lock);
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    if (g_seen_error == saved_) g_seen_error = -1;
    ::close(saved_);
}

}  // namespace platform
