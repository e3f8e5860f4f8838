/*
 * Lets a body run in slices on its own fiber: Run switches in, and control comes back when the
 * body calls Yield or FiberEntry ends. The shared g_current lets the static Yield find the thread
 * to suspend, while outside_ tells Run and Quit whether a slice is in progress. The fiber is
 * created at the first Run and freed after the last.
 */
#include "core/micro_thread.h"

#include "platform/fiber.h"

namespace {
KestMicroThread* g_current = nullptr;
}

KestMicroThread::KestMicroThread(int stack_size) : stack_size_(stack_size) {}

KestMicroThread::KestMicroThread(const ref_ptr<IGCallbackProc_v0>& callback, int stack_size)
    : callback_(callback), stack_size_(stack_size) {}

KestMicroThread::~KestMicroThread() { DeleteFiberNow(); }

KestMicroThread* KestMicroThread::GetCurrent() { return g_current; }

void KestMicroThread::DeleteFiberNow() {
    if (!fiber_) return;
    platform::DeleteFiber(fiber_);
    fiber_ = nullptr;
}

bool KestMicroThread::Run() {
    if (finished_ && !fiber_) return false;
    // A thread cannot run itself from inside.
    if (!outside_) return !finished_;
    if (!fiber_) {
        fiber_ = platform::CreateFiber(stack_size_ > 0 ? size_t(stack_size_) : 0, &KestMicroThread::FiberEntry, this);
        if (!fiber_) {
            // A failed creation counts as finished, so later calls return false without trying
            // again.
            finished_ = true;
            return false;
        }
    }
    // Switching back goes to whoever called Run (a micro-thread may run
    // another), so remember who that is.
    resumer_ = g_current;
    caller_ = platform::GetCurrentFiber();
    g_current = this;
    outside_ = false;
    platform::SwitchToFiber(fiber_);
    outside_ = true;
    // If A runs B, this makes A current again, so A's next Yield suspends A, not B.
    g_current = resumer_;
    if (finished_) DeleteFiberNow();
    // Rethrown last, once the state is restored and the finished fiber is freed, because nothing
    // after the throw runs.
    if (pending_) {
        std::exception_ptr e = pending_;
        pending_ = nullptr;
        std::rethrow_exception(e);
    }
    return !finished_;
}

void KestMicroThread::FiberEntry(void* arg) {
    auto* self = static_cast<KestMicroThread*>(arg);
    self->finished_ = false;
    try {
        if (self->callback_) {
            self->callback_->Invoke();
        } else {
            self->Body();
        }
    } catch (KestMicroThreadQuitException&) {
        // The ordinary end of a quit thread.
    } catch (...) {
        // Must not leave the fiber: carried to the caller of Run.
        self->pending_ = std::current_exception();
    }
    // Set before leaving, since Run reads it to free this fiber from the caller's stack.
    self->finished_ = true;
    platform::ExitToFiber(self->caller_);
}

void KestMicroThread::ThrowQuitException() { throw KestMicroThreadQuitException(0); }

void KestMicroThread::Quit() {
    if (finished_) return;
    quit_requested_ = true;
    if (!outside_) {
        quit_requested_ = false;
        ThrowQuitException();
    }
    // Resumes a yielded body inside Yield, which sees the request and throws there.
    Run();
    DeleteFiberNow();
}

void KestMicroThread::Yield() {
    KestMicroThread* self = g_current;
    if (!self) return;
    self->outside_ = true;
    platform::SwitchToFiber(self->caller_);
    self->outside_ = false;
    if (self->quit_requested_) {
        // Cleared first, so a Yield made while the body unwinds does not throw again.
        self->quit_requested_ = false;
        ThrowQuitException();
    }
}
