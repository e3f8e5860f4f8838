#include "platform/device_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/write_at_once.h"

namespace platform {
namespace {

bool g_audio_reported = false;

// The standard error the reader sees, while a guard has sent it to
// /dev/null (-1 otherwise): a line from another thread still reaches it.
// Set under the lock; read without it by the writes that take none.
std::mutex g_quiet_lock;
std::atomic<int> g_seen_error{-1};

// Standard error was a pipe whose reader has gone: nothing more is
// written to it, and that is said once where it still can be.
std::atomic<bool> g_error_lost{false};
bool g_loss_told = false;
void (*g_loss_log)(const std::string& line) = nullptr;

constexpr char kErrorLost[] = "brume: standard error cannot be written (nothing reads from it); its entries are lost";

// With the lock let go: the log may name its own failure on standard error.
void TellErrorLost() {
    void (*log)(const std::string&) = nullptr;
    {
        std::lock_guard<std::mutex> hold(g_quiet_lock);
        if (!g_error_lost || g_loss_told || !g_loss_log) return;
        g_loss_told = true;
        log = g_loss_log;
    }
    log(kErrorLost);
}

}  // namespace

void WriteStandardError(std::string_view text) {
    {
        std::lock_guard<std::mutex> hold(g_quiet_lock);
        // What stdio holds goes first, in its order.
        if (!g_error_lost) std::fflush(stderr);
        const int seen = g_seen_error.load();
        const int fd = seen >= 0 ? seen : STDERR_FILENO;
        // Once lost, nothing is written, and the loss is said below (a
        // write that takes no lock may have found it).
        for (size_t at = 0; !g_error_lost && at < text.size();) {
            const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EPIPE) g_error_lost = true;
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
    }
    TellErrorLost();
}

bool WriteStandardErrorAtOnce(std::string_view line) {
    if (g_error_lost.load()) return false;
    const int seen = g_seen_error.load();
    const bool written = WriteAtOnce(seen >= 0 ? seen : STDERR_FILENO, line, true);
    if (!written && errno == EPIPE) g_error_lost = true;
    return written;
}

void PrintNotice(std::string_view line) {
    std::string out(line);
    out += '\n';
    WriteStandardError(out);
}

void SetStandardErrorLossLog(void (*log)(const std::string& line)) {
    {
        std::lock_guard<std::mutex> hold(g_quiet_lock);
        g_loss_log = log;
    }
    TellErrorLost();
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
