// The nine data tables read into the table tree.
#include <gtest/gtest.h>

#include <cstring>

#include "core/sjis.h"
#include "platform/text_codec.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "support/scenario_fixture.h"
#include "support/told_lines.h"

namespace {

class DataTables : public ScenarioTest {
protected:
    // A new player on a project of that one table, with no box told yet.
    ref_ptr<KestScenario> PlayerWithOnly(const char* file, const std::vector<std::string>& rows) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        boxes_.clear();
        WriteTable(file, rows);
        return NewPlayer();
    }

    // A table whose first row names a column only as it does not stand,
    // what it says, and whether it loads.
    struct HeaderCells {
        const char* file;
        std::vector<std::string> rows;
        HRESULT hr;
        std::vector<std::string> said;
        const char* path;  // entered, or not entered when the load stops
    };
    void ExpectHeaderCells(const std::vector<HeaderCells>& cases) {
        for (const HeaderCells& c : cases) {
            SCOPED_TRACE(c.rows[0]);
            ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
            ASSERT_EQ(player->Initialize(Settings().get(), false), c.hr);
            EXPECT_EQ(boxes_, c.said);
            if (c.hr == S_OK) {
                EXPECT_EQ(player->DataTableNotes(), c.said);
            }
            EXPECT_EQ(player->GetTableCDB()->FindData(c.path) != nullptr, c.hr == S_OK);
        }
    }
};

std::string Str(IGCDBNode* tree, const char* path) {
    IGCDBDataString* s = tree->FindDataString(path);
    return s ? s->GetValue() : "<missing>";
}
int Long(IGCDBNode* tree, const char* path) {
    IGCDBDataLong* l = tree->FindDataLong(path);
    return l ? l->GetValue() : -999999;
}
int ChildCount(IGCDBNode* node) {
    if (!node) return -1;
    int n = 0;
    KestCDBIter* it = node->BeginChildren();
    while (node->NextChild(it)) ++n;
    node->EndChildren(it);
    return n;
}
std::vector<std::string> Array(IGCDBNode* tree, const char* path) {
    std::vector<std::string> out;
    auto* a = dynamic_cast<IGCDBDataStringArray*>(tree->FindData(path));
    if (!a) return {"<missing>"};
    for (int i = 0; i < a->GetCount(); ++i) out.push_back(a->GetValue(i));
    return out;
}

// The committed sample project: Shift-JIS CSV with CRLF rows, "_music" only
// in the packed form.
TEST_F(DataTables, SampleProjectFillsTheTree) {
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(SampleProject()).get(), false), S_OK);
    // The row left out is named, in no box; the tables load.
    EXPECT_EQ(player->DataTableNotes(), std::vector<std::string>{
                          "[_cg(3)] the %no% cell \"x\" holds no whole number; its row is not read"});
    EXPECT_EQ(boxes_, std::vector<std::string>{});
    IGCDBNode* t = player->GetTableCDB();

    // _cg: header in other letter cases, a text "%no%" row left out.
    EXPECT_EQ(ChildCount(t->FindNode("cg")), 2);
    EXPECT_EQ(Str(t, "cg/1/filename"), "ev01a");
    EXPECT_EQ(Str(t, "cg/1/thumbnail"), "ev01a_s");
    EXPECT_EQ(Str(t, "cg/1/info"), SJIS("海辺の夕暮れ"));
    EXPECT_EQ(Str(t, "cg/1/defzoom"), "1.500000");
    EXPECT_EQ(Str(t, "cg/1/type"), "normal");
    EXPECT_EQ(Str(t, "cg/2/info"), "");
    EXPECT_EQ(Str(t, "cg/2/defzoom"), "0.000000");

    // _bg without "%defzoom%".
    EXPECT_EQ(Str(t, "bg/10/filename"), "bg_room");
    EXPECT_EQ(Str(t, "bg/10/info"), SJIS("部屋"));
    EXPECT_EQ(Str(t, "bg/10/defzoom"), "1.0");
    EXPECT_EQ(Str(t, "bg/11/defzoom"), "1.0");

    // _stand: "@" takes the face number, the first cloth is the default.
    const std::string misaki = std::string("stand/") + SJIS("美咲");
    const std::string ken = std::string("stand/") + SJIS("健");
    EXPECT_EQ(Str(t, (misaki + "/stx").c_str()), "misaki.stx");
    EXPECT_EQ(Str(t, (misaki + "/default_cloth").c_str()), SJIS("制服"));
    const std::string uniform = misaki + "/face_map/" + SJIS("制服");
    EXPECT_EQ(Long(t, (uniform + "/1").c_str()), 1);
    EXPECT_EQ(Long(t, (uniform + "/2").c_str()), 5);
    EXPECT_EQ(Long(t, (uniform + "/3").c_str()), 3);
    EXPECT_EQ(ChildCount(t->FindNode(uniform.c_str())), 0);
    const std::string casual = misaki + "/face_map/" + SJIS("私服");
    EXPECT_EQ(Long(t, (casual + "/3").c_str()), 7);
    EXPECT_EQ(Long(t, (casual + "/12").c_str()), 12);
    EXPECT_EQ(Long(t, (casual + "/1").c_str()), -999999);
    EXPECT_EQ(Str(t, (ken + "/stx").c_str()), "ken.stx");
    EXPECT_EQ(Str(t, (ken + "/default_cloth").c_str()), SJIS("学ラン"));
    EXPECT_EQ(ChildCount(t->FindNode("stand")), 2);

    // _music from the BCS form.
    EXPECT_EQ(Str(t, "music/1/filename"), "bgm01");
    EXPECT_EQ(Long(t, "music/1/volume"), -500);
    EXPECT_EQ(Long(t, "music/1/start_pos"), 1200);
    EXPECT_EQ(Str(t, "music/1/title"), SJIS("始まりの歌"));
    EXPECT_EQ(Str(t, "music/1/info"), "<missing>");
    const int loops[] = {0, 1, 1, 1};  // "false", "true", "0", empty
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(Long(t, ("music/" + std::to_string(n) + "/loop").c_str()), loops[n - 1]) << n;

    // _event: an empty "%no%" is left out, "7abc" reads as 7.
    EXPECT_EQ(ChildCount(t->FindNode("event")), 2);
    EXPECT_EQ(Str(t, "event/1/label"), "ev_first");
    EXPECT_EQ(Long(t, "event/1/cg"), 1);
    EXPECT_EQ(Str(t, "event/1/comment"), SJIS("最初"));
    EXPECT_EQ(Str(t, "event/1/tn"), "<missing>");
    EXPECT_EQ(Str(t, "event/7/label"), "ev_seven");

    // _variable: "Local", "" local; "g", "global" global; "x" nowhere.
    EXPECT_EQ(Long(t, "variable/local/hp"), 10);
    EXPECT_EQ(Long(t, "variable/local/mp"), 5);
    EXPECT_EQ(Long(t, "variable/global/clear"), 1);
    EXPECT_EQ(Long(t, "variable/global/seen"), 0);
    EXPECT_EQ(ChildCount(t->FindNode("variable")), 2);
    EXPECT_EQ(Long(t, "variable/local/odd"), -999999);
    EXPECT_EQ(Long(t, "variable/global/odd"), -999999);

    EXPECT_EQ(Str(t, "define/hero"), SJIS("健"));
    EXPECT_EQ(Str(t, "define/place"), SJIS("東京"));

    EXPECT_EQ(Array(t, "project/files"), (std::vector<std::string>{"main", "macro", "sub"}));
    EXPECT_EQ(Array(t, "project/macrofiles"), (std::vector<std::string>{"macro"}));

    EXPECT_EQ(Str(t, "chapter/ch1/title"), SJIS("第一章"));
    EXPECT_EQ(Str(t, "chapter/ch1/info"), SJIS("はじまり"));
    EXPECT_EQ(Str(t, "chapter/ch2/info"), "");
}

TEST_F(DataTables, EveryTableNamesItsMissingRequiredColumn) {
    const struct {
        const char* file;
        const char* header;
        const char* message;
    } cases[] = {
        {"_cg.csv", "%no%,%filename%", SJIS("列定義が異常です（cg table)")},
        {"_bg.csv", "%no%", SJIS("列定義が異常です（bg table)")},
        {"_music.csv", "%filename%", SJIS("列定義が異常です（mu table)")},
        {"_event.csv", "%no%,%cg%", SJIS("列定義が異常です（event table)")},
        {"_variable.csv", "%name%,%default%", SJIS("列定義が異常です（va table)")},
        {"_define.csv", "%replace%", SJIS("列定義が異常です（def table)")},
        {"_project.csv", "%macro%", SJIS("列定義が異常です（pj table)")},
        {"_chapter.csv", "%title%", SJIS("列定義が異常です (cp table)")},
    };
    for (const auto& c : cases) {
        ref_ptr<KestScenario> player = PlayerWithOnly(c.file, {c.header, "1,a"});
        EXPECT_EQ(player->Initialize(Settings().get(), false), E_FAIL) << c.file;
        // The message names the table at its header row.
        const std::string table = std::string(c.file).substr(0, std::strlen(c.file) - 4);
        EXPECT_EQ(boxes_, std::vector<std::string>{"[" + table + "(0)] " + c.message}) << c.file;
        EXPECT_FALSE(player->IsInitialized());
    }
}

// A data table that is no table, the stand table too, whose columns are
// all optional, stops the load named for what it is.
TEST_F(DataTables, ATableThatDoesNotReadIsNamedForWhatItIs) {
    const struct {
        const char* file;
        std::vector<std::string> rows;
        const char* message;
    } cases[] = {
        {"_bg.csv", {"%no%,%filename%", "1,\xE9\x9C\xA7.pgx"},
         "[_bg(0)] the table is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS"},
        {"_project.csv", {"\xEF\xBB\xBF%filename%", "main"},
         "[_project(0)] the table begins with a UTF-8 byte order mark; brumetool sjis writes it as "
          "Shift-JIS without one"},
        {"_stand.csv", {"%sys%,%char_id%,%stx%", "%def_begin%,,", ",a,\"a.stx"},
         "[_stand(2)] the table has a quote opened in row 2 that is never closed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
        EXPECT_EQ(player->Initialize(Settings().get(), false), E_FAIL);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.message});
    }
}

// A byte that is not Shift-JIS before a comma takes the comma as its second
// byte, as tables were always read, so the cells after it move; the table
// still loads, and the byte is named with its table and row.
TEST_F(DataTables, ALeadByteBeforeACommaIsNamedAndTheTableLoads) {
    WriteTable("_music.csv", {"%no%,%filename%,%title%,%info%", "1,m01.wav,Dawn\x94,shore", "2,m02.wav,Fog,sea"});
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    const std::vector<std::string> said = {
        "[_music(1)] the table has the byte 0x94 in row 1 before a comma, which it takes as the second byte of one "
        "character (is the text Shift-JIS there?)"};
    EXPECT_EQ(boxes_, said);
    EXPECT_EQ(player->DataTableNotes(), said);
    IGCDBNode* t = player->GetTableCDB();
    EXPECT_EQ(Str(t, "music/1/title"), "Dawn\x94,shore");
    EXPECT_EQ(Str(t, "music/1/info"), "");
    EXPECT_EQ(Str(t, "music/2/title"), "Fog");
}

// A misspelt column of a data table would lose every cell under it without
// a word: it is named with its table, as a scenario table's is, and the
// table still loads without it. Columns that are no placeholder stay quiet.
TEST_F(DataTables, AMisspeltColumnIsNamedAndTheTableLoads) {
    const struct {
        const char* file;
        std::vector<std::string> rows;
        std::vector<std::string> said;
        const char* path;  // still entered
    } cases[] = {
        {"_bg.csv", {"%no%,%filename%,%ifno%", "1,a.pgx,x"},
         {"[_bg(0)] the first row names the column \"%ifno%\", which is not known; its cells are not read"},
         "bg/1/filename"},
        {"_variable.csv", {"%name%,%type%,%defualt%,memo", "hp,local,3,x"},
         {"[_variable(0)] the first row names the column \"%defualt%\", which is not known; its cells are not "
          "read"},
         "variable/local/hp"},
        {"_stand.csv", {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%,%%", "%def_begin%,a,a.stx,c,,,", "%def_end%,,,,,,"},
         {"[_stand(0)] the first row names the column \"%%\", which is not known; its cells are not read"},
         "stand/a/stx"},
        {"_chapter.csv", {"%label%,%title%,note,%", "c1,t,x,y"}, {}, "chapter/c1/title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        EXPECT_EQ(boxes_, c.said);
        EXPECT_EQ(player->DataTableNotes(), c.said);
        EXPECT_NE(player->GetTableCDB()->FindData(c.path), nullptr);
    }
}

// A data table's header cell with blanks around a name the table knows
// names no column: named as a misspelt one is. A required column lost so
// still stops the load, named after the cell that lost it.
TEST_F(DataTables, AHeaderCellWithBlanksAroundAKnownNameIsNamed) {
    ExpectHeaderCells({
        {"_bg.csv", {"%no%,%filename%,%info%,%defzoom% ", "1,a.pgx,x,2.0"}, S_OK,
         {"[_bg(0)] the first row names the column \"%defzoom% \", which is not known: \"%defzoom%\" is, "
          "without the blanks around it; its cells are not read"},
         "bg/1/filename"},
        {"_bg.csv", {"%no%, %filename%", "1,a.pgx"}, E_FAIL,
         {"[_bg(0)] the first row names the column \" %filename%\", which is not known: \"%filename%\" is, "
          "without the blanks around it; its cells are not read",
          SJIS("[_bg(0)] 列定義が異常です（bg table)")},
         "bg/1/filename"},
        {"_variable.csv", {"%name%,%type%,%Default%\t", "hp,local,3"}, S_OK,
         {"[_variable(0)] the first row names the column \"%Default%\t\", which is not known: \"%Default%\" is, "
          "without the blanks around it; its cells are not read"},
         "variable/local/hp"},
    });
    // The column is not read: the default zoom of a table without one.
    ref_ptr<KestScenario> player = PlayerWithOnly("_bg.csv", {"%no%,%filename%,%defzoom% ", "1,a.pgx,2.0"});
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    EXPECT_EQ(Str(player->GetTableCDB(), "bg/1/defzoom"), "1.0");
}

// So is one typed in full-width characters, with the input method on: a
// full-width cell that would name no column of the table stays quiet.
TEST_F(DataTables, AHeaderCellInFullWidthCharactersIsNamed) {
    const auto wide = [](const char* table, const std::string& cell, const char* name) {
        return std::string("[") + table + "(0)] the first row names the column \"" + cell + "\", which is not known: \"" +
               name + "\" is, written in half-width characters; its cells are not read";
    };
    ExpectHeaderCells({
        {"_bg.csv", {SJIS("%no%,%filename%,%info%,％defzoom％"), "1,a.pgx,x,2.0"}, S_OK,
         {wide("_bg", SJIS("％defzoom％"), "%defzoom%")}, "bg/1/filename"},
        {"_bg.csv", {SJIS("%no%,％ｆｉｌｅｎａｍｅ％"), "1,a.pgx"}, E_FAIL,
         {wide("_bg", SJIS("％ｆｉｌｅｎａｍｅ％"), "%filename%"), SJIS("[_bg(0)] 列定義が異常です（bg table)")},
         "bg/1/filename"},
        {"_music.csv", {SJIS("%no%,%filename%,%volume％,％title％"), "1,a.wav,-300,t"}, S_OK,
         {wide("_music", SJIS("%volume％"), "%volume%"), wide("_music", SJIS("％title％"), "%title%")},
         "music/1/filename"},
        {"_stand.csv",
         {SJIS("%sys%,％ｃｈａｒ＿ｉｄ％,%char_id%,%stx%,%cloth_id%,%fb%,%fe%"), "%def_begin%,,a,a.stx,c,,",
          "%def_end%,,,,,,"},
         S_OK,
         {wide("_stand", SJIS("％ｃｈａｒ＿ｉｄ％"), "%char_id%")},
         "stand/a/stx"},
        {"_variable.csv", {SJIS("%name%,%type%,%default%,％memo％"), "hp,local,3,x"}, S_OK, {}, "variable/local/hp"},
    });
    // The column is not read: the default zoom of a table without one.
    ref_ptr<KestScenario> player = PlayerWithOnly("_bg.csv", {SJIS("%no%,%filename%,％defzoom％"), "1,a.pgx,2.0"});
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    EXPECT_EQ(Str(player->GetTableCDB(), "bg/1/defzoom"), "1.0");
}

// A number cell that holds no number ("２" typed with the input method on,
// a word) is read as the tables always read it, as 0, or its row passed
// over where the row is keyed by a whole number; it is named with its
// table and row. Numbers with text after them, blank and empty cells read
// as before without a word.
TEST_F(DataTables, ANumberCellWithoutANumberIsNamed) {
    const std::string two = SJIS("２");
    const struct {
        const char* file;
        std::vector<std::string> rows;
        std::vector<std::string> said;
        const char* path;  // as read
        const char* value;  // its String, or its Long as text; "<missing>" when not entered
        // A row passed over is no question for the reader: named in the
        // log alone, not in a box.
        bool boxed = true;
    } cases[] = {
        {"_bg.csv", {"%no%,%filename%", two + ",a.pgx", "3,b.pgx"},
         {"[_bg(1)] the %no% cell \"" + two + "\" holds no whole number; its row is not read"}, "bg/0/filename",
         "<missing>", false},
        // Quoted as written.
        {"_bg.csv", {"%no%,%filename%", "1.50,a.pgx", " ,b.pgx"},
         {"[_bg(1)] the %no% cell \"1.50\" holds no whole number; its row is not read"}, "bg/1/filename",
         "<missing>", false},
        {"_cg.csv", {"%no%,%filename%,%thumbnail%,%defzoom%", "1,a,t,big", "2,b,t,1.5x", "3,c,t, "},
         {"[_cg(1)] the %defzoom% cell \"big\" holds no number; it is read as 0"}, "cg/1/defzoom", "0.000000"},
        {"_music.csv", {"%no%,%filename%,%volume%,%pos%", "1,m.wav,loud,12x"},
         {"[_music(1)] the %volume% cell \"loud\" holds no number; it is read as 0"}, "music/1/volume", "0"},
        {"_music.csv", {"%no%,%filename%,%volume%,%pos%", "1,m.wav,-300,start"},
         {"[_music(1)] the %pos% cell \"start\" holds no number; it is read as 0"}, "music/1/start_pos", "0"},
        {"_event.csv", {"%no%,%label%,%cg%", "one,a,1", "2,b," + two},
         {"[_event(1)] the %no% cell \"one\" holds no number; it is read as 0",
          "[_event(2)] the %cg% cell \"" + two + "\" holds no number; it is read as 0"},
         "event/0/label", "a"},
        {"_variable.csv", {"%name%,%type%,%default%", "hp,local," + two + "0"},
         {"[_variable(1)] the %default% cell \"" + two + "0\" holds no number; it is read as 0"},
         "variable/local/hp", "0"},
        {"_stand.csv",
         {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%,%fe%", "%face_no%,,,,x,2", "%def_begin%,a,a.stx,c,@,@",
          "%def_end%,,,d,1," + two},
         {"[_stand(1)] the %face_no% cell \"x\" holds no number; it is read as 0",
          "[_stand(3)] the face 2 cell \"" + two + "\" holds no number; it is read as 0"},
         "stand/a/face_map/d/2", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[1]);
        ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        EXPECT_EQ(boxes_, c.boxed ? c.said : std::vector<std::string>{});
        EXPECT_EQ(player->DataTableNotes(), c.said);
        IGCDBNode* t = player->GetTableCDB();
        const std::string value = t->FindDataLong(c.path) ? std::to_string(Long(t, c.path)) : Str(t, c.path);
        EXPECT_EQ(value, c.value);
    }
}

// A first row that names a column twice reads the later one, as the
// tables always did, so every row loses the earlier without a word: the
// repeat is named, saying which of the two is read.
TEST_F(DataTables, AColumnNamedTwiceIsNamedAndTheLaterOneRead) {
    const struct {
        const char* file;
        std::vector<std::string> rows;
        std::string said;
        const char* path;
        std::string value;  // as read, from the later column
    } cases[] = {
        // "%info%" written over with its neighbour's name.
        {"_bg.csv", {"%no%,%filename%,%filename%,%defzoom%", "1,bg/a.pgx," + std::string(SJIS("霧の町")) + ","},
         "[_bg(0)] the first row names the column \"%filename%\" twice, in columns 2 and 3 (B and C in a "
         "spreadsheet); the cells of column 3 are read, those of column 2 are not",
         "bg/1/filename", SJIS("霧の町")},
        {"_music.csv", {"%no%,%filename%,%Title%,%volume%,%TITLE%", "1,m.wav,a,-300,b"},
         "[_music(0)] the first row names the column \"%title%\" twice, in columns 3 and 5 (C and E in a "
         "spreadsheet); the cells of column 5 are read, those of column 3 are not",
         "music/1/title", "b"},
        {"_variable.csv", {"%name%,%type%,%name%,%name%", "a,local,b,c"},
         "[_variable(0)] the first row names the column \"%name%\" 3 times, in columns 1, 3 and 4 (A, C and D in a "
         "spreadsheet); the cells of column 4 are read, those of columns 1 and 3 are not",
         "variable/local/c", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0]);
        ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.said});
        EXPECT_EQ(player->DataTableNotes(), std::vector<std::string>{c.said});
        IGCDBNode* t = player->GetTableCDB();
        const std::string value = t->FindDataLong(c.path) ? std::to_string(Long(t, c.path)) : Str(t, c.path);
        EXPECT_EQ(value, c.value);
    }
}

// The stand table reads every column from "%fb%" to "%fe%" as a face
// column by its place, whatever its first row says there: a header cell in
// that range names nothing and draws no note (it would say that cells the
// table reads are not), and the face cells under it are read, a "２" among
// them named. A "%...%" cell outside every column the table reads is still
// named, and so is one inside a range written backwards, which reads none.
TEST_F(DataTables, AHeaderCellOverAFaceColumnNamesNothing) {
    const std::string two = SJIS("２");
    const std::string stand = "%sys%,%char_id%,%stx%,%cloth_id%,";
    const std::string face2 = "[_stand(2)] the face 2 cell \"" + two + "\" holds no number; it is read as 0";
    const auto unknown = [](const char* name) {
        return std::string("[_stand(0)] the first row names the column \"") + name +
               "\", which is not known; its cells are not read";
    };
    const struct {
        std::string header;
        std::vector<std::string> said;
        bool faces_read;
    } cases[] = {
        {stand + "%fb%,%f2%,%fe%", {face2}, true},
        {stand + "%fb%,%%,%fe%", {face2}, true},
        {stand + "%fb%, %stx% ,%fe%", {face2}, true},
        {stand + "%fb%," + SJIS("％ｃｌｏｔｈ＿ｉｄ％") + ",%fe%", {face2}, true},
        // The earlier "%fe%" stands inside the range the later one ends.
        {stand + "%fb%,%fe%,%fe%", {face2}, true},
        {stand + "%fb%,,%fe%,%memo%", {unknown("%memo%"), face2}, true},
        {"%memo%," + stand + "%fb%,%f2%,%fe%", {unknown("%memo%"), face2}, true},
        {stand + "%fe%,%f2%,%fb%", {unknown("%f2%")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // A column in front moves every cell one to the right.
        const std::string front = c.header.starts_with("%memo%") ? "," : "";
        ref_ptr<KestScenario> player =
            PlayerWithOnly("_stand.csv", {c.header, front + "%face_no%,,,,1,2,3,",
                                          front + "%def_begin%,a,a.stx,c,@," + two + ",@,", front + "%def_end%,,,,,,,"});
        ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
        EXPECT_EQ(boxes_, c.said);
        EXPECT_EQ(player->DataTableNotes(), c.said);
        IGCDBNode* t = player->GetTableCDB();
        EXPECT_EQ(Str(t, "stand/a/stx"), "a.stx");
        EXPECT_EQ(Long(t, "stand/a/face_map/c/3"), c.faces_read ? 3 : -999999);
        EXPECT_EQ(Long(t, "stand/a/face_map/c/2"), c.faces_read ? 0 : -999999);
    }
}

// A "%no%" cell of "_cg", "_bg" or "_music" that holds no whole number
// leaves its row out, as the tables always did. A cell that begins with
// "#" or "//" is a comment an author keeps at the top of a table, as a
// scenario table's "#" row: left out without a word. Any other is named,
// the cell as written, in the log and on standard error and for the check,
// but in no box: the reader could do nothing about it at every start.
TEST_F(DataTables, ARowKeyedByNoWholeNumberIsLoggedWithoutABoxAndACommentRowIsSilent) {
    const std::string two = SJIS("２");
    const auto left_out = [](const std::string& where, const std::string& cell) {
        return "[" + where + "] the %no% cell \"" + cell + "\" holds no whole number; its row is not read";
    };
    const struct {
        const char* file;
        std::vector<std::string> rows;
        std::vector<std::string> said;
        const char* node;
        int entries;
    } cases[] = {
        {"_bg.csv",
         {"%no%,%filename%,%info%,%defzoom%", SJIS("#背景の一覧,,,"), std::string("//") + SJIS("背景,,,"),
          "1,bg/a.pgx,x,", "#2,bg/b.pgx,,", "\"# quoted\",,,"},
         {},
         "bg",
         1},
        {"_cg.csv", {"%no%,%filename%,%thumbnail%", "// the pictures,,", "1,a,t", "#,b,t"}, {}, "cg", 1},
        {"_music.csv", {"%no%,%filename%", "#music,", "1,m.wav"}, {}, "music", 1},
        {"_bg.csv",
         {"%no%,%filename%,%info%,%defzoom%", "1,bg/bg01.pgx,x,", two + ",bg/bg02.pgx,x,"},
         {left_out("_bg(2)", two)},
         "bg",
         1},
        // Neither a comment nor a number: a slash alone, a sign, a real.
        {"_music.csv",
         {"%no%,%filename%", "/1,a.wav", "abc,b.wav", "7.0,c.wav", "1,m.wav", "+,d.wav"},
         {left_out("_music(1)", "/1"), left_out("_music(2)", "abc"), left_out("_music(3)", "7.0"),
          left_out("_music(5)", "+")},
         "music",
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[1]);
        std::string log, err;
        {
            ToldLines told(dir_ / "told_log.txt");
            ref_ptr<KestScenario> player = PlayerWithOnly(c.file, c.rows);
            ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
            EXPECT_EQ(player->DataTableNotes(), c.said);
            EXPECT_EQ(ChildCount(player->GetTableCDB()->FindNode(c.node)), c.entries);
            log = told.Log();
            err = told.Stderr();
        }
        EXPECT_EQ(boxes_, std::vector<std::string>{});
        // Each once, and nothing of the comment rows.
        for (const std::string& said : c.said) {
            EXPECT_EQ(ToldLines::Count(log, platform::SjisToUtf8(said) + "\n"), 1) << log;
            EXPECT_EQ(ToldLines::Count(err, platform::SjisToUtf8(said) + "\n"), 1) << err;
        }
        EXPECT_EQ(ToldLines::Count(log, "%no%"), int(c.said.size())) << log;
        EXPECT_EQ(ToldLines::Count(err, "%no%"), int(c.said.size())) << err;
    }
}

TEST_F(DataTables, MissingBgFilenameStopsTheLoadAndKeepsEarlierTables) {
    WriteTable("_cg.csv", {"%no%,%filename%,%thumbnail%", "3,c3,t3"});
    WriteTable("_bg.csv", {"%no%,%info%", "1,x"});
    WriteTable("_define.csv", {"%name%,%replace%", "a,b"});
    ref_ptr<KestScenario> player = NewPlayer();
    EXPECT_EQ(player->Initialize(Settings().get(), false), E_FAIL);
    EXPECT_EQ(boxes_, std::vector<std::string>{SJIS("[_bg(0)] 列定義が異常です（bg table)")});
    IGCDBNode* t = player->GetTableCDB();
    EXPECT_EQ(Str(t, "cg/3/filename"), "c3");
    EXPECT_EQ(Str(t, "cg/3/defzoom"), "1.0");
    EXPECT_EQ(t->FindNode("define"), nullptr);
}

TEST_F(DataTables, CharacterWithoutFileStopsTheLoadAndEntersNoCharacter) {
    WriteTable("_stand.csv", {"%sys%,%char_id%,%stx%,%cloth_id%", "%def_begin%,,,", ",good,g.stx,a",
                              ",50%off,,b", "%def_end%,,,"});
    WriteTable("_define.csv", {"%name%,%replace%", "a,b"});
    ref_ptr<KestScenario> player = NewPlayer();
    EXPECT_EQ(player->Initialize(Settings().get(), false), E_FAIL);
    EXPECT_EQ(boxes_, std::vector<std::string>{
                          std::string(SJIS("[_stand(3)] stx:キャラクター定義にファイル名がありません(")) + "50%off)"});
    EXPECT_EQ(player->GetTableCDB()->FindNode("stand"), nullptr);
    EXPECT_EQ(player->GetTableCDB()->FindNode("define"), nullptr);
}

TEST_F(DataTables, StandWithoutFaceRangeKeepsClothsButMapsNoFace) {
    // No "%fe%" column: no face range at all, never a column read past the row.
    WriteTable("_stand.csv", {"%sys%,%char_id%,%stx%,%cloth_id%,%fb%", "%face_no%,,,,1", "%def_begin%,,,,",
                              ",a,a.stx,c1,@", ",,,c2,@", "%def_end%,,,,"});
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    IGCDBNode* t = player->GetTableCDB();
    EXPECT_EQ(Str(t, "stand/a/stx"), "a.stx");
    EXPECT_EQ(Str(t, "stand/a/default_cloth"), "c1");
    EXPECT_EQ(t->FindNode("stand/a/face_map"), nullptr);
}

TEST_F(DataTables, AbsentTablesAndOptionalColumns) {
    // Only a chapter table without "%title%": every label still gets a title.
    WriteTable("_chapter.csv", {"%label%,%info%", "c1,i1", ",skipped"});
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    IGCDBNode* t = player->GetTableCDB();
    EXPECT_EQ(Str(t, "chapter/c1/title"), "");
    EXPECT_EQ(Str(t, "chapter/c1/info"), "i1");
    EXPECT_EQ(ChildCount(t->FindNode("chapter")), 1);
    EXPECT_EQ(t->FindData("project/files"), nullptr);
    EXPECT_EQ(t->FindNode("cg"), nullptr);
}

TEST_F(DataTables, PlaceholderMatchFoldsOnlyAsciiLetters) {
    const struct {
        std::string a, b;
        bool equal;
    } cases[] = {
        {"%DefZoom%", "%defzoom%", true},
        {"%no%", "%no", false},
        {"\x83\x41", "\x83\x61", false},  // ア and ヂ: a trail byte is never folded
        {"\x83\x41", "\x83\x41", true},
        {"a\x83\x41Z", "A\x83\x41z", true},
        {"[", "{", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SjisEqualsNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

TEST_F(DataTables, DecimalsReadAndPrintInTheCLocale) {
    EXPECT_EQ(FormatFixed6(1.5), "1.500000");
    EXPECT_EQ(FormatFixed6(-0.25), "-0.250000");
    EXPECT_EQ(FormatFixed6(1e20), "100000000000000000000.000000");
    const struct {
        const char* text;
        int32_t value;
    } ints[] = {{"  12x", 12}, {"-7", -7}, {"+3", 3}, {"abc", 0}, {"", 0}, {"99999999999", 2147483647},
                {"-99999999999", -2147483647 - 1}};
    for (const auto& c : ints) EXPECT_EQ(ReadLeadingInt(c.text), c.value) << c.text;
}

// Whether a reading finds a number at all, or reads 0 for want of one.
TEST_F(DataTables, ANumberIsFoundWhereTheReadingsFindOne) {
    const struct {
        std::string text;
        bool int_found, real_found;
    } cases[] = {
        {"12", true, true},      {"  -7x", true, true},    {"+3", true, true},     {".5", false, true},
        {"-.5", false, true},    {"5.", true, true},       {"1e5", true, true},    {"abc", false, false},
        {".", false, false},     {"-", false, false},      {"+-1", false, false},  {"", false, false},
        {" ", false, false},     {SJIS("２"), false, false}, {SJIS("　5"), false, false}, {"inf", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HasLeadingInt(c.text), c.int_found) << c.text;
        EXPECT_EQ(HasLeadingReal(c.text), c.real_found) << c.text;
        // A number found is never read as 0 for want of one.
        if (!c.int_found) {
            EXPECT_EQ(ReadLeadingInt(c.text), 0) << c.text;
        }
        if (!c.real_found) {
            EXPECT_EQ(ReadLeadingReal(c.text), 0.0) << c.text;
        }
    }
}

}  // namespace
