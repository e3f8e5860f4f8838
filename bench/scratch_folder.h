// A folder a bench works in, "<temp folder>/<stem>_<pid>": removed when the
// bench is done with it and, should the bench end without a word (a crash,
// a kill, where no destructor runs), by a small process of its own that
// waits for the bench's end, as scripts/bench-all removes a bench's
// scratch folder.
#pragma once
#include <errno.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& stem)
        : dir_(std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        // The sweeper reads a pipe whose one writer is this bench: the read
        // ends when the bench does, however it ends. The bench's programs
        // do not hold it (it closes as they start).
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return;
        sweeper_ = ::fork();
        if (sweeper_ == 0) {
            // A process group of its own (made on both sides, so that it is
            // in place before the bench goes on): an interrupt from the
            // terminal, or a kill of the bench's group, ends the bench, not
            // this.
            ::setpgid(0, 0);
            ::close(ends[1]);
            // Nothing of the bench's stays open here (its output, the
            // pipe's writer).
            ::dup2(ends[0], STDIN_FILENO);
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
                if (null > STDERR_FILENO) ::close(null);
            }
            char c;
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, &c, 1);
                if (n == 0) break;
                if (n < 0 && errno != EINTR) ::_exit(1);
            }
            std::error_code ignored;
            std::filesystem::remove_all(dir_, ignored);
            ::_exit(0);
        }
        ::close(ends[0]);
        if (sweeper_ > 0) ::setpgid(sweeper_, sweeper_);
        if (sweeper_ > 0) writer_ = ends[1];
        else ::close(ends[1]);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        // The sweeper finds nothing left and ends; it is waited for, so that
        // it does not take a later folder of the same name.
        if (writer_ >= 0) ::close(writer_);
        if (sweeper_ > 0) {
            while (::waitpid(sweeper_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    pid_t sweeper_ = -1;
    int writer_ = -1;
};

}  // namespace bench
