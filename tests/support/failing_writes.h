// Writes made to fail without root's help, each in a forked child so the
// test program itself keeps writing: under RLIMIT_FSIZE (SIGXFSZ ignored)
// a file stops growing part-way with EFBIG; as the unprivileged user
// "nobody" a file of root's with mode 0600 cannot be read (a test run as
// an ordinary user needs no change of user for that).
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

// Runs `body` in a child and returns its result (its exit status), or -1
// when the child died otherwise.
inline int InChild(const std::function<void()>& prepare, const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare();
        const int result = body();
        std::fflush(nullptr);
        ::_exit(result);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// No file of the child grows past `max_bytes`.
inline int WithFileSizeLimit(rlim_t max_bytes, const std::function<int()>& body) {
    return InChild(
        [max_bytes] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{max_bytes, max_bytes};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        },
        body);
}

// The child runs as "nobody" (65534) when the test runs as root.
inline int AsUnprivilegedUser(const std::function<int()>& body) {
    return InChild(
        [] {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
        },
        body);
}
