#include "core/repeat_fold.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "core/diag.h"
#include "platform/outside_wait.h"
#include "platform/quit_signals.h"
#include "platform/thread_start.h"
#include "platform/window_system.h"

namespace fs = std::filesystem;

namespace {

// A sequence of one-letter reports ('A'..'Z' in the log alone, others on
// standard error as well, the digits questions never folded), taken in
// turn, then what is held said at exit: the lines written, the count lines
// shortened to "Xxn".
std::vector<std::string> Fold(const std::string& reports) {
    KestRepeatFold fold;
    std::vector<std::string> said;
    auto note = [&](const std::vector<KestReportLine>& lines) {
        for (const KestReportLine& l : lines) {
            std::string text = l.text;
            const size_t came = text.find(" (came ");
            if (came != std::string::npos) {
                const int more = std::stoi(text.substr(came + 7));
                EXPECT_EQ(text, KestRepeatFold::CountText(text.substr(0, came), more));
                text = text.substr(0, came) + "x" + std::to_string(more);
            }
            EXPECT_EQ(l.on_stderr, !(text[0] >= 'A' && text[0] <= 'Z')) << text;
            said.push_back(text);
        }
    };
    for (char c : reports) note(fold.Take({std::string(1, c), !(c >= 'A' && c <= 'Z')}, !(c >= '0' && c <= '9')));
    note(fold.Flush());
    return said;
}

struct FoldCase {
    const char* reports;
    std::vector<std::string> said;
};

TEST(RepeatFold, RepeatsAreHeldAndSaidWithTheirCount) {
    const FoldCase cases[] = {
        {"A", {"A"}},
        {"AB", {"A", "B"}},
        // Twice is written as it comes; from the third time on a report is
        // held, said when another report comes or at exit: once as itself,
        // more as its count.
        {"AA", {"A", "A"}},
        {"AAA", {"A", "A", "A"}},
        {"AAAA", {"A", "A", "Ax2"}},
        {"AAAAAB", {"A", "A", "Ax3", "B"}},
        {"AAABBBB", {"A", "A", "A", "B", "B", "Bx2"}},
        // Two reports in turn (a ring meeting two faults): the pair twice,
        // then each with its count; a pass broken off counts its lines.
        {"ABAB", {"A", "B", "A", "B"}},
        {"ABABAB", {"A", "B", "A", "B", "A", "B"}},
        {"ABABABAB", {"A", "B", "A", "B", "Ax2", "Bx2"}},
        {"ABABABABA", {"A", "B", "A", "B", "Ax3", "Bx2"}},
        {"ABABABABAC", {"A", "B", "A", "B", "Ax3", "Bx2", "C"}},
        // A report back after others, not a round: said in its place.
        {"ABCAD", {"A", "B", "C", "A", "D"}},
        {"ABAC", {"A", "B", "A", "C"}},
        // The guard's own line in the middle of a ring's first passes.
        {"AAAAGAAAAA", {"A", "A", "Ax2", "G", "A", "A", "Ax3"}},
        // Rounds of four are the longest held; five go by as they came.
        {"ABCDABCDABCDABCD", {"A", "B", "C", "D", "A", "B", "C", "D", "Ax2", "Bx2", "Cx2", "Dx2"}},
        {"ABCDEABCDEABCDE", {"A", "B", "C", "D", "E", "A", "B", "C", "D", "E", "A", "B", "C", "D", "E"}},
        // The same text in the log alone and on standard error as well is
        // another report.
        {"aAaAaA", {"a", "A", "a", "A", "a", "A"}},
        {"aAAAA", {"a", "A", "A", "Ax2"}},
        // A question is written each time it is asked; what was held before
        // it is said first, and the fold starts afresh after it.
        {"1111", {"1", "1", "1", "1"}},
        {"AAAA1AA", {"A", "A", "Ax2", "1", "A", "A"}},
        {"A1A1A1A", {"A", "1", "A", "1", "A", "1", "A"}},
    };
    for (const FoldCase& c : cases) EXPECT_EQ(Fold(c.reports), c.said) << c.reports;
}

// Reports taken in turn, then what is held said at exit: for each report,
// how many lines were said of it and how many times it came by them (a
// line said as itself once, a count line its count).
struct Tally {
    int lines = 0;
    int came = 0;
};
std::map<std::string, Tally> FoldTally(const std::vector<std::string>& reports) {
    KestRepeatFold fold;
    std::map<std::string, Tally> tally;
    auto note = [&](const std::vector<KestReportLine>& lines) {
        for (const KestReportLine& l : lines) {
            const size_t at = l.text.find(" (came ");
            const std::string report = l.text.substr(0, at);
            tally[report].lines += 1;
            tally[report].came += at == std::string::npos ? 1 : std::stoi(l.text.substr(at + 7));
        }
    };
    for (const std::string& r : reports) note(fold.Take({r, true}));
    note(fold.Flush());
    return tally;
}

std::vector<std::string> Ring(int length, int passes, const std::string& between = "", int every = 0) {
    std::vector<std::string> reports;
    for (int pass = 0; pass < passes; ++pass) {
        for (int i = 0; i < length; ++i) reports.push_back("[opening(" + std::to_string(8 + i) + ")] go");
        if (every && pass % every == every - 1) reports.push_back(between + std::to_string(pass));
    }
    return reports;
}

// However long the round a loop goes, and whatever comes between its
// passes, a report is said a bounded number of times in a run, and every
// time it came is in what is said.
TEST(RepeatFold, AReportComingOnEveryPassOfAnyRingIsBounded) {
    struct Case {
        const char* shape;
        std::vector<std::string> reports;
    };
    std::vector<std::string> among;  // one report back among ever new ones
    for (int i = 0; i < 300; ++i) among.insert(among.end(), {"[ring(8):8] go", "new " + std::to_string(i)});
    const Case cases[] = {
        {"a ring of five", Ring(5, 600)},
        {"a ring of twelve", Ring(12, 300)},
        {"a ring of two broken on every third pass", Ring(2, 600, "between ", 3)},
        {"a ring of five broken on every pass", Ring(5, 600, "between ", 1)},
        {"a report back among ever new ones", among},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        std::map<std::string, int> taken;
        for (const std::string& r : c.reports) ++taken[r];
        const std::map<std::string, Tally> said = FoldTally(c.reports);
        ASSERT_EQ(said.size(), taken.size());
        for (const auto& [report, times] : taken) {
            SCOPED_TRACE(report);
            const Tally t = said.at(report);
            EXPECT_EQ(t.came, times);
            EXPECT_LE(t.lines, 12);
        }
    }
    // A ring of five: its first passes as they came, then each report
    // with its count at exit.
    std::string reports;
    for (int pass = 0; pass < 12; ++pass) reports += "ABCDE";
    std::vector<std::string> want;
    for (int pass = 0; pass < KestRepeatFold::kMostWritten; ++pass)
        for (const char* r : {"A", "B", "C", "D", "E"}) want.push_back(r);
    for (const char* r : {"A", "B", "C", "D", "E"})
        want.push_back(std::string(r) + "x" + std::to_string(12 - KestRepeatFold::kMostWritten));
    EXPECT_EQ(Fold(reports), want);
}

TEST(RepeatFold, TheCountLineNamesTheReportAndTheRepeats) {
    EXPECT_EQ(KestRepeatFold::CountText("[opening(8):8] go", 4511),
              "[opening(8):8] go (came 4511 more times; the repeats are not written)");
}

// Said at exit, the fold starts afresh: a report after it is written.
TEST(RepeatFold, WhatIsHeldIsSaidAtExitAndTheFoldStartsAfresh) {
    KestRepeatFold fold;
    EXPECT_EQ(fold.Take({"A", true}).size(), 1u);
    EXPECT_EQ(fold.Take({"A", true}).size(), 1u);
    EXPECT_TRUE(fold.Take({"A", true}).empty());
    EXPECT_TRUE(fold.Take({"A", true}).empty());
    const std::vector<KestReportLine> held = fold.Flush();
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], (KestReportLine{KestRepeatFold::CountText("A", 2), true}));
    EXPECT_TRUE(fold.Flush().empty());
    EXPECT_EQ(fold.Take({"A", true}), (std::vector<KestReportLine>{{"A", true}}));
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The folder a death test's logs go into: the re-started test program
// that runs the statement finds it here.
fs::path HeldLogsFolder() {
    if (!std::getenv("BRUME_TEST_HELD_LOGS"))
        ::setenv("BRUME_TEST_HELD_LOGS",
                 (fs::temp_directory_path() / ("brume_held_logs_" + std::to_string(::getpid()))).c_str(), 1);
    return std::getenv("BRUME_TEST_HELD_LOGS");
}

// However the process ends, what the logs hold back is said, in the log
// and on standard error: no way out has to say it itself.
TEST(RepeatFold, WhatIsHeldIsSaidOnEveryWayOut) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = HeldLogsFolder();
    struct Way {
        const char* name;
        void (*end)();
        int status;
    };
    const Way ways[] = {
        {"the process's exit", [] { std::exit(3); }, 3},
        {"a second quit signal as the program ends",
         [] {
             platform::RaiseQuitSignalForTest();
             platform::RaiseQuitSignalForTest();
             platform::NoteExitDataWritten(4);
         },
         4},
    };
    const std::string counted = KestRepeatFold::CountText("held", 3);
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        EXPECT_EXIT(
            {
                const fs::path in = HeldLogsFolder();
                SystemLog().SetFileName((in / "log_system.txt").c_str());
                DeviceLog().SetFileName((in / "log_device.txt").c_str());
                for (int i = 0; i < 5; ++i) SystemLog().WriteLine("held", true);
                for (int i = 0; i < 5; ++i) DeviceLog().WriteLine("held");
                way.end();
                std::_Exit(99);
            },
            ::testing::ExitedWithCode(way.status), "held\nheld\nheld \\(came 3 more times; the repeats are not written\\)\n");
        EXPECT_EQ(ReadAll(dir / "log_system.txt").substr(0, 10 + counted.size() + 1), "held\nheld\n" + counted + "\n");
        EXPECT_EQ(ReadAll(dir / "log_device.txt"), "held\nheld\n" + counted + "\n");
    }
    fs::remove_all(dir);
    ::unsetenv("BRUME_TEST_HELD_LOGS");
}

// Without a thread to be had, a wait's alarm ends the process from its
// handler, which takes no log's lock: what the logs hold back of reports
// made during the wait is said all the same, in each log and on standard
// error, before the alarm's own line, which goes into the log too; what
// they held before it, said as the wait began, is not said again.
TEST(RepeatFold, WhatIsHeldDuringAWaitWithoutAThreadIsSaidAsItsAlarmEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const fs::path dir = HeldLogsFolder();
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string counted = KestRepeatFold::CountText("held", 3);
    const std::string ends = "brume: a quit signal while the program ends: no longer waiting for the device to close; "
                             "the program's data is written, the program ends";
    EXPECT_EXIT(
        {
            const fs::path in = HeldLogsFolder();
            SystemLog().SetFileName((in / "log_system.txt").c_str());
            DeviceLog().SetFileName((in / "log_device.txt").c_str());
            LogOutsideWaits();
            platform::RefuseThreadStartsForTest(true);
            platform::NoteExitDataWritten(6);
            const auto report = [] {
                for (int i = 0; i < 5; ++i) SystemLog().WriteLine("held", true);
                for (int i = 0; i < 5; ++i) DeviceLog().WriteLine("held");
            };
            report();
            platform::OutsideWait wait("the device to close");
            report();
            platform::RaiseQuitSignalForTest();
            platform::RaiseQuitSignalForTest();
            // A hang guard: the alarm looks every few milliseconds.
            for (int i = 0; i < 3000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::_Exit(99);
        },
        ::testing::ExitedWithCode(6),
        "\nheld\nheld\nheld \\(came 3 more times; the repeats are not written\\)\nbrume: a quit signal while the "
        "program ends: no longer waiting for the device to close; the program's data is written, the program "
        "ends\n$");
    const std::string said = "held\nheld\n" + counted + "\n";
    EXPECT_EQ(ReadAll(dir / "log_system.txt"),
              said +
                  "brume: no thread could be made (Resource temporarily unavailable); waiting for the device to "
                  "close without one\n" +
                  said + ends + "\n");
    EXPECT_EQ(ReadAll(dir / "log_device.txt"), said + said);
    fs::remove_all(dir);
    ::unsetenv("BRUME_TEST_HELD_LOGS");
}

// A box said again and again, as a ring's refused jump is: each box is
// shown, the log and standard error hold it twice and its count, which is
// said when another report comes and, for the last, on the way out. A
// question is said each time it is asked.
TEST(RepeatFold, ABoxSaidOnEveryPassIsWrittenOnceWithItsCount) {
    const fs::path dir = fs::temp_directory_path() / ("brume_repeat_fold_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string before = SystemLog().FileName();
    SystemLog().SetFileName((dir / "log_system.txt").c_str());
    int shown = 0;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest&) {
        ++shown;
        return IDOK;
    });
    testing::internal::CaptureStderr();
    for (int pass = 0; pass < 1000; ++pass) ShowErrorMessage(ErrorBox(), "[ring(8):8] %s", "nosuch");
    WriteLog(SystemLog(), "%s", "another entry");
    for (int pass = 0; pass < 5; ++pass) ShowErrorMessage(ErrorBox(), "%s", "last");
    SayHeldReports();
    // A question, each time it is asked.
    for (int asked = 0; asked < 2; ++asked) ShowLoggedMessageBox(nullptr, "quit?", "cap", MB_OKCANCEL);
    const std::string err = testing::internal::GetCapturedStderr();
    platform::SetMessageBoxHandler(nullptr);
    const std::string logged = ReadAll(dir / "log_system.txt");
    SystemLog().SetFileName(before.c_str());
    fs::remove_all(dir);
    EXPECT_EQ(shown, 1007);
    const std::string ring = "[エラー] [ring(8):8] nosuch";
    const std::string last = "[エラー] last";
    const std::string asked = "[cap] quit?\n[cap] quit?\n";
    EXPECT_EQ(err, ring + "\n" + ring + "\n" + KestRepeatFold::CountText(ring, 998) + "\n" + last + "\n" + last +
                       "\n" + KestRepeatFold::CountText(last, 3) + "\n" + asked);
    EXPECT_EQ(logged, ring + "\n" + ring + "\n" + KestRepeatFold::CountText(ring, 998) + "\nanother entry\n" + last +
                          "\n" + last + "\n" + KestRepeatFold::CountText(last, 3) + "\n" + asked);
}

}  // namespace
