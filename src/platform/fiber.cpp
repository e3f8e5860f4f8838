#include "platform/fiber.h"

#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "platform/sanitizers.h"

#ifdef BRUME_ADDRESS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif
#ifdef BRUME_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// The C++ runtime keeps the exceptions being handled per thread; each fiber
// needs its own, or a handler open on one stack would be seen on another.
namespace __cxxabiv1 {
struct __cxa_eh_globals;
extern "C" __cxa_eh_globals* __cxa_get_globals() noexcept;
}  // namespace __cxxabiv1

namespace platform {

// The runtime's per-thread record: the caught-exception chain and the
// uncaught count. Both runtimes (libstdc++, libc++abi) start with these.
// Outside the unnamed namespace: Fiber, declared in a header, holds one.
struct EhGlobals {
    void* caught = nullptr;
    unsigned int uncaught = 0;
};

namespace {
EhGlobals* RuntimeEhGlobals() { return reinterpret_cast<EhGlobals*>(__cxxabiv1::__cxa_get_globals()); }
}  // namespace

struct Fiber {
    ucontext_t context;
    FiberProc proc = nullptr;
    void* arg = nullptr;
    void* stack = nullptr;  // mapping including the guard page
    size_t mapped = 0;
    size_t guard = 0;
    bool main = false;
    volatile bool left = false;  // set once the switch away has been made
    EhGlobals eh;
#ifdef BRUME_ADDRESS_SANITIZER
    const void* stack_bottom = nullptr;
    size_t stack_size = 0;
    void* fake_stack = nullptr;
#endif
#ifdef BRUME_THREAD_SANITIZER
    // The thread checker's record of this stack: without it, the accesses
    // of every fiber would look like one thread's unordered code.
    void* checker = nullptr;
#endif
};

namespace {

constexpr size_t kDefaultStack = 1024 * 1024;
constexpr size_t kMinStack = 64 * 1024;

thread_local Fiber* t_main = nullptr;
thread_local Fiber* t_current = nullptr;

#ifdef BRUME_ADDRESS_SANITIZER
// Learns the bounds of the stack we came from; the main stack's bounds are
// only known this way.
void FinishSwitch(Fiber* self, Fiber* from) {
    const void* bottom = nullptr;
    size_t size = 0;
    __sanitizer_finish_switch_fiber(self->fake_stack, &bottom, &size);
    if (from && from->main) {
        from->stack_bottom = bottom;
        from->stack_size = size;
    }
}
thread_local Fiber* t_switch_from = nullptr;
#endif

void Trampoline(unsigned hi, unsigned lo) {
    auto* self = reinterpret_cast<Fiber*>((uintptr_t(hi) << 32) | uintptr_t(lo));
#ifdef BRUME_ADDRESS_SANITIZER
    FinishSwitch(self, t_switch_from);
#endif
    self->proc(self->arg);
    // proc must switch away for good; returning would end the thread.
    std::abort();
}

}  // namespace

Fiber* GetMainFiber() {
    if (!t_main) {
        t_main = new Fiber;
        t_main->main = true;
#ifdef BRUME_THREAD_SANITIZER
        t_main->checker = __tsan_get_current_fiber();
#endif
        t_current = t_main;
    }
    return t_main;
}

Fiber* GetCurrentFiber() {
    GetMainFiber();
    return t_current;
}

Fiber* CreateFiber(size_t stack_size, FiberProc proc, void* arg) {
    GetMainFiber();
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    size_t size = stack_size ? stack_size : kDefaultStack;
    if (size < kMinStack) size = kMinStack;
    size = (size + page - 1) / page * page;
    // One inaccessible page below the stack turns an overflow into a fault
    // instead of silent damage.
    void* mem = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mem == MAP_FAILED) return nullptr;
    mprotect(mem, page, PROT_NONE);

    auto* f = new Fiber;
    f->proc = proc;
    f->arg = arg;
    f->stack = mem;
    f->mapped = size + page;
    f->guard = page;
    getcontext(&f->context);
    f->context.uc_stack.ss_sp = static_cast<char*>(mem) + page;
    f->context.uc_stack.ss_size = size;
    f->context.uc_link = nullptr;
#ifdef BRUME_ADDRESS_SANITIZER
    f->stack_bottom = f->context.uc_stack.ss_sp;
    f->stack_size = size;
#endif
#ifdef BRUME_THREAD_SANITIZER
    f->checker = __tsan_create_fiber(0);
#endif
    const uintptr_t p = reinterpret_cast<uintptr_t>(f);
    makecontext(&f->context, reinterpret_cast<void (*)()>(&Trampoline), 2, unsigned(p >> 32),
                unsigned(p & 0xFFFFFFFFu));
    return f;
}

void DeleteFiber(Fiber* fiber) {
    if (!fiber || fiber->main || fiber == t_current) return;
#ifdef BRUME_THREAD_SANITIZER
    __tsan_destroy_fiber(fiber->checker);
#endif
    if (fiber->stack) munmap(fiber->stack, fiber->mapped);
    delete fiber;
}

namespace {
__attribute__((noinline)) void Switch(Fiber* from, Fiber* target, bool exiting) {
    EhGlobals* eh = RuntimeEhGlobals();
    from->eh = *eh;
    *eh = target->eh;
    t_current = target;
#ifdef BRUME_ADDRESS_SANITIZER
    t_switch_from = from;
    __sanitizer_start_switch_fiber(exiting ? nullptr : &from->fake_stack, target->stack_bottom, target->stack_size);
#else
    (void)exiting;
#endif
    // getcontext and setcontext rather than swapcontext, which the address
    // checker intercepts with a warning of its own.
    from->left = false;
    getcontext(&from->context);
    if (!from->left) {
        from->left = true;
#ifdef BRUME_THREAD_SANITIZER
        // Last before the switch: from here on the checker counts every
        // access as the target's. A switch orders the two fibers' accesses,
        // as running on one thread does.
        __tsan_switch_to_fiber(target->checker, 0);
#endif
        setcontext(&target->context);
    }
#ifdef BRUME_ADDRESS_SANITIZER
    FinishSwitch(from, t_switch_from);
#endif
}
}  // namespace

void SwitchToFiber(Fiber* target) {
    Fiber* from = GetCurrentFiber();
    if (!target || target == from) return;
    Switch(from, target, false);
}

void ExitToFiber(Fiber* target) {
    Fiber* from = GetCurrentFiber();
    if (target && target != from) Switch(from, target, true);
    // Nobody may switch back into an ended fiber.
    std::abort();
}

}  // namespace platform
