// What a process the hang guard is about to kill was doing, for the
// failure's output: which program it runs by then (a child still waiting
// before its exec runs the test's own), each thread's wait in the kernel,
// the same for its children, and the threads' stacks where gdb is
// installed. A hang seen once on a busy machine is then found from its
// output alone.
#pragma once
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testdisplay {

inline std::string ProcText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    for (char& c : text)
        if (c == '\0') c = ' ';
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// The process and its children, a line each for it and its threads.
inline std::string ProcessTree(pid_t pid, int depth = 0) {
    namespace fs = std::filesystem;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    std::error_code ec;
    const std::string indent(size_t(depth) * 2, ' ');
    std::string out = indent + "pid " + std::to_string(pid) + " runs " + fs::read_symlink(proc / "exe", ec).string() +
                      " (" + ProcText(proc / "cmdline") + ")\n";
    std::string children;
    for (const auto& task : fs::directory_iterator(proc / "task", ec)) {
        std::string state;
        std::istringstream status(ProcText(task.path() / "status"));
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("State:")) state = line.substr(6);
        out += indent + "  thread " + task.path().filename().string() + " " + ProcText(task.path() / "comm") +
               ": state" + state + ", waits in " + ProcText(task.path() / "wchan") + ", system call " +
               ProcText(task.path() / "syscall") + "\n";
        children += ProcText(task.path() / "children") + " ";
    }
    if (depth < 4) {
        std::istringstream kids(children);
        for (pid_t kid; kids >> kid;) out += ProcessTree(kid, depth + 1);
    }
    return out;
}

// The stacks of every thread, by gdb (at most a minute); empty without it.
inline std::string ThreadStacks(pid_t pid) {
    if (std::system("command -v gdb > /dev/null 2>&1") != 0) return {};
    const std::string command = "timeout -s KILL 60 gdb -nx -p " + std::to_string(pid) +
                                " -batch -ex 'thread apply all bt 30' 2>&1 | grep -E '^(Thread|#)' | head -n 300";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// Written on standard error by the hang guard before it kills `pid`; past
// stdio, whose lock a thread of the test may hold.
inline void ReportHung(pid_t pid, double seconds) {
    std::string report = "the hang guard ends pid " + std::to_string(pid) + " after " + std::to_string(seconds) +
                         " s; what it was doing:\n" + ProcessTree(pid) + ThreadStacks(pid);
    for (size_t at = 0; at < report.size();) {
        const ssize_t n = ::write(STDERR_FILENO, report.data() + at, report.size() - at);
        if (n <= 0) break;
        at += size_t(n);
    }
}

}  // namespace testdisplay
