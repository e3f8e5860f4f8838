// brumetool check and the real program on one copy of the demo name what
// they meet alike: a fault on the row of the command that meets it, though
// the program's run has moved on by then, and a data folder or archive of
// the settings that is not there, for pictures as for every other kind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"
#include "platform/text_codec.h"
#include "support/background_program.h"
#include "support/child_start.h"

namespace {

namespace fs = std::filesystem;

class NamedAlike : public e2e::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        const fs::path built = e2e::ProgramDir();
        for (const char* folder : {"pic", "se", "voice", "music"})
            fs::create_directory_symlink(built / folder, dir_ / folder);
        fs::create_symlink(built / "extra.arc", dir_ / "extra.arc");
        // The tables are edited: a copy of the run's own.
        fs::copy(built / "scenario", dir_ / "scenario", fs::copy_options::recursive);
        for (const char* folder : {"save", "savestream"}) fs::create_directories(dir_ / folder);
        UseDemoConfig();
    }

    // The opening's row "7,$go slope" replaced by rows (UTF-8) each ending
    // with that row's empty cells.
    void ReplaceOpeningRow7(const std::vector<std::string>& rows) {
        const fs::path file = dir_ / "scenario" / "opening.csv";
        std::string table = ReadText(file);
        const std::string row = "7,$go slope";
        const size_t at = table.find("\r\n" + row);
        ASSERT_NE(at, std::string::npos);
        const size_t cells = at + 2 + row.size();
        const std::string empty = table.substr(cells, table.find("\r\n", cells) - cells);
        std::string made;
        for (const std::string& r : rows) made += platform::Utf8ToSjis(r) + empty + "\r\n";
        table.replace(at + 2, table.find("\r\n", cells) + 2 - (at + 2), made);
        fs::remove(file);
        WriteText(file, table);
    }

    // brumetool check on the copy: its exit status (-1: it had to be
    // ended); its standard error in "check.err", the report in "debug.txt".
    int Check() {
        const std::string tool = (e2e::ProgramDir() / "brumetool").string();
        testproc::ChildStart child;
        child.argv = {tool, "check", "."};
        child.folder = dir_.string();
        child.out_file = (dir_ / "check.out").string();
        child.err_file = (dir_ / "check.err").string();
        child.env = {{"SDL_VIDEODRIVER", "dummy"},
                     {"SDL_AUDIODRIVER", "dummy"},
                     {"BRUME_RUNTIME_DIR", (dir_ / "run").string()}};
        const pid_t pid = child.Spawn();
        if (pid < 0) return -1;
        const int status = testdisplay::WaitOrKill(pid, 120 * e2e::kProgramTimeScale);
        return status == -1 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

    // The program past its logos to the title, then clicking on through
    // the opening's pages into the slope's.
    int Play() {
        e2e::Script s(40);
        s.At(10400).Tap("Return");
        for (int ms = 11600; ms < 24000; ms += 120) s.At(ms).Click(400, 300);
        s.At(24000).Close();
        return Run(s.Text(), 240);
    }
};

// A fault met by a command whose run has moved the frame by then: the check
// and the program name the command's row, in the report and on standard
// error, in the program's log and on its standard error; never another.
TEST_F(NamedAlike, AFaultIsNamedOnTheRowOfItsCommand) {
    const struct {
        const char* what;
        std::vector<std::string> rows;  // in place of the opening's row 7
        const char* at;
        const char* said;
    } cases[] = {
        {"a subroutine that is not there",
         {"7,\"$gosub nowhere_g,back\"", "8,*back", "9,$go slope"},
         "[opening(7):7] ",
         "gosub:飛び先ラベルが見つからない(nowhere_g)"},
        {"a subroutine that is not there, on rows of one line",
         {"20,\"$gosub nowhere_g,back\"", "20,*back", "20,$go slope"},
         "[opening(7):20] ",
         "gosub:飛び先ラベルが見つからない(nowhere_g)"},
        {"a menu whose items carry their own line",
         {"7,$menu_begin Q", "7,\"$menu_item 1,on,slope\"", "7,$menu_end", "8,$go slope"},
         "[opening(7):7] ",
         "$menu_begin:同一の行番号である必要があります"},
    };
    const std::string opening = ReadText(dir_ / "scenario" / "opening.csv");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "scenario" / "opening.csv");
        WriteText(dir_ / "scenario" / "opening.csv", opening);
        ReplaceOpeningRow7(c.rows);
        if (HasFatalFailure()) return;
        for (const char* left : {"debug.txt", "log_system.txt"}) fs::remove(dir_ / left);

        EXPECT_EQ(Check(), 1) << ReadText(dir_ / "check.err");
        ASSERT_EQ(Play(), 0) << ReadText(dir_ / "stderr.txt");
        const std::string named = std::string(c.at) + c.said;
        const struct {
            const char* where;
            std::string text;
        } told[] = {
            {"the report", platform::SjisToUtf8(ReadText(dir_ / "debug.txt"))},
            {"the check's standard error", ReadText(dir_ / "check.err")},
            {"the program's log", ReadText(dir_ / "log_system.txt")},
            {"the program's standard error", ReadText(dir_ / "stderr.txt")},
        };
        for (const auto& t : told) {
            EXPECT_GE(Count(t.text, named), 1) << t.where << "\n" << t.text;
            EXPECT_EQ(Count(t.text, c.said), Count(t.text, named)) << t.where << "\n" << t.text;
        }
    }
}

// A data folder or archive the settings name that is not there is named
// once by the program, on standard error and in its log, and by the check,
// which fails on it, in the same words for the pictures as for the sounds.
TEST_F(NamedAlike, AMissingDataFolderIsNamedForEveryKind) {
    const std::string settings = ReadText(dir_ / "config.cfg");
    const struct {
        const char* from;
        const char* to;
        const char* said;
    } cases[] = {
        {"pic=pic", "pic=nothere", "no folder or archive \"nothere\" for the pic data; what it would hold is skipped"},
        {"pic=pic", "pic=nothere.arc",
         "no folder or archive \"nothere.arc\" for the pic data; what it would hold is skipped"},
        {"voice=voice", "voice=nothere", "no folder or archive \"nothere\" for the voice data; what it would hold is "
                                         "skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.to);
        std::string edited = settings;
        const size_t at = edited.find(c.from);
        ASSERT_NE(at, std::string::npos);
        edited.replace(at, std::string(c.from).size(), c.to);
        fs::remove(dir_ / "config.cfg");
        WriteText(dir_ / "config.cfg", edited);
        for (const char* left : {"debug.txt", "log_system.txt"}) fs::remove(dir_ / left);

        EXPECT_EQ(Check(), 1) << ReadText(dir_ / "check.err");
        const std::string err = ReadText(dir_ / "check.err");
        EXPECT_EQ(Count(err, std::string("brumetool check: [エラー報告]:brume: ") + c.said + "\n"), 1) << err;
        EXPECT_NE(platform::SjisToUtf8(ReadText(dir_ / "debug.txt")).find(c.said), std::string::npos);

        ASSERT_EQ(Run("0 clock hand 20\n1000 close\n", 240), 0) << ReadText(dir_ / "stderr.txt");
        ExpectToldOnce({c.said});
    }
}

}  // namespace
