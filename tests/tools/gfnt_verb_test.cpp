// brumetool's gfnt verb, run as the program itself on a scratch folder.
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

}  // namespace

// A good request for help exits 0 with the usage on standard output, while a bad command line
// exits 2 with the usage in the error text.
TEST_F(DataVerbs, GfntUsage) {
    ToolRun help = Tool("gfnt --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: brumetool gfnt make"), std::string::npos);
    // In order: an unknown subcommand, a missing --size, a code range that runs backwards, a
    // refused supersample value and one file too many for info.
    const char* bad[] = {"gfnt frob", "gfnt make --face IPAGothic out.gfnt",
                         "gfnt make --face IPAGothic --size 16 --codes 7E-20 o",
                         "gfnt make --face IPAGothic --size 16 --supersample 17 o", "gfnt info a b"};
    for (const char* args : bad) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(Err().find("usage:"), std::string::npos) << args;
    }
}

TEST_F(DataVerbs, GfntMakesASubsetAndDescribesIt) {
    Write("text.txt", "あい\nＡ");
    ToolRun make = Tool("gfnt make --face 'ＭＳ ゴシック' --size 16 --codes 41-43,8140 --text " + P("text.txt") + " " +
                        P("sub.gfnt"));
    ASSERT_EQ(make.status, 0) << Err();
    // The command asks for ＭＳ ゴシック, so this passes only where that name resolves to IPAGothic.
    EXPECT_NE(make.out.find("IPAGothic"), std::string::npos) << make.out;
    EXPECT_EQ(Read("sub.gfnt").substr(0, 4), "GFNT");

    ToolRun info = Tool("gfnt info --list " + P("sub.gfnt"));
    ASSERT_EQ(info.status, 0) << Err();
    // A, B, C, the ideographic space, あ, い, Ａ.
    EXPECT_NE(info.out.find("7 glyphs"), std::string::npos) << info.out;
    // The span runs from the lowest code, A at 41, to the highest, い at 82A2; Ａ at 8260 falls
    // inside it, and the newline in the text adds no glyph.
    EXPECT_NE(info.out.find("codes 0041-82A2"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("82A0 advance 16 height 16 ascent 14"), std::string::npos) << info.out;

    // Only the fourth byte differs from the GFNT signature checked above. Unusable input files
    // give 1, not the 2 of a usage error.
    Write("bad.gfnt", "GFNX" + std::string(40, '\0'));
    EXPECT_EQ(Tool("gfnt info " + P("bad.gfnt")).status, 1);
    EXPECT_EQ(Tool("gfnt info " + P("missing.gfnt")).status, 1);
    // Codes the face has no glyph for write nothing.
    EXPECT_EQ(Tool("gfnt make --face IPAGothic --size 16 --codes F040-F04F " + P("none.gfnt")).status, 1);
    EXPECT_EQ(Tool("gfnt make --face IPAGothic --size 0 " + P("none.gfnt")).status, 2);
}
