// A reader who closes a pipe the program writes into ends only that sink:
// standard error read by `head -n 1`, the device log made a pipe that
// `head -c 50` reads, the sound capture made a pipe that `head -c 1000`
// reads. The program plays on to its close question, ends with status 0
// and writes its settings and its global data as the same play does with
// nothing piped; what can no longer be written is said once where it still
// can be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"

namespace {

namespace fs = std::filesystem;

// Reads a pipe as `head` does and leaves: after its first line, or after
// `bytes` bytes. Opened before the program starts, so that the program
// finds a reader however late this thread comes to its reading.
class LeavingReader {
public:
    LeavingReader(const fs::path& pipe, size_t bytes, bool first_line)
        : fd_(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), bytes_(bytes), first_line_(first_line) {
        if (fd_ >= 0) thread_ = std::thread([this] { Read(); });
    }
    ~LeavingReader() { Stop(); }
    LeavingReader(const LeavingReader&) = delete;
    LeavingReader& operator=(const LeavingReader&) = delete;

    bool Opened() const { return fd_ >= 0; }
    // Once the program has ended: what was taken, and whether the reader
    // left as `head` would.
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    const std::string& Taken() const { return taken_; }
    bool Left() const { return left_; }

private:
    bool Enough() const {
        return first_line_ ? taken_.find('\n') != std::string::npos : taken_.size() >= bytes_;
    }
    void Read() {
        // A hang guard only: the test stops the reader once the program ends.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        char buffer[4096];
        while (!stop_ && !Enough() && std::chrono::steady_clock::now() < deadline) {
            const size_t want = first_line_ ? sizeof buffer : std::min(sizeof buffer, bytes_ - taken_.size());
            const ssize_t n = ::read(fd_, buffer, want);
            if (n > 0) taken_.append(buffer, size_t(n));
            else std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        left_ = Enough();
        ::close(fd_);
    }

    int fd_;
    size_t bytes_;
    bool first_line_;
    std::atomic<bool> stop_{false};
    std::string taken_;
    bool left_ = false;
    std::thread thread_;
};

class ClosedPipeRun : public e2e::ProgramRun {
protected:
    // From the title into the story, two pages read (each step writes to
    // the device log), then the window closed and the close question
    // answered; the audio line is the first on standard error.
    static std::string Play() {
        e2e::Script s(40);
        s.At(10400).Tap("Return").At(17000).Click(400, 300).At(17200).Click(400, 300).At(26000).Close();
        return s.Text();
    }

    void Fresh() {
        UseDemoConfig();
        for (const char* file : {"save/data0000.sav", "log_system.txt", "log_device.txt", "stderr.txt"})
            fs::remove(dir_ / file);
        env_ = {{"SDL_AUDIODRIVER", std::string("nosuchdriver")}, {"BRUME_SOUND_CAPTURE", std::nullopt}};
        wrapper_.clear();
    }

    std::string Config() { return ReadText(dir_ / "config.cfg"); }
    std::string Global() { return ReadText(dir_ / "save" / "data0000.sav"); }
};

TEST_F(ClosedPipeRun, AReaderWhoLeavesEndsOnlyThatSink) {
    UseDemoData();
    // The same play with nothing piped: what a normal end writes.
    Fresh();
    ASSERT_EQ(Run(Play()), 0) << ReadText(dir_ / "stderr.txt");
    const std::string config = Config();
    const std::string global = Global();
    ASSERT_NE(config, ReadText(fs::path(BRUME_TEST_DATA) / ".." / ".." / ".." / "demo" / "config.cfg"))
        << "the play must write the settings anew for the comparison to tell";
    const std::string err = ReadText(dir_ / "stderr.txt");
    // The close question's line comes after the reader of the first one
    // has gone.
    ASSERT_TRUE(err.starts_with("brume: no audio device")) << err;
    ASSERT_EQ(Count(err, "\n"), 2) << err;

    const std::string lost_log = "brume: the log file \"" + (dir_ / "log_device.txt").string() +
                                 "\" cannot be written (nothing reads from it); its entries are lost";
    const struct {
        const char* what;
        const char* pipe;  // made where the sink is, in the test's own folder
        size_t bytes;      // 0: up to the first line
        bool standard_error;
        bool capture;
        std::string logged;  // once in the system log, "" for nothing
        std::string said;    // once on standard error, "" for nothing
    } cases[] = {
        {"standard error read by head -n 1", "stderr.pipe", 0, true, false,
         "brume: standard error cannot be written (nothing reads from it); its entries are lost", ""},
        {"the device log read by head -c 50", "log_device.txt", 50, false, false, "", lost_log},
        {"the sound capture read by head -c 1000", "capture.pipe", 1000, false, true,
         "could not be written (nothing reads from it)", "could not be written (nothing reads from it)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        const fs::path pipe = dir_ / c.pipe;
        fs::remove(pipe);
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // The shell opens the pipe (its reader is there already) and runs
        // the program with standard error into it.
        if (c.standard_error) wrapper_ = {"/bin/sh", "-c", "exec \"$0\" 2>" + pipe.string()};
        if (c.capture) env_ = {{"BRUME_SOUND_CAPTURE", pipe.string()}};
        LeavingReader reader(pipe, c.bytes, c.bytes == 0);
        ASSERT_TRUE(reader.Opened());
        const int status = Run(Play());
        reader.Stop();
        EXPECT_TRUE(reader.Left()) << reader.Taken();
        EXPECT_EQ(status, 0) << ReadText(dir_ / "stderr.txt");
        EXPECT_EQ(Config(), config);
        const std::string written = Global();
        EXPECT_TRUE(written == global) << "the global data: " << written.size() << " bytes, a normal end's "
                                       << global.size();
        for (const auto& e : fs::directory_iterator(dir_ / "save"))
            EXPECT_EQ(e.path().filename(), "data0000.sav") << "left behind";
        // Written into, never replaced.
        EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
        const std::string told = ReadText(dir_ / "stderr.txt");
        const std::string log = ReadText(dir_ / "log_system.txt");
        if (!c.said.empty()) {
            EXPECT_EQ(Count(told, c.said), 1) << told;
        }
        if (!c.logged.empty()) {
            EXPECT_EQ(Count(log, c.logged), 1) << log;
        }
        if (c.standard_error) {
            EXPECT_TRUE(reader.Taken().starts_with("brume: no audio device")) << reader.Taken();
            // What was said before the reader left, and after, is still
            // in the log.
            EXPECT_EQ(Count(log, "終了してもよろしいですか"), 1) << log;
        }
        fs::remove(pipe);
    }
}

}  // namespace
