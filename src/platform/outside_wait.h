// Waits on something outside the program: the sound device, SDL's end, the
// disk. One that lasts past a second is named on standard error and in the
// system log, so that a slow start or exit says what it waits for. Once the
// way out has written the program's own data (settings, global data),
// nothing is lost when the process ends: a wait not over within five
// seconds is given up and the process ends, and a quit signal beyond the
// one that asked for the quit ends it at once. A quit signal during the
// start's wait for the sound device, before anything was written, ends the
// process too. The process's end releases the one-at-a-time lock (a record
// lock the kernel drops with the process).
#pragma once
#include <signal.h>

#include <condition_variable>
#include <cstdint>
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

// While alive: the calling thread waits for `what`, which completes
// "waiting for ...". A thread of its own watches the wait and is joined
// when it ends. Waits nest on the one thread that makes them: the
// innermost speaks for them all while it lasts.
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
    void Watch();

    std::string what_;
    Stake stake_;
    uint64_t start_ms_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool over_ = false;
    // The waiting thread's signal mask before the wait: the quit signals
    // are held off it meanwhile and taken by the watcher.
    sigset_t kept_mask_;
    std::thread watcher_;
};

// On the way out, once the program's data is written: the process may end
// from here on, with `status`. A second quit signal that came meanwhile
// ends it here. Later calls change the status.
void NoteExitDataWritten(int status);

// The lines go to standard error and, through this function when set, to
// the system log (plain ASCII text). Called on a thread of its own, which
// the watch does not wait on past its bounds.
void SetOutsideWaitLog(void (*log)(const std::string& line));

// Called before a wait ends the process, on the thread that ends it: the
// logs say what they hold back, as the process's own end would have them.
void SetOutsideWaitLastWords(void (*say)());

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
