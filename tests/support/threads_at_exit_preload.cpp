// Preloaded into the program an end-to-end run starts: the threads it
// still has as it ends go to its standard error, after every handler and
// static object of its own (this library's handler is taken before main).
#include "support/threads_at_exit.h"

namespace {

__attribute__((constructor)) void SayThreadsAtItsExit() { testthreads::SayThreadsAtExit(); }

}  // namespace
