// brumetool's bcs, seal and unseal verbs, run as the program itself on a scratch folder.
#include "tools/verb_runner.h"

#include <set>

#include "core/interface_mng.h"
#include "store/csv_read.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

TEST_F(DataVerbs, TableVerbsHelpAndBadUsage) {
    for (const char* verb : {"bcs", "seal", "unseal"}) {
        ToolRun r = Tool(std::string(verb) + " --help");
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_NE(r.out.find("usage: brumetool"), std::string::npos) << verb;
        EXPECT_NE(Tool("--help").out.find(verb), std::string::npos) << verb;
    }
    for (const char* args : {"bcs", "bcs a", "bcs a b c", "seal", "seal a", "unseal a", "unseal a b c"}) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(Err().find("usage:"), std::string::npos) << args;
    }
}

TEST_F(DataVerbs, BcsFromCsv) {
    // A page on two lines is packed as it reads.
    const std::string csv = "%line%,%text%\r\n1,\"a,b\"\r\n2,1.5\r\n3,two\nlines\r\n";
    Write("t.csv", csv);
    ToolRun r = Tool("bcs " + P("t.csv") + " " + P("t.bcs"));
    ASSERT_EQ(r.status, 0) << Err();
    std::string bcs = Read("t.bcs");
    ASSERT_GE(bcs.size(), 24u);
    EXPECT_EQ(bcs.substr(0, 4), std::string("BCS\0", 4));

    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    {
        KestCsvRead text, packed;
        ASSERT_TRUE(text.ParseCsvText(csv.c_str(), 0) && text.ParseCsvText(csv.c_str(), 1));
        ASSERT_TRUE(packed.LoadBcs(reinterpret_cast<const uint8_t*>(bcs.data()), uint32_t(bcs.size())));
        EXPECT_EQ(packed.GetRowCount(), text.GetRowCount() + 1);
        for (int row = 0; row < text.GetRowCount(); ++row)
            for (int col = 0; col < 2; ++col)
                EXPECT_EQ(packed.GetCellString(col, row), text.GetCellString(col, row));
    }
    ReleaseInterfaceManager();

    Write("bad.csv", "a,\"unclosed\r\n");
    ToolRun bad = Tool("bcs " + P("bad.csv") + " " + P("bad.bcs"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(Err().find("not a valid table"), std::string::npos) << Err();
    EXPECT_FALSE(fs::exists(dir_ / "bad.bcs"));
    EXPECT_EQ(Tool("bcs " + P("none.csv") + " " + P("x.bcs")).status, 1);
}

// A LF alone with only line ends after it ends the last row, as a CR
// there would: the packed table is the one the program reads.
TEST_F(DataVerbs, BcsPacksALastRowEndedByLf) {
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    const struct {
        const char* end;
        const char* cr_end;  // the same end with a CR in place of the LF
    } cases[] = {{"\n", "\r"}, {"\r\n\n", "\r\n\r"}, {",\n", ",\r"}};
    for (const auto& [end, cr_end] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string head = "%no%,%filename%\r\n1,a.pgx\r\n2,b.pgx";
        Write("t.csv", head + end);
        ASSERT_EQ(Tool("bcs " + P("t.csv") + " " + P("t.bcs")).status, 0) << Err();
        const std::string bcs = Read("t.bcs");
        KestCsvRead packed, cr;
        ASSERT_TRUE(packed.LoadBcs(reinterpret_cast<const uint8_t*>(bcs.data()), uint32_t(bcs.size())));
        const std::string cr_text = head + cr_end;
        ASSERT_TRUE(cr.ParseCsvText(cr_text.c_str(), 0) && cr.ParseCsvText(cr_text.c_str(), 1));
        EXPECT_EQ(packed.GetCellString(1, 2), "b.pgx");
        ASSERT_EQ(packed.GetRowCount(), cr.GetRowCount() + 1);
        for (int row = 0; row < cr.GetRowCount(); ++row) {
            EXPECT_EQ(packed.GetRowWidth(row), cr.GetRowWidth(row)) << row;
            for (int col = 0; col < cr.GetRowWidth(row); ++col)
                EXPECT_EQ(packed.GetCellString(col, row), cr.GetCellString(col, row)) << row;
        }
    }
    ReleaseInterfaceManager();
}

// A table of LF rows whose last row ends with CR LF (appended by a Windows
// tool) or CR packs as the table of LF rows it is.
TEST_F(DataVerbs, BcsPacksALfTableWhoseLastRowEndsWithCrLf) {
    const struct {
        const char* end;
        const char* lf_end;  // the same end with LF alone
    } cases[] = {{"\r\n", "\n"},       {"\r", "\n"},         {"\r\n\r\n", "\n\n"},
                 {"\r\n\n", "\n\n"}, {"\n\r\n", "\n\n"}, {",\r\n", ",\n"}};
    for (const auto& [end, lf_end] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        const std::string head = "%no%,%filename%\n1,a.pgx\n2,b.pgx";
        Write("t.csv", head + end);
        ASSERT_EQ(Tool("bcs " + P("t.csv") + " " + P("t.bcs")).status, 0) << Err();
        Write("lf.csv", head + lf_end);
        ASSERT_EQ(Tool("bcs " + P("lf.csv") + " " + P("lf.bcs")).status, 0) << Err();
        EXPECT_EQ(Read("t.bcs"), Read("lf.bcs"));
    }
}

// A lead byte that takes a comma, CR, LF or quote as its second byte: the
// packed table would hold the cells as misread. The byte is named as the
// check names it, and an earlier OUT stays whole.
TEST_F(DataVerbs, BcsRefusesALeadByteThatTakesASeparator) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"%line%,%text%\r\n1,a\x94,b\r\n",
         "t.csv: the table has the byte 0x94 in row 1 before a comma, which it takes as the second byte of one "
         "character (is the text Shift-JIS there?)"},
        {"%line%,%text%\r\n1,a\x81\r\n2,b\r\n", "t.csv: the table has the byte 0x81 in row 1 before a CR"},
        {"%line%,%text%\r\n1,a\x94\"\r\n", "t.csv: the table has the byte 0x94 in row 1 before a quote"},
    };
    for (const auto& c : cases) ExpectBcsRefuses(c.text, c.said);
}

// A text that does not read as a table is named for what is wrong with it,
// with its row, as the program and the check name it.
TEST_F(DataVerbs, BcsNamesWhyATableDoesNotRead) {
    const struct {
        const char* text;
        const char* said;
    } cases[] = {
        {"a,\"unclosed\r\n", "t.csv is not a valid table (it has a quote opened in row 0 that is never closed)"},
        // A LF alone where a row would end, whatever the table's columns.
        {"%name%\n%j%\r\n%c%\n",
         "t.csv is not a valid table (it has mixed line ends: its rows end with LF alone, but row 1 ends with CR "
         "LF)"},
        {"%name%\n%j%\r\n%c%\r\n",
         "t.csv is not a valid table (it has mixed line ends: its rows end with CR LF, but row 0 holds a LF alone "
         "where a row would end)"},
        {"%no%,%filename%\r\n1,a.pgx\n2,b.pgx\n",
         "t.csv is not a valid table (it has mixed line ends: its rows end with LF alone, but row 0 ends with CR "
         "LF)"},
        {"%line%,%text%\r\n1,a\n2,b\r\n",
         "t.csv is not a valid table (it has mixed line ends: its rows end with CR LF, but row 1 holds a LF alone "
         "where a row would end)"},
        {"%line%,%text%\r\n1,a\rb\r\n", "t.csv is not a valid table (it has a CR alone in row 1, where its rows end "
                                          "with CR LF (a CR alone ends a row))"},
        {"%line%,%text%\n1,\xE8\xA1\xA8\n", "t.csv is not a valid table (it is UTF-8, not Shift-JIS"},
    };
    for (const auto& c : cases) ExpectBcsRefuses(c.text, c.said);
}

TEST_F(DataVerbs, SealAndUnseal) {
    std::string content;
    for (int i = 0; i < 300; ++i) content.push_back(char(i * 7));
    Write("plain", content);
    ASSERT_EQ(Tool("seal " + P("plain") + " " + P("sealed")).status, 0) << Err();
    EXPECT_NE(Read("sealed").substr(16), content);
    ASSERT_EQ(Tool("unseal " + P("sealed") + " " + P("back")).status, 0) << Err();
    EXPECT_EQ(Read("back"), content);

    // Short content comes back padded to 100 bytes.
    Write("short", "abc");
    ASSERT_EQ(Tool("seal " + P("short") + " " + P("short.sealed")).status, 0);
    ASSERT_EQ(Tool("unseal " + P("short.sealed") + " " + P("short.back")).status, 0);
    EXPECT_EQ(Read("short.back"), "abc" + std::string(97, '\0'));

    std::string damaged = Read("sealed");
    damaged[8] ^= 1;  // a checksum byte
    Write("damaged", damaged);
    EXPECT_EQ(Tool("unseal " + P("damaged") + " " + P("x")).status, 1);
    EXPECT_NE(Err().find("not a sealed file"), std::string::npos) << Err();
    Write("tiny", "0123");
    EXPECT_EQ(Tool("unseal " + P("tiny") + " " + P("x")).status, 1);
    EXPECT_EQ(Tool("seal " + P("none") + " " + P("x")).status, 1);
}

// Two unseals into one OUT at once (a parallel build given the same target
// twice): each writes through a temporary file of its own, both succeed,
// and OUT is one of the two contents whole.
TEST_F(DataVerbs, UnsealsIntoOneOutAtOnceAllSucceed) {
    for (const char* name : {"a", "b"}) {
        std::string content;
        for (int i = 0; i < 1 << 20; ++i) content.push_back(char(i * (name[0] == 'a' ? 7 : 13) >> 3));
        Write(name, content);
        ASSERT_EQ(Tool("seal " + P(name) + " " + P(std::string(name) + ".sealed")).status, 0) << Err();
    }
    const std::string unseal = std::string(BRUME_BINARY_DIR) + "/brumetool unseal ";
    // Each pair's two exit statuses and whether OUT is whole, one line a pair.
    const std::string pairs =
        "for i in $(seq 20); do "
        "  " + unseal + P("a.sealed") + " " + P("out") + " 2>>" + P("err") + " & one=$!; "
        "  " + unseal + P("b.sealed") + " " + P("out") + " 2>>" + P("err") + " & two=$!; "
        "  wait $one; s1=$?; wait $two; s2=$?; "
        "  if cmp -s " + P("out") + " " + P("a") + " || cmp -s " + P("out") + " " + P("b") +
        "; then echo \"$s1 $s2 whole\"; else echo \"$s1 $s2 torn\"; fi; "
        "done";
    Write("pairs.sh", pairs + "\n");
    // A generous bound, against a hang only.
    FILE* p = ::popen(("timeout 600 sh " + P("pairs.sh")).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string lines;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) lines.append(buf, n);
    ASSERT_EQ(::pclose(p), 0);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "0 0 whole\n";
    EXPECT_EQ(lines, expected) << Read("err");
    EXPECT_EQ(Read("err"), "");
    // Nothing but the files the test made.
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a", "a.sealed", "b", "b.sealed", "err", "out", "pairs.sh", "stderr"}));
}

// An OUT that is a link is written where it leads, and stays a link: a
// link to /proc/self/fd/1 (as /dev/stdout is) with standard output sent to
// a file or a pipe, a relative link to a file elsewhere, a chain of them.
TEST_F(DataVerbs, UnsealIntoALinkWritesWhereItLeads) {
    std::string content;
    for (int i = 0; i < 600; ++i) content.push_back(char(i * 11 >> 2));
    Write("plain", content);
    ASSERT_EQ(Tool("seal " + P("plain") + " " + P("sealed")).status, 0) << Err();
    fs::create_directories(dir_ / "elsewhere");
    fs::create_symlink("/proc/self/fd/1", dir_ / "stdout");
    fs::create_symlink("elsewhere/data", dir_ / "data");
    fs::create_symlink("data", dir_ / "chain");
    const struct {
        const char* what;
        std::string args;
        std::string link;
        std::string file;  // "" for the tool's standard output
    } cases[] = {
        {"standard output to a file", P("stdout") + " > " + P("out.bin"), "stdout", "out.bin"},
        {"standard output to a pipe", P("stdout"), "stdout", ""},
        {"a link to a file elsewhere", P("data"), "data", "elsewhere/data"},
        {"a chain of links", P("chain"), "chain", "elsewhere/data"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(dir_ / "elsewhere" / "data");
        const fs::path link = dir_ / c.link;
        const std::string to = fs::read_symlink(link).string();
        const ToolRun run = Tool("unseal " + P("sealed") + " " + c.args);
        EXPECT_EQ(run.status, 0) << Err();
        EXPECT_EQ(c.file.empty() ? run.out : Read(c.file), content);
        EXPECT_TRUE(fs::is_symlink(link));
        if (fs::is_symlink(link)) {
            EXPECT_EQ(fs::read_symlink(link).string(), to);
        }
    }
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"chain", "data", "elsewhere", "out.bin", "plain", "sealed", "stderr",
                                            "stdout"}));
}

}  // namespace
