// The threads a process still has as it ends. The leak checker stops the
// world at exit and can crash on a thread still running or ending then, so
// the program ends and joins every thread of its own on every way out.
// Plain C library calls only: this runs inside the program under test too
// (threads_at_exit_preload.cpp), as late as its libraries are unloaded.
#pragma once
#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace testthreads {

// Writes the names of the process's threads other than the calling one
// ("name (tid)", by ", ") into out; how many there are.
inline int OtherThreads(char* out, size_t size) {
    int n = 0;
    size_t used = 0;
    out[0] = '\0';
    const long self = ::syscall(SYS_gettid);
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    while (const dirent* e = ::readdir(tasks)) {
        if (e->d_name[0] == '.' || std::atol(e->d_name) == self) continue;
        char path[300], name[32] = "?";
        std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", e->d_name);
        if (FILE* f = std::fopen(path, "r")) {
            if (std::fgets(name, sizeof name, f)) name[std::strcspn(name, "\n")] = '\0';
            std::fclose(f);
        }
        const int wrote = std::snprintf(out + used, size - used, "%s%s (%s)", n ? ", " : "", name, e->d_name);
        if (wrote > 0) used = std::min(size - 1, used + size_t(wrote));
        ++n;
    }
    ::closedir(tasks);
    return n;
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
// and the static objects made later.
inline void SayThreadsAtExit() { std::atexit(SayThreads); }

}  // namespace testthreads
