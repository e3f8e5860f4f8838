// The threads a process still has as it ends. The leak checker stops the
// world at exit and can crash on a thread still running or ending then, so
// the program ends and joins every thread of its own on every way out.
// Plain C library calls only: this runs inside the program under test too
// (threads_at_exit_preload.cpp), as late as its libraries are unloaded.
#pragma once
#include <dirent.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace testthreads {

// Threads the process had before the code under test started any: a
// sanitizer's own (ThreadSanitizer starts its background thread at the
// first thread made, and never ends it). They are not the program's.
inline long g_before[64];
inline int g_before_count = 0;

inline bool WasThereBefore(long tid) {
    for (int i = 0; i < g_before_count; ++i)
        if (g_before[i] == tid) return true;
    return false;
}

// Calls each(tid, entry) for each thread of the process but the calling
// one, entry its name under /proc/self/task.
template <typename Each>
void EachOtherThread(Each each) {
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return;
    while (const dirent* e = ::readdir(tasks)) {
        const long tid = std::atol(e->d_name);
        if (e->d_name[0] != '.' && tid != self) each(tid, e->d_name);
    }
    ::closedir(tasks);
}

// Writes the names of the process's threads other than the calling one
// and those there before ("name (tid)", by ", ") into out; how many there
// are.
inline int OtherThreads(char* out, size_t size) {
    int n = 0;
    size_t used = 0;
    out[0] = '\0';
    EachOtherThread([&](long tid, const char* entry) {
        if (WasThereBefore(tid)) return;
        char path[300], name[32] = "?";
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry);
        if (FILE* f = std::fopen(path, "r")) {
            if (std::fgets(name, sizeof name, f)) name[std::strcspn(name, "\n")] = '\0';
            std::fclose(f);
        }
        const int wrote = std::snprintf(out + used, size - used, "%s%s (%s)", n ? ", " : "", name, entry);
        if (wrote > 0) used = std::min(size - 1, used + size_t(wrote));
        ++n;
    });
    return n;
}

// Makes and joins one thread, so that whatever a runtime starts along with
// the first thread is there, then takes note of the threads present but
// the caller and that one.
inline void NoteThreadsBefore() {
    static long probe = 0;
    pthread_t thread;
    if (::pthread_create(
            &thread, nullptr,
            [](void*) -> void* {
                probe = ::syscall(SYS_gettid);
                return nullptr;
            },
            nullptr) != 0)
        return;
    ::pthread_join(thread, nullptr);
    constexpr int kRoom = int(sizeof g_before / sizeof g_before[0]);
    EachOtherThread([](long tid, const char*) {
        if (tid != probe && g_before_count < kRoom) g_before[g_before_count++] = tid;
    });
}

// Says "threads at exit: none" on standard error, or which are there.
// A thread just joined may stay listed a moment; only one still there
// after a generous while counts.
inline void SayThreads() {
    char names[4096];
    for (int tries = 0; OtherThreads(names, sizeof names) > 0 && tries < 200; ++tries) {
        const timespec pause{0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    char line[4200];
    const int n = std::snprintf(line, sizeof line, "threads at exit: %s\n", names[0] ? names : "none");
    if (n > 0) (void)!::write(2, line, std::min(size_t(n), sizeof line - 1));
}

// Says it as the process ends: after the exit handlers registered later
// and the static objects made later. Called before the code under test
// starts any thread.
inline void SayThreadsAtExit() {
    NoteThreadsBefore();
    std::atexit(SayThreads);
}

}  // namespace testthreads
