// The demo story built next to the program passes the script check with
// nothing to report: the title's own commands are known to the check, and
// every file the tables and pages name is there and loads.
#include <algorithm>
#include <sstream>

#include "platform/text_codec.h"
#include "support/line_ends.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

// The demo's data folders copied from the build into the scratch folder.
class DemoCheck : public DataVerbs {
protected:
    void SetUp() override {
        DataVerbs::SetUp();
        const fs::path built(BRUME_BINARY_DIR);
        fs::create_directories(dir_ / "demo");
        for (const char* folder : {"scenario", "pic", "se", "voice", "music"})
            fs::copy(built / folder, dir_ / "demo" / folder, fs::copy_options::recursive);
    }
};

// A row of the demo's macro table by its line, sequence, effect,
// background, overlay and text cells.
std::string MacroRow(int line, const std::string& seq, const std::string& effect, const std::string& bg,
                     const std::string& ov, const std::string& text) {
    return std::to_string(line) + "," + seq + "," + effect + ",,,," + bg + "," + ov + std::string(14, ',') +
           platform::Utf8ToSjis(text) + ",\r\n";
}

TEST_F(DemoCheck, TheDemoStoryChecksClean) {
    ToolRun r = Tool("check " + P("demo"));
    EXPECT_EQ(r.status, 0) << Err();
    EXPECT_EQ(Err(), "");
    // Every table loaded: a table that did not would check no rows.
    EXPECT_NE(r.out.find("・・・・OK!\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("エラー件数"), std::string::npos) << r.out;

    // The report holds its section titles and nothing else.
    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    std::istringstream lines(report);
    std::string line;
    int sections = 0;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        EXPECT_EQ(line.rfind("§", 0), 0u) << line;
        ++sections;
    }
    EXPECT_EQ(sections, 3) << report;
}

// Files that are there but do not load are named on the rows whose pages
// show them: a character file cut short and a voice cut short.
TEST_F(DemoCheck, FilesThatAreThereButDoNotLoadFailTheCheck) {
    Write("demo/pic/st/nagi.stx", Read("demo/pic/st/nagi.stx").substr(0, 5000));
    Write("demo/voice/nagi_001.wav", Read("demo/voice/nagi_001.wav").substr(0, 100));
    ToolRun r = Tool("check " + P("demo"));
    EXPECT_EQ(r.status, 1) << Err();
    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    EXPECT_NE(report.find("[opening(3):3] ボイスファイルが読み込めない:nagi_001.wav"), std::string::npos) << report;
    const bool stand_named = report.find("[opening(3):3] キャラファイルが読み込めない:st/nagi.stx") != std::string::npos ||
                             report.find("[opening(3):3] 立ち絵の画像が読み込めない:st/nagi.stx:") != std::string::npos;
    EXPECT_TRUE(stand_named) << report;
}

// The demo's tables as editors may leave them: with LF line ends, with a
// LF inside a long cell or pages on three lines in a table whose line ends
// are CR LF, with a CR alone ending its last row, or with comment rows at
// the top of a data table, they check clean, as the program plays them;
// left in UTF-8, with a column misspelt or named twice, with a data row
// keyed by no whole number, with a LF alone where a row of CR LF rows
// would end (rows pasted from a copy with LF line ends), with a CR alone
// in a cell, or with a byte that is not Shift-JIS taking the comma or the
// closing quote after it as its second byte, the check names what the
// program would and fails.
TEST_F(DemoCheck, TablesAreCheckedAsTheProgramReadsThem) {
    const fs::path built = fs::path(BRUME_BINARY_DIR) / "scenario";
    const std::string opening = Read("demo/scenario/opening.csv");
    const std::string head = "%text%,%comment%\r\n";
    ASSERT_NE(opening.find(head), std::string::npos);
    std::string misspelt = opening;
    misspelt.replace(misspelt.find(head), head.size(), "%txet%,%comment%\r\n");
    // Row 2 of the ending: its long text broken by a LF, or its empty name
    // cell holding a Windows-1252 quote.
    const std::string ending = Read("demo/scenario/ending.csv");
    const std::string lit = platform::Utf8ToSjis("マッチを擦る。芯が赤く灯り");
    const std::string name = ",,," + lit;  // the name, page flag and text cells
    ASSERT_NE(ending.find(lit), std::string::npos);
    std::string broken = ending;
    broken.insert(broken.find(lit) + platform::Utf8ToSjis("マッチを擦る。").size(), "\n");
    std::string stray = ending;
    stray.insert(stray.find(name) + 1, "\x94");
    // Row 3's comment, a quoted cell at the end of its row, with the same
    // byte before its closing quote.
    std::string unclosed = ending;
    const std::string comment = "a click ends\"\r\n";
    ASSERT_NE(unclosed.find(comment), std::string::npos);
    unclosed.insert(unclosed.find(comment) + comment.size() - 3, "\x94");
    // The first background's place name, in a data table.
    std::string bg = Read("demo/scenario/_bg.csv");
    const std::string place = platform::Utf8ToSjis("霧の町,");
    ASSERT_NE(bg.find(place), std::string::npos);
    bg.insert(bg.find(place) + place.size() - 1, "\x94");
    // A data table's column misspelt: its cells would be lost unsaid.
    std::string bg_column = Read("demo/scenario/_bg.csv");
    ASSERT_EQ(bg_column.rfind("%no%,%filename%,%info%,", 0), 0u);
    bg_column.replace(16, 6, "%ifno%");
    // A column named twice, the earlier lost unsaid.
    std::string twice = opening;
    twice.replace(twice.find(head), head.size(), "%text%,%text%\r\n");
    // Rows of the background table keyed by no whole number: comments
    // at its top, and one keyed by a full-width digit at its end.
    const std::string bg_head = "%defzoom%\r\n";
    std::string bg_comments = Read("demo/scenario/_bg.csv");
    ASSERT_NE(bg_comments.find(bg_head), std::string::npos);
    bg_comments.insert(bg_comments.find(bg_head) + bg_head.size(),
                       platform::Utf8ToSjis("#背景の一覧,,,\r\n//背景,,,\r\n"));
    const std::string bg_full_width = Read("demo/scenario/_bg.csv") + platform::Utf8ToSjis("２,bg/bg02.pgx,x,\r\n");
    std::string variable_column = Read("demo/scenario/_variable.csv");
    ASSERT_EQ(variable_column.rfind("%name%,%type%,%default%\r\n", 0), 0u);
    variable_column.replace(14, 9, "%defualt%");
    // Row 2 of the ending with a CR alone in its text.
    std::string lone_cr = ending;
    lone_cr.insert(lone_cr.find(lit) + platform::Utf8ToSjis("マッチを擦る。").size(), "\r");
    // The slope's pages of rows 3 and 5 to 10, each on three lines.
    std::string slope = Read("demo/scenario/slope.csv");
    for (int row : {3, 5, 6, 7, 8, 9, 10}) {
        ASSERT_EQ(slope.find("\r\n" + std::to_string(row) + ",,"), line_ends::CrLfRowEnd(slope, row - 1));
        slope = line_ends::PageWithMore(slope, row, platform::Utf8ToSjis("\n二行目\n三行目"));
    }
    // The project table's last row ended by a CR alone.
    std::string project_cr = Read("demo/scenario/_project.csv");
    ASSERT_EQ(project_cr.substr(project_cr.size() - 2), "\r\n");
    project_cr.pop_back();
    // Its last row ended by LF alone, as a shell appends one, and the
    // background table's ended by an empty line of LF.
    std::string project_lf = Read("demo/scenario/_project.csv");
    project_lf.erase(project_lf.size() - 2, 1);
    const std::string bg_lf = Read("demo/scenario/_bg.csv") + "\n";
    const std::string mixed = " the table has mixed line ends: its rows end with CR LF, but row ";
    const std::string where = " holds a LF alone where a row would end";
    struct Case {
        const char* what;
        bool lf;            // every table's CR taken out
        const char* table;  // the table replaced, by text
        std::string text;
        int status;
        std::string said;  // on standard error and in the report
        // A data table refused stops the loading: the check names it on
        // standard error, and there are no rows to report.
        bool report = true;
    } cases[] = {
        {"LF line ends", true, nullptr, "", 0, ""},
        {"a LF in a cell of a CR LF table", false, "ending.csv", broken, 0, ""},
        {"pages on three lines in a CR LF table", false, "slope.csv", slope, 0, ""},
        {"a CR alone ending the last row", false, "_project.csv", project_cr, 0, ""},
        {"a LF alone ending the last row", false, "_project.csv", project_lf, 0, ""},
        {"a CR LF table ended by an empty line of LF", false, "_bg.csv", bg_lf, 0, ""},
        {"UTF-8", false, "opening.csv", platform::SjisToUtf8(opening), 1,
         "[opening(0)] the table is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS"},
        {"a misspelt column", false, "opening.csv", misspelt, 1,
         "[opening(0)] the first row names the column \"%txet%\", which is not known; its cells are not read"},
        {"a byte before a comma", false, "ending.csv", stray, 1,
         "[ending(2)] the table has the byte 0x94 in row 2 before a comma, which it takes as the second byte of "
         "one character"},
        {"a byte before a closing quote", false, "ending.csv", unclosed, 1,
         "[ending(3)] the table has a quote in row 3 that neither opens nor closes a quoted cell; the byte 0x94 in "
         "row 3 takes the quote after it as the second byte of one character"},
        {"a byte before a comma in a data table", false, "_bg.csv", bg, 1,
         "[_bg(1)] the table has the byte 0x94 in row 1 before a comma"},
        {"a misspelt column in a data table", false, "_bg.csv", bg_column, 1,
         "[_bg(0)] the first row names the column \"%ifno%\", which is not known; its cells are not read"},
        {"a misspelt column in the variable table", false, "_variable.csv", variable_column, 1,
         "[_variable(0)] the first row names the column \"%defualt%\", which is not known; its cells are not read"},
        {"a column named twice", false, "opening.csv", twice, 1,
         "[opening(0)] the first row names the column \"%text%\" twice, in columns 22 and 23 (V and W in a "
         "spreadsheet); the cells of column 23 are read, those of column 22 are not"},
        {"comment rows at the top of a data table", false, "_bg.csv", bg_comments, 0, ""},
        {"a data row keyed by a full-width digit", false, "_bg.csv", bg_full_width, 1,
         "[_bg(7)] the %no% cell \"２\" holds no whole number; its row is not read"},
        // A row pasted with CR LF into a table of LF rows is named where it is.
        {"a CR LF row in a LF table", true, "ending.csv", line_ends::LfWithOneCrLf(ending, 3), 1,
         "[ending(3)] the table has mixed line ends: its rows end with LF alone, but row 3 ends with CR LF"},
        {"a CR LF row in a LF data table", true, "_variable.csv",
         line_ends::LfWithOneCrLf(Read("demo/scenario/_variable.csv"), 1), 1,
         "[_variable(1)] the table has mixed line ends: its rows end with LF alone, but row 1 ends with CR LF", false},
        // So is one whose header alone ends with CR LF; one whose last row
        // alone does, appended by a Windows tool, reads whole.
        {"a LF table whose header ends with CR LF", true, "ending.csv", line_ends::LfWithOneCrLf(ending, 0), 1,
         "[ending(0)] the table has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF"},
        {"a LF data table whose header ends with CR LF", true, "_bg.csv",
         line_ends::LfWithOneCrLf(Read("demo/scenario/_bg.csv"), 0), 1,
         "[_bg(0)] the table has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF", false},
        {"a LF table whose last row ends with CR LF", true, "ending.csv", line_ends::LfWithLastCrLf(ending), 0, ""},
        {"a data table of LF rows with its one row ended by CR LF", false, "_cg.csv",
         line_ends::LfWithOneCrLf(Read("demo/scenario/_cg.csv"), 1), 0, ""},
        {"a row ended by LF alone in a CR LF data table", false, "_music.csv",
         line_ends::CrLfWithLfRows(Read("demo/scenario/_music.csv"), {1}), 1, "[_music(1)]" + mixed + "1" + where,
         false},
        {"rows ended by LF alone in the project table", false, "_project.csv",
         line_ends::CrLfWithLfRows(Read("demo/scenario/_project.csv"), {1, 2}), 1,
         "[_project(1)]" + mixed + "1" + where, false},
        {"a row ended by LF alone in a CR LF scenario table", false, "ending.csv",
         line_ends::CrLfWithLfRows(ending, {2}), 1, "[ending(2)]" + mixed + "2" + where},
        {"a CR alone in a cell", false, "ending.csv", lone_cr, 1,
         "[ending(2)] the table has a CR alone in row 2, where its rows end with CR LF (a CR alone ends a row)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir_ / "demo" / "scenario");
        fs::copy(built, dir_ / "demo" / "scenario", fs::copy_options::recursive);
        if (c.lf) {
            for (const auto& e : fs::directory_iterator(dir_ / "demo" / "scenario")) {
                std::string text = ReadPath(e.path());
                std::erase(text, '\r');
                std::ofstream(e.path(), std::ios::binary | std::ios::trunc) << text;
            }
        }
        if (c.table) Write(std::string("demo/scenario/") + c.table, c.text);
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, c.status) << Err();
        if (c.said.empty()) {
            EXPECT_EQ(Err(), "");
            EXPECT_NE(r.out.find("・・・・OK!\n"), std::string::npos) << r.out;
            continue;
        }
        EXPECT_NE(Err().find(c.said), std::string::npos) << Err();
        if (c.report) {
            EXPECT_NE(platform::SjisToUtf8(Read("demo/debug.txt")).find(c.said), std::string::npos);
        }
        EXPECT_EQ(Err().find("は必須です"), std::string::npos) << Err();
    }
}

// The times text occurs in whole.
size_t Count(const std::string& whole, const std::string& text) {
    size_t n = 0;
    for (size_t at = whole.find(text); at != std::string::npos; at = whole.find(text, at + text.size())) ++n;
    return n;
}

// The settings file of a copy whose pictures are read from pic.
std::string Settings(const std::string& pic) {
    return "[archive]\r\nscenario=scenario\r\npic=" + pic + "\r\nse=se\r\nvoice=voice\r\nmusic=music\r\n";
}

// An archive the settings file names that is not there, of the list of
// data folders (of any kind) or among the extra archives: the program says
// so as it mounts them, and so does the check, which fails on it.
TEST_F(DemoCheck, AMissingArchiveFailsTheCheck) {
    fs::copy_file(fs::path(BRUME_BINARY_DIR) / "extra.arc", dir_ / "demo" / "extra.arc");
    const struct {
        const char* what;
        std::string settings;
        const char* said;  // none: clean
    } cases[] = {
        {"the extra archive", Settings("pic") + "add=extra.arc\r\n", nullptr},
        {"a missing extra archive", Settings("pic") + "add=extra.arc,missing.arc\r\n",
         "brume: the extra archive \"missing.arc\" (archive/add) is missing; not mounted"},
        {"a missing voice archive", "[archive]\r\nscenario=scenario\r\npic=pic\r\nse=se\r\nvoice=voice.arc\r\nmusic=music\r\n",
         "brume: no folder or archive \"voice.arc\" for the voice data; what it would hold is skipped"},
        {"a missing picture folder", Settings("nothere"),
         "brume: no folder or archive \"nothere\" for the pic data; what it would hold is skipped"},
        {"a missing picture archive", Settings("nothere.arc"),
         "brume: no folder or archive \"nothere.arc\" for the pic data; what it would hold is skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("demo/config.cfg", c.settings);
        ToolRun r = Tool("check " + P("demo"));
        if (!c.said) {
            EXPECT_EQ(r.status, 0) << Err();
            EXPECT_EQ(Err(), "");
            continue;
        }
        EXPECT_EQ(r.status, 1) << Err();
        EXPECT_EQ(Count(Err(), std::string("brumetool check: [エラー報告]:") + c.said + "\n"), 1u) << Err();
        EXPECT_NE(platform::SjisToUtf8(Read("demo/debug.txt")).find(c.said), std::string::npos);
    }
}

// The check reads the pictures where the settings file says the program
// reads them: packed into an archive, or in a folder of another name. A
// damaged entry of the archive is named on the page that shows it.
TEST_F(DemoCheck, PicturesAreReadWhereTheSettingsPutThem) {
    ASSERT_EQ(Tool("arc pack " + P("demo/pic") + " " + P("demo/pic.arc")).status, 0) << Err();
    fs::rename(dir_ / "demo" / "pic", dir_ / "demo" / "pic.dir");
    for (const char* pic : {"pic.arc", "picture"}) {
        if (pic == std::string("picture")) fs::rename(dir_ / "demo" / "pic.dir", dir_ / "demo" / "picture");
        Write("demo/config.cfg", Settings(pic));
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 0) << pic << "\n" << Err();
        EXPECT_EQ(Err(), "") << pic;
        EXPECT_EQ(r.out.find("エラー件数"), std::string::npos) << pic << "\n" << r.out;
    }

    // The first background's entry zeroed where the archive holds it.
    Write("demo/config.cfg", Settings("pic.arc"));
    ToolRun list = Tool("arc list " + P("demo/pic.arc"));
    ASSERT_EQ(list.status, 0) << Err();
    std::istringstream rows(list.out);
    size_t size = 0, offset = 0;
    for (std::string row; std::getline(rows, row);) {
        std::istringstream cells(row);
        std::string name;
        size_t s = 0, o = 0;
        if (!(cells >> s >> o >> name)) continue;
        std::replace(name.begin(), name.end(), '\\', '/');
        if (name == "BG/BG01.PGX") size = s, offset = o;
    }
    ASSERT_GT(size, 0u) << list.out;
    std::string arc = Read("demo/pic.arc");
    ASSERT_LE(offset + size, arc.size());
    arc.replace(offset, size, std::string(size, '\0'));
    Write("demo/pic.arc", arc);
    ToolRun damaged = Tool("check " + P("demo"));
    EXPECT_EQ(damaged.status, 1) << Err();
    const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
    EXPECT_NE(report.find("[opening(2):2] ＢＧファイルが読み込めない:bg/bg01.pgx"), std::string::npos) << report;
    // The finding on standard error, and the reader's own line once, with
    // the file it read.
    EXPECT_NE(Err().find("[opening(2):2] ＢＧファイルが読み込めない:bg/bg01.pgx"), std::string::npos) << Err();
    EXPECT_EQ(Count(Err(), "pic/bg/bg01.pgx)"), 1u) << Err();
}

// A settings file without the story's settings is named as the program
// names it, with what it costs; the check reads the folders named for their
// kind, passes on them, and leaves the file as it was. Without the file the
// check says so among its progress: a project needs none.
TEST_F(DemoCheck, ASettingsFileWithoutTheStorysSettingsIsNamed) {
    std::string noise;
    for (int i = 0; i < 3000; ++i) noise += static_cast<char>((i * 7919 + i / 13) & 0xFF);
    const std::string cost = "the story's settings are missing, so with no archive list the story's archives are not "
                             "mounted";
    const struct {
        const char* what;
        std::string bytes;  // none: no file
        std::string said;   // on standard error; none: nothing there
    } cases[] = {
        {"missing", "", ""},
        {"noise", noise, "config.cfg is not a settings file (none of its lines is a key the program reads"},
        {"the window's place and mode", "[setting]\r\npos=0,0\r\nscreen=window\r\n",
         "config.cfg holds only the window's place and screen mode"},
        {"empty", "", "config.cfg is not a settings file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "demo" / "config.cfg");
        if (!c.said.empty()) Write("demo/config.cfg", c.bytes);
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 0) << Err();
        if (c.said.empty()) {
            EXPECT_EQ(Err(), "");
            EXPECT_NE(r.out.find("no config.cfg"), std::string::npos) << r.out;
            EXPECT_FALSE(fs::exists(dir_ / "demo" / "config.cfg"));
            continue;
        }
        EXPECT_EQ(Count(Err(), c.said), 1u) << Err();
        EXPECT_EQ(Count(Err(), cost), 1u) << Err();
        EXPECT_EQ(Read("demo/config.cfg"), c.bytes);
    }
}

// Each file a page names that the program would not play is named on the
// page's row, in the report and on standard error, and fails the check: a
// picture whose name picks another reader than its bytes need, or no
// reader at all, a sound effect that is gone, and music cut short.
TEST_F(DemoCheck, FilesThePlayerCannotReadAreNamedOnTheirPages) {
    const std::string bg = Read("demo/scenario/_bg.csv");
    const std::string picture = Read("demo/pic/bg/bg01.pgx");
    const struct Case {
        const char* what;
        const char* moved_to;  // where bg01.pgx goes, and its entry with it
        const char* removed;
        const char* cut;
        const char* finding;
    } cases[] = {
        {"a picture read by its name's reader", "bg/bg01.png", nullptr, nullptr,
         "[opening(2):2] ＢＧファイルが読み込めない:bg/bg01.png"},
        {"a picture of no known kind", "bg/bg01.pic", nullptr, nullptr,
         "[opening(2):2] ＢＧファイルが読み込めない:bg/bg01.pic"},
        {"a sound effect that is gone", nullptr, "demo/se/wind.wav", nullptr,
         "[opening(5):5] 効果音ファイルが存在しない:wind.wav"},
        {"music cut short", nullptr, nullptr, "demo/music/m02.wav",
         "[opening(2):2] ＢＧＭファイルが読み込めない:m02.wav"},
    };
    for (const Case& c : cases) {
        std::string saved;
        if (c.moved_to) {
            std::string table = bg;
            const size_t at = table.find("bg/bg01.pgx");
            ASSERT_NE(at, std::string::npos);
            Write("demo/scenario/_bg.csv", table.replace(at, 11, c.moved_to));
            fs::rename(dir_ / "demo/pic/bg/bg01.pgx", dir_ / "demo/pic" / c.moved_to);
        }
        if (c.removed) {
            saved = Read(c.removed);
            fs::remove(dir_ / c.removed);
        }
        if (c.cut) {
            saved = Read(c.cut);
            Write(c.cut, saved.substr(0, 100));
        }
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 1) << c.what << "\n" << Err();
        const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
        EXPECT_NE(report.find(c.finding), std::string::npos) << c.what << "\n" << report;
        EXPECT_NE(Err().find(c.finding), std::string::npos) << c.what << "\n" << Err();
        if (c.moved_to) {
            fs::rename(dir_ / "demo/pic" / c.moved_to, dir_ / "demo/pic/bg/bg01.pgx");
            Write("demo/scenario/_bg.csv", bg);
        }
        if (c.removed) Write(c.removed, saved);
        if (c.cut) Write(c.cut, saved);
    }
    EXPECT_EQ(Read("demo/pic/bg/bg01.pgx"), picture);
    EXPECT_EQ(Tool("check " + P("demo")).status, 0) << Err();
}

// Every other file a page names is opened by the check with the readers
// the program shows it with: an overlay, the sepia overlay's picture and a
// transition rule (an alpha map, or a picture read by its name's reader).
// One that is gone is named as missing; one that is there but does not
// read, as unreadable; either on the page's row, failing the check. So it
// is on the rows of a macro body, which are checked for nothing else,
// where a name is written out; one made from the macro's arguments names
// no file yet.
TEST_F(DemoCheck, OverlaysAndTransitionRulesAreOpenedOnTheirPages) {
    const std::string png = ReadPath(fs::path(BRUME_BINARY_DIR) / "demo_rule_sources" / "wipe.png");
    ASSERT_EQ(png.compare(1, 3, "PNG"), 0);
    auto fade = [](const std::string& param) {
        return "\"<s_fade type=cross time=600 param=\"\"" + param + "\"\">\"";
    };
    const std::string long_text(400, 'x');
    Write("demo/scenario/macro.csv",
          Read("demo/scenario/macro.csv") + MacroRow(4, "#macro_begin", "", "", "", "") +
              MacroRow(5, "&m_pictures", "", "", "", "") +
              MacroRow(6, "", fade("file=rule/noise.pgx"), "", "ov/frame.pgx", "") +
              MacroRow(7, "", fade("file=rule/wipe.amap"), "", "#sep", "") +
              MacroRow(8, "", fade("file=rule/blinds.amap&trans=4"), "", "", "") +
              // Names made from the arguments, a background no table
              // defines and a text too long for the window: not checked.
              MacroRow(9, "", fade("file=rule/<!arg1>.amap"), "99", "ov/<!arg2>.pgx", long_text) +
              MacroRow(10, "$return", "", "", "", "") + MacroRow(11, "#macro_end", "", "", "", ""));
    const struct Case {
        const char* what;
        const char* file;   // under demo/pic
        const char* bytes;  // "png", "cut" or null (the file removed)
        const char* finding;
        const char* in_macro;  // the finding on the macro body's row
    } cases[] = {
        {"an overlay that is a PNG under a .pgx name", "ov/frame.pgx", "png",
         "[ending(6):6] オーバーレイファイルが読み込めない:ov/frame.pgx",
         "[macro(6):6] オーバーレイファイルが読み込めない:ov/frame.pgx"},
        {"an overlay that is gone", "ov/frame.pgx", nullptr, "[ending(6):6] オーバーレイファイルが存在しない:ov/frame.pgx",
         "[macro(6):6] オーバーレイファイルが存在しない:ov/frame.pgx"},
        {"the sepia overlay's picture gone", "sys/sep.pgx", nullptr,
         "[lighthouse(14):14] オーバーレイファイルが存在しない:sys/sep.pgx",
         "[macro(7):7] オーバーレイファイルが存在しない:sys/sep.pgx"},
        {"a picture rule that is a PNG under a .pgx name", "rule/noise.pgx", "png",
         "[ending(7):7] ルールファイルが読み込めない:rule/noise.pgx",
         "[macro(6):6] ルールファイルが読み込めない:rule/noise.pgx"},
        {"an alpha map rule that is gone", "rule/wipe.amap", nullptr,
         "[opening(4):4] ルールファイルが存在しない:rule/wipe.amap", "[macro(7):7] ルールファイルが存在しない:rule/wipe.amap"},
        {"an alpha map rule cut short", "rule/blinds.amap", "cut",
         "[ending(12):12] ルールファイルが読み込めない:rule/blinds.amap",
         "[macro(8):8] ルールファイルが読み込めない:rule/blinds.amap"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string at = std::string("demo/pic/") + c.file;
        const std::string saved = Read(at);
        if (!c.bytes)
            fs::remove(dir_ / at);
        else
            Write(at, c.bytes == std::string("png") ? png : saved.substr(0, 20));
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 1) << Err();
        const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
        for (const char* finding : {c.finding, c.in_macro}) {
            EXPECT_NE(report.find(finding), std::string::npos) << report;
            EXPECT_NE(Err().find(finding), std::string::npos) << Err();
        }
        // A missing file is never blamed on its name.
        EXPECT_EQ(Err().find("ends in none of"), std::string::npos) << Err();
        Write(at, saved);
    }
    EXPECT_EQ(Tool("check " + P("demo")).status, 0) << Err();
}

// A macro body's effect made from the macro's arguments is played as its
// caller fills it in; the check has no arguments to fill it with, and says
// nothing of it, as of nothing else of the body's rows but the overlays and
// rules they name by themselves.
TEST_F(DemoCheck, AMacroBodysEffectMadeFromItsArgumentsChecksClean) {
    const std::string lighthouse = Read("demo/scenario/lighthouse.csv");
    const std::string call = "<macro label=m_memory param=\"\"5,#sep";
    ASSERT_NE(lighthouse.find(call), std::string::npos);
    const struct {
        const char* what;
        const char* effect;    // the body's page row's effect cell
        const char* argument;  // the caller's third argument, if any
    } cases[] = {
        {"an effect that is the argument", "<!arg3>", ",<shake>"},
        {"an effect followed by the argument", "\"<shake><!arg3>\"", ",<shake>"},
        {"the argument left out by the caller", "<!arg3>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write("demo/scenario/macro.csv",
              Read("demo/scenario/macro.csv") + MacroRow(4, "#macro_begin", "", "", "", "") +
                  MacroRow(5, "&m_shaken", "", "", "", "") + MacroRow(6, "", c.effect, "<!arg1>", "<!arg2>", "") +
                  MacroRow(7, "$return", "", "", "", "") + MacroRow(8, "#macro_end", "", "", "", ""));
        std::string called = lighthouse;
        called.replace(called.find(call), call.size(),
                       "<macro label=m_shaken param=\"\"5,#sep" + std::string(c.argument));
        Write("demo/scenario/lighthouse.csv", called);
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 0) << Err();
        EXPECT_EQ(Err(), "");
        EXPECT_EQ(r.out.find("エラー件数"), std::string::npos) << r.out;
        Write("demo/scenario/macro.csv", ReadPath(fs::path(BRUME_BINARY_DIR) / "scenario" / "macro.csv"));
    }
}

// The title's own files, which no table names: the text window's frame,
// the title music and the text tick. What the program says of each while
// the check sets up and runs is the check's finding: named on standard
// error and in the report, with the cause the program gives, and the check
// fails. Put back, the check passes again.
TEST_F(DemoCheck, FaultsTheProgramReportsOfTheTitlesOwnFilesFailTheCheck) {
    const struct Case {
        const char* file;
        bool removed;  // else cut to its first 100 bytes
        const char* said;
    } cases[] = {
        {"demo/pic/parts/frame/textwin.pgx", true, "ファイルがオープンできません (pic/parts/frame/textwin.pgx)"},
        {"demo/music/m01.wav", true, "brume: the sound file \"music/m01.wav\" is missing"},
        {"demo/se/text.wav", false, "brume: the sound file \"se/text.wav\" is cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string saved = Read(c.file);
        if (c.removed)
            fs::remove(dir_ / c.file);
        else
            Write(c.file, saved.substr(0, 100));
        ToolRun r = Tool("check " + P("demo"));
        EXPECT_EQ(r.status, 1) << Err();
        EXPECT_EQ(Count(Err(), c.said), 1u) << Err();
        EXPECT_NE(Err().find("the report holds 1 error;"), std::string::npos) << Err();
        const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
        EXPECT_NE(report.find(std::string("§チェック中のエラー報告\r\n[エラー報告]:") + c.said), std::string::npos)
            << report;
        EXPECT_NE(r.out.find("チェック中のエラー報告・・・・エラー件数 1\n"), std::string::npos) << r.out;
        Write(c.file, saved);
    }
    ToolRun clean = Tool("check " + P("demo"));
    EXPECT_EQ(clean.status, 0) << Err();
    EXPECT_EQ(Err(), "");
}

// The opening's first page shows this text and no name; the page cases
// below write their own name and text in its place.
const char kFirstPageText[] = "霧の朝。町はまだ、白い眠りの中にある。";

class DemoPageFit : public DemoCheck {
protected:
    // Row 2 of the opening with the given speaker name and text (UTF-8).
    void WriteFirstPage(const std::string& name, const std::string& text) {
        std::string table = Read("demo/scenario/opening.csv");
        // Its true name, name and page flag cells are empty: four commas
        // from the one before the true name to the text.
        const std::string cells = platform::Utf8ToSjis(std::string(",,,,") + kFirstPageText + ",");
        const size_t at = table.find(cells);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(table.find(cells, at + 1), std::string::npos);
        table.replace(at, cells.size(), platform::Utf8ToSjis(",," + name + ",," + text + ","));
        Write("demo/scenario/opening.csv", table);
    }
    static std::string Times(const char* s, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += s;
        return out;
    }
};

// A page whose text runs past the bottom of the text window, or whose
// name is wider than the name plate, is named on its row and fails the
// check; the name first when both do. A hundred kana fit: the title draws
// them from its half-width gaiji cells, three lines of them.
TEST_F(DemoPageFit, TextAndNameThatDoNotFitAreReported) {
    const std::string fits = Times("あ", 100), runs_over = Times("あ", 300), long_name = Times("ナ", 40);
    struct Case {
        const char* what;
        std::string name, text;
        bool name_over, text_over;
    } cases[] = {
        {"three lines", "", fits, false, false},
        {"text past the bottom", "", runs_over, false, true},
        {"a long page", "", Times("あ", 40000), false, true},
        {"a name past the plate", long_name, fits, true, false},
        {"both", long_name, runs_over, true, true},
    };
    const std::string table = Read("demo/scenario/opening.csv");
    for (const Case& c : cases) {
        Write("demo/scenario/opening.csv", table);
        WriteFirstPage(c.name, c.text);
        ToolRun r = Tool("check " + P("demo"));
        const std::string report = platform::SjisToUtf8(Read("demo/debug.txt"));
        const size_t name_at = report.find("[opening(2):2] 名前がはみ出している:" + c.name + "\r\n");
        const size_t text_at = report.find("[opening(2):2] テキストがはみ出している:" + c.text + "\r\n");
        EXPECT_EQ(name_at != std::string::npos, c.name_over) << c.what << "\n" << report.substr(0, 400);
        EXPECT_EQ(text_at != std::string::npos, c.text_over) << c.what << "\n" << report.substr(0, 400);
        if (c.name_over && c.text_over) {
            EXPECT_LT(name_at, text_at) << c.what;
        }
        // One row in error, however many messages it holds.
        const bool failed = c.name_over || c.text_over;
        EXPECT_EQ(r.status, failed ? 1 : 0) << c.what << "\n" << Err();
        if (failed) {
            EXPECT_NE(Err().find("the report holds 1 error;"), std::string::npos) << c.what << "\n" << Err();
        } else {
            EXPECT_EQ(Err(), "") << c.what;
        }
    }
}

}  // namespace
