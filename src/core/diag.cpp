#include "core/diag.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "core/stop_waits.h"
#include "core/window.h"
#include "platform/device_notice.h"
#include "platform/file_kind.h"
#include "platform/outside_wait.h"
#include "platform/path.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "store/stream.h"

KestFatalChannel g_kest_fatal;
KestTraceChannel g_kest_trace;

namespace {

// Built together at first use, in the order they are taken down in reverse.
struct Channels {
    KestFileLog system_log{"log_system.txt", false};
    KestMessageBoxChannel error_box{true, SJIS("エラー")};
    KestFileLog device_log{"log_device.txt", false};

    // A wait that ends the process skips the logs' own end. It may end
    // the process from its watch while another thread is stuck in a
    // write: the logs are not waited for long, and without a thread to
    // say them they write only what is taken at once.
    Channels() {
        platform::SetOutsideWaitLastWords([](bool at_once) {
            SystemLog().SayHeldRepeats(KestFileLog::kBriefLockMs, at_once);
            DeviceLog().SayHeldRepeats(KestFileLog::kBriefLockMs, at_once);
        });
    }
    ~Channels() {
        platform::SetOutsideWaitLastWords(nullptr);
        platform::SetOutsideWaitLogFiles(nullptr);
    }
};

Channels& AllChannels() {
    static Channels channels;
    return channels;
}

std::vector<KestFaultWatch*>& Watches() {
    static std::vector<KestFaultWatch*> watches;
    return watches;
}

}  // namespace

KestFileLog& SystemLog() { return AllChannels().system_log; }
KestFileLog& DeviceLog() { return AllChannels().device_log; }
KestMessageBoxChannel& ErrorBox() { return AllChannels().error_box; }
KestDebugChannel& DebugOut() {
    static KestDebugChannel channel;
    return channel;
}

void LogOutsideWaits() {
    platform::SetOutsideWaitLog([](const std::string& line, bool at_once) {
        if (at_once) SystemLog().WriteLineAtOnce(line);
        else SystemLog().WriteLine(line);
    });
    platform::SetOutsideWaitLogFiles(&SystemLog().HandlerFile(), &DeviceLog().HandlerFile());
}

void SayHeldReports() {
    SystemLog().SayHeldRepeats();
    DeviceLog().SayHeldRepeats();
}

// ---- Formatting ---------------------------------------------------------------

std::string KestFormatV(const char* format, va_list args) {
    if (!format) return std::string();
    va_list measure;
    va_copy(measure, args);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    // The string's own terminator slot takes the formatter's zero.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

std::string KestFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    return text;
}

// ---- Log files -------------------------------------------------------------------

KestFileLog::KestFileLog(const char* file_name, bool echo) : file_name_(file_name ? file_name : ""), echo_(echo) {}

// While it lives, a handler writes nothing into the log's file; as it
// ends, the file is left to a handler's lines as the stream then is, and
// what the fold then holds is kept ready for it.
class KestFileLog::StreamUse {
public:
    explicit StreamUse(KestFileLog& log) : log_(log) { log_.handler_file_.BeginUse(); }
    ~StreamUse() {
        platform::HandlerLogFile& file = log_.handler_file_;
        if (file.Watched()) {
            std::string in_file, on_error;
            for (const KestReportLine& held : log_.repeats_.Held()) {
                const std::string line = platform::SjisToUtf8(held.text) + '\n';
                in_file += line;
                if (held.on_stderr) on_error += line;
            }
            file.KeepHeld(std::move(in_file), std::move(on_error));
        }
        KestFileStream* s = log_.stream_.get();
        file.EndUse(s ? s->LineStartDescriptor() : -1);
    }
    StreamUse(const StreamUse&) = delete;
    StreamUse& operator=(const StreamUse&) = delete;

private:
    KestFileLog& log_;
};

KestFileLog::~KestFileLog() {
    // However the process ends, the counts of what is held are its last.
    SayHeldRepeats();
    StreamUse use(*this);
    stream_.reset();
}

bool KestFileLog::IsOpen() const { return stream_.get() != nullptr; }

void KestFileLog::SetFileName(const char* file_name) {
    SayHeldRepeats();
    std::lock_guard<std::mutex> hold(lock_);
    {
        StreamUse use(*this);
        stream_.reset();
    }
    file_name_ = file_name ? file_name : "";
    unwritable_named_ = false;
}

namespace {

// Said on standard error with no log's lock held: standard error, lost in
// turn, says so in the system log.
std::string UnwritableLogLine(const std::string& file_name, int error) {
    std::error_code ec;
    std::filesystem::path path = platform::ResolveLinuxPath(file_name);
    const std::filesystem::path whole = std::filesystem::absolute(path, ec);
    if (!ec) path = whole;
    return "brume: the log file \"" + path.string() + "\" cannot be written (" +
           platform::OpenFailureReason(path.string(), error ? error : EIO) + "); its entries are lost";
}

}  // namespace

void KestFileLog::WriteLine(const std::string& text, bool on_stderr, bool fold) {
    Pass([&](KestRepeatFold& repeats) { return repeats.Take({text, on_stderr}, fold); });
}

void KestFileLog::WriteLineAtOnce(const std::string& text) {
    Pass([&](KestRepeatFold& repeats) { return repeats.Take({text, false}); }, kBriefLockMs, true);
}

void KestFileLog::SayHeldRepeats(int wait_ms, bool at_once) {
    Pass([](KestRepeatFold& repeats) { return repeats.Flush(); }, wait_ms, at_once);
}

void KestFileLog::Pass(const std::function<std::vector<KestReportLine>(KestRepeatFold&)>& take, int wait_ms,
                       bool at_once) {
    std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
    if (wait_ms < 0) {
        hold.lock();
    } else {
        // Tried again and again rather than a timed lock: the thread
        // checker does not see a timed lock taken, and calls its unlock a
        // fault.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        while (!hold.try_lock()) {
            if (std::chrono::steady_clock::now() >= give_up) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::optional<StreamUse> use(std::in_place, *this);
    const std::vector<KestReportLine> lines = take(repeats_);
    // Once per file: a reader learns why the log is empty, and a run that
    // logs every frame does not flood the terminal.
    int unwritable = -1;
    std::string unwritable_name;
    auto name_once = [&](int error) {
        if (unwritable_named_) return;
        unwritable_named_ = true;
        unwritable = error;
        unwritable_name = file_name_;
    };
    std::vector<std::string> notices;
    for (const KestReportLine& entry : lines) {
        if (!stream_.get()) {
            ref_ptr<KestFileStream> fresh(new KestFileStream);
            // "wb": the first entry of a run empties what an earlier run left.
            errno = 0;
            if (fresh->Open(file_name_.c_str(), "wb")) stream_ = fresh;
            else name_once(errno);
        }
        // The logs and the terminal are read by people in Linux editors: UTF-8.
        const std::string line = platform::SjisToUtf8(entry.text);
        if (KestFileStream* s = stream_.get()) {
            errno = 0;
            bool written = false;
            if (at_once) {
                written = s->WriteLineAtOnce(line);
            } else {
                written = line.empty() || s->Write(line.data(), static_cast<uint32_t>(line.size())) == line.size();
                written = s->Write("\n", 1) == 1 && written;
                written = s->Flush() == 0 && written;
            }
            // A pipe that takes nothing at once is no fault of the file:
            // the entry is lost to it alone.
            if (!written && !(at_once && errno == 0)) {
                const int error = errno;
                // A pipe whose reader has gone takes nothing more: the
                // stream is dropped, and the next entry opens the file
                // again, which a pipe nobody reads refuses at once.
                if (error == EPIPE) stream_.reset();
                name_once(error);
            }
        }
        if (entry.on_stderr) notices.push_back(line);
    }
    use.reset();
    hold.unlock();
    const auto say = [at_once](const std::string& notice) {
        if (at_once) platform::WriteStandardErrorAtOnce(notice);
        else platform::PrintNotice(notice);
    };
    if (unwritable >= 0) say(UnwritableLogLine(unwritable_name, unwritable));
    for (const std::string& notice : notices) say(notice);
    if (echo_)
        for (const KestReportLine& entry : lines) platform::OutputDebugStringA(entry.text.c_str());
}

int WriteLog(KestFileLog& log, const char* format, ...) {
    if (!log.Enabled()) return 0;
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    log.WriteLine(text);
    // The system log holds faults; the device log, events.
    if (&log == &SystemLog()) TellFaultWatches({text, false});
    return static_cast<int>(text.size());
}

// ---- Fault watches -------------------------------------------------------------------

KestFaultWatch::KestFaultWatch(std::function<void(const KestFault&)> tell) : tell_(std::move(tell)) {
    Watches().push_back(this);
}

KestFaultWatch::~KestFaultWatch() { std::erase(Watches(), this); }

void TellFaultWatches(const KestFault& fault) {
    // Copied: a watch may end while it is told.
    const std::vector<KestFaultWatch*> watches = Watches();
    for (KestFaultWatch* w : watches)
        if (std::find(Watches().begin(), Watches().end(), w) != Watches().end() && w->tell_) w->tell_(fault);
}

// ---- Message boxes, debugger, fatal --------------------------------------------------

int ShowLoggedMessageBox(HWND owner, const char* text, const char* caption, unsigned type) {
    text = text ? text : "";
    caption = caption ? caption : "";
    // Logged and said on the terminal too: a box may never be seen, or be
    // answered by a handler, or be the last word of a program that stops.
    // The watches are not told here: a question asked in a box is no
    // fault; the callers that report one tell them. A question is written
    // each time it is asked, as the reader answers each one.
    const std::string line = KestFormat("[%s] %s", caption, text);
    const bool question = (type & 0xF) != MB_OK;
    if (SystemLog().Enabled()) SystemLog().WriteLine(line, true, !question);
    else platform::PrintNotice(platform::SjisToUtf8(line));
    return platform::MessageBoxA(owner, text, caption, type);
}

int ShowErrorMessage(KestMessageBoxChannel& channel, const char* format, ...) {
    if (!channel.enabled) return 0;
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    IGWindow* window = KestIfSingleton<IGWindow>::GetSingleton(KEY_Window);
    HWND owner = window ? window->GetHWND() : nullptr;
    const int answer = ShowLoggedMessageBox(owner, text.c_str(), channel.caption.c_str(), MB_OK);
    TellFaultWatches({text, true});
    return answer;
}

void DebugPrint(KestDebugChannel& channel, const char* format, ...) {
    if (!channel.enabled) return;
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    platform::OutputDebugStringA(text.c_str());
    platform::OutputDebugStringA("\n");
}

KestDebugOutputToDeviceLog::KestDebugOutputToDeviceLog() {
    // Text comes in pieces (DebugPrint gives its line end on its own): a
    // line is written once its end has come.
    // The handler is copied for each call: the text waiting is shared.
    platform::SetDebugOutputHandler([pending = std::make_shared<std::string>()](const char* text) {
        *pending += text;
        for (size_t end = pending->find('\n'); end != std::string::npos; end = pending->find('\n')) {
            WriteLog(DeviceLog(), "%s", pending->substr(0, end).c_str());
            pending->erase(0, end + 1);
        }
    });
}

KestDebugOutputToDeviceLog::~KestDebugOutputToDeviceLog() { platform::SetDebugOutputHandler(nullptr); }

void FatalError(KestFatalChannel&, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    const char* caption = SJIS("システムエラー");
    // Each box writes its caption and text to the system log and to
    // standard error, so a stop is never said only in a box.
    ShowLoggedMessageBox(nullptr, text.c_str(), caption, MB_OK);
    ShowLoggedMessageBox(nullptr, SJIS("システムを終了します"), caption, MB_OK);
    // Writes already handed over (the global data with the last read
    // marks) reach the disk before the process goes.
    LogOutsideWaits();
    {
        platform::OutsideWait writing("the writes handed over to end");
        RunStopWaits();
    }
    platform::NoteExitDataWritten(255);  // exit(-1)'s status
    // The windows stay as they are; SDL's threads end, or are given up on.
    platform::EndWindowSystemForExit();
    std::exit(-1);
}
