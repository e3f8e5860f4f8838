// Waits on something outside the program: the sound device, SDL's end, the
// disk. One that lasts past a second is named on standard error and in the
// system log, so that a slow start or exit says what it waits for. Once the
// way out has written the program's own data (settings, global data),
// nothing is lost when the process ends: a wait not over within five
// seconds is given up and the process ends, and a quit signal beyond the
// one that asked for the quit ends it at once. A quit signal during the
// start's wait for the sound device, before anything was written, ends the
// process too. The process's end releases the one-at-a-time lock (a record
// lock the kernel drops with the process). Where no thread can be made to
// watch a wait (a machine at its process limit), the wait is watched all
// the same, to the same bounds, and nothing it says waits on a sink that
// takes nothing.
#pragma once
#include <signal.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

inline constexpr uint32_t kOutsideWaitSayMs = 1000;
inline constexpr uint32_t kOutsideWaitGiveUpMs = 5000;
// As a wait ends the process, what it says last (the logs' held repeats,
// a second at most each, then its own line) is waited for this long at
// most: a log or standard error that takes nothing does not hold the end.
inline constexpr uint32_t kOutsideWaitEndLinesMs = 3000;

class HandlerLogFile;
class ThreadAlarm;

// While alive: the calling thread waits for `what`, which completes
// "waiting for ...". A thread of its own watches the wait and is joined
// when it ends. Waits nest on the one thread that makes them: the
// innermost speaks for them all while it lasts. Without a thread to be
// had, an alarm's handler on the waiting thread watches instead, and the
// lines go only where they are taken at once: the handler's on standard
// error and into the log's file (SetOutsideWaitLogFiles), the waiting
// thread's on standard error and in the log. What the logs hold back is
// then said as a wait that may end the process begins, and what they come
// to hold meanwhile by the handler, before its line that ends it.
class OutsideWait {
public:
    enum class Stake {
        // The program's data may still be written after this wait.
        kData,
        // Nothing of the program's has been written yet (the sound device
        // opening at the start): a quit signal ends the process.
        kNothingYet,
    };
    explicit OutsideWait(std::string what, Stake stake = Stake::kData);
    ~OutsideWait();
    OutsideWait(const OutsideWait&) = delete;
    OutsideWait& operator=(const OutsideWait&) = delete;

private:
    // What the watch may say, made before the wait: a handler makes none.
    struct Lines {
        std::string waiting, start_ends, signal, gave_up;
    };
    // An end of the process that a look at the wait finds due: the line
    // it says and the status (no line: none is due).
    struct Ending {
        std::string Lines::*line = nullptr;
        int status = 0;
    };
    Ending EndDue(uint64_t waited_ms) const;
    // Whether a look may find an end due: the data was written as the wait
    // began, or nothing was yet.
    bool MayEnd() const;
    void Watch();
    // The alarm's look, in its handler.
    static void Ring(void* wait);

    std::string what_;
    Stake stake_;
    uint64_t start_ms_;
    Lines lines_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool over_ = false;
    // The waiting thread's signal mask before the wait: the quit signals
    // are held off it meanwhile and taken by the watcher.
    sigset_t kept_mask_;
    std::thread watcher_;
    // Without a watcher: the alarm that watches instead, the log's file
    // its handler writes into and the lines as written there, whether it
    // named the wait, and whether it ended the process (the tests' end
    // returns).
    std::unique_ptr<ThreadAlarm> alarm_;
    std::array<HandlerLogFile*, 2> log_files_{};
    Lines file_lines_;
    std::atomic<bool> rang_named_{false};
    std::atomic<bool> rang_end_{false};
};

// On the way out, once the program's data is written: the process may end
// from here on, with `status`. A second quit signal that came meanwhile
// ends it here. Later calls change the status.
void NoteExitDataWritten(int status);

// The lines go to standard error and, through this function when set, to
// the system log (plain ASCII text). Called on a thread of its own, which
// the watch does not wait on past its bounds, or, with `at_once`, where no
// thread could be made: then the line goes only where it is taken at once.
void SetOutsideWaitLog(void (*log)(const std::string& line, bool at_once));
// Where no thread could be made, the alarm's handler writes into the logs'
// files (null: none): before a line that ends the process, what each holds
// back, as the last words below say it; its lines into `lines`, the file
// of the log above, in UTF-8 as the logs write their Shift-JIS entries.
// Set with the log above; cleared before the files go.
void SetOutsideWaitLogFiles(HandlerLogFile* lines, HandlerLogFile* more = nullptr);

// Called before a wait ends the process, on the thread that ends it: the
// logs say what they hold back, as the process's own end would have them.
// Without a thread, called as a wait that may end the process begins
// (the alarm's handler cannot), with `at_once` as above.
void SetOutsideWaitLastWords(void (*say)(bool at_once));

// Says a line of the way out (a write at exit that failed) as the waits
// say theirs: on standard error and in the log set above.
void TellExitLine(const std::string& line);

// Tests: the milliseconds the waits are measured in, what ends the process
// and the quit signals counted (null: the steady clock, _exit and the
// handler's count).
void SetOutsideWaitHooksForTest(uint64_t (*now_ms)(), void (*end)(int status), int (*signals)());
// Tests: forgets the written data and the quit signals counted so far.
void ResetOutsideWaitsForTest();

}  // namespace platform
