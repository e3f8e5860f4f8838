// The global save data written off the frame. The frame seals nothing and
// waits for no disk: it hands over a snapshot of the tree, and a thread of
// its own seals it and replaces the file (platform::WriteFileDurably: a
// temporary file, synced, renamed over it) in the order the snapshots were
// taken, so a later one is never overwritten by an earlier. What a write
// has to tell (a failure, an unreadable file kept aside) is told on the
// frame's thread, the next time the frame asks: the log and standard error
// belong to that thread.
#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "core/stop_waits.h"
#include "core/work_thread.h"

class KestSealStream;

class KestGlobalDataWriter {
public:
    ~KestGlobalDataWriter();
    // Hands over the snapshot (its header's random value already drawn)
    // for the file (a system path); it is not touched here again.
    void Write(ref_ptr<KestSealStream> snapshot, const std::string& file);
    // Tells what the writes done since last asked have to tell, on
    // standard error and in the system log.
    void ReportFailures();
    // Waits until every snapshot handed over is written, then tells.
    void Finish();

private:
    struct Told {
        std::string file;
        std::string failure;  // empty when written
        std::vector<std::string> notes;
    };

    std::mutex lock_;
    std::vector<Told> told_;
    // It goes after the stop wait, finishing the writes handed over.
    KestWorkThread thread_;
    // Last, so first to go: a fatal stop waits for the writes too.
    KestStopWait stop_wait_{[this] { Finish(); }};
};
