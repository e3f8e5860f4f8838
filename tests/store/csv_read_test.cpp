#include "store/csv_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "store/stream.h"
#include "store/support/csv_text.h"

namespace {

using store_test::Parse;

// How rows and cells end. A text with a CR outside quotes ends a row at
// each CR (and the LF right after it) and reads a LF alone as cell text (or
// skips it right after a comma); one with no CR, as Linux editors write
// them, ends a row at each LF.
TEST(CsvParse, RowShapes) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* text;
        Rows rows;  // "" is an empty cell
    };
    const Case cases[] = {
        {"", {{""}}},
        {"a,b\r\n", {{"a", "b"}, {""}}},
        {"a,b", {{"a", "b"}}},
        {"a,b\r\nc\r\nd,e,f", {{"a", "b"}, {"c"}, {"d", "e", "f"}}},
        {",,", {{"", "", ""}}},
        // CR LF line ends: a LF alone belongs to its cell.
        {"a,long\ncell\r\nd\r\n", {{"a", "long\ncell"}, {"d"}, {""}}},
        {"a\r\n\nb", {{"a"}, {"\nb"}}},
        {"a\n\r\nb\r\n", {{"a\n"}, {"b"}, {""}}},
        // However many LF alone beside a CR LF.
        {"a\nb\r\nc\r\n", {{"a\nb"}, {"c"}, {""}}},
        {"a\nb\nc\nd\r\ne\r\n", {{"a\nb\nc\nd"}, {"e"}, {""}}},
        {"%line%,%text%\r\n1,x\ny\nz\r\n2,w\r\n", {{"%line%", "%text%"}, {"1", "x\ny\nz"}, {"2", "w"}, {""}}},
        {"a,\nb\r\nc", {{"a", "b"}, {"c"}}},
        {"\"x\ny\",z\ns\r\nt\r\n", {{"x\ny", "z\ns"}, {"t"}, {""}}},
        // LF line ends: each LF ends a row, a LF in quotes does not.
        {"a\nb,\nc\n", {{"a"}, {"b", ""}, {"c"}, {""}}},
        {"a,\"x\ny\"\nb", {{"a", "x\ny"}, {"b"}}},
        // A CR LF inside quotes only leaves the line ends LF.
        {"a,\"x\r\ny\"\nb\n", {{"a", "x\r\ny"}, {"b"}, {""}}},
        // A CR alone also ends a row; with CR line ends (old Mac editors)
        // a LF alone is cell text, and a CR LF ends a row as well.
        {"a\rb", {{"a"}, {"b"}}},
        {"a\rb\nc", {{"a"}, {"b\nc"}}},
        {"a,x\ny\rc,d\r", {{"a", "x\ny"}, {"c", "d"}, {""}}},
        {"h\r1\r\n2\r3\r", {{"h"}, {"1"}, {"2"}, {"3"}, {""}}},
        // A CR alone ends the last row of a table of CR LF rows.
        {"a\r\nb\r", {{"a"}, {"b"}, {""}}},
        {"a\r\nb\r\r\n", {{"a"}, {"b"}, {""}, {""}}},
        // So does a LF alone with nothing but line ends after it, as a CR
        // there would: a row appended by a shell, or a text ended by LF.
        {"a\r\nb\n", {{"a"}, {"b"}, {""}}},
        {"a\r\nb,\n", {{"a"}, {"b", ""}, {""}}},
        {"a\r\nb\r\n\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\r\nb\n\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\r\nb\n\r\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\rb\n", {{"a"}, {"b"}, {""}}},
        // A CR LF or a CR with only line ends after it ends the last row
        // of a table of LF rows: a row appended by a Windows tool.
        {"a\nb\r\n", {{"a"}, {"b"}, {""}}},
        {"a\nb,\r\n", {{"a"}, {"b", ""}, {""}}},
        {"a\nb\nc\nd\r\n", {{"a"}, {"b"}, {"c"}, {"d"}, {""}}},
        {"a\nb\r", {{"a"}, {"b"}, {""}}},
        {"a\nb\r\n\r\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\nb\r\n\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\nb\n\r\n", {{"a"}, {"b"}, {""}, {""}}},
        {"\"x\ny\",z\ns\r\n", {{"x\ny", "z"}, {"s"}, {""}}},
        {"a\n\"b\r\nc\"\r\n", {{"a"}, {"b\r\nc"}, {""}}},
        // Before anything else it stays in its cell.
        {"a\r\nb\n \n", {{"a"}, {"b\n "}, {""}}},
        // Blank lines at the end are empty rows.
        {"a\r\nb\r\n\r\n", {{"a"}, {"b"}, {""}, {""}}},
        {"a\nb\n\n", {{"a"}, {"b"}, {""}, {""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        KestCsvRead t;
        ASSERT_TRUE(Parse(t, c.text));
        ASSERT_EQ(t.GetRowCount(), int(c.rows.size()));
        size_t widest = 0;
        for (int r = 0; r < t.GetRowCount(); ++r) {
            const std::vector<std::string>& cells = c.rows[size_t(r)];
            widest = std::max(widest, cells.size());
            ASSERT_EQ(t.GetRowWidth(r), int(cells.size())) << "row " << r;
            for (int col = 0; col < int(cells.size()); ++col) {
                EXPECT_EQ(t.GetCellString(col, r), cells[size_t(col)]) << "row " << r << " cell " << col;
                EXPECT_EQ(t.GetCellType(col, r) == KEST_CSV_EMPTY, cells[size_t(col)].empty());
            }
        }
        EXPECT_EQ(t.GetWidestRow(), int(widest));
        // The closing record counts every cell.
        ASSERT_EQ(t.Rows().size(), c.rows.size() + 1);
        EXPECT_EQ(t.Rows().back().count, 0);
        EXPECT_EQ(t.Rows().back().first, t.GetCellCount());
    }
}

// Every cell rule on one table row, as one CSV line.
TEST(CsvParse, CellRules) {
    struct Case {
        const char* cell;
        uint32_t type;
        const char* text;  // GetCellString
    };
    const Case cases[] = {
        {"12", KEST_CSV_INT, "12"},
        {"-3", KEST_CSV_INT, "-3"},
        {"+4", KEST_CSV_INT, "4"},
        {"1.5", KEST_CSV_REAL, "1.500000"},
        {".5", KEST_CSV_REAL, "0.500000"},
        {"5.", KEST_CSV_REAL, "5.000000"},
        {"1.2.3", KEST_CSV_STRING, "1.2.3"},
        {"1e5", KEST_CSV_STRING, "1e5"},
        {"-", KEST_CSV_STRING, "-"},
        {"+-1", KEST_CSV_STRING, "+-1"},
        {" 7", KEST_CSV_STRING, " 7"},
        {"\"5\"", KEST_CSV_INT, "5"},
        {"\"a,b\"", KEST_CSV_STRING, "a,b"},
        {"\"x\"\"y\"", KEST_CSV_STRING, "x\"y"},
        {"\"\"", KEST_CSV_EMPTY, ""},
        {"\"\"\"\"", KEST_CSV_STRING, ""},
        {"\"line\r\nbreak\"", KEST_CSV_STRING, "line\r\nbreak"},
        {"\"line\nbreak\"", KEST_CSV_STRING, "line\nbreak"},
        {"99999999999", KEST_CSV_INT, "2147483647"},
        {"-99999999999", KEST_CSV_INT, "-2147483648"},
        {"", KEST_CSV_EMPTY, ""},
        {"plain", KEST_CSV_STRING, "plain"},
    };
    std::string line;
    for (const Case& c : cases) line += std::string(c.cell) + ",";
    line += "end\r\n";
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, line));
    ASSERT_EQ(t.GetRowWidth(0), int(std::size(cases)) + 1);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].cell);
        EXPECT_EQ(t.GetCellType(i, 0), cases[i].type);
        EXPECT_EQ(t.GetCellString(i, 0), cases[i].text);
    }
}

TEST(CsvParse, ShiftJisCharactersAreWhole) {
    // 表 is 0x95 0x5C and ソ is 0x83 0x5C; neither trail byte is a separator.
    std::string text = std::string(SJIS("表,ソ")) + "\r\nx,y";
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, text));
    EXPECT_EQ(t.GetCellString(0, 0), SJIS("表"));
    EXPECT_EQ(t.GetCellString(1, 0), SJIS("ソ"));
    EXPECT_EQ(t.GetRowWidth(1), 2);
    EXPECT_TRUE(t.StrayLeads().empty());
    EXPECT_EQ(t.StrayLeadText(), "");
    // A lead byte right before the end does not run past the zero byte.
    KestCsvRead u;
    ASSERT_TRUE(Parse(u, "a,\x82"));
    EXPECT_EQ(u.GetCellString(1, 0), "\x82");
    EXPECT_TRUE(u.StrayLeads().empty());
}

// A lead byte before a comma, CR, LF or quote takes it as its second byte,
// as stored tables were always read; the byte is named with its row, since
// the text is most likely not Shift-JIS there and a cell has moved.
TEST(CsvParse, LeadBytesBeforeSeparatorsAreNamed) {
    struct Case {
        const char* text;
        std::vector<std::vector<std::string>> rows;
        std::vector<KestCsvStrayLead> stray;
        const char* says;
    };
    const Case cases[] = {
        {"%name%,%text%\r\nA\x94,B,C\r\n",
         {{"%name%", "%text%"}, {"A\x94,B", "C"}, {""}},
         {{1, 0x94, ','}},
         "has the byte 0x94 in row 1 before a comma, which it takes as the second byte of one character"},
        {"a\r\nb\x81\r\nc,d\r\n", {{"a"}, {"b\x81\r\nc", "d"}, {""}}, {{1, 0x81, '\r'}}, "0x81 in row 1 before a CR"},
        {"a\nb\xE0\nc\n", {{"a"}, {"b\xE0\nc"}, {""}}, {{1, 0xE0, '\n'}}, "0xE0 in row 1 before a LF"},
        {"x\xFC\",y", {{"x\xFC\"", "y"}}, {{0, 0xFC, '"'}}, "0xFC in row 0 before a quote"},
        {"\x94,\r\n\x94,\r\n\x94\r\n",
         {{"\x94,"}, {"\x94,"}, {"\x94\r\n"}},
         {{0, 0x94, ','}, {1, 0x94, ','}, {2, 0x94, '\r'}},
         "0x94 in row 0 before a comma, which it takes as the second byte of one character (is the text "
         "Shift-JIS there?); 2 more such bytes, in rows 1 and 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        auto expect_rows = [&c](const KestCsvRead& t) {
            for (int r = 0; r < int(c.rows.size()); ++r) {
                ASSERT_EQ(t.GetRowWidth(r), int(c.rows[size_t(r)].size())) << "row " << r;
                for (int col = 0; col < t.GetRowWidth(r); ++col)
                    EXPECT_EQ(t.GetCellString(col, r), c.rows[size_t(r)][size_t(col)]) << "row " << r;
            }
        };
        KestCsvRead t;
        ASSERT_TRUE(Parse(t, c.text));
        ASSERT_EQ(t.GetRowCount(), int(c.rows.size()));
        expect_rows(t);
        ASSERT_EQ(t.StrayLeads().size(), c.stray.size());
        for (size_t i = 0; i < c.stray.size(); ++i) {
            EXPECT_EQ(t.StrayLeads()[i].row, c.stray[i].row);
            EXPECT_EQ(t.StrayLeads()[i].lead, c.stray[i].lead);
            EXPECT_EQ(t.StrayLeads()[i].trail, c.stray[i].trail);
        }
        EXPECT_NE(t.StrayLeadText().find(c.says), std::string::npos) << t.StrayLeadText();
        // Read again from the packed form: the same cells; the finding was the text's.
        ref_ptr<KestMemStream> bcs(new KestMemStream());
        ASSERT_TRUE(t.SaveBcs(bcs.get()));
        bcs->Seek(0);
        ASSERT_TRUE(t.Load(bcs.get()));
        expect_rows(t);
        EXPECT_TRUE(t.StrayLeads().empty());
    }
}

TEST(CsvParse, FailuresLeaveTheTable) {
    const char* bad[] = {
        "\"\"\"abc\"",       // quoted text beginning with a doubled quote
        "\"abc\"x,1",        // a quoted cell not closed right before its delimiter
        "\"abc",             // the text ends inside quotes
        "ok\r\n\"a\"\"b\",\"c",
        "a\"b\"c\"",         // a lone quote inside unquoted text
        "a\r\nb\rc\r\n",     // a CR alone in a table of CR LF rows
    };
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        KestCsvRead t;
        EXPECT_FALSE(t.ParseCsvText(text, 0));
        EXPECT_EQ(t.GetRowCount(), 0);
        EXPECT_EQ(t.GetCell(0, 0), nullptr);
        // A table that was loaded keeps its content through a failed pass.
        ASSERT_TRUE(Parse(t, "keep"));
        EXPECT_FALSE(t.ParseCsvText(text, 0));
        EXPECT_FALSE(t.ParseCsvText(text, 1));
        EXPECT_EQ(t.GetCellString(0, 0), "keep");
    }
}

// A text that is no table says what is wrong and where, so that it is not
// taken for a table that lacks its columns. (Column 1 holds text, where a
// LF alone may stand.)
TEST(CsvLoad, FaultsAreNamedWithTheirRow) {
    const std::string sjis = std::string("%line%,%text%\r\n1,") + SJIS("表") + "\r\n";
    struct Case {
        std::string text;
        KestCsvFault fault;
        int32_t row;
        const char* says;
    };
    const Case cases[] = {
        {sjis, KestCsvFault::kNone, 0, ""},
        {"%line%,%seq%\r\n1,@A\r\n", KestCsvFault::kNone, 0, ""},
        {"\xEF\xBB\xBF%line%,%seq%\r\n1,@A\r\n", KestCsvFault::kByteOrderMark, 0,
         "begins with a UTF-8 byte order mark; brumetool sjis writes it as Shift-JIS without one"},
        {"%line%,%text%\n1,\xE8\xA1\xA8\n", KestCsvFault::kNotShiftJis, 0,
         "is UTF-8, not Shift-JIS; brumetool sjis writes it as Shift-JIS"},
        {"a\r\nb,\"open\r\nc\r\n", KestCsvFault::kOpenQuote, 1, "has a quote opened in row 1 that is never closed"},
        {"a\nb\nx\"y\"z\n", KestCsvFault::kStrayQuote, 2,
         "has a quote in row 2 that neither opens nor closes a quoted cell"},
        // A byte that is not Shift-JIS before a closing quote takes the
        // quote: the byte is named as the cause, in the cell or at the end
        // of the row, whether the quotes then never close or pair wrongly.
        {"a\r\n\"abc\x94\",next\r\nc\r\n", KestCsvFault::kOpenQuote, 1,
         "has a quote opened in row 1 that is never closed; the byte 0x94 in row 1 takes the quote after it as "
         "the second byte of one character (is the text Shift-JIS there?)"},
        {"a\r\nb,\"ab\x81\"\r\nc\r\n", KestCsvFault::kOpenQuote, 1,
         "has a quote opened in row 1 that is never closed; the byte 0x81 in row 1 takes the quote after it as "
         "the second byte of one character (is the text Shift-JIS there?)"},
        {"a\r\n\"abc\x94\"\r\n\"x,y\r\n", KestCsvFault::kStrayQuote, 1,
         "has a quote in row 1 that neither opens nor closes a quoted cell; the byte 0x94 in row 1 takes the quote "
         "after it as the second byte of one character (is the text Shift-JIS there?)"},
        // One in a cell that closes is no cause of a later open quote.
        {"x\xFC\",y\r\nb,\"open\r\n", KestCsvFault::kOpenQuote, 1, "has a quote opened in row 1 that is never closed"},
        // A CR alone inside a table of CR LF rows, counted as every CR
        // ends a row, before any quote the split moved; one ending the last
        // row, or among rows of CR alone, ends its row as meant.
        {"%line%,%text%\r\n1,long\ncell\r\n2,a\rb\r\n3,\"c\r\n", KestCsvFault::kLoneCr, 2,
         "has a CR alone in row 2, where its rows end with CR LF (a CR alone ends a row)"},
        {"a\rb\r\nc\r\n", KestCsvFault::kLoneCr, 0,
         "has a CR alone in row 0, where its rows end with CR LF (a CR alone ends a row)"},
        {"%line%,%text%\r\n1,a\r\n2,b\r", KestCsvFault::kNone, 0, ""},
        {"%line%,%text%\r1,a\r\n2,b\r", KestCsvFault::kNone, 0, ""},
        // A row ended by LF alone after a quoted cell fails its quotes:
        // named for the line end, at the first row when a LF stands there.
        {"h1,h2\r\n1,\"a,b\"\n2,c\r\n", KestCsvFault::kMixedLineEnds, 1,
         "has mixed line ends: its rows end with CR LF, but row 1 holds a LF alone where a row would end"},
        {"h1,h2\n\"a,b\"\n2,c\r\n3,d\r\n", KestCsvFault::kMixedLineEnds, 0,
         "has mixed line ends: its rows end with CR LF, but row 0 holds a LF alone where a row would end"},
        // A table of LF rows, its first row among them, with a row pasted
        // with CR LF or CR: named at that row, counted as LF rows are. Line
        // ends in quotes are no row's; a LF alone at the end ends a row.
        {"h1,h2\n1,\"a,b\"\n2,c\r\n3,d\n", KestCsvFault::kMixedLineEnds, 2,
         "has mixed line ends: its rows end with LF alone, but row 2 ends with CR LF"},
        {"h1,h2\n1,a\n2,b\n3,c\r\n4,d\n", KestCsvFault::kMixedLineEnds, 3,
         "has mixed line ends: its rows end with LF alone, but row 3 ends with CR LF"},
        {"h1,h2\n1,\"a\r\nb\nc\"\n2,b\n3,c\r\n4,d\n", KestCsvFault::kMixedLineEnds, 3,
         "has mixed line ends: its rows end with LF alone, but row 3 ends with CR LF"},
        {"h1,h2\n1,a\n2,b\r3,c\n", KestCsvFault::kMixedLineEnds, 2,
         "has mixed line ends: its rows end with LF alone, but row 2 ends with CR"},
        {"h\n1\n2\n3\r\n4\r5\n", KestCsvFault::kMixedLineEnds, 3,
         "has mixed line ends: its rows end with LF alone, but row 3 ends with CR LF"},
        {"%line%,%seq%\n1,@A\n2,,x\r\n3,,y\n", KestCsvFault::kMixedLineEnds, 2,
         "has mixed line ends: its rows end with LF alone, but row 2 ends with CR LF"},
        // So is one whose header alone ends with CR LF or CR, at row 0.
        {"h1,h2\r\n1,a\n2,b\n", KestCsvFault::kMixedLineEnds, 0,
         "has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF"},
        {"h1,h2\r\n1,a\n2,b\n3,c\n4,d\r\n", KestCsvFault::kMixedLineEnds, 0,
         "has mixed line ends: its rows end with LF alone, but row 0 ends with CR LF"},
        {"h1,h2\r1,a\n2,b\n3,c\n", KestCsvFault::kMixedLineEnds, 0,
         "has mixed line ends: its rows end with LF alone, but row 0 ends with CR"},
        // One whose last row alone ends with CR LF, or CR, reads whole.
        {"h1,h2\n1,\"a,b\"\n2,c\r\n", KestCsvFault::kNone, 0, ""},
        {"h1,h2\n1,\"a\r\nb\nc\"\n2,b\n3,c\r\n", KestCsvFault::kNone, 0, ""},
        {"%line%,%seq%\n1,@A\n2,,x\r", KestCsvFault::kNone, 0, ""},
        // Pages on several lines outnumber the rows of a CR LF table,
        // which is named as such when a LF stands in a command.
        {"%line%,%text%\r\n1,a\nb\nc\nd\r\n", KestCsvFault::kNone, 0, ""},
        {"%line%,%text%\r\n1,a\nb\nc\nd\r\n2\n3,x\r\n", KestCsvFault::kMixedLineEnds, 2,
         "has mixed line ends: its rows end with CR LF, but row 2 holds a LF alone where a row would end"},
        {"h1,h2\r1,x\n\"a\"\r", KestCsvFault::kMixedLineEnds, 1,
         "has mixed line ends: its rows end with CR, but row 1 holds a LF alone where a row would end"},
        // A header and one row of CR LF rows, the row with a LF alone.
        {"%line%,%text%\r\n1\n2,a\r\n", KestCsvFault::kMixedLineEnds, 1,
         "has mixed line ends: its rows end with CR LF, but row 1 holds a LF alone where a row would end"},
        // Line ends inside quotes, or taken by a lead byte, are no row's.
        {"%line%,%text%\n1,\"a\r\nb\rc\"\n2,x\n", KestCsvFault::kNone, 0, ""},
        {"%line%,%text%\n1,b\x81\r\n2,x\n", KestCsvFault::kNone, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        KestCsvRead t;
        std::string bytes = c.text;
        ref_ptr<IGStream> s(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
        EXPECT_EQ(t.Load(s.get()) && t.AcceptLoneLfs([](int32_t column) { return column == 1; }),
                  c.fault == KestCsvFault::kNone);
        EXPECT_EQ(t.Fault(), c.fault);
        EXPECT_EQ(t.FaultRow(), c.row);
        EXPECT_EQ(t.FaultText(), c.says);
        // The fault outlives the emptying a caller does next.
        t.Clear();
        EXPECT_EQ(t.Fault(), c.fault);
    }
}

// In a table of CR rows a LF alone is read as cell text, which is what a
// page's text on several lines is; where no cell can hold one (the first
// row, a row it makes wider than the first, a column of no text) it stands
// where a row ended in a copy with LF line ends, and the table is named
// with that row. LFs in quotes, taken by a lead byte, or in a table of LF
// rows are none of these.
TEST(CsvLoad, LoneLfsWhereRowsWouldEndAreNamed) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<int32_t> text_columns;
        int32_t row;  // -1: accepted
        std::vector<KestCsvLoneLf> lfs;
    };
    const Case cases[] = {
        {"a text column on three lines", "%line%,%text%\r\n1,a\nb\nc\r\n2,d\r\n", {1}, -1, {{1, 1}, {1, 1}}},
        {"a text begun on its own line", "%line%,%text%\r\n1,\nabc\r\n", {1}, -1, {{1, 1}}},
        {"the same LF in a column of no text", "%line%,%text%\r\n1,a\nb\r\n", {0}, 1, {{1, 1}}},
        {"a LF in the first row", "%no%,\n%file%\r\n1,a\r\n", {0, 1}, 0, {{0, 1}}},
        {"a row ended by LF runs into the next", "h1,h2\r\n1,a\n2,b\r\n3,c\r\n", {0, 1}, 1, {{1, 1}}},
        {"a row ended by a comma and LF", "h1,h2\r\n1,\n2,x\r\n", {0, 1}, 1, {{1, 1}}},
        {"a table of LF rows with one CR LF", "h1,h2\n1,a\r\n2,b\r\n", {0, 1}, 0, {{0, 1}}},
        {"a table of LF rows whose last row ends with CR LF", "h1,h2\n1,a\r\n", {}, -1, {}},
        {"a LF before blank lines and a row", "h1,h2\r\n1,a\n\n2,b\r\n", {}, 1, {{1, 1}, {1, 1}}},
        {"the last row ended by LF", "h1,h2\r\n1,a\r\n2,b\n", {}, -1, {}},
        {"the last row ended by a comma and LF", "h1,h2,\r\n1,a,\r\n2,b,\n", {}, -1, {}},
        {"a CR LF table ended by an empty line of LF", "h1,h2\r\n1,a\r\n\n", {}, -1, {}},
        {"in quotes", "h1,h2\r\n1,\"a\nb\"\r\n", {}, -1, {}},
        {"taken by a lead byte", "h1,h2\r\n1,a\x81\nb\r\n", {}, -1, {}},
        {"after a CR taken by a lead byte", "h1,h2\r\n1,a\x81\r\n2,b\r\n", {}, -1, {}},
        {"LF rows", "h1,h2\n1,a\n2,b\n", {}, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KestCsvRead t;
        ASSERT_TRUE(Parse(t, c.text));
        ASSERT_EQ(t.LoneLfs().size(), c.lfs.size());
        for (size_t i = 0; i < c.lfs.size(); ++i) {
            EXPECT_EQ(t.LoneLfs()[i].row, c.lfs[i].row) << i;
            EXPECT_EQ(t.LoneLfs()[i].column, c.lfs[i].column) << i;
        }
        const int32_t rows = t.GetRowCount();
        const bool accepted = t.AcceptLoneLfs([&c](int32_t column) {
            return std::find(c.text_columns.begin(), c.text_columns.end(), column) != c.text_columns.end();
        });
        EXPECT_EQ(accepted, c.row < 0);
        // The cells are left as read; what is wrong is the fault.
        EXPECT_EQ(t.GetRowCount(), rows);
        if (accepted) {
            EXPECT_EQ(t.Fault(), KestCsvFault::kNone);
            continue;
        }
        EXPECT_EQ(t.Fault(), KestCsvFault::kMixedLineEnds);
        EXPECT_EQ(t.FaultRow(), c.row);
        EXPECT_EQ(t.FaultText(), "has mixed line ends: its rows end with CR LF, but row " + std::to_string(c.row) +
                                     " holds a LF alone where a row would end");
    }
    // Rows of CR alone are named as such.
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, "h1,h2\r1,a\nb\r"));
    EXPECT_TRUE(t.AcceptLoneLfs([](int32_t column) { return column == 1; }));
    EXPECT_FALSE(t.AcceptLoneLfs([](int32_t) { return false; }));
    EXPECT_EQ(t.FaultText(),
              "has mixed line ends: its rows end with CR, but row 1 holds a LF alone where a row would end");
}

TEST(CsvLoad, Utf8IsToldFromShiftJis) {
    struct Case {
        std::string text;
        bool utf8;
    };
    const Case cases[] = {
        {"plain ascii,1\r\n", false},
        {"\xE3\x81\x82,\xE8\xA1\xA8", true},
        {SJIS("あいう、表示。ソ"), false},
        {"\xC0\x80", false},          // an overlong form
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xE3\x81", false},          // cut short
        {"\xB1\xB2", false},          // half-width kana
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KestCsvLooksUtf8(c.text.data(), c.text.size()), c.utf8);
    }
}

TEST(CsvParse, PassOneNeedsItsSizes) {
    KestCsvRead t;
    EXPECT_FALSE(t.ParseCsvText("a,b", 1));
    ASSERT_TRUE(t.ParseCsvText("a", 0));
    // Text with more cells than counted must not write past the tables.
    EXPECT_FALSE(t.ParseCsvText("a,b,c\r\nd", 1));
    EXPECT_FALSE(t.ParseCsvText("aaaaaaaaaaaaaaaaaaaa", 1));
}

TEST(CsvGetters, ConversionsAndMissingCells) {
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, "1.5,-2.7,3.7,  -12abc,x,,4,2.5e3q,99999999999999999999"));
    EXPECT_EQ(t.GetCellString(0, 0), "1.500000");
    EXPECT_EQ(t.GetCellInt(1, 0), -2);
    EXPECT_EQ(t.GetCellInt(2, 0), 3);
    EXPECT_FLOAT_EQ(t.GetCellReal(2, 0), 3.7f);
    EXPECT_EQ(t.GetCellInt(3, 0), -12);
    EXPECT_FLOAT_EQ(t.GetCellReal(3, 0), -12.0f);
    EXPECT_EQ(t.GetCellInt(4, 0), 0);
    EXPECT_EQ(t.GetCellReal(4, 0), 0.0f);
    EXPECT_EQ(t.GetCellInt(5, 0), 0);
    EXPECT_FLOAT_EQ(t.GetCellReal(6, 0), 4.0f);
    EXPECT_FLOAT_EQ(t.GetCellReal(7, 0), 2500.0f);
    EXPECT_EQ(t.GetCellInt(7, 0), 2);
    EXPECT_EQ(t.GetCellInt(8, 0), 2147483647);
    // Hex and named values are not decimal numbers.
    EXPECT_EQ(KestCsvTextToReal("0x10"), 0.0f);
    EXPECT_EQ(KestCsvTextToReal("inf"), 0.0f);
    EXPECT_EQ(KestCsvTextToInt("\t+17z"), 17);
    EXPECT_EQ(KestCsvTextToInt("-"), 0);

    for (auto [col, row] : {std::pair{9, 0}, std::pair{-1, 0}, std::pair{0, -1}, std::pair{0, 1}}) {
        EXPECT_EQ(t.GetCell(col, row), nullptr);
        EXPECT_EQ(t.GetCellString(col, row), "");
        EXPECT_EQ(t.GetCellInt(col, row), 0);
        EXPECT_EQ(t.GetCellReal(col, row), 0.0f);
        EXPECT_EQ(t.GetCellType(col, row), KEST_CSV_EMPTY);
    }
    EXPECT_EQ(t.GetRowWidth(-1), 0);
    EXPECT_EQ(t.GetRowWidth(1), 0);
}

TEST(CsvGetters, HugeRealsClampWhenReadAsIntegers) {
    std::string big = "1" + std::string(45, '0') + ".5";
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, big + ",-" + big + ",3000000000.0"));
    EXPECT_EQ(t.GetCellType(0, 0), KEST_CSV_REAL);
    EXPECT_EQ(t.GetCellInt(0, 0), 2147483647);
    EXPECT_EQ(t.GetCellInt(1, 0), -2147483647 - 1);
    EXPECT_EQ(t.GetCellInt(2, 0), 2147483647);
    EXPECT_EQ(t.GetCellString(0, 0), "inf");
}

TEST(CsvParse, PoolIsSizedByTheCountingPass) {
    KestCsvRead t;
    ASSERT_TRUE(Parse(t, "ab,1,\"c\"\"\"\r\nd"));
    // "ab", "c\"", "d", each with its zero byte, then widest-row spare bytes.
    EXPECT_EQ(t.Pool().size(), 3u + 3u + 2u + 3u);
    EXPECT_EQ(std::string(t.Pool().data(), 8), std::string("ab\0c\"\0d\0", 8));
    EXPECT_EQ(t.GetCellString(2, 0), "c\"");
}

}  // namespace
