/*
 * Drives a cooperative thread from its caller's side and from inside its body: Run() enters the
 * body until it yields, returns, quits or throws, and gives true while the body has more to do.
 * Lambdas that capture test locals by reference serve as bodies, so what a slice did can be
 * checked once Run() is back. Sentinel objects on the body's stack show whether that stack was
 * unwound, after a quit as after an exception.
 */
#include "core/micro_thread.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

class LambdaThread final : public KestMicroThread {
public:
    explicit LambdaThread(std::function<void()> body, int stack = 0) : KestMicroThread(stack), body_(std::move(body)) {}

protected:
    void Body() override { body_(); }

private:
    std::function<void()> body_;
};

// Adds one to the caller's counter on destruction. The counter must outlive the body, and a copy
// would count a second time.
struct Sentinel {
    explicit Sentinel(int* n) : n_(n) {}
    ~Sentinel() { ++*n_; }
    int* n_;
};

TEST(MicroThread, BodyThatReturnsAtOnceFinishesInTheFirstSlice) {
    int ran = 0;
    LambdaThread t([&] { ++ran; });
    EXPECT_FALSE(t.Run());
    EXPECT_TRUE(t.IsFinished());
    EXPECT_EQ(ran, 1);
    EXPECT_FALSE(t.Run());  // not run again
    EXPECT_EQ(ran, 1);
    t.Quit();  // nothing happens on a finished thread
    EXPECT_EQ(ran, 1);
}

TEST(MicroThread, SlicesResumeWhereTheBodyYielded) {
    std::vector<int> seen;
    LambdaThread t([&] {
        for (int i = 0; i < 3; ++i) {
            seen.push_back(i);
            EXPECT_FALSE(KestMicroThread::GetCurrent()->IsOutside());
            KestMicroThread::Yield();
        }
    });
    // Three yields take four calls: the yield after i = 2 still gives true, and only the fourth
    // call leaves the loop and gives false.
    EXPECT_TRUE(t.Run());
    EXPECT_TRUE(t.IsOutside());
    EXPECT_TRUE(t.Run());
    EXPECT_TRUE(t.Run());
    EXPECT_FALSE(t.Run());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(KestMicroThread::GetCurrent(), nullptr);
    KestMicroThread::Yield();  // outside any micro-thread: returns
}

TEST(MicroThread, QuitFromInsideEndsTheBodyThere) {
    int after = 0, unwound = 0;
    LambdaThread* self = nullptr;
    LambdaThread t([&] {
        Sentinel s(&unwound);
        self->Quit();
        ++after;
    });
    // Setting the pointer here is early enough because the body, which captured it by reference,
    // first reads it inside Run().
    self = &t;
    EXPECT_FALSE(t.Run());
    EXPECT_EQ(after, 0);
    EXPECT_EQ(unwound, 1);
}

TEST(MicroThread, QuitFromOutsideUnwindsAYieldedBody) {
    int unwound = 0, slices = 0;
    LambdaThread t([&] {
        Sentinel s(&unwound);
        for (;;) {
            ++slices;
            KestMicroThread::Yield();
        }
    });
    EXPECT_TRUE(t.Run());
    EXPECT_TRUE(t.Run());
    // The loop has no exit of its own, so the sentinel can only die by unwinding; slices staying
    // at 2 shows that the body did not go round again.
    t.Quit();
    EXPECT_TRUE(t.IsFinished());
    EXPECT_EQ(unwound, 1);
    EXPECT_EQ(slices, 2);
    EXPECT_FALSE(t.Run());
}

TEST(MicroThread, OtherExceptionsAreCarriedToTheCallerOfRun) {
    {
        LambdaThread t([] { throw std::runtime_error("boom"); });
        EXPECT_THROW(
            {
                try {
                    t.Run();
                } catch (const std::runtime_error& e) {
                    EXPECT_EQ(std::string(e.what()), "boom");
                    // Thrown on so that the enclosing EXPECT_THROW still sees the exception after
                    // its text was checked.
                    throw;
                }
            },
            std::runtime_error);
        EXPECT_TRUE(t.IsFinished());
        EXPECT_FALSE(t.Run());
    }
    {
        // The application's quit passes through a later slice as well.
        int unwound = 0;
        LambdaThread t([&] {
            Sentinel s(&unwound);
            KestMicroThread::Yield();
            throw KestAppQuitException();
        });
        EXPECT_TRUE(t.Run());
        EXPECT_THROW(t.Run(), KestAppQuitException);
        EXPECT_EQ(unwound, 1);
        EXPECT_TRUE(t.IsFinished());
    }
}

TEST(MicroThread, CallbackRunsInPlaceOfTheBody) {
    struct Target {
        int calls = 0;
        void Step() {
            ++calls;
            KestMicroThread::Yield();
            ++calls;
        }
    } target;
    ref_ptr<IGCallbackProc_v0> cb(new KestClassCallBackProc_mv0<Target>(&target, &Target::Step));
    KestMicroThread t(cb, 128 * 1024);
    EXPECT_TRUE(t.Run());
    EXPECT_EQ(target.calls, 1);
    EXPECT_FALSE(t.Run());
    EXPECT_EQ(target.calls, 2);
}

TEST(MicroThread, HandlersOpenOnDifferentStacksDoNotMix) {
    std::string inner;
    LambdaThread t([&] {
        try {
            throw std::runtime_error("inner");
        } catch (...) {
            // The caller's logic_error is being handled at this moment too. If the two stacks
            // shared their record of open handlers, the bare throw below could pick up the wrong
            // exception.
            KestMicroThread::Yield();  // leave with a handler open
            try {
                throw;
            } catch (const std::runtime_error& e) {
                inner = e.what();
            }
        }
    });
    try {
        throw std::logic_error("outer");
    } catch (...) {
        EXPECT_TRUE(t.Run());
        try {
            throw 5;
        } catch (int) {
        }
        EXPECT_FALSE(t.Run());
        EXPECT_THROW(throw, std::logic_error);
    }
    EXPECT_EQ(inner, "inner");
    EXPECT_FALSE(std::current_exception());
}

TEST(MicroThread, AThreadMayRunAnother) {
    std::vector<std::string> order;
    LambdaThread inner([&] {
        order.push_back("inner1");
        KestMicroThread::Yield();
        order.push_back("inner2");
    });
    LambdaThread outer([&] {
        order.push_back("outer1");
        EXPECT_TRUE(inner.Run());
        // When the inner thread yields, control and the current thread go back to outer, not to
        // null.
        EXPECT_EQ(KestMicroThread::GetCurrent(), &outer);
        KestMicroThread::Yield();
        EXPECT_FALSE(inner.Run());
        order.push_back("outer2");
    });
    EXPECT_TRUE(outer.Run());
    EXPECT_FALSE(outer.Run());
    EXPECT_EQ(order, (std::vector<std::string>{"outer1", "inner1", "inner2", "outer2"}));
}

TEST(MicroThread, DeepStackUseInsideTheFiber) {
    std::function<int(int)> rec = [&](int n) -> int {
        // The calls from n = 300 down to 0 make 301 frames, over 154,000 bytes of padding alone.
        volatile char pad[512];
        pad[0] = char(n);
        // Only pad[0] at n = 0 is read, so narrowing larger n to char does no harm: 0 plus 300
        // additions gives 300.
        return n == 0 ? pad[0] : rec(n - 1) + 1;
    };
    int result = 0;
    LambdaThread t([&] { result = rec(300); });
    EXPECT_FALSE(t.Run());
    EXPECT_EQ(result, 300);
}

}  // namespace
