// Two threads that keep one processor of the caller's busy while the object
// lives: a thread placed on it with them stands on the run queue for about
// two thirds of its time.
#pragma once
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <thread>

namespace testsupport {

class BusyProcessor {
public:
    BusyProcessor() {
        cpu_set_t allowed;
        CPU_ZERO(&one_);
        if (pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed) != 0) return;
        int cpu = 0;
        while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
        CPU_SET(cpu, &one_);
        for (std::thread& t : neighbours_)
            t = std::thread([this] {
                Place();
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyProcessor() {
        stop_ = true;
        for (std::thread& t : neighbours_)
            if (t.joinable()) t.join();
    }
    BusyProcessor(const BusyProcessor&) = delete;
    BusyProcessor& operator=(const BusyProcessor&) = delete;

    // Places the calling thread on the busy processor; false when it cannot.
    bool Place() const { return CPU_COUNT(&one_) == 1 && pthread_setaffinity_np(pthread_self(), sizeof one_, &one_) == 0; }

private:
    cpu_set_t one_;
    std::atomic<bool> stop_{false};
    std::thread neighbours_[2];
};

}  // namespace testsupport
