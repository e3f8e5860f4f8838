// Runs the real program headless in a scratch folder with a script of
// input events; the test reads its exit status, the frames it saved and
// the files it wrote.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sanitizers.h"
#include "support/child_start.h"
#include "support/virtual_display.h"

namespace e2e {

namespace fs = std::filesystem;

// The limits below were set for the address checker's build; the thread
// checker's program runs some times slower, and a limit stays a hang guard.
inline constexpr double kProgramTimeScale = platform::kThreadSanitizer ? 4.0 : 1.0;

// The program under test with its loader module and the demo's data beside
// it: this build's own, or the one BRUME_PROGRAM_DIR names (the Release
// build the replays run against as well).
inline fs::path ProgramDir() {
    const char* dir = std::getenv("BRUME_PROGRAM_DIR");
    return dir && *dir ? fs::path(dir) : fs::path(BRUME_BINARY_DIR);
}

// A hard link where the file system allows one (a large sanitized program
// is not copied for every test), a copy elsewhere.
inline void LinkOrCopy(const fs::path& from, const fs::path& to) {
    std::error_code linked;
    fs::create_hard_link(from, to, linked);
    if (linked) fs::copy_file(from, to);
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brume_e2e_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "module");
        fs::copy_file(ProgramDir() / "module" / "loader.so", dir_ / "module" / "loader.so");
        // The program runs from the test's folder, not from where it was
        // built: it looks for its settings and data beside itself before the
        // current folder, and the Release build's folder is the reader's
        // (build/play), with their own settings.
        LinkOrCopy(ProgramDir() / "brume", dir_ / "brume");
        fs::create_directories(dir_ / "run");
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir_);
    }

    // The demo's data built next to the program (its extra archive too),
    // reached from the scratch folder; the save folders are the run's own.
    void UseDemoData() {
        for (const char* folder : {"pic", "se", "voice", "music", "scenario"})
            fs::create_directory_symlink(ProgramDir() / folder, dir_ / folder);
        fs::create_symlink(ProgramDir() / "extra.arc", dir_ / "extra.arc");
        fs::create_directories(dir_ / "save");
        fs::create_directories(dir_ / "savestream");
    }

    // The demo's own settings file.
    void UseDemoConfig() {
        fs::copy_file(fs::path(BRUME_TEST_DATA) / ".." / ".." / ".." / "demo" / "config.cfg", dir_ / "config.cfg",
                      fs::copy_options::overwrite_existing);
    }

    // The demo's settings without the keys the program writes at its end,
    // and no global data yet.
    void UnwrittenData() {
        WriteText(dir_ / "config.cfg", "[system]\nmodule=./module/\n[config]\nuse_d3d=true\n[archive]\n"
                                       "scenario=scenario\npic=pic\nse=se\nvoice=voice\nmusic=music\n"
                                       "score=score\nadd=extra.arc\n");
        fs::remove(dir_ / "save" / "data0000.sav");
    }
    // The settings and the global data were written on the way out.
    void ExpectDataWritten() {
        EXPECT_NE(ReadText(dir_ / "config.cfg").find("pos="), std::string::npos) << ReadText(dir_ / "config.cfg");
        EXPECT_TRUE(fs::is_regular_file(dir_ / "save" / "data0000.sav"));
    }

    // The program starts with `library` loaded ahead of its own
    // (LD_PRELOAD). The sanitizer's runtime wants to be the first library
    // loaded; the one preloaded here replaces nothing of it.
    void Preload(const std::string& library) {
        const char* asan = std::getenv("ASAN_OPTIONS");
        env_.push_back({"LD_PRELOAD", library});
        env_.push_back({"ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0"});
    }

    // Once the file `flag` exists, the program can make no more threads
    // (as on a machine at its process limit).
    void RefuseThreadsOnceFlagged(const fs::path& flag) {
        Preload(BRUME_THREADS_REFUSED_PRELOAD);
        env_.push_back({"BRUME_REFUSE_THREADS_AFTER", flag.string()});
    }

    void WriteText(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::string ReadText(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    // Starts the program in the test folder with the script; returns its
    // exit status, or -1 when it had to be killed after the time limit. Its
    // standard error goes to "stderr.txt" in the test folder, what it played
    // to "sound.wav" (see replay.h). With
    // `no_display` it runs as over SSH: no display and no driver named.
    // `env_` is applied last, then `file_size_limit_` and `wrapper_`. The
    // limit is a hang guard: a minute at least.
    int Run(const std::string& script, double seconds = testdisplay::kHangGuardSeconds, bool no_display = false) {
        return Wait(Start(script, no_display), seconds);
    }

    // Starts the program as Run does and returns its pid at once.
    pid_t Start(const std::string& script, bool no_display = false) {
        WriteText(dir_ / "script.txt", script);
        testproc::ChildStart child;
        child.argv = wrapper_;
        child.argv.push_back((dir_ / "brume").string());
        child.folder = dir_.string();
        child.err_file = (dir_ / "stderr.txt").string();
        if (no_display) {
            child.env = {{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
        } else {
            child.env = {{"SDL_VIDEODRIVER", "dummy"}};
        }
        child.env.insert(child.env.end(),
                         {{"SDL_AUDIODRIVER", "dummy"},
                          // On an X display the GL drivers keep no shader cache in the home.
                          {"MESA_SHADER_CACHE_DISABLE", "true"},
                          {"BRUME_SCRIPT", (dir_ / "script.txt").string()},
                          {"BRUME_RUNTIME_DIR", (dir_ / "run").string()},
                          // The sound is rendered by the program's clock into a file.
                          {"BRUME_SOUND_CAPTURE", (dir_ / "sound.wav").string()}});
        child.env.insert(child.env.end(), env_.begin(), env_.end());
        // Hang-ups at their default, as from a terminal, whatever the tests
        // were started with.
        child.default_signals = {SIGHUP};
        if (file_size_limit_ != 0) {
            // Writes past the limit fail with EFBIG instead of a signal.
            child.ignored_signals = {SIGXFSZ};
            child.file_size_limit = file_size_limit_;
        }
        return child.Spawn();
    }

    // Waits for a started program: its exit status, -1 when it had to be
    // killed after `seconds` (scaled for a slower build; a hang guard, so a
    // minute at least), -2 when a signal ended it.
    int Wait(pid_t pid, double seconds) {
        if (pid <= 0) return -1;
        const int status =
            testdisplay::WaitOrKill(pid, std::max(seconds, testdisplay::kHangGuardSeconds) * kProgramTimeScale);
        if (status == -1) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // Whether the file the script writes appears while the program runs (a
    // generous hang guard). A program that ended is left to Wait.
    bool Appears(const fs::path& file, pid_t pid) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(120 * kProgramTimeScale);
        while (std::chrono::steady_clock::now() < deadline) {
            if (fs::exists(file)) return true;
            if (Ended(pid)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return fs::exists(file);
    }

    // Whether the started program has ended (it is left to Wait).
    static bool Ended(pid_t pid) {
        siginfo_t ended{};
        return ::waitid(P_PID, pid, &ended, WEXITED | WNOHANG | WNOWAIT) == 0 && ended.si_pid == pid;
    }

    // How often `what` occurs in the text.
    static int Count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    // Each line once on standard error and once in the system log.
    void ExpectToldOnce(const std::vector<std::string>& lines) {
        const std::string err = ReadText(dir_ / "stderr.txt");
        const std::string log = ReadText(dir_ / "log_system.txt");
        for (const std::string& line : lines) {
            EXPECT_EQ(Count(err, line), 1) << line << "\n" << err;
            EXPECT_EQ(Count(log, line), 1) << line << "\n" << log;
        }
    }

    fs::path dir_;
    // Set (or, without a value, removed) in the program's environment last.
    std::vector<std::pair<std::string, std::optional<std::string>>> env_;
    // When not 0, no file of the program grows past this many bytes.
    rlim_t file_size_limit_ = 0;
    // Words run in front of the program (a tracer), the program their last.
    std::vector<std::string> wrapper_;
};

}  // namespace e2e
