// Starts a program from a test process that may have threads of its own
// running (a pipe's reader, a watcher). Everything the child needs (its
// words, its environment, its files, the path of the program) is made
// before the fork: between fork and exec the child makes only
// async-signal-safe calls, since a lock another thread held at the fork (the
// allocator's, stdio's, the environment's) is never let go in the child, and
// a child that took it would wait for ever before its program ever ran.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testproc {

// Exit statuses of a child that could not get as far as its program.
inline constexpr int kNoFolder = 120;
inline constexpr int kNoExec = 121;
inline constexpr int kNoLimit = 123;

struct ChildStart {
    // The program and its arguments; a program named without a '/' is
    // looked for in PATH, as a shell would.
    std::vector<std::string> argv;
    // The folder it runs in; empty: the test's own.
    std::string folder;
    // Set (or, without a value, removed) over the test's environment, in
    // this order.
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
    // Files standard output and standard error go to, made anew; empty
    // keeps the test's, or /dev/null with `null_streams`.
    std::string out_file;
    std::string err_file;
    // Standard input, output and error all on /dev/null.
    bool null_streams = false;
    // In a process group of its own, so a terminal's Ctrl+C goes to the
    // test alone.
    bool own_group = false;
    // Signals set back to their default / ignored in the child.
    std::vector<int> default_signals;
    std::vector<int> ignored_signals;
    // When not 0, no file of the child grows past this many bytes.
    rlim_t file_size_limit = 0;
    // Standard output onto this descriptor (a pipe's end), -1: as above.
    int out_fd = -1;
    // A pipe's end left open across the exec (-1: none).
    int keep_fd = -1;

    // Forks and execs; the child's pid, or -1 when the fork failed or an
    // output file could not be made. A child
    // that could not start its program ends with one of the statuses above.
    pid_t Spawn() const {
        const std::string path = Resolve(argv.empty() ? std::string() : argv[0]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const std::vector<std::string> words = Environment();
        std::vector<char*> envp;
        for (const std::string& w : words) envp.push_back(const_cast<char*>(w.c_str()));
        envp.push_back(nullptr);
        const int null = null_streams ? ::open("/dev/null", O_RDWR | O_CLOEXEC) : -1;
        const int out = OpenOutput(out_file, null);
        const int err = OpenOutput(err_file, null);
        const auto close_files = [&] {
            if (out >= 0 && out != null) ::close(out);
            if (err >= 0 && err != null) ::close(err);
            if (null >= 0) ::close(null);
        };
        if ((!out_file.empty() && out < 0) || (!err_file.empty() && err < 0) || (null_streams && null < 0)) {
            close_files();
            return -1;
        }
        struct sigaction to_default {};
        to_default.sa_handler = SIG_DFL;
        struct sigaction to_ignore {};
        to_ignore.sa_handler = SIG_IGN;

        const pid_t pid = ::fork();
        if (pid == 0) {
            if (own_group) ::setpgid(0, 0);
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(kNoFolder);
            if (null >= 0) ::dup2(null, STDIN_FILENO);
            if (out >= 0) ::dup2(out, STDOUT_FILENO);
            if (out_fd >= 0) ::dup2(out_fd, STDOUT_FILENO);
            if (err >= 0) ::dup2(err, STDERR_FILENO);
            if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
            for (int s : default_signals) ::sigaction(s, &to_default, nullptr);
            for (int s : ignored_signals) ::sigaction(s, &to_ignore, nullptr);
            if (file_size_limit != 0) {
                const rlimit limit{file_size_limit, file_size_limit};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kNoLimit);
            }
            ::execve(path.c_str(), args.data(), envp.data());
            ::_exit(kNoExec);
        }
        close_files();
        return pid;
    }

private:
    static int OpenOutput(const std::string& file, int null) {
        if (file.empty()) return null;
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    }

    // The test's environment with `env` applied.
    std::vector<std::string> Environment() const {
        std::vector<std::string> words;
        for (char** e = environ; e && *e; ++e) words.emplace_back(*e);
        for (const auto& [name, value] : env) {
            const std::string prefix = name + "=";
            std::erase_if(words, [&](const std::string& w) { return w.starts_with(prefix); });
            if (value) words.push_back(prefix + *value);
        }
        return words;
    }

    // The program's path: as given when it holds a '/', else the first
    // executable of that name along PATH (the name itself when none is, so
    // the exec fails as it would have).
    std::string Resolve(const std::string& name) const {
        if (name.empty() || name.find('/') != std::string::npos) return name;
        const char* test_path = std::getenv("PATH");
        std::string search = test_path ? test_path : "/usr/local/bin:/usr/bin:/bin";
        for (const auto& [key, value] : env)
            if (key == "PATH") search = value.value_or("");
        std::istringstream dirs(search);
        for (std::string dir; std::getline(dirs, dir, ':');) {
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        return name;
    }
};

}  // namespace testproc
