// The real program on the demo with a ring of rows without a page through
// a jump it refuses: the refusal, met on every pass, is written once with
// how many more times it came, not on every pass into the log and onto the
// terminal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"
#include "platform/text_codec.h"

namespace {

namespace fs = std::filesystem;

class RepeatedFaultRun : public e2e::ProgramRun {
protected:
    // The demo with its opening's jump to the slope (row 7) made a ring
    // whose first row jumps to a label that is nowhere.
    void UseDemoWithRing() { UseDemoWithRows("\r\n8,$go nosuch" + std::string(21, ',') + "\r\n9,$go ring"); }

    // The ring through five refused jumps, each to a label that is
    // nowhere: a round longer than any a fold of the last few reports sees.
    void UseDemoWithRingOfFive() {
        const std::string rest(21, ',');
        std::string rows;
        for (int i = 1; i <= 5; ++i) rows += "\r\n" + std::to_string(7 + i) + ",$go n" + std::to_string(i) + rest;
        UseDemoWithRows(rows + "\r\n13,$go ring");
    }

    // The opening's row 7 made "@ring", the rows after it `rows`.
    void UseDemoWithRows(const std::string& rows) {
        UseDemoData();
        UseDemoConfig();
        fs::remove(dir_ / "scenario");
        fs::copy(e2e::ProgramDir() / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        std::string opening = ReadText(dir_ / "scenario" / "opening.csv");
        const std::string jump = "\r\n7,$go slope,";
        const size_t at = opening.find(jump);
        ASSERT_NE(at, std::string::npos) << "the demo's opening jumps to the slope on row 7";
        const size_t end = opening.find("\r\n", at + 2);
        const std::string rest(21, ',');
        opening.replace(at, end - at, "\r\n7,@ring" + rest + rows + rest);
        WriteText(dir_ / "scenario" / "opening.csv", opening);
        // Today's faults are bounded too: a log past a few megabytes is the
        // fault shown, not a disk to fill.
        file_size_limit_ = 8 << 20;
        env_ = {{"BRUME_SOUND_CAPTURE", std::nullopt}};
    }

    // The game starts at frame 520; two clicks every 60 frames read the
    // four pages before the ring, by frame 1200 at the latest.
    static e2e::Script ReadToTheRing() {
        e2e::Script s(20);
        s.At(520 * 20).Tap("Return");
        for (int frame = 600; frame <= 1200; frame += 60)
            s.At(frame * 20).Click(400, 300).At((frame + 4) * 20).Click(400, 300);
        return s;
    }

    // The first bytes of a file that may be large.
    static std::string Head(const fs::path& p, size_t bytes = 1 << 20) {
        std::ifstream in(p, std::ios::binary);
        std::string text(bytes, '\0');
        in.read(text.data(), static_cast<std::streamsize>(bytes));
        text.resize(static_cast<size_t>(in.gcount()));
        return text;
    }

    // The refusal in the log and on standard error a handful of times,
    // the last with how many more times it came: thousands, one a pass.
    void ExpectSaidOnceWithItsCount() {
        const std::string refusal = "[opening(8):8] go:指定ラベルが見つからない:(nosuch)";
        const std::string counted = " (came ";
        const std::string unwritten = " more times; the repeats are not written)";
        for (const char* name : {"log_system.txt", "stderr.txt"}) {
            SCOPED_TRACE(name);
            const std::string text = Head(dir_ / name, 8 << 20);
            const int said = Count(text, refusal);
            EXPECT_GE(said, 1) << text.substr(0, 4000);
            EXPECT_LE(said, 8) << text.substr(0, 4000);
            const size_t line = text.rfind(refusal);
            if (line == std::string::npos) continue;
            const size_t at = text.find(counted, line);
            ASSERT_NE(at, std::string::npos) << text.substr(line, 400);
            const long more = std::strtol(text.c_str() + at + counted.size(), nullptr, 10);
            EXPECT_GT(more, 1000) << text.substr(line, 400);
            EXPECT_NE(text.find(unwritten, at), std::string::npos) << text.substr(line, 400);
        }
    }
};

TEST_F(RepeatedFaultRun, ARefusedJumpInARingIsWrittenOnceWithItsCount) {
    UseDemoWithRing();
    e2e::Script s = ReadToTheRing();
    s.At(1500 * 20).Close();
    // The ring runs thousands of rows a frame: slow in a sanitized build.
    const int rc = Run(s.Text(), 420);
    ExpectSaidOnceWithItsCount();
    EXPECT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt").substr(0, 4000);
}

// Five refusals in turn on every pass: the log and the terminal hold each a
// few times and then its count, not a line a pass.
TEST_F(RepeatedFaultRun, ARingOfFiveRefusedJumpsIsBounded) {
    UseDemoWithRingOfFive();
    e2e::Script s = ReadToTheRing();
    s.At(1500 * 20).Close();
    const int rc = Run(s.Text(), 420);
    for (const char* name : {"log_system.txt", "stderr.txt"}) {
        SCOPED_TRACE(name);
        const std::string text = Head(dir_ / name, 8 << 20);
        EXPECT_LE(Count(text, "\n"), 100) << text.substr(0, 4000);
        for (int i = 1; i <= 5; ++i) {
            const std::string refusal = "[opening(" + std::to_string(7 + i) + "):" + std::to_string(7 + i) +
                                        "] go:指定ラベルが見つからない:(n" + std::to_string(i) + ")";
            SCOPED_TRACE(refusal);
            const size_t line = text.rfind(refusal);
            ASSERT_NE(line, std::string::npos) << text.substr(0, 4000);
            const size_t at = text.find(" (came ", line);
            ASSERT_NE(at, std::string::npos) << text.substr(line, 400);
            EXPECT_GT(std::strtol(text.c_str() + at + 7, nullptr, 10), 1000) << text.substr(line, 400);
        }
    }
    EXPECT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt").substr(0, 4000);
}

// A quit signal while the ring goes round: the count is said on the way out.
TEST_F(RepeatedFaultRun, AQuitSignalInTheRingSaysTheCount) {
    UseDemoWithRing();
    const pid_t pid = Start(ReadToTheRing().Text());
    ASSERT_GT(pid, 0);
    // The refusal written twice: the ring goes round.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (Count(Head(dir_ / "log_system.txt"), "go:指定ラベルが見つからない:(nosuch)") < 2 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ::kill(pid, SIGTERM);
    const int rc = Wait(pid, testdisplay::kHangGuardSeconds);
    ExpectSaidOnceWithItsCount();
    EXPECT_EQ(rc, 0) << ReadText(dir_ / "stderr.txt").substr(0, 4000);
}

}  // namespace
