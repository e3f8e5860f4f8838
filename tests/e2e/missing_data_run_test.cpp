// The real program on the demo with pieces of its data taken away or
// damaged, as a new user might leave them: each absence or damage is named
// by its path (a file, a folder, an archive, a table and its row), once per
// run, on standard error and in the system log, while the program goes on
// where it can.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "e2e/support/replay.h"
#include "platform/text_codec.h"
#include "support/line_ends.h"

namespace {

namespace fs = std::filesystem;

class MissingDataRun : public e2e::Replay {
protected:
    // The demo's folder `name` (a path inside a folder made the run's own
    // before it) as a folder of the run's own whose entries point at the
    // built ones, so single files can be replaced or removed.
    void OwnFolder(const std::string& name) {
        fs::remove(dir_ / name);
        fs::create_directory(dir_ / name);
        for (const auto& e : fs::directory_iterator(e2e::ProgramDir() / name)) {
            if (e.is_directory()) fs::create_directory_symlink(e.path(), dir_ / name / e.path().filename());
            else fs::create_symlink(e.path(), dir_ / name / e.path().filename());
        }
    }
    // The built file replaced by its first `keep` bytes.
    void Cut(const fs::path& relative, size_t keep) {
        std::string bytes = ReadText(e2e::ProgramDir() / relative);
        bytes.resize(std::min(bytes.size(), keep));
        fs::remove(dir_ / relative);
        WriteText(dir_ / relative, bytes);
    }
    // Starts the game from the title and reads on for a few pages.
    int PlayAWhile() {
        return Run("0 clock hand 20\n520 key Return down\n520 key Return up\n"
                   "900 key Return down\n900 key Return up\n1000 key Return down\n1000 key Return up\n"
                   "1200 close\n",
                   240);
    }
};

// Without the story's settings (no file, an empty one, one that cannot be
// read, noise, or the window's place and mode alone, as a start without
// settings leaves the file) the first thing the program says, on standard
// error, in the log and in its first box, is that the story's settings are
// missing and what that costs; on every start while that holds. It plays on
// its defaults to the first page, and a file that holds none of its keys is
// left as it was.
TEST_F(MissingDataRun, WithoutTheStorysSettingsTheReaderIsToldFirst) {
    // The story is there: without it the program would end after its logos.
    UseDemoData();
    const std::string window_only = "[setting]\r\npos=0,0\r\nscreen=window\r\n";
    std::mt19937 random(11);
    std::string noise(3000, '\0');
    for (char& b : noise) b = static_cast<char>(random() & 0xFF);
    const std::string cost = "the story's settings are missing, so with no archive list the story's archives are not "
                             "mounted; running on the defaults";
    const std::string box_cost = "アーカイブの一覧がないため、物語のアーカイブはマウントされません";
    enum class Made { kMissing, kBytes, kFolder, kNoPermission };
    enum class After { kWindowOnly, kSame, kFolder };
    const struct {
        const char* name;
        Made made;
        std::string bytes;
        std::string line;
        std::string box;
        After after;
    } cases[] = {
        // What it leaves is the next case: told again on the next start.
        {"missing", Made::kMissing, "", "the settings file \"config.cfg\" is in neither the program's folder nor the "
         "current one: ", "設定ファイルが見つかりません", After::kWindowOnly},
        {"window only", Made::kBytes, window_only, "config.cfg\" holds only the window's place and screen mode, which "
         "the program writes itself: ", "設定ファイルに物語の設定がありません", After::kWindowOnly},
        {"empty", Made::kBytes, "",
         "config.cfg\" is not a settings file (none of its lines is a key the program reads; it is left as it is): ", "設定ファイルではありません", After::kSame},
        {"noise", Made::kBytes, noise, "config.cfg\" is not a settings file", "設定ファイルではありません",
         After::kSame},
        {"folder", Made::kFolder, "", "config.cfg\" could not be read (Is a directory): ",
         "設定ファイルが読み込めません", After::kFolder},
        {"no permission", Made::kNoPermission, "[archive]\r\npic=pic\r\n",
         "config.cfg\" could not be read (Permission denied): ", "設定ファイルが読み込めません", After::kSame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / "config.cfg";
        fs::remove_all(file);
        if (c.made == Made::kFolder) fs::create_directory(file);
        if (c.made == Made::kBytes || c.made == Made::kNoPermission) WriteText(file, c.bytes);
        if (c.made == Made::kNoPermission) {
            fs::permissions(file, fs::perms::none);
            // Root reads it all the same.
            if (std::ifstream(file).is_open()) continue;
        }
        fs::remove(dir_ / "log_system.txt");
        // The title, a key, and the first page revealed.
        const int rc = Run("0 clock hand 20\n510 shot title.png\n520 key Return down\n520 key Return up\n"
                           "1000 shot page.png\n1010 close\n",
                           240);
        if (c.made == Made::kNoPermission) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        const std::string err = ReadText(dir_ / "stderr.txt");
        ASSERT_EQ(rc, 0) << err;
        ExpectToldOnce({c.line, cost});
        // Said first: the program's first line, and its first box.
        const size_t first_line = err.find("brume: ");
        ASSERT_NE(first_line, std::string::npos) << err;
        const std::string said_first = err.substr(first_line, err.find('\n', first_line) - first_line);
        EXPECT_NE(said_first.find(c.line), std::string::npos) << err;
        EXPECT_NE(said_first.find(cost), std::string::npos) << err;
        const size_t first_box = err.find("[エラー] ");
        ASSERT_NE(first_box, std::string::npos) << err;
        EXPECT_EQ(err.find("[エラー] " + c.box), first_box) << err;
        EXPECT_GT(first_box, first_line) << err;
        EXPECT_NE(err.find(box_cost, first_box), std::string::npos) << err;
        EXPECT_EQ(Count(err, "必要モジュールの呼び出しに失敗しました"), 0) << err;
        // The first page is up: its text window is where the title was.
        EXPECT_GT(Differing("title", "page", 16, 0, 420, 800, 600), 10000);
        ExpectTextGolden("page", "title_run_page");
        switch (c.after) {
            case After::kWindowOnly: {
                const std::string left = ReadText(file);
                EXPECT_EQ(left.rfind("[setting]\r\npos=", 0), 0u) << left;
                EXPECT_NE(left.find("screen=window"), std::string::npos) << left;
                EXPECT_EQ(left.find("[archive]"), std::string::npos) << left;
                break;
            }
            case After::kSame: EXPECT_EQ(ReadText(file), c.bytes); break;
            case After::kFolder: EXPECT_TRUE(fs::is_directory(file)); break;
        }
    }
}

TEST_F(MissingDataRun, MissingFoldersArchiveAndTablesAreNamedOnce) {
    UseDemoData();
    UseDemoConfig();
    for (const char* gone : {"se", "music", "extra.arc"}) fs::remove(dir_ / gone);
    OwnFolder("scenario");
    fs::remove(dir_ / "scenario" / "slope.csv");
    fs::remove(dir_ / "scenario" / "lighthouse.csv");
    WriteText(dir_ / "scenario" / "lighthouse.csv", std::string("\x01\x02garbage,\x7f\r\n\xff\xfe,,\r\n", 20));
    // Without its tables the story cannot be played: the program ends after
    // its logos.
    EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"no folder or archive \"se\" for the se data", "no folder or archive \"music\" for the music data",
                    "the extra archive \"extra.arc\" (archive/add) is missing",
                    "the scenario table \"scenario/slope.csv\" (or .bcs) listed in _project is missing",
                    // The damaged table: the file, what is wrong, and what goes with it.
                    "the scenario table \"scenario/lighthouse.csv\" is refused (its first row names no \"%seq%\"",
                    "it and the 2 tables listed after it in _project are not loaded",
                    "the story could not be loaded (see above); the program ends"});
    const std::string err = ReadText(dir_ / "stderr.txt");
    // The damaged table's message names it and the row.
    EXPECT_GE(Count(err, "[lighthouse(0)] lineは必須です"), 1) << err;
    // What is there is not reported.
    EXPECT_EQ(Count(err, "\"voice\""), 0) << err;
    EXPECT_EQ(Count(err, "scenario/opening.csv"), 0) << err;
}

TEST_F(MissingDataRun, WithoutTheScenarioFolderTheFolderAndTheProjectAreNamed) {
    UseDemoData();
    UseDemoConfig();
    fs::remove(dir_ / "scenario");
    EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"no folder or archive \"scenario\" for the scenario data",
                    "the project table \"scenario/_project.csv\" (or .bcs) is missing",
                    "the story could not be loaded (see above); the program ends"});
}

// Tables as editors may leave them: every table ended by LF alone, as
// Linux editors write them, a LF inside a long cell or pages on three
// lines in a table whose line ends are CR LF, or a CR or LF alone ending a
// table's last row: the story is found and plays as the tools write it.
// A byte that is not Shift-JIS before a comma is read as it always was,
// the comma taken as its second byte, and named with its table and row.
TEST_F(MissingDataRun, TablesPlayAsEditorsLeaveThem) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    const std::string ending = ReadText(e2e::ProgramDir() / "scenario" / "ending.csv");
    const std::string text = platform::Utf8ToSjis("マッチを擦る。芯が赤く灯り");
    ASSERT_NE(ending.find(text), std::string::npos);
    std::string broken = ending;
    broken.insert(broken.find(text) + platform::Utf8ToSjis("マッチを擦る。").size(), "\n");
    std::string stray = ending;
    stray.insert(stray.find(",,," + text) + 1, "\x94");
    // The first pages the walk reads, and the slope's, on three lines.
    std::string opening = ReadText(e2e::ProgramDir() / "scenario" / "opening.csv");
    std::string slope = ReadText(e2e::ProgramDir() / "scenario" / "slope.csv");
    const std::string lines = platform::Utf8ToSjis("\n二行目\n三行目");
    for (int row : {2, 3, 4}) opening = line_ends::PageWithMore(opening, row, lines);
    for (int row : {3, 5, 6, 7, 8, 9, 10}) slope = line_ends::PageWithMore(slope, row, lines);
    std::string project = ReadText(e2e::ProgramDir() / "scenario" / "_project.csv");
    ASSERT_EQ(project.substr(project.size() - 2), "\r\n");
    project.pop_back();
    using Tables = std::map<std::string, std::string>;
    // Last rows ended by LF alone, as a shell appends them, and CR LF
    // tables ended by an empty line of LF.
    auto last_end = [this](const char* table, const char* end) {
        std::string text = ReadText(e2e::ProgramDir() / "scenario" / table);
        text.replace(text.size() - 2, 2, end);
        return text;
    };
    const Tables lf_ended = {
        {"_bg.csv", last_end("_bg.csv", "\n")},
        {"_project.csv", last_end("_project.csv", "\n")},
        {"_variable.csv", last_end("_variable.csv", "\n")},
        {"_chapter.csv", last_end("_chapter.csv", "\r\n\n")},
        {"_cg.csv", last_end("_cg.csv", "\r\n\n")},
    };
    const struct {
        const char* what;
        bool lf;  // every table's CR taken out
        Tables changed;
        std::string told;
    } cases[] = {
        {"LF line ends", true, {}, ""},
        {"a LF in a cell of a CR LF table", false, {{"ending.csv", broken}}, ""},
        {"pages on three lines in CR LF tables", false, {{"opening.csv", opening}, {"slope.csv", slope}}, ""},
        {"a CR alone ending the last row", false, {{"_project.csv", project}}, ""},
        {"a LF alone ending the last row", false, lf_ended, ""},
        {"a byte before a comma", false, {{"ending.csv", stray}},
         "[ending(2)] the table has the byte 0x94 in row 2 before a comma, which it takes as the second byte of one "
         "character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(e2e::ProgramDir() / "scenario")) {
            if (e.path().extension() != ".csv") continue;
            const auto changed = c.changed.find(e.path().filename().string());
            std::string table = changed != c.changed.end() ? changed->second : ReadText(e.path());
            if (c.lf) std::erase(table, '\r');
            fs::remove(dir_ / "scenario" / e.path().filename());
            WriteText(dir_ / "scenario" / e.path().filename(), table);
        }
        fs::remove(dir_ / "log_system.txt");
        ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
        const std::string err = ReadText(dir_ / "stderr.txt");
        EXPECT_EQ(Count(err, "指定ラベルが見つからない"), 0) << err;
        if (c.told.empty()) {
            EXPECT_EQ(Count(err, "table"), 0) << err;
            continue;
        }
        ExpectToldOnce({c.told});
        EXPECT_EQ(Count(err, "table"), 1) << err;
    }
}

// The story's first table left in UTF-8, with a byte order mark, with a
// quote never closed, with a LF alone where a row would end (rows pasted
// from a copy with other line ends) or with a CR alone in a cell: named for what it is (not for the columns it would lack, nor for
// the rows it would run together), and the story, which cannot be played,
// ends the program after its logos with status 1.
TEST_F(MissingDataRun, AStoryTableThatDoesNotReadIsNamedAndTheProgramEnds) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    const std::string opening = ReadText(e2e::ProgramDir() / "scenario" / "opening.csv");
    int rows = 0;
    for (size_t at = opening.find("\r\n"); at != std::string::npos; at = opening.find("\r\n", at + 1)) ++rows;
    const std::string quote_row = std::to_string(rows);
    std::string lone_cr = opening;
    lone_cr.insert(lone_cr.find("\r\n", lone_cr.find("\r\n") + 2) - 1, "\r");
    const struct {
        std::string text;
        std::string box;
        std::string fault;
    } cases[] = {
        {platform::SjisToUtf8(opening),
         "[opening(0)] the table is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS",
         "is refused (it is UTF-8, not Shift-JIS"},
        {"\xEF\xBB\xBF" + opening, "[opening(0)] the table begins with a UTF-8 byte order mark",
         "is refused (it begins with a UTF-8 byte order mark"},
        {opening + "99,,\"open,\r\n",
         "[opening(" + quote_row + ")] the table has a quote opened in row " + quote_row + " that is never closed",
         "is refused (it has a quote opened in row " + quote_row + " that is never closed)"},
        // A row pasted with CR LF into a table of LF rows is named where it is.
        {line_ends::LfWithOneCrLf(opening, 2),
         "[opening(2)] the table has mixed line ends: its rows end with LF alone, but row 2 ends with CR LF",
         "is refused (it has mixed line ends: its rows end with LF alone, but row 2 ends with CR LF)"},
        {line_ends::LfWithOneCrLf(opening, 0),
         "[opening(0)] the table has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF",
         "is refused (it has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF)"},
        {line_ends::CrLfWithLfRows(opening, {2}),
         "[opening(2)] the table has mixed line ends: its rows end with CR LF, but row 2 holds a LF alone where a "
         "row would end",
         "is refused (it has mixed line ends: its rows end with CR LF, but row 2 holds a LF alone where a row would "
         "end)"},
        {lone_cr, "[opening(1)] the table has a CR alone in row 1, where its rows end with CR LF",
         "is refused (it has a CR alone in row 1, where its rows end with CR LF (a CR alone ends a row))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        fs::remove(dir_ / "scenario" / "opening.csv");
        WriteText(dir_ / "scenario" / "opening.csv", c.text);
        fs::remove(dir_ / "log_system.txt");
        EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
        const std::string err = ReadText(dir_ / "stderr.txt");
        EXPECT_GE(Count(err, c.box), 1) << err;
        EXPECT_EQ(Count(err, "は必須です"), 0) << err;
        ExpectToldOnce({"the scenario table \"scenario/opening.csv\" " + c.fault,
                        "the story could not be loaded (see above); the program ends"});
    }
}

TEST_F(MissingDataRun, ADamagedPictureAndSoundAreNamed) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("pic");
    OwnFolder("pic/bg");
    Cut(fs::path("pic") / "bg" / "bg01.pgx", 300);
    OwnFolder("voice");
    Cut(fs::path("voice") / "nagi_001.wav", 30);
    ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_GE(Count(err, "ロード失敗 Load (8004a001) (pic/bg/bg01.pgx)"), 1) << err;
    ExpectToldOnce({"the sound file \"voice/nagi_001.wav\" could not be read"});
}

// Files cut short, as an interrupted copy leaves them: the stand of the
// story's first speaker and her first voice. Each is named with what is
// wrong while the story plays on without them.
TEST_F(MissingDataRun, ACutStandFileAndACutVoiceAreNamed) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("pic");
    OwnFolder("pic/st");
    Cut(fs::path("pic") / "st" / "nagi.stx", 5000);
    OwnFolder("voice");
    Cut(fs::path("voice") / "nagi_001.wav", 100);
    ASSERT_EQ(PlayAWhile(), 0) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"the stand file \"pic/st/nagi.stx\" is damaged",
                    "the sound file \"voice/nagi_001.wav\" is cut short (100 bytes of the"});
    // The files that are whole are not named.
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_EQ(Count(err, "nagi_002.wav"), 0) << err;
    EXPECT_EQ(Count(err, "mio.stx"), 0) << err;
}

// A data table that is no table stops the story from loading: the file and
// what is wrong are named at once, the program says it ends, and its status
// is not the one of a normal end.
TEST_F(MissingDataRun, AGarbageDataTableIsNamedAndTheProgramEndsWithStatusOne) {
    UseDemoData();
    UseDemoConfig();
    OwnFolder("scenario");
    const std::string variables = ReadText(e2e::ProgramDir() / "scenario" / "_variable.csv");
    const struct {
        const char* table;
        std::string text;
        std::string told;
        std::string box;  // with the table and the row, as the check says it
    } cases[] = {
        {"_bg.csv", std::string("\x01\x02garbage,\x7f\r\n\xff\xfe,,\r\n", 20),
         "the data table \"scenario/_bg.csv\" has no \"%no%\" column in its first row; the story cannot be loaded", ""},
        // A LF alone where a row would end: named, with the row, not read
        // as cells run together.
        {"_variable.csv", line_ends::LfWithOneCrLf(variables, 1),
         "the data table \"scenario/_variable.csv\" has mixed line ends: its rows end with LF alone, but row 1 ends "
         "with CR LF; the story cannot be loaded",
         "[_variable(1)] the table has mixed line ends: its rows end with LF alone, but row 1 ends with CR LF"},
        {"_bg.csv", line_ends::LfWithOneCrLf(ReadText(e2e::ProgramDir() / "scenario" / "_bg.csv"), 0),
         "the data table \"scenario/_bg.csv\" has mixed line ends: its rows end with LF alone, but row 0 ends with "
         "CR LF; the story cannot be loaded",
         "[_bg(0)] the table has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF"},
        {"_music.csv", line_ends::CrLfWithLfRows(ReadText(e2e::ProgramDir() / "scenario" / "_music.csv"), {1}),
         "the data table \"scenario/_music.csv\" has mixed line ends: its rows end with CR LF, but row 1 holds a "
         "LF alone where a row would end; the story cannot be loaded",
         "[_music(1)] the table has mixed line ends: its rows end with CR LF, but row 1 holds a LF alone where a row "
         "would end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        for (const char* table : {"_bg.csv", "_variable.csv", "_cg.csv", "_music.csv"}) {
            fs::remove(dir_ / "scenario" / table);
            fs::create_symlink(e2e::ProgramDir() / "scenario" / table, dir_ / "scenario" / table);
        }
        fs::remove(dir_ / "scenario" / c.table);
        WriteText(dir_ / "scenario" / c.table, c.text);
        fs::remove(dir_ / "log_system.txt");
        // Nothing is pressed: the program ends by itself after its logos.
        EXPECT_EQ(Run("0 clock hand 20\n", 240), 1) << ReadText(dir_ / "stderr.txt");
        ExpectToldOnce({c.told, "the story could not be loaded (see above); the program ends"});
        const std::string err = ReadText(dir_ / "stderr.txt");
        if (!c.box.empty()) {
            EXPECT_GE(Count(err, c.box), 1) << err;
        }
    }
}

}  // namespace
