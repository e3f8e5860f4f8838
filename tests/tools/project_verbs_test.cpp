// brumetool's check and tables verbs on the committed fixture project, run
// as the program itself on a scratch copy.
#include "tools/verb_runner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include "core/interface_mng.h"
#include "platform/text_codec.h"
#include "support/failing_writes.h"
#include "support/packed_tables.h"
#include "support/socket_file.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

const fs::path kFixture = fs::path(BRUME_TEST_DATA) / "check_project";

class ProjectVerbs : public DataVerbs {
protected:
    void SetUp() override {
        DataVerbs::SetUp();
        fs::copy(kFixture, dir_ / "project", fs::copy_options::recursive);
        // The title's window frames and gaiji, as a project carries them:
        // the check lays each page out in the text window they make. With
        // them the logo's and title screen's pictures and the window's
        // icons, which it opens as the program does.
        fs::copy(fs::path(BRUME_BINARY_DIR) / "pic" / "parts", dir_ / "project" / "pic" / "parts",
                 fs::copy_options::recursive);
        fs::copy_file(fs::path(BRUME_BINARY_DIR) / "pic" / "caution.pgx", dir_ / "project" / "pic" / "caution.pgx");
        fs::create_directories(dir_ / "project" / "pic" / "sys");
        for (const char* icon : {"pic/sys/icon101.pgx", "pic/sys/icon102.pgx"})
            fs::copy_file(fs::path(BRUME_BINARY_DIR) / icon, dir_ / "project" / icon);
        // And its own sounds, which the check opens as the program does.
        fs::create_directories(dir_ / "project" / "se");
        for (const char* sound : {"se/se_select01.wav", "se/se_confirm01.wav", "se/text.wav", "music/m01.wav"})
            fs::copy_file(fs::path(BRUME_BINARY_DIR) / sound, dir_ / "project" / sound);
    }
    size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }
    // The project made one table whose pages name only files that are
    // there; the data tables keep entries no page uses.
    void WriteCleanProject(const std::string& table) {
        Write("project/scenario/_project.csv", "%filename%\r\nclean\r\n");
        Write("project/scenario/clean.csv", table);
        Write("project/scenario/_bg.csv", "%no%,%filename%,%info%\r\n10,bg10.png,x\r\n");
        Write("project/scenario/_cg.csv", "%no%,%filename%,%thumbnail%,%info%\r\n");
        Write("project/scenario/_stand.csv", "%sys%,%char_id%,%stx%,%cloth_id%\r\n");
        Write("project/scenario/_music.csv", "%no%,%filename%,%info%\r\n3,theme.ogg,x\r\n");
    }
    // The check run with debug.txt a pipe that a reader holds open, as
    // `cat debug.txt` does: what the reader got, to its end.
    std::string CheckIntoAReadPipe(ToolRun* run) {
        const fs::path pipe = dir_ / "project" / "debug.txt";
        fs::remove(pipe);
        if (::mkfifo(pipe.c_str(), 0600) != 0) return "no pipe could be made";
        // A reader from the start; the reading thread takes over once its
        // open, which waits for the check's, is through.
        std::atomic<int> held{::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        std::string heard;
        std::thread reader([&] {
            const int fd = ::open(pipe.c_str(), O_RDONLY | O_CLOEXEC);
            if (const int was = held.exchange(-1); was >= 0) ::close(was);
            char block[4096];
            for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) heard.append(block, size_t(n));
            if (fd >= 0) ::close(fd);
        });
        *run = Tool("check " + P("project"));
        // Ends the reader, should it still wait for a writer.
        const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        reader.join();
        if (const int was = held.exchange(-1); was >= 0) ::close(was);
        return heard;
    }
    static size_t Count(const std::string& whole, const std::string& text) {
        size_t n = 0;
        for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + text.size())) ++n;
        return n;
    }
};

TEST_F(ProjectVerbs, HelpAndBadUsage) {
    const std::string all = Tool("--help").out;
    for (const char* verb : {"check", "tables"}) {
        ToolRun r = Tool(std::string(verb) + " --help");
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_NE(r.out.find("usage: brumetool " + std::string(verb)), std::string::npos) << verb;
        EXPECT_NE(all.find(verb), std::string::npos) << verb;
    }
    for (const char* args : {"check", "check a b", "tables", "tables a", "tables a b c"}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(Err().find("usage:"), std::string::npos) << args;
    }
    EXPECT_EQ(Tool("check " + P("none")).status, 1);
    EXPECT_EQ(Tool("tables " + P("none") + " " + P("out.arc")).status, 1);
}

// The whole report, byte for byte: Shift-JIS, CRLF after the headers and
// error blocks, LF after the file lines. The fixture's pictures and
// character file are there but hold one byte, so the pages that show them
// are named, with what the picture reader itself says of them, and the
// macro body a run falls into is checked as it plays.
// The report holds errors, so the command fails and says how many.
TEST_F(ProjectVerbs, CheckWritesTheGoldenReport) {
    ToolRun r = Tool("check " + P("project"));
    EXPECT_EQ(r.status, 1) << Err();
    EXPECT_EQ(Read("project/debug.txt"), ReadPath(kFixture.string() + ".debug.txt"));
    EXPECT_NE(r.out.find("スクリプトエラーチェック・・・・エラー件数 10/23\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("　　ＢＧＭ・・・・エラー件数 2/3\n終了\n"), std::string::npos) << r.out;
    // Each error of the report on standard error too, in UTF-8, and each
    // reader's own line once, naming its file.
    const std::string err = Err();
    for (const char* line : {"brumetool check: [main(3):3] 未定義のシーケンスコマンドかも知れません:$nosuch_command\n",
                             "brumetool check: [main(2):2] ＢＧＭファイルが読み込めない:theme.ogg\n",
                             "brumetool check: [stage(5):5] 未定義のキャラＩＤが使用されている:nobody\n",
                             "brumetool check: [ファイルが存在しない]:MUSIC 4:battle.ogg:戦闘\n",
                             "(pic/bg10.png)\n"})
        EXPECT_EQ(Count(err, line), 1u) << line << "\n" << err;
    EXPECT_NE(err.find("the report holds 15 errors"), std::string::npos) << err;

    // Into a pipe a reader holds open, the same report, whole.
    ToolRun piped;
    EXPECT_EQ(CheckIntoAReadPipe(&piped), ReadPath(kFixture.string() + ".debug.txt"));
    EXPECT_EQ(piped.status, 1) << Err();
    EXPECT_EQ(Err().find("cannot write"), std::string::npos) << Err();
}

// A folder that holds no story fails both verbs, saying so: no table list,
// or a list that names no table.
TEST_F(ProjectVerbs, AFolderWithoutAStoryFails) {
    const struct {
        const char* what;
        const char* list;  // scenario/_project.csv, or none
        const char* said;
    } cases[] = {
        {"an empty folder", nullptr, "no table list (scenario/_project.csv, or .bcs)"},
        {"a list of no table", "%filename%\r\n", "scenario/_project.csv lists no scenario table"},
    };
    for (const auto& c : cases) {
        fs::create_directories(dir_ / "empty");
        if (c.list) Write("empty/scenario/_project.csv", c.list);
        ToolRun check = Tool("check " + P("empty"));
        EXPECT_EQ(check.status, 1) << c.what;
        EXPECT_NE(Err().find(c.said), std::string::npos) << c.what << "\n" << Err();
        ToolRun tables = Tool("tables " + P("empty") + " " + P("t.arc"));
        EXPECT_EQ(tables.status, 1) << c.what;
        EXPECT_NE(Err().find(c.said), std::string::npos) << c.what << "\n" << Err();
        EXPECT_FALSE(fs::exists(dir_ / "t.arc")) << c.what;
        fs::remove_all(dir_ / "empty");
    }
}

// The verdict: an error anywhere in the report fails the command; entries
// that no page uses do not.
TEST_F(ProjectVerbs, CheckFailsOnAnyErrorAndPassesWithOnlyUnusedEntries) {
    // One page, every file it names there; unused entries stay.
    WriteCleanProject("%line%,%seq%,%text%\r\n1,@clean,\r\n2,,a\r\n");
    ToolRun clean = Tool("check " + P("project"));
    EXPECT_EQ(clean.status, 0) << Err();
    EXPECT_EQ(Err(), "");
    EXPECT_NE(clean.out.find("　　ＢＧ・・・・エラー件数 1/1"), std::string::npos) << clean.out;

    struct Case {
        const char* what;
        const char* file;
        const char* bytes;
    } cases[] = {
        {"a row that reports", "project/scenario/clean.csv", "%line%,%seq%,%text%\r\n1,@clean,\r\n2,$go nowhere,\r\n"},
        {"a file not found", "project/scenario/_bg.csv", "%no%,%filename%,%info%\r\n10,bg99.png,x\r\n"},
    };
    for (const Case& c : cases) {
        fs::copy(fs::path(dir_ / "project" / "scenario"), dir_ / "saved", fs::copy_options::recursive);
        Write(c.file, c.bytes);
        ToolRun r = Tool("check " + P("project"));
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(Err().find("the report holds 1 error;"), std::string::npos) << c.what << "\n" << Err();
        fs::remove_all(dir_ / "project" / "scenario");
        fs::rename(dir_ / "saved", dir_ / "project" / "scenario");
    }
}

// Every label a row names is looked for as the program would look for it
// there, and one that is not found fails the check on the row that named
// it: the player's jumps, calls, macros and menus, the title's typed-input
// jumps and the effect macro of a page.
TEST_F(ProjectVerbs, CheckLooksForEveryLabelARowNames) {
    // The empty row ends there's block before the subroutine's label.
    const std::string head = "%line%,%seq%,%effect%,%text%\r\n1,@clean,,\r\n2,,,a\r\n3,@there,,\r\n,,,\r\n"
                             "5,&S,,\r\n6,,,s\r\n7,$return,,\r\n8,@slip,,\r\n";
    const std::string arrow = "\x81\xab";  // the continuation mark, in Shift-JIS
    const struct {
        const char* what;
        std::string rows;  // from row 9
        const char* said;  // none: the check passes
    } cases[] = {
        {"$go", "9,$go nowhere,,\r\n", "[clean(9):9] go:指定ラベルが見つからない:(nowhere);"},
        {"$gosub", "9,\"$gosub nowhere,there\",,\r\n", "[clean(9):9] gosub:飛び先ラベルが見つからない(nowhere)"},
        {"$gosub's return label", "9,\"$gosub S,nowhere\",,\r\n",
         "[clean(9):9] go:指定ラベルが見つからない:(nowhere);"},
        {"$macro", "9,\"$macro nowhere,there,a\",,\r\n",
         "[clean(9):9] gosub:飛び先ラベルが見つからない(nowhere)"},
        {"a menu item",
         "9,$menu_begin,,\r\n" + arrow + ",\"$menu_item 1,one,nowhere\",,\r\n" + arrow + ",$menu_end,,\r\n",
         "[clean(10):9] go:指定ラベルが見つからない:(nowhere);"},
        {"a jump-list item",
         "9,$jump_begin,,\r\n" + arrow + ",\"$jump_item 1,one,nowhere\",,\r\n" + arrow + ",$jump_end,,\r\n",
         "[clean(10):9] go:指定ラベルが見つからない:(nowhere);"},
        {"a typed-input jump", "9,\"$on_input_goto nowhere_x,*\",,\r\n",
         "[clean(9):9] go:指定ラベルが見つからない:(nowhere_x);"},
        {"a typed-input jump that is there", "9,\"$on_input_goto there,*\",,\r\n", nullptr},
        // The jump keeps the rules of "$go": out of a '&' block only to its
        // own small labels.
        {"a typed-input jump out of a subroutine", "9,&T,,\r\n10,\"$on_input_goto there,*\",,\r\n11,$return,,\r\n",
         "[clean(10):10] go:サブラベル内から、大ラベルへのgoはできません(there)"},
        {"an effect macro", "9,,\"<macro label=m_nowhere param=\"\"5,#sep\"\">\",x\r\n",
         "[clean(9):9] go:指定ラベルが見つからない:(m_nowhere);"},
        {"an effect macro that is there", "9,,\"<macro label=S param=\"\"5,#sep\"\">\",x\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteCleanProject(head + c.rows);
        // The typed-input game's variables.
        Write("project/scenario/_variable.csv", "%name%,%type%,%default%\r\n%j%,local,0\r\n%c%,local,0\r\n");
        ToolRun r = Tool("check " + P("project"));
        const std::string report = platform::SjisToUtf8(Read("project/debug.txt"));
        if (!c.said) {
            EXPECT_EQ(r.status, 0) << Err();
            EXPECT_EQ(Err(), "");
            continue;
        }
        EXPECT_EQ(r.status, 1) << Err();
        EXPECT_NE(report.find(c.said), std::string::npos) << report;
        EXPECT_EQ(Count(Err(), std::string("brumetool check: ") + c.said + "\n"), 1u) << Err();
    }
}

// Every variable a row's command reads or writes by name must be defined by
// the story's variable table: the typed-input game's "%j%" and "%c%", and
// those of the player's own commands. One that is not fails the check on
// the row that names it.
TEST_F(ProjectVerbs, CheckLooksUpEveryVariableARowNames) {
    const std::string head = "%line%,%seq%,%text%\r\n1,@clean,\r\n2,,a\r\n3,@there,\r\n4,,b\r\n";
    const std::string typed = "5,$input x,\r\n6,\"$on_input_goto there,*\",\r\n";
    const std::string table = "%name%,%type%,%default%\r\n";
    const struct {
        const char* what;
        std::string rows;       // from row 5
        const char* variables;  // scenario/_variable.csv, or none
        std::vector<const char*> said;
    } cases[] = {
        {"typed input without a variable table", typed, nullptr,
         {"[clean(5):5] 定義されていない変数が参照されました(%j%)", "[clean(6):6] 定義されていない変数が参照されました(%j%)",
          "[clean(6):6] 定義されていない変数が参照されました(%c%)"}},
        {"typed input without %c%", typed, "%j%,local,0\r\n", {"[clean(6):6] 定義されていない変数が参照されました(%c%)"}},
        {"typed input with both", typed, "%j%,local,0\r\n%c%,global,0\r\n", {}},
        {"a value set", "5,\"$fset hp,1\",\r\n", nullptr, {"[clean(5):5] 定義されていない変数が参照されました(hp)"}},
        {"a value read", "5,\"$fset hp,mp\",\r\n", "hp,local,0\r\n",
         {"[clean(5):5] 定義されていない変数が参照されました(mp)"}},
        {"a value added to", "5,\"$fadd hp,2\",\r\n", "hp,global,0\r\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "project" / "scenario" / "_variable.csv");
        WriteCleanProject(head + c.rows);
        if (c.variables) Write("project/scenario/_variable.csv", table + c.variables);
        ToolRun r = Tool("check " + P("project"));
        if (c.said.empty()) {
            EXPECT_EQ(r.status, 0) << Err();
            EXPECT_EQ(Err(), "");
            continue;
        }
        EXPECT_EQ(r.status, 1) << Err();
        const std::string report = platform::SjisToUtf8(Read("project/debug.txt"));
        for (const char* said : c.said) {
            EXPECT_NE(report.find(said), std::string::npos) << said << "\n" << report;
            EXPECT_EQ(Count(Err(), std::string("brumetool check: ") + said + "\n"), 1u) << said << "\n" << Err();
        }
        EXPECT_EQ(Count(report, "定義されていない変数"), c.said.size()) << report;
    }
}

// A report that cannot be opened or written fails the command with one line.
TEST_F(ProjectVerbs, CheckFailsOnAReportItCannotWrite) {
    const fs::path debug = dir_ / "project" / "debug.txt";
    const struct {
        const char* what;
        std::function<bool()> make;
        std::string said;
    } cases[] = {
        {"a folder", [&] { return fs::create_directories(debug); }, std::strerror(EISDIR)},
        // In the words the program's saves use, not the system's "No such
        // device or address".
        {"a pipe nobody reads", [&] { return ::mkfifo(debug.c_str(), 0600) == 0; }, "nothing reads from it"},
        {"a socket", [&] { return testfs::MakeSocketFile(debug); }, "it is a socket"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(debug);
        ASSERT_TRUE(c.make());
        ToolRun opened = Tool("check " + P("project"));
        EXPECT_EQ(opened.status, 1);
        EXPECT_EQ(Lines(Err()), 1u) << Err();
        EXPECT_NE(Err().find("cannot write " + debug.string() + ": " + c.said + "\n"), std::string::npos) << Err();
    }

    // The report is written whole through a temporary file beside it:
    // nothing can be made where that goes.
    fs::remove_all(debug);
    fs::create_directories(dir_ / "project" / "debug.txt.tmp");
    ToolRun written = Tool("check " + P("project"));
    EXPECT_EQ(written.status, 1);
    // After the findings, the one line that says the report was lost.
    const std::string err = Err();
    EXPECT_NE(err.rfind("cannot write"), std::string::npos) << err;
    EXPECT_EQ(err.find('\n', err.rfind("cannot write")), err.size() - 1) << err;
}

// A project whose listed tables do not all load: one is not there, one
// names a label twice, and the loader stops there, so the last two are
// never read. Neither verb reports success on it.
class BrokenProjectVerbs : public ProjectVerbs {
protected:
    void SetUp() override {
        ProjectVerbs::SetUp();
        Write("project/scenario/_project.csv", "%filename%\r\nmain\r\ngone\r\ntwice\r\nsub\r\nstage\r\n");
        Write("project/scenario/twice.csv", "%line%,%seq%,%text%\r\n1,@x,\r\n2,,a\r\n3,@x,\r\n");
    }
};

TEST_F(BrokenProjectVerbs, CheckReportsEveryTableThatDidNotLoad) {
    ToolRun r = Tool("check " + P("project"));
    EXPECT_EQ(r.status, 1);
    const std::string report = platform::SjisToUtf8(Read("project/debug.txt"));
    // The check itself ran on what loaded, and the report ends with the
    // tables that did not.
    EXPECT_EQ(report.rfind("§スクリプトエラーチェック\r\n", 0), 0u) << report;
    const std::string heading = "\r\n\r\n§テーブル読み込みチェック\r\n";
    const size_t at = report.find(heading);
    ASSERT_NE(at, std::string::npos) << report;
    std::vector<std::string> lines;
    std::istringstream rest(report.substr(at + heading.size()));
    for (std::string line; std::getline(rest, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << report;
    EXPECT_EQ(lines[0], "[テーブルが存在しない]:gone");
    EXPECT_EQ(lines[1].rfind("[テーブル読み込みエラー]:twice:", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("同名のラベルが存在します"), std::string::npos) << lines[1];
    EXPECT_EQ(lines[2], "[テーブル未読み込み]:sub");
    EXPECT_EQ(lines[3], "[テーブル未読み込み]:stage");
    const std::string err = Err();
    EXPECT_NE(err.find("4 of 5 listed tables are not loaded by the program"), std::string::npos) << err;
    EXPECT_NE(err.find("debug.txt"), std::string::npos) << err;

    // Into a pipe a reader holds open, the tables' part comes with the rest.
    ToolRun piped;
    EXPECT_EQ(platform::SjisToUtf8(CheckIntoAReadPipe(&piped)), report);
    EXPECT_EQ(Err().find("cannot write"), std::string::npos) << Err();
}

TEST_F(BrokenProjectVerbs, TablesWritesNothing) {
    ToolRun r = Tool("tables " + P("project") + " " + P("tables.arc"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "tables.arc"));
    const std::string err = Err();
    for (const char* name : {"gone", "twice", "sub", "stage"})
        EXPECT_NE(err.find(std::string("(") + name + ")"), std::string::npos) << name << "\n" << err;
    EXPECT_EQ(err.find("(main)"), std::string::npos) << err;
}

// A table that names a label twice is refused by the program's loader,
// which then reads no table after it; the check still reads that table to
// its end and every table after it, so one slip hides nothing else.
class TwiceLabelProject : public ProjectVerbs {
protected:
    void SetUp() override {
        ProjectVerbs::SetUp();
        Write("project/scenario/_project.csv", "%filename%\r\nmain\r\nsub\r\nstage\r\n");
        Write("project/scenario/main.csv",
              "%line%,%seq%,%cg%,%bg%,%music%,%name%,%text%\r\n1,@start,,,,,\r\n2,,1,10,3,,a\r\n3,@dup,,,,,\r\n"
              "4,@dup,,,,,\r\n5,@spin,,,,,\r\n6,$go spin,,,,,\r\n7,$go stage,,,,,\r\n");
    }
};

TEST_F(TwiceLabelProject, CheckReadsEveryTableAndFindsLabelsAfterTheRefusedRow) {
    ToolRun r = Tool("check " + P("project"));
    EXPECT_EQ(r.status, 1);
    const std::string report = platform::SjisToUtf8(Read("project/debug.txt"));
    // The labels after the refused row and in the later tables are there.
    EXPECT_EQ(report.find("指定ラベルが見つからない"), std::string::npos) << report;
    EXPECT_NE(report.find("[main(6):6] go:ページのないループです(spin)"), std::string::npos) << report;
    // The later tables' rows were checked.
    EXPECT_NE(report.find("[sub(4):4] $gosub:パラメータの数が不足しています"), std::string::npos) << report;
    EXPECT_NE(report.find("[stage(2):2] 未定義のＢＧが使用されている:12"), std::string::npos) << report;
    // Only the refused table and those the program would not reach are named.
    const std::string heading = "\r\n\r\n§テーブル読み込みチェック\r\n";
    const size_t at = report.find(heading);
    ASSERT_NE(at, std::string::npos) << report;
    EXPECT_EQ(report.substr(at + heading.size()),
              "[テーブル読み込みエラー]:main:[main(4)] 同名のラベルが存在します[@dup]\n"
              "[テーブル未読み込み]:sub\n[テーブル未読み込み]:stage\n");
    EXPECT_NE(Err().find("3 of 3 listed tables are not loaded by the program"), std::string::npos) << Err();
}

// The one fault of the project is the repeated label: no archive.
TEST_F(TwiceLabelProject, TablesRefusesARepeatedLabelAlone) {
    Write("project/scenario/_project.csv", "%filename%\r\nmain\r\n");
    ToolRun r = Tool("tables " + P("project") + " " + P("tables.arc"));
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "tables.arc"));
    const std::string err = Err();
    EXPECT_NE(err.find("table (main) was refused by the loader"), std::string::npos) << err;
    EXPECT_NE(err.find("1 of 1 listed tables are not loaded by the program"), std::string::npos) << err;
}

TEST_F(ProjectVerbs, TablesPacksTheTreeAndTheScenarioTables) {
    ToolRun r = Tool("tables " + P("project") + " " + P("tables.arc"));
    ASSERT_EQ(r.status, 0) << Err();
    {
        KestInterfaceMng registry;
        PackedTables packed(dir_ / "tables.arc");
        ASSERT_TRUE(packed.IsOpen());
        ref_ptr<IGCDBNode> tree = packed.Tree();
        ASSERT_TRUE(tree);
        EXPECT_STREQ(tree->GetString("bg/11/filename")->GetValue(), "bg11.png");
        for (const char* name : {"main", "sub"}) {
            KestCsvRead table;
            ASSERT_TRUE(packed.Table(name, table)) << name;
            EXPECT_EQ(table.GetCellString(1, 1), name == std::string("main") ? "@start" : "&helper") << name;
        }
    }

    // Every table that cannot be read is named; the archive stays as it was.
    const std::string before = Read("tables.arc");
    fs::remove(dir_ / "project" / "scenario" / "main.csv");
    fs::remove(dir_ / "project" / "scenario" / "sub.csv");
    ToolRun missing = Tool("tables " + P("project") + " " + P("tables.arc"));
    EXPECT_EQ(missing.status, 1);
    const std::string err = Err();
    EXPECT_NE(err.find("(main)"), std::string::npos) << err;
    EXPECT_NE(err.find("(sub)"), std::string::npos) << err;
    EXPECT_EQ(Read("tables.arc"), before);

    fs::copy(kFixture / "scenario", dir_ / "project" / "scenario", fs::copy_options::overwrite_existing);
    EXPECT_EQ(Tool("tables " + P("project") + " " + P("no_folder/t.arc")).status, 1);
    EXPECT_NE(Err().find("no_folder"), std::string::npos) << Err();
}

// A scenario table kept only in its compiled form is read as the program
// reads it.
TEST_F(ProjectVerbs, TablesPacksAScenarioTableKeptCompiled) {
    ASSERT_EQ(Tool("bcs " + P("project/scenario/main.csv") + " " + P("project/scenario/main.bcs")).status, 0) << Err();
    fs::remove(dir_ / "project" / "scenario" / "main.csv");
    ToolRun r = Tool("tables " + P("project") + " " + P("tables.arc"));
    ASSERT_EQ(r.status, 0) << Err();
    KestInterfaceMng registry;
    PackedTables packed(dir_ / "tables.arc");
    KestCsvRead table;
    ASSERT_TRUE(packed.Table("main", table));
    EXPECT_EQ(table.GetCellString(1, 1), "@start");
}

// A lead byte that takes a comma, CR, LF or quote as its second byte, in a
// scenario table or a data table: the archive would hold the cells as
// misread. The byte is named as the check names it and nothing is written.
TEST_F(ProjectVerbs, TablesRefusesALeadByteThatTakesASeparator) {
    ASSERT_EQ(Tool("tables " + P("project") + " " + P("tables.arc")).status, 0) << Err();
    const std::string before = Read("tables.arc");
    const struct {
        const char* table;
        std::string text;
        const char* said;
    } cases[] = {
        {"sub.csv", "%line%,%seq%,%text%\r\n1,&helper,\r\n2,,a\x94,b\r\n3,$return,\r\n",
         "[sub(2)] the table has the byte 0x94 in row 2 before a comma, which it takes as the second byte of one "
         "character (is the text Shift-JIS there?)"},
        {"_bg.csv", "%no%,%filename%,%info%\r\n10,bg10.png,x\x81\r\n11,bg11.png,y\r\n",
         "[_bg(1)] the table has the byte 0x81 in row 1 before a CR"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        fs::copy(kFixture / "scenario", dir_ / "project" / "scenario", fs::copy_options::overwrite_existing);
        Write(std::string("project/scenario/") + c.table, c.text);
        ToolRun r = Tool("tables " + P("project") + " " + P("tables.arc"));
        EXPECT_EQ(r.status, 1);
        const std::string err = Err();
        EXPECT_NE(err.find(c.said), std::string::npos) << err;
        EXPECT_NE(err.find("tables.arc was not written"), std::string::npos) << err;
        EXPECT_TRUE(Read("tables.arc") == before);
    }
}

// The archive's temporary file is its own name plus ".tmp": the other
// files ending in ".tmp" beside a name without an extension are the
// author's, and stay.
TEST_F(ProjectVerbs, TablesIntoANameWithoutAnExtensionLeavesTheFilesBesideIt) {
    for (const char* name : {"out/notes.tmp", "out/data.arc.tmp", "out/datatmp"}) Write(name, "the author's");
    ASSERT_EQ(Tool("tables " + P("project") + " " + P("out/data")).status, 0) << Err();
    EXPECT_TRUE(fs::exists(dir_ / "out" / "data"));
    EXPECT_FALSE(fs::exists(dir_ / "out" / "data.tmp"));
    for (const char* name : {"out/notes.tmp", "out/data.arc.tmp", "out/datatmp"}) EXPECT_EQ(Read(name), "the author's") << name;
}

// An OUT the archive cannot be written into is named with its cause, as
// every other verb names it, and left as it was: a folder, a link to a
// folder that is not there, a pipe nobody reads, a socket, and a file in a
// read-only folder (written as a user other than root, whom no folder's
// mode refuses).
TEST_F(ProjectVerbs, TablesNamesWhyItCannotWriteItsOut) {
    fs::create_directories(dir_ / "folder.arc");
    fs::create_symlink("missing/t.arc", dir_ / "dangling.arc");
    ASSERT_EQ(::mkfifo((dir_ / "pipe.arc").c_str(), 0600), 0);
    ASSERT_TRUE(testfs::MakeSocketFile(dir_ / "socket.arc"));
    fs::create_directories(dir_ / "read_only");
    const struct {
        const char* out;
        std::string cause;
        bool unprivileged;
        fs::file_type stays;
    } cases[] = {
        {"folder.arc", "it is a folder", false, fs::file_type::directory},
        {"dangling.arc", std::strerror(ENOENT), false, fs::file_type::symlink},
        {"pipe.arc", "nothing reads from it", false, fs::file_type::fifo},
        {"socket.arc", "it is a socket", false, fs::file_type::socket},
        {"read_only/t.arc", std::strerror(EACCES), true, fs::file_type::not_found},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string args = "tables " + P("project") + " " + P(c.out);
        int status = -1;
        if (c.unprivileged) {
            // The other user reads the project, and writes its standard
            // error and its logs, but not into the folder of OUT.
            fs::remove(dir_ / "stderr");
            const auto open_to_all = fs::perms::all;
            fs::permissions(dir_, open_to_all);
            for (const auto& e : fs::recursive_directory_iterator(dir_ / "project"))
                if (!e.is_symlink()) fs::permissions(e.path(), open_to_all);
            fs::permissions(dir_ / "project", open_to_all);
            fs::permissions(dir_ / "read_only", fs::perms::owner_all | fs::perms::group_read |
                                                    fs::perms::group_exec | fs::perms::others_read |
                                                    fs::perms::others_exec);
            status = AsUnprivilegedUser([&] { return Tool(args).status; });
        } else {
            status = Tool(args).status;
        }
        EXPECT_EQ(status, 1) << Err();
        EXPECT_NE(Err().find("アーカイブが作成できません(" + (dir_ / c.out).string() + ": " + c.cause + ")"),
                  std::string::npos)
            << Err();
        EXPECT_EQ(fs::symlink_status(dir_ / c.out).type(), c.stays);
    }
}

// A verb whose OUT is its own standard output (a link to /proc/self/fd/1,
// as /dev/stdout is, with standard output a pipe) says what it wrote on
// standard error: the pipe carries the data alone, as a file would hold it.
TEST_F(ProjectVerbs, AVerbWritingIntoItsStandardOutputSaysWhatItWroteOnStandardError) {
    fs::create_symlink("/proc/self/fd/1", dir_ / "stdout");
    const struct {
        const char* verb;
        std::string in;
        const char* said;
    } cases[] = {
        {"arc pack", P("project/scenario"), "entries packed into "},
        {"bcs", P("project/scenario/main.csv"), "cells written to "},
        {"tables", P("project"), "tables written to "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.verb);
        const ToolRun to_file = Tool(std::string(c.verb) + " " + c.in + " " + P("out.bin"));
        ASSERT_EQ(to_file.status, 0) << Err();
        EXPECT_NE(to_file.out.find(c.said), std::string::npos) << to_file.out;
        const ToolRun piped = Tool(std::string(c.verb) + " " + c.in + " " + P("stdout"));
        EXPECT_EQ(piped.status, 0) << Err();
        EXPECT_TRUE(piped.out == Read("out.bin")) << piped.out.size() << " bytes, not " << Read("out.bin").size();
        EXPECT_NE(Err().find(c.said + (dir_ / "stdout").string() + "\n"), std::string::npos) << Err();
        EXPECT_TRUE(fs::is_symlink(dir_ / "stdout"));
    }
}

}  // namespace
