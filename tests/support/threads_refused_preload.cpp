// Preloaded into the program an end-to-end run starts: once the file named
// by BRUME_REFUSE_THREADS_AFTER exists, no thread can be made any more, as
// on a machine at its process limit or short of memory (pthread_create
// answers EAGAIN).
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*run)(void*), void* arg) {
    using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    static const Create real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
    static const char* const flag = ::getenv("BRUME_REFUSE_THREADS_AFTER");
    if (flag && ::access(flag, F_OK) == 0) return EAGAIN;
    return real(thread, attr, run, arg);
}
