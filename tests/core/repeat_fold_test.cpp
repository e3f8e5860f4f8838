#include "core/repeat_fold.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/diag.h"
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
