// Micro-threads: a body that a job runs on a fiber of its own, one slice per
// frame, on the program's one thread.
#pragma once
#include <exception>

#include "core/kest_exception.h"
#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

namespace platform {
struct Fiber;
}

// A callback whose one operation takes no arguments.
class IGCallbackProc_v0 : public IUnknown {
public:
    virtual void Invoke() = 0;
};

template <class Target>
class KestClassCallBackProc_mv0 final : public kest_unknown<IGCallbackProc_v0> {
public:
    using Method = void (Target::*)();
    KestClassCallBackProc_mv0(Target* target, Method method) : target_(target), method_(method) {}
    void Invoke() override { (target_->*method_)(); }

private:
    Target* target_;
    Method method_;
};

class KestMicroThread : public KestObject {
public:
    // Ends a micro-thread from inside; its message is empty.
    class KestMicroThreadQuitException : public KestException {
    public:
        using KestException::KestException;
    };

    // stack_size in bytes, 0 for the default. Without a callback the
    // thread runs its own Body.
    explicit KestMicroThread(int stack_size = 0);
    KestMicroThread(const ref_ptr<IGCallbackProc_v0>& callback, int stack_size = 0);
    ~KestMicroThread() override;

    // Runs one slice; true while the thread has not finished. An exception
    // other than the quit exception that leaves the body ends the thread
    // and is rethrown here, to the caller of Run.
    bool Run();
    // Ends the thread: from inside it unwinds the body at once; from
    // outside it lets the body unwind from where it yielded.
    void Quit();
    [[noreturn]] static void ThrowQuitException();
    // Gives the rest of the slice back; the next Run resumes here. Throws
    // the quit exception when Quit was called from outside meanwhile. A
    // body outside any micro-thread returns at once.
    static void Yield();

    static void FiberEntry(void* thread);

    bool IsFinished() const { return finished_; }
    bool IsOutside() const { return outside_; }
    // The micro-thread whose body is running, or null.
    static KestMicroThread* GetCurrent();

protected:
    virtual void Body() {}

private:
    void DeleteFiberNow();

    ref_ptr<IGCallbackProc_v0> callback_;
    int stack_size_ = 0;
    bool outside_ = true;
    bool finished_ = false;
    bool quit_requested_ = false;
    platform::Fiber* fiber_ = nullptr;
    platform::Fiber* caller_ = nullptr;   // the fiber that called Run
    KestMicroThread* resumer_ = nullptr;  // the thread current before Run
    std::exception_ptr pending_;
};
