// Reading, checking and indexing scenario tables and their labels.
#include <gtest/gtest.h>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "store/csv_read.h"
#include "support/scenario_fixture.h"

namespace {

class ScenarioTables : public PlayerTest {
protected:
    const ScenarioLabel* Label(const std::string& key) {
        auto it = player_->Labels().find(key);
        return it == player_->Labels().end() ? nullptr : &it->second;
    }

    // A first-row cell, the column it would name, and what is said of it
    // ("" when nothing is).
    struct HeaderCell {
        std::string cell;
        int column;
        std::string said;
    };
    // The note of a cell that names a known column only read `how`.
    static std::string KnownAs(const std::string& cell, const char* name, const char* how) {
        return "[t(0)] the first row names the column \"" + cell + "\", which is not known: \"" + name + "\" is, " +
               how + "; its cells are not read";
    }
    // Each cell beside "%line%" and "%seq%", in a table of its own: said
    // as expected, and read as it always was, without the column.
    void ExpectHeaderCells(const std::vector<HeaderCell>& cases) {
        for (const HeaderCell& c : cases) {
            SCOPED_TRACE(c.cell);
            player_->ClearScenarioFiles();
            boxes_.clear();
            ASSERT_EQ(Append({"%line%,%seq%,\"" + c.cell + "\"", "1,@A,x"}), S_OK);
            EXPECT_EQ(boxes_, c.said.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.said});
            EXPECT_EQ(player_->Files().begin()->second->columns[c.column], kScNoColumn);
        }
    }
};

TEST_F(ScenarioTables, LabelsOfEveryKindAreIndexed) {
    ASSERT_EQ(Append({"%Line%,%SEQ%,%text%", "1,*pre,", "2,@A,", "3,*s,", "4,,page", "5,&S,", "6,*t,", "7,#note,"}),
                     S_OK);
    EXPECT_TRUE(boxes_.empty());
    const struct {
        const char* key;
        const char* owner;
        int row, line, kind;
    } cases[] = {
        {"__label_0__", "__label_0__", 1, 0, 1},  // the implicit label
        {"__label_0__.pre", "__label_0__", 1, 1, 2},
        {"A", "A", 2, 2, 1},
        {"A.s", "A", 3, 3, 2},
        {"S", "S", 5, 5, 3},
        {"S.t", "S", 6, 6, 4},
    };
    for (const auto& c : cases) {
        const ScenarioLabel* l = Label(c.key);
        ASSERT_NE(l, nullptr) << c.key;
        EXPECT_EQ(l->owner, c.owner) << c.key;
        EXPECT_EQ(l->row, c.row) << c.key;
        EXPECT_EQ(l->line, c.line) << c.key;
        EXPECT_EQ(l->kind, c.kind) << c.key;
        EXPECT_EQ(l->file_number, 0) << c.key;
    }
    EXPECT_EQ(player_->Labels().size(), std::size(cases));
    const ScenarioFile& f = *player_->Files().at(0);
    EXPECT_EQ(f.columns[KEST_SC_COL_LINE], 0);
    EXPECT_EQ(f.columns[KEST_SC_COL_SEQ], 1);
    EXPECT_EQ(f.columns[KEST_SC_COL_TEXT], 2);
    EXPECT_EQ(f.columns[KEST_SC_COL_NAME], kScNoColumn);
}

TEST_F(ScenarioTables, PlaceholderColumnsBeyondTheFirst255AreKept) {
    std::string header = "%line%,%seq%";
    for (int c = 2; c <= 300; ++c) header += ",";
    header += "%text%";
    ASSERT_EQ(Append({header, "1,,"}), S_OK);
    EXPECT_EQ(player_->Files().at(0)->columns[KEST_SC_COL_TEXT], 300);
}

// A header cell is a column's name only as it stands: a known name with
// blanks around it (a spreadsheet adds one easily) names no column, so
// every row would lose its cells without a word. It is named, as a
// misspelt name is, and the column is still not read.
TEST_F(ScenarioTables, AHeaderCellWithBlanksAroundAKnownNameIsNamed) {
    const std::string full_width_space = SJIS("　");
    const auto spaced = [](const std::string& cell, const char* name) {
        return KnownAs(cell, name, "without the blanks around it");
    };
    const auto unknown = [](const std::string& cell) {
        return "[t(0)] the first row names the column \"" + cell + "\", which is not known; its cells are not read";
    };
    ExpectHeaderCells({
        {"%text% ", KEST_SC_COL_TEXT, spaced("%text% ", "%text%")},
        {" %text%", KEST_SC_COL_TEXT, spaced(" %text%", "%text%")},
        {"  %Voice%\t", KEST_SC_COL_VOICE, spaced("  %Voice%\t", "%Voice%")},
        {"%bg%" + full_width_space, KEST_SC_COL_BG, spaced("%bg%" + full_width_space, "%bg%")},
        {full_width_space + "%st3_face%", KEST_SC_COL_STAND_FACE + 3,
         spaced(full_width_space + "%st3_face%", "%st3_face%")},
        // Misspelt, with or without blanks: named as not known.
        {" %txet% ", KEST_SC_COL_TEXT, unknown(" %txet% ")},
        {"% text%", KEST_SC_COL_TEXT, unknown("% text%")},
        // A name with a character after it is no placeholder: a note.
        {"%text%x", KEST_SC_COL_TEXT, ""},
        {"memo ", KEST_SC_COL_TEXT, ""},
    });
}

// A known name typed with the input method on (full-width "％", letters,
// digits or "＿") names no column either: named, saying the name it would
// be, and the column is still not read. A full-width cell that would name
// no known column is text like any other: no note.
TEST_F(ScenarioTables, AHeaderCellInFullWidthCharactersIsNamed) {
    const auto wide = [](const std::string& cell, const char* name) {
        return KnownAs(cell, name, "written in half-width characters");
    };
    ExpectHeaderCells({
        {SJIS("％text％"), KEST_SC_COL_TEXT, wide(SJIS("％text％"), "%text%")},
        {SJIS("％ｔｅｘｔ％"), KEST_SC_COL_TEXT, wide(SJIS("％ｔｅｘｔ％"), "%text%")},
        {SJIS("%text％"), KEST_SC_COL_TEXT, wide(SJIS("%text％"), "%text%")},
        {SJIS("%ｔext%"), KEST_SC_COL_TEXT, wide(SJIS("%ｔext%"), "%text%")},
        // Letter case aside, as every header cell is matched.
        {SJIS("％ＶＯＩＣＥ％"), KEST_SC_COL_VOICE, wide(SJIS("％ＶＯＩＣＥ％"), "%VOICE%")},
        {SJIS("％ｓｔ３＿ｆａｃｅ％"), KEST_SC_COL_STAND_FACE + 3, wide(SJIS("％ｓｔ３＿ｆａｃｅ％"), "%st3_face%")},
        {SJIS("%st3_face％"), KEST_SC_COL_STAND_FACE + 3, wide(SJIS("%st3_face％"), "%st3_face%")},
        {SJIS("　％bg％ "), KEST_SC_COL_BG,
         KnownAs(SJIS("　％bg％ "), "%bg%", "without the blanks around it and written in half-width characters")},
        // No known column however it is read: silent.
        {SJIS("％foo％"), KEST_SC_COL_TEXT, ""},
        {SJIS("％txet％"), KEST_SC_COL_TEXT, ""},
        {SJIS("％text％x"), KEST_SC_COL_TEXT, ""},
        {SJIS("ｔｅｘｔ"), KEST_SC_COL_TEXT, ""},
        {SJIS("％％"), KEST_SC_COL_TEXT, ""},
    });
}

// A first row that names a column twice (a cell copied over its neighbour
// in a spreadsheet) reads the later one, as tables always did, and every
// row loses the earlier without a word: the repeat is named, saying which
// of the two is read, and the reading stays.
TEST_F(ScenarioTables, AColumnNamedTwiceIsNamedAndTheLaterOneRead) {
    const struct {
        std::string header;
        std::string row;
        int column;     // the column named more than once
        int32_t read;   // the cell it reads from, counted from 0
        std::string said;
    } cases[] = {
        {"%line%,%seq%,%text%,%text%", "1,@A,x,y", KEST_SC_COL_TEXT, 3,
         "[t(0)] the first row names the column \"%text%\" twice, in columns 3 and 4 (C and D in a spreadsheet); "
         "the cells of column 4 are read, those of column 3 are not"},
        // Letter case aside, as every header cell is matched.
        {"%line%,%seq%,%Name%,%text%,%NAME%", "1,@A,x,y,z", KEST_SC_COL_NAME, 4,
         "[t(0)] the first row names the column \"%name%\" twice, in columns 3 and 5 (C and E in a spreadsheet); "
         "the cells of column 5 are read, those of column 3 are not"},
        {"%bg%,%line%,%seq%,%bg%,%BG%", "1,1,@A,2,3", KEST_SC_COL_BG, 4,
         "[t(0)] the first row names the column \"%bg%\" 3 times, in columns 1, 4 and 5 (A, D and E in a "
         "spreadsheet); the cells of column 5 are read, those of columns 1 and 4 are not"},
        {"%line%,%seq%,%line%", "1,@A,1", KEST_SC_COL_LINE, 2,
         "[t(0)] the first row names the column \"%line%\" twice, in columns 1 and 3 (A and C in a spreadsheet); "
         "the cells of column 3 are read, those of column 1 are not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        player_->ClearScenarioFiles();
        boxes_.clear();
        ASSERT_EQ(Append({c.header, c.row}), S_OK);
        EXPECT_EQ(boxes_, std::vector<std::string>{c.said});
        EXPECT_EQ(player_->Files().begin()->second->columns[c.column], c.read);
    }
    // Past the 26th column the letters go on as a spreadsheet's do.
    std::string header = "%line%,%seq%,%text%";
    for (int c = 3; c < 27; ++c) header += ",";
    header += "%text%";
    player_->ClearScenarioFiles();
    boxes_.clear();
    ASSERT_EQ(Append({header, "1,@A,x"}), S_OK);
    EXPECT_EQ(boxes_, std::vector<std::string>{
                          "[t(0)] the first row names the column \"%text%\" twice, in columns 3 and 27 (C and AA in "
                          "a spreadsheet); the cells of column 27 are read, those of column 3 are not"});
}

TEST_F(ScenarioTables, FaultyTablesAreReportedAndStayPartlyRegistered) {
    const std::string arrow = SJIS("↓");
    const struct {
        std::vector<std::string> rows;
        HRESULT hr;
        std::vector<std::string> boxes;
        std::vector<std::string> labels;  // beyond the implicit one
    } cases[] = {
        {{"%line%,%text%"}, E_FAIL, {SJIS("[t(0)] seqは必須です")}, {}},
        {{"%text%"}, E_FAIL, {SJIS("[t(0)] seqは必須です"), SJIS("[t(0)] lineは必須です")}, {}},
        {{"%line%,%seq%"}, S_OK, {}, {"__label_N__"}},
        {{"%line%,%seq%,%text%", "1,@A,", ",,text", "3,@B,"},
         E_FAIL,
         {KestFormat(SJIS("[t(2)] 行番号が指定されていません At #%d (%d)"), 0, 2)},
         {"__label_N__", "A"}},
        {{"%line%,%seq%,%text%", "1,@A,", ",,", ",#note,", "2,,text"}, S_OK, {}, {"__label_N__", "A"}},
        {{"%line%,%seq%", ",@A"},
         E_FAIL,
         {KestFormat(SJIS("[t(1)] 行番号行以外でのラベルは不正です [%d]"), 1),
          KestFormat(SJIS("[t(1)] 行番号が指定されていません At #%d (%d)"), 0, 1)},
         {"__label_N__", "A"}},
        {{"%line%,%seq%", arrow + ",@A"},
         S_OK,
         {KestFormat(SJIS("[t(1)] 行番号行以外でのラベルは不正です [%d]"), 1)},
         {"__label_N__", "A"}},
        {{"%line%,%seq%", "1, $go"},
         E_FAIL,
         {std::string(SJIS("[t(1)] シーケンス行に不正な文字列があります。[")) + " $go]"},
         {"__label_N__"}},
        {{"%line%,%seq%", "1,@", "2,*x"}, E_FAIL, {std::string(SJIS("[t(2)] 不正な小ラベルです [")) + "*x]"}, {"__label_N__", ""}},
        {{"%line%,%seq%", "1,@A", "2,@A"},
         E_FAIL,
         {std::string(SJIS("[t(2)] 同名のラベルが存在します[")) + "@A]"},
         {"__label_N__", "A"}},
        // A byte that is not Shift-JIS takes the comma after it as its
        // second byte: named, and the table still read.
        {{"%line%,%seq%,%name%,%text%", "1,@A,N\x94,T"},
         S_OK,
         {"[t(1)] the table has the byte 0x94 in row 1 before a comma, which it takes as the second byte of one "
          "character (is the text Shift-JIS there?)"},
         {"__label_N__", "A"}},
        // A misspelt column is named; the table is still read.
        {{"%line%,%seq%,%txet%,%Vioce%,note", "1,@A,,"},
         S_OK,
         {"[t(0)] the first row names the column \"%txet%\", which is not known; its cells are not read",
          "[t(0)] the first row names the column \"%Vioce%\", which is not known; its cells are not read"},
         {"__label_N__", "A"}},
        // Text that is no table is named for what it is, not for the
        // columns it would lack.
        {{"%line%,%seq%,%text%", "1,@A,\xE3\x81\x82"},
         E_FAIL,
         {"[t(0)] the table is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS"},
         {}},
        {{"\xEF\xBB\xBF%line%,%seq%", "1,@A"},
         E_FAIL,
         {"[t(0)] the table begins with a UTF-8 byte order mark; brumetool sjis writes it as "
          "Shift-JIS without one"},
         {}},
        {{"%line%,%seq%,%text%", "1,@A,", "2,,\"open", "3,,"},
         E_FAIL,
         {"[t(2)] the table has a quote opened in row 2 that is never closed"},
         {}},
        // The quote meant to close a cell taken by a byte that is not
        // Shift-JIS: the byte is named as the cause.
        {{"%line%,%seq%,%text%", "1,@A,", "2,,\"T\x94\"", "3,,"},
         E_FAIL,
         {"[t(2)] the table has a quote opened in row 2 that is never closed; the byte 0x94 in row 2 takes the "
          "quote after it as the second byte of one character (is the text Shift-JIS there?)"},
         {}},
    };
    for (const auto& c : cases) {
        player_->ClearScenarioFiles();
        boxes_.clear();
        EXPECT_EQ(Append(c.rows), c.hr) << c.rows[0];
        // File numbers keep counting across the cases; the messages are
        // written for table 0. Each names the table and the row.
        for (std::string& box : boxes_) {
            size_t at = box.find(" At #");
            if (at != std::string::npos) box.replace(at + 5, box.find(' ', at + 5) - (at + 5), "0");
        }
        EXPECT_EQ(boxes_, c.boxes) << c.rows[0];
        std::vector<std::string> keys;
        for (const auto& [key, label] : player_->Labels())
            keys.push_back(key.rfind("__label_", 0) == 0 ? "__label_N__" : key);
        std::vector<std::string> want = c.labels;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(keys, want) << c.rows[0];
    }
}

// A table read as its line ends are: LF alone ends the rows of a table
// that Linux editors wrote; in a table with CR LF line ends a LF alone is
// part of its cell, as in a page's text on several lines. A LF alone where
// no cell holds one (outside the text and comment columns, or running a
// row into the next) is where a row ended in a copy with LF line ends: the
// table is refused, named with that row. A table of LF rows whose header
// alone ends with CR LF is named as such, at its header; one whose last
// row alone does is read whole.
TEST_F(ScenarioTables, RowsEndAsTheTablesLineEndsDo) {
    const std::string mixed = "[t(%d)] the table has mixed line ends: its rows end with CR LF, but row %d holds a LF "
                              "alone where a row would end";
    const std::string lf_mixed = "[t(%d)] the table has mixed line ends: its rows end with LF alone, but row %d ends "
                                 "with CR LF";
    const struct {
        const char* what;
        std::string text;
        const char* page;  // the text of row 2; none: refused
        int row;           // where it is refused
        bool lf_rows = false;  // named as a table of LF rows
    } cases[] = {
        {"LF", "%line%,%seq%,%text%\n1,@A,\n2,,long line\n3,*s,\n", "long line", 0},
        {"CR LF", "%line%,%seq%,%text%\r\n1,@A,\r\n2,,long\nline\r\n3,*s,\r\n", "long\nline", 0},
        {"a page and its comment on several lines",
         "%line%,%seq%,%text%,%comment%\r\n1,@A,,\r\n2,,\none\ntwo\nthree,a\nnote\r\n3,*s,,\r\n", "one\ntwo\nthree", 0},
        {"a LF in a command", "%line%,%seq%,%text%\r\n1,@A,\r\n2,$go\nB,\r\n3,*s,\r\n", nullptr, 2},
        {"a row ended by LF alone", "%line%,%seq%,%text%\r\n1,@A,\n2,,page\r\n3,*s,\r\n", nullptr, 1},
        {"a row ended by LF alone in its text", "%line%,%seq%,%text%\r\n1,@A,x\n2,,page\r\n3,*s,\r\n", nullptr, 1},
        {"the first row ended by LF alone", "%line%,%seq%,%text%\n1,@A,\r\n2,,page\r\n3,*s,\r\n", nullptr, 0},
        {"the last row ended by LF alone", "%line%,%seq%,%text%\r\n1,@A,\r\n2,,page\r\n3,*s,\n", "page", 0},
        {"the last row ended by LF alone in its text", "%line%,%seq%,%text%\r\n1,@A,\r\n2,,page\r\n3,*s,x\n", "page", 0},
        {"LF rows, the last ended by CR LF", "%line%,%seq%,%text%\n1,@A,\n2,,page\n3,*s,\r\n", "page", 0},
        {"LF rows, the last ended by CR LF in its text", "%line%,%seq%,%text%\n1,@A,\n2,,page\n3,*s,x\r\n", "page",
         0},
        {"LF rows, the header ended by CR LF", "%line%,%seq%,%text%\r\n1,@A,\n2,,page\n3,*s,\n", nullptr, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player_->ClearScenarioFiles();
        boxes_.clear();
        std::string bytes = c.text;
        ref_ptr<KestMemStream> table(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
        if (!c.page) {
            EXPECT_EQ(player_->AppendFile(table.get(), "t"), E_FAIL);
            EXPECT_EQ(boxes_,
                      std::vector<std::string>{KestFormat((c.lf_rows ? lf_mixed : mixed).c_str(), c.row, c.row)});
            EXPECT_TRUE(player_->Files().empty());
            continue;
        }
        ASSERT_EQ(player_->AppendFile(table.get(), "t"), S_OK);
        EXPECT_TRUE(boxes_.empty()) << testing::PrintToString(boxes_);
        const ScenarioFile& f = *player_->Files().begin()->second;
        EXPECT_EQ(f.RowCount(), 5);
        EXPECT_EQ(f.Text(KEST_SC_COL_TEXT, 2), c.page);
        ASSERT_NE(Label("A.s"), nullptr);
        EXPECT_EQ(Label("A.s")->row, 3);
    }
}

TEST_F(ScenarioTables, SecondTableWithTheSameLabelFails) {
    ASSERT_EQ(Append({"%line%,%seq%", "1,@A"}, "one"), S_OK);
    EXPECT_EQ(Append({"%line%,%seq%", "1,@B", "2,@A", "3,@C"}, "two"), E_FAIL);
    EXPECT_EQ(boxes_, std::vector<std::string>{std::string(SJIS("[two(2)] 同名のラベルが存在します[")) + "@A]"});
    ASSERT_NE(Label("B"), nullptr);
    EXPECT_EQ(Label("B")->file_number, 1);
    EXPECT_EQ(Label("A")->file_number, 0);
    EXPECT_EQ(Label("C"), nullptr);
    EXPECT_EQ(player_->Files().size(), 2u);
}

// Read for a check, a table's refused rows are each reported and passed
// over: every label after them, and every table after it, is registered,
// the table is still refused, and each outcome says what the program
// makes of it. Read as played, the list stops at the refused table.
TEST_F(ScenarioTables, EveryTableIsReadForACheckAndTheListStopsAsPlayed) {
    WriteTable("_project.csv", {"%filename%", "one", "two", "gone", "three"});
    WriteTable("one.csv", {"%line%,%seq%", "1,@A"});
    WriteTable("two.csv", {"%line%,%seq%,%text%", "1,@B,", "2,@A,", "3,*s,", "4, $go,", ",,text", "6,@C,", "7,@C,",
                           "8,*t,"});
    WriteTable("three.csv", {"%line%,%seq%", "1,@D"});
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), false), S_OK);
    using State = ScenarioTableOutcome::State;
    struct Want {
        const char* name;
        State state;
        bool after_refusal;
    };
    const struct {
        TableListReading reading;
        std::vector<Want> tables;
    } cases[] = {
        {TableListReading::kEveryTable,
         {{"one", State::kLoaded, false},
          {"two", State::kRefused, false},
          {"gone", State::kMissing, true},
          {"three", State::kLoaded, true}}},
        {TableListReading::kAsPlayed,
         {{"one", State::kLoaded, false},
          {"two", State::kRefused, false},
          {"gone", State::kNotRead, true},
          {"three", State::kNotRead, true}}},
    };
    for (const auto& c : cases) {
        boxes_.clear();
        std::vector<size_t> started;
        const std::vector<ScenarioTableOutcome> outcomes =
            player->LoadTableList(false, c.reading, [&](size_t i) { started.push_back(i); });
        ASSERT_EQ(outcomes.size(), c.tables.size());
        for (size_t i = 0; i < outcomes.size(); ++i) {
            EXPECT_EQ(outcomes[i].name, c.tables[i].name);
            EXPECT_EQ(outcomes[i].state, c.tables[i].state) << c.tables[i].name;
            EXPECT_EQ(outcomes[i].after_refusal, c.tables[i].after_refusal) << c.tables[i].name;
            EXPECT_EQ(outcomes[i].LoadsInProgram(), i == 0) << c.tables[i].name;
        }
        EXPECT_EQ(outcomes[1].path, "scenario/two.csv");
        EXPECT_EQ(outcomes[1].refusal, "a label is defined twice");
        const bool every = c.reading == TableListReading::kEveryTable;
        EXPECT_EQ(outcomes[2].path, every ? "scenario/gone.csv" : "");
        const std::vector<size_t> want_started = every ? std::vector<size_t>{0, 1, 3} : std::vector<size_t>{0, 1};
        EXPECT_EQ(started, want_started);
        std::vector<std::string> reports = {std::string(SJIS("[two(2)] 同名のラベルが存在します[")) + "@A]"};
        if (every) {
            reports.push_back(std::string(SJIS("[two(4)] シーケンス行に不正な文字列があります。[")) + " $go]");
            reports.push_back(KestFormat(SJIS("[two(5)] 行番号が指定されていません At #%d (%d)"), 1, 5));
            reports.push_back(std::string(SJIS("[two(7)] 同名のラベルが存在します[")) + "@C]");
        }
        EXPECT_EQ(boxes_, reports);
        auto label = [&](const char* key) {
            auto it = player->Labels().find(key);
            return it == player->Labels().end() ? nullptr : &it->second;
        };
        ASSERT_NE(label("A"), nullptr);
        EXPECT_EQ(player->Files().at(label("A")->file_number)->name, "one") << "the first one stays";
        for (const char* key : {"B", "A.s", "C", "C.t", "D"}) {
            if (!every && std::string(key) != "B") {
                EXPECT_EQ(label(key), nullptr) << key;
                continue;
            }
            ASSERT_NE(label(key), nullptr) << key;
        }
        if (every) {
            EXPECT_EQ(label("C")->row, 6);
        }
    }
}

TEST_F(ScenarioTables, RemoveScenarioIgnoresLetterCaseAndDropsItsLabels) {
    ASSERT_EQ(Append({"%line%,%seq%", "1,@A"}, "story"), S_OK);
    ASSERT_EQ(Append({"%line%,%seq%", "1,@B"}, "other"), S_OK);
    EXPECT_EQ(player_->RemoveScenario("STORY"), S_OK);
    EXPECT_EQ(Label("A"), nullptr);
    EXPECT_EQ(Label("__label_0__"), nullptr);
    EXPECT_NE(Label("B"), nullptr);
    EXPECT_EQ(player_->RemoveScenario("story"), E_FAIL);
    EXPECT_EQ(player_->Files().size(), 1u);
}

TEST_F(ScenarioTables, ProjectListSkipsMissingTablesAndFallsBackToBcs) {
    WriteTable("_project.csv", {"%filename%", "absent", "packed"});
    ref_ptr<IGStream> csv = TableStream({"%line%,%seq%", "1,@P"});
    KestCsvRead table;
    ASSERT_TRUE(table.Load(csv.get()));
    {
        ref_ptr<KestFileStream> out(new KestFileStream());
        ASSERT_TRUE(out->Open((dir_ / "packed.bcs").c_str(), "wb"));
        ASSERT_TRUE(table.SaveBcs(out.get()));
    }
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings().get(), true), S_OK);
    ASSERT_EQ(player->Files().size(), 1u);
    EXPECT_EQ(player->Files().at(0)->name, "packed");
    ASSERT_TRUE(player->Labels().count("P"));
    EXPECT_EQ(player->Labels().at("P").file_number, 0);
}

TEST_F(ScenarioTables, ProjectLoadStopsAtTheFirstFaultyTable) {
    WriteTable("_project.csv", {"%filename%", "good", "bad", "late"});
    WriteTable("good.csv", {"%line%,%seq%", "1,@G"});
    WriteTable("bad.csv", {"%line%", "1"});
    WriteTable("late.csv", {"%line%,%seq%", "1,@L"});
    ref_ptr<KestScenario> player = NewPlayer();
    EXPECT_EQ(player->Initialize(Settings().get(), true), S_OK);  // a table's failure is not Initialize's
    EXPECT_TRUE(player->Labels().count("G"));
    EXPECT_FALSE(player->Labels().count("L"));
    EXPECT_EQ(player->LoadScenarioFiles(false), E_FAIL);
}

}  // namespace
