// brumetool's paint verb: each command's pixels, the same bytes for the
// same recipe (the demo's pictures are rebuilt, never stored), and bad
// recipes refused by line; the sjis verb that writes the demo's tables.
#include <vector>

#include "platform/png_file.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

class PaintVerb : public DataVerbs {
protected:
    // Paints the recipe; the status, with the picture in px_ when it is 0.
    int Paint(const std::string& recipe, const std::string& out = "out.png") {
        Write("r.recipe", recipe);
        const ToolRun run = Tool("paint " + P("r.recipe") + " " + P(out));
        if (run.status == 0) {
            EXPECT_TRUE(platform::LoadPng((dir_ / out).string(), w_, h_, px_));
        }
        return run.status;
    }
    uint32_t At(int x, int y) const { return px_[size_t(y) * w_ + x]; }
    static int Channel(uint32_t v, int shift) { return int((v >> shift) & 0xFF); }

    int w_ = 0, h_ = 0;
    std::vector<uint32_t> px_;
};

TEST_F(PaintVerb, FillsGradientsAndShapesLandWhereTheRecipeSays) {
    ASSERT_EQ(Paint("# a comment\n"
                    "canvas 100 80\n"
                    "fill #102030 0 0 50 80\n"
                    "gradient h #000000 #FF0000FF 50 0 50 10\n"
                    "rect 10 10 20 20 #FFFFFF80\n"
                    "circle 75 50 10 #00FF00\n"
                    "line 0 70 49 70 2 #0000FF\n"
                    "poly #FFFF00 60 20 90 20 75 35\n"
                    "frame 52 62 20 16 2 #FF00FF\n"),
              0)
        << Err();
    ASSERT_EQ(w_, 100);
    ASSERT_EQ(h_, 80);
    EXPECT_EQ(At(0, 0), 0xFF102030u);
    EXPECT_EQ(At(99, 79) >> 24, 0u);                    // outside every command: transparent
    EXPECT_EQ(At(50, 5), 0xFF000000u);                   // the ramp's ends
    EXPECT_EQ(At(99, 5), 0xFFFF0000u);
    EXPECT_NEAR(Channel(At(75, 5), 16), 131, 2);         // and its middle
    // Half-white over the fill: straight alpha, "over".
    EXPECT_NEAR(Channel(At(20, 20), 16), (0x10 + 255) / 2, 2);
    EXPECT_EQ(At(20, 20) >> 24, 0xFFu);
    EXPECT_EQ(At(75, 50), 0xFF00FF00u);                  // disc centre
    EXPECT_EQ(At(75, 38) >> 24, 0u);                     // above the disc, nothing
    // The disc's edge is anti-aliased: partly covered pixels.
    const uint32_t edge = At(81, 57);
    EXPECT_GT(edge >> 24, 0u);
    EXPECT_LT(edge >> 24, 255u);
    EXPECT_EQ(At(25, 70), 0xFF0000FFu);                  // the line
    EXPECT_EQ(At(75, 24), 0xFFFFFF00u);                  // inside the triangle
    EXPECT_EQ(At(62, 32) >> 24, 0u);                     // beside it
    EXPECT_EQ(At(53, 70), 0xFFFF00FFu);                  // the frame's border
    EXPECT_EQ(At(60, 70) >> 24, 0u);                     // and its hollow
}

TEST_F(PaintVerb, TextBlurAndNoiseAreTheSameBytesEveryTime) {
    const std::string recipe =
        "canvas 160 60 #203040\n"
        "text 80 40 24 #FFFFFF \"霧 brume\" centre edge 1 #000000\n"
        "blur 2 0 0 40 60\n"
        "noise 5 8 100 0 60 60\n";
    ASSERT_EQ(Paint(recipe, "a.png"), 0) << Err();
    const std::vector<uint32_t> first = px_;
    // The text is drawn about the centre.
    int lit = 0, lit_left = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 160; ++x)
            if (Channel(At(x, y), 8) > 0xC0) {
                ++lit;
                if (x < 20) ++lit_left;
            }
    EXPECT_GT(lit, 50);
    EXPECT_EQ(lit_left, 0);
    ASSERT_EQ(Paint(recipe, "b.png"), 0) << Err();
    EXPECT_EQ(Read("a.png"), Read("b.png"));
    // Another seed gives other noise, and only inside its area.
    std::string reseeded = recipe;
    reseeded.replace(reseeded.find("noise 5"), 7, "noise 6");
    ASSERT_EQ(Paint(reseeded, "c.png"), 0) << Err();
    EXPECT_NE(Read("a.png"), Read("c.png"));
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x) ASSERT_EQ(px_[size_t(y) * 160 + x], first[size_t(y) * 160 + x]) << x << "," << y;
}

TEST_F(PaintVerb, BadRecipesAreRefusedByLineAndWriteNothing) {
    const struct {
        const char* recipe;
        const char* says;
    } cases[] = {
        {"fill #000000\n", "line 1: the recipe must start with canvas"},
        {"canvas 10 10\nfill #12345\n", "line 2: bad arguments for fill"},
        {"canvas 10 10\nfill #GG0000\n", "line 2"},
        {"canvas 10 10\n\nsparkle 1\n", "line 3: unknown command sparkle"},
        {"canvas 10 10\ntext 0 5 10 #FFFFFF \"open\n", "line 2: a text is not closed"},
        {"canvas 0 10\n", "line 1: a canvas is 1 to 8192 pixels a side"},
        {"canvas 10 10\ncanvas 10 10\n", "line 2: a second canvas"},
        {"canvas 10 10\nrect 0 0 5 5 #FFFFFF extra\n", "line 2"},
        {"# nothing\n", "no canvas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recipe);
        EXPECT_EQ(Paint(c.recipe, "bad.png"), 1);
        EXPECT_NE(Err().find(c.says), std::string::npos) << Err();
        EXPECT_FALSE(std::filesystem::exists(dir_ / "bad.png"));
    }
    EXPECT_EQ(Tool("paint").status, 2);
    EXPECT_EQ(Tool("paint " + P("missing.recipe") + " " + P("x.png")).status, 1);
    EXPECT_EQ(Tool("paint --help").status, 0);
}

TEST_F(DataVerbs, SjisWritesCodePage932AndRefusesWhatItLacks) {
    Write("in.csv", "%label%,%title%\r\nBrume_start,序章　霧の朝…\r\n");
    ToolRun run = Tool("sjis " + P("in.csv") + " " + P("out.csv"));
    ASSERT_EQ(run.status, 0) << Err();
    EXPECT_EQ(Read("out.csv"),
              "%label%,%title%\r\nBrume_start,\x8f\x98\x8f\xcd\x81\x40\x96\xb6\x82\xcc\x92\xa9\x81\x63\r\n");
    Write("bad.csv", "a\nb\n\xf0\x9f\x99\x82\n");  // an emoji on line 3
    run = Tool("sjis " + P("bad.csv") + " " + P("bad_out.csv"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(Err().find("bad.csv:3:"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "bad_out.csv"));
    // An editor's byte order mark is no character of the table: dropped.
    Write("bom.csv", "\xEF\xBB\xBF%label%\r\n序章\r\n");
    ASSERT_EQ(Tool("sjis " + P("bom.csv") + " " + P("bom_out.csv")).status, 0) << Err();
    EXPECT_EQ(Read("bom_out.csv"), "%label%\r\n\x8f\x98\x8f\xcd\r\n");
    EXPECT_EQ(Tool("sjis one").status, 2);
}

}  // namespace
