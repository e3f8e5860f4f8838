// brumetool's pgx verb: a PNG and an info tree made into a PGX file that
// the loader reads back, and the file shown.
#include <vector>

#include "modules/loader/loader_common.h"
#include "modules/loader/pgx_format.h"
#include "platform/png_file.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// An info tree as text: "+" opens a node, deeper indentation nests, and a value line holds type,
// name and value. Its numbers agree with the 8 by 3 picture of the first test: 2 times 4 is 8
// across, and 3 down.
const char kInfo[] =
    "+ \"info\"\n"
    "      + \"PgxInfo\"\n"
    "            long \"num\" 2\n"
    "            long \"width\" 4\n"
    "            long \"height\" 3\n";

TEST_F(DataVerbs, PgxMakeThenInfoAndLoadBack) {
    std::vector<uint32_t> px(8 * 3);
    // Each pixel differs, so a swapped channel, row or column would show. The largest index, 23,
    // adds 0x172E45, which never reaches the top byte: alpha stays 0x80 throughout.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0x80000000u | uint32_t(i * 0x010203);
    ASSERT_TRUE(platform::SavePng((dir_ / "a.png").string(), 8, 3, px.data(), 8, true));
    Write("info.txt", kInfo);

    ToolRun made = Tool("pgx make " + P("a.png") + " " + P("info.txt") + " " + P("a.pgx"));
    ASSERT_EQ(made.status, 0) << Err();
    const std::string file = Read("a.pgx");
    PgxFile parsed;
    ASSERT_EQ(ParsePgx(reinterpret_cast<const uint8_t*>(file.data()), file.size(), parsed), S_OK);
    EXPECT_EQ(parsed.width, 8u);
    EXPECT_EQ(parsed.flags & kPgxAlpha, kPgxAlpha);
    ASSERT_EQ(parsed.blocks.size(), 1u);
    EXPECT_EQ(parsed.blocks[0].name, "info");
    std::vector<uint32_t> back(px.size());
    // The decoder fills a buffer the caller has sized, here 24 pixels. The comparison after it is
    // exact, so half-transparent colours must come back without rounding.
    ASSERT_EQ(DecodePgxPixels(parsed, back.data()), S_OK);
    EXPECT_EQ(back, px);

    ToolRun info = Tool("pgx info " + P("a.pgx"));
    ASSERT_EQ(info.status, 0) << Err();
    EXPECT_NE(info.out.find("8 x 3, alpha"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("block \"info\""), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("num"), std::string::npos) << info.out;

    // Plain and without info.
    ASSERT_EQ(Tool("pgx make --plain " + P("a.png") + " - " + P("b.pgx")).status, 0) << Err();
    ToolRun plain = Tool("pgx info " + P("b.pgx"));
    // 8 x 3 pixels at 4 bytes each are 96 bytes. The "-" stood in for the info tree, so no block
    // may be listed.
    EXPECT_NE(plain.out.find("plain (96 bytes of pixels)"), std::string::npos) << plain.out;
    EXPECT_EQ(plain.out.find("block"), std::string::npos);
}

TEST_F(DataVerbs, PgxRefusesBadInputAndDamagedFiles) {
    std::vector<uint32_t> px(4, 0xFF000000u);
    ASSERT_TRUE(platform::SavePng((dir_ / "a.png").string(), 2, 2, px.data(), 2, false));
    // The value line has a name but no value; the picture beside it is good, so only the tree can
    // fail the command.
    Write("bad.txt", "+ \"info\"\n  long \"x\"\n");
    Write("notpng.png", "hello");
    EXPECT_EQ(Tool("pgx make " + P("a.png") + " " + P("bad.txt") + " " + P("o.pgx")).status, 1);
    EXPECT_EQ(Tool("pgx make " + P("notpng.png") + " - " + P("o.pgx")).status, 1);
    EXPECT_EQ(Tool("pgx make " + P("missing.png") + " - " + P("o.pgx")).status, 1);
    EXPECT_EQ(Tool("pgx make " + P("a.png") + " - " + P("no/such/dir/o.pgx")).status, 1);
    // Status 2 is for a malformed command line, here one without its output name; the failures
    // above, with well-formed arguments, give 1.
    EXPECT_EQ(Tool("pgx make " + P("a.png") + " -").status, 2);
    EXPECT_EQ(Tool("pgx frob").status, 2);
    EXPECT_EQ(Tool("pgx --help").status, 0);

    ASSERT_EQ(Tool("pgx make " + P("a.png") + " - " + P("a.pgx")).status, 0) << Err();
    std::string file = Read("a.pgx");
    // One byte short of a file just made successfully, so the missing end is the only difference.
    Write("cut.pgx", file.substr(0, file.size() - 1));
    ToolRun cut = Tool("pgx info " + P("cut.pgx"));
    EXPECT_EQ(cut.status, 1);
    EXPECT_NE(Err().find("8004a001"), std::string::npos) << Err();
}

}  // namespace
