// Callback objects: a function handed over as an engine object. Invoke is the
// first operation after the IUnknown slots. The bound target is not counted,
// so a callback must not outlive the object it calls.
#pragma once
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

// Lets a caller run code of which it knows only the signature: it holds an interface with a single
// Invoke, and the object behind it forwards the call to a member function or a plain function.
// This interface returns nothing; the others return R. The implementations derive through
// kest_unknown, which supplies the IUnknown part, so they add only the bound pointers and Invoke.
template <class A1>
class IGCallbackProc_v1 : public IUnknown {
public:
    virtual void Invoke(A1 a1) = 0;
};

template <class R, class A1, class A2>
class IGCallbackProc_r2 : public IUnknown {
public:
    virtual R Invoke(A1 a1, A2 a2) = 0;
};

template <class R, class A1, class A2, class A3>
class IGCallbackProc_r3 : public IUnknown {
public:
    virtual R Invoke(A1 a1, A2 a2, A3 a3) = 0;
};

template <class R, class A1, class A2, class A3, class A4, class A5>
class IGCallbackProc_r5 : public IUnknown {
public:
    virtual R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) = 0;
};

template <class Target, class A1>
class KestClassCallBackProc_mv1 final : public kest_unknown<IGCallbackProc_v1<A1>> {
public:
    using Method = void (Target::*)(A1);
    // Both pointers are stored as given and used by Invoke without a check, so neither may be null
    // when the call comes.
    KestClassCallBackProc_mv1(Target* target, Method method) : target_(target), method_(method) {}
    // The inner parentheses are required, because a call binds tighter than ->*. A virtual method
    // still dispatches on the target's real type.
    void Invoke(A1 a1) override { (target_->*method_)(a1); }

private:
    Target* target_;
    Method method_;
};

template <class Target, class R, class A1, class A2, class A3>
class KestClassCallBackProc_mr3 final : public kest_unknown<IGCallbackProc_r3<R, A1, A2, A3>> {
public:
    using Method = R (Target::*)(A1, A2, A3);
    KestClassCallBackProc_mr3(Target* target, Method method) : target_(target), method_(method) {}
    R Invoke(A1 a1, A2 a2, A3 a3) override { return (target_->*method_)(a1, a2, a3); }

private:
    Target* target_;
    Method method_;
};

template <class Target, class R, class A1, class A2, class A3, class A4, class A5>
class KestClassCallBackProc_mr5 final : public kest_unknown<IGCallbackProc_r5<R, A1, A2, A3, A4, A5>> {
public:
    using Method = R (Target::*)(A1, A2, A3, A4, A5);
    KestClassCallBackProc_mr5(Target* target, Method method) : target_(target), method_(method) {}
    R Invoke(A1 a1, A2 a2, A3 a3, A4 a4, A5 a5) override { return (target_->*method_)(a1, a2, a3, a4, a5); }

private:
    Target* target_;
    Method method_;
};

template <class R, class A1, class A2, class A3>
class KestClassCallBackProc_gr3 final : public kest_unknown<IGCallbackProc_r3<R, A1, A2, A3>> {
public:
    using Function = R (*)(A1, A2, A3);
    // With no target object bound, this kind has no lifetime to watch beyond its own.
    explicit KestClassCallBackProc_gr3(Function fn) : fn_(fn) {}
    R Invoke(A1 a1, A2 a2, A3 a3) override { return fn_(a1, a2, a3); }

private:
    Function fn_;
};

// Wraps a plain function as a three-argument callback object.
template <class R, class A1, class A2, class A3>
ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>> CreateCallBackProc(R (*fn)(A1, A2, A3)) {
    // The types are deduced from fn, which must therefore be a real function pointer: a lambda has
    // to be converted first.
    return ref_ptr<IGCallbackProc_r3<R, A1, A2, A3>>(new KestClassCallBackProc_gr3<R, A1, A2, A3>(fn));
}
