// The engine's diagnostic channels: a message box for faults the reader
// should see, two log files, the debugger output, a fatal stop and a trace
// channel that drops everything. Reports are printf-style Shift-JIS text.
#pragma once
#include <cstdarg>
#include <functional>
#include <mutex>
#include <string>

#include "core/ref_ptr.h"
#include "core/repeat_fold.h"
#include "platform/handler_log_file.h"
#include "platform/win_types.h"

class KestFileStream;

class KestFileLog {
public:
    KestFileLog(const char* file_name, bool echo);
    ~KestFileLog();
    KestFileLog(const KestFileLog&) = delete;
    KestFileLog& operator=(const KestFileLog&) = delete;

    const std::string& FileName() const { return file_name_; }
    bool Enabled() const { return enabled_; }
    bool Echo() const { return echo_; }
    bool IsOpen() const;
    // Writes text and a line feed, creating the file at the first entry; a
    // file that cannot be made or written is named once on standard error,
    // and a pipe whose reader has gone is written no more. With on_stderr
    // the line is said on standard error as well. An entry that repeats
    // those just before it is held and counted (repeat_fold.h) on both,
    // unless `fold` is off (a question asked of the reader). Lines from two
    // threads (the exit's watch) are written whole.
    void WriteLine(const std::string& text, bool on_stderr = false, bool fold = true);
    // How long a writer that must not wait waits for a log another thread
    // holds (writing into a pipe nobody reads) before it leaves it.
    static constexpr int kBriefLockMs = 1000;
    // As WriteLine, for a writer that must not wait (the way out with no
    // thread to wait on a sink meanwhile): the file and standard error get
    // only what they take at once, and a log held longer than the brief
    // bound is left.
    void WriteLineAtOnce(const std::string& text);
    // Says what repeats hold back; the log says it itself as it ends.
    // With `wait_ms`, a log another thread holds longer is left unsaid
    // rather than waited for; `at_once`, as WriteLineAtOnce writes.
    void SayHeldRepeats(int wait_ms = -1, bool at_once = false);
    // Closes the file, once what is held is said, and names another; the
    // next entry creates it (tests).
    void SetFileName(const char* file_name);
    // The file as a signal's handler writes into it, beside the log.
    platform::HandlerLogFile& HandlerFile() { return handler_file_; }

private:
    // Takes what to write from the fold and writes it to the file under
    // the log's lock, then says it on standard error with the lock let go
    // (standard error, lost in turn, says so in the log).
    void Pass(const std::function<std::vector<KestReportLine>(KestRepeatFold&)>& take, int wait_ms = -1,
              bool at_once = false);

    // Holds the handler's file off while the stream is used.
    class StreamUse;

    std::mutex lock_;
    ref_ptr<KestFileStream> stream_;
    platform::HandlerLogFile handler_file_;
    bool enabled_ = true;
    std::string file_name_;
    bool echo_;
    bool unwritable_named_ = false;
    KestRepeatFold repeats_;
};

struct KestMessageBoxChannel {
    bool enabled = true;
    std::string caption;
};
struct KestDebugChannel {
    bool enabled = true;
};
struct KestFatalChannel {};
struct KestTraceChannel {};

// The process-wide channels.
KestFileLog& SystemLog();  // "log_system.txt"
KestFileLog& DeviceLog();  // "log_device.txt"
KestMessageBoxChannel& ErrorBox();  // caption "エラー"
KestDebugChannel& DebugOut();
// Says what the two logs hold back of repeated entries. No way out has to:
// the logs say it as they end, and before a wait ends the process.
void SayHeldReports();
// The way out's lines go into the system log too, its alarm's into its
// file, after what both logs hold back (platform::SetOutsideWaitLog,
// SetOutsideWaitLogFiles).
void LogOutsideWaits();
extern KestFatalChannel g_kest_fatal;
extern KestTraceChannel g_kest_trace;

// Formats printf-style into a string of exactly the formatted length.
std::string KestFormatV(const char* format, va_list args);
std::string KestFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

int WriteLog(KestFileLog& log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Every message box of the engine goes through here: its caption and text
// are written once to the system log and once to standard error, then the
// box shows them, so nothing is said only in a box. Returns the button id.
int ShowLoggedMessageBox(HWND owner, const char* text, const char* caption, unsigned type);
int ShowErrorMessage(KestMessageBoxChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DebugPrint(KestDebugChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
// For the program's life (the guard's): the debugger channel's text goes
// into the device log, a line per entry, rather than to the reader's
// terminal, where the program prints only what the reader must know.
class KestDebugOutputToDeviceLog {
public:
    KestDebugOutputToDeviceLog();
    ~KestDebugOutputToDeviceLog();
    KestDebugOutputToDeviceLog(const KestDebugOutputToDeviceLog&) = delete;
    KestDebugOutputToDeviceLog& operator=(const KestDebugOutputToDeviceLog&) = delete;
};

// A fault as it is reported: a message of the error box (or any box shown
// through KestShowMessageBox), an entry of the system log, or a note of data
// the program goes without (said or not). on_stderr: the report itself put
// the text on standard error.
struct KestFault {
    std::string text;  // Shift-JIS, as reported
    bool on_stderr = false;
};

// While a watch lives, every fault reported anywhere in the process is
// told to it as well, so that an authoring check counts what any part of
// the program says while it runs, not only what reaches it.
class KestFaultWatch {
public:
    explicit KestFaultWatch(std::function<void(const KestFault&)> tell);
    ~KestFaultWatch();
    KestFaultWatch(const KestFaultWatch&) = delete;
    KestFaultWatch& operator=(const KestFaultWatch&) = delete;

private:
    std::function<void(const KestFault&)> tell_;
    friend void TellFaultWatches(const KestFault& fault);
};

// Tells every living watch; for reporters outside these channels.
void TellFaultWatches(const KestFault& fault);

[[noreturn]] void FatalError(KestFatalChannel& channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
inline void Trace(KestTraceChannel&, const char*, ...) {}
