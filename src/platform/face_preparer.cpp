#include "platform/face_preparer.h"

#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <thread>

#include "platform/glyph_font.h"
#include "platform/thread_start.h"

namespace platform {
namespace {

// Never destroyed: at the program's end it takes no new name, the face at
// hand is finished but not the names queued behind it, and its thread is
// joined (StopPreparingFaces), so that none is left running or still
// ending as the process goes.
class FacePreparer {
public:
    void Add(const std::string& name) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (stopped_ || !asked_.insert(name).second) return;
            if (owner_ == 0 && StartThread(&thread_, [this] { Serve(); })) {
                owner_ = ::getpid();
                // Whichever way the process ends.
                std::atexit(StopPreparingFaces);
            }
            if (owner_ != 0) {
                queue_.push_back(name);
                wake_.notify_all();
                return;
            }
        }
        // No thread to be had: the face is opened here, as its first use
        // would open it.
        OpenGlyphFace(name.c_str());
    }

    void WaitIdle() {
        std::unique_lock<std::mutex> hold(lock_);
        idle_.wait(hold, [this] { return queue_.empty() && !busy_; });
    }

    void Stop() {
        std::thread ending;
        {
            std::lock_guard<std::mutex> hold(lock_);
            stopped_ = true;
            queue_.clear();
            // A forked child has no such thread to wait for.
            if (owner_ != ::getpid()) return;
            ending = std::move(thread_);
        }
        wake_.notify_all();
        if (ending.joinable()) ending.join();
    }

private:
    void Serve() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [this] { return stopped_ || !queue_.empty(); });
            if (stopped_) {
                idle_.notify_all();
                return;
            }
            const std::string name = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            hold.unlock();
            OpenGlyphFace(name.c_str());
            hold.lock();
            busy_ = false;
            if (queue_.empty()) idle_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_, idle_;
    std::deque<std::string> queue_;
    std::set<std::string> asked_;
    bool busy_ = false;
    bool stopped_ = false;
    pid_t owner_ = 0;  // the process whose thread serves, 0 before the first name
    std::thread thread_;
};

FacePreparer& ThePreparer() {
    static FacePreparer* preparer = new FacePreparer;
    return *preparer;
}

}  // namespace

void PrepareGlyphFace(const std::string& face_sjis) { ThePreparer().Add(face_sjis); }

void WaitForPreparedFaces() { ThePreparer().WaitIdle(); }

void StopPreparingFaces() { ThePreparer().Stop(); }

}  // namespace platform
