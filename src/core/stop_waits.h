// Work a fatal stop waits for before it ends the process: what was handed
// to a thread of its own and must reach the disk (the global data). Its
// owner holds a KestStopWait while that work can be pending; the fatal
// stop runs every wait held, in the order they were taken, then exits.
#pragma once
#include <functional>

class KestStopWait {
public:
    explicit KestStopWait(std::function<void()> wait);
    ~KestStopWait();
    KestStopWait(const KestStopWait&) = delete;
    KestStopWait& operator=(const KestStopWait&) = delete;

private:
    std::function<void()> wait_;
};

// Runs every wait held now (the fatal stop calls it before exiting).
void RunStopWaits();
