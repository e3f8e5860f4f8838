// Fibers: bodies of code with stacks of their own, run on the program's one
// thread by explicit switches.
#pragma once
#include <cstddef>

namespace platform {

struct Fiber;

using FiberProc = void (*)(void* arg);

// The fiber of the calling thread, made on first use; the main fiber that
// the others switch back to.
Fiber* GetMainFiber();

// A new fiber that runs proc(arg) at its first switch; stack_size 0 takes
// the default. proc must never return: it ends by switching away for good.
// Null when the stack cannot be had.
Fiber* CreateFiber(size_t stack_size, FiberProc proc, void* arg);

// Frees a fiber that is not running; a fiber never deletes itself.
void DeleteFiber(Fiber* fiber);

// Switches from the running fiber to target; returns when some fiber
// switches back to the caller.
void SwitchToFiber(Fiber* target);

// The last switch of a fiber whose procedure has ended: its stack is
// never entered again and may be freed once target has taken over.
[[noreturn]] void ExitToFiber(Fiber* target);

// The running fiber (the main fiber when no other runs).
Fiber* GetCurrentFiber();

}  // namespace platform
