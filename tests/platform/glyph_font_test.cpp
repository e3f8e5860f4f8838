#include "platform/glyph_font.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/cp932_table.h"
#include "platform/face_preparer.h"
#include "platform/font_match.h"
#include "platform/text_codec.h"
#include "support/threads_at_exit.h"

namespace {

using platform::GlyphFont;
using platform::GlyphImage;

LOGFONTA Desc(const char* utf8_face, int ppem) {
    LOGFONTA d{};
    d.lfHeight = ppem;
    std::string face = platform::Utf8ToSjis(utf8_face);
    std::strncpy(d.lfFaceName, face.c_str(), sizeof d.lfFaceName - 1);
    return d;
}

std::string FamilyOf(const char* utf8_face) {
    platform::FaceFile f;
    if (!platform::FindJapaneseFace(platform::Utf8ToSjis(utf8_face).c_str(), &f)) return "(none)";
    return f.family;
}

// Page faults the calling thread has taken so far: fontconfig's first use
// (its configuration, its caches) and a face file's opening take hundreds.
long FontThreadFaults() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

// Each case runs in a process of its own, where fontconfig is still new.
class FacePreparerTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST(Cp932Table, MapsCodesAndLeavesHolesUnmapped) {
    struct Case {
        uint32_t code;
        uint32_t unicode;
    } cases[] = {
        {0x41, 0x41},       {0x5C, 0x5C},       {0xA5, 0xFF65},     {0x82A0, 0x3042},
        {0x8160, 0xFF5E},   {0x8740, 0x2460},   {0x889F, 0x4E9C},   {0xF040, 0xE000},
        {0x80, 0},          {0xA0, 0},          {0xFD, 0},          {0xFF, 0},
        {0x81, 0},          {0x817F, 0},        {0x8100, 0},        {0x10041, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Cp932ToUnicode(c.code), c.unicode) << std::hex << c.code;
}

TEST(FontMatch, SystemFacesMapToTheIpaFaces) {
    EXPECT_EQ(FamilyOf("ＭＳ ゴシック"), "IPAGothic");
    EXPECT_EQ(FamilyOf("ＭＳ Ｐゴシック"), "IPAPGothic");
    EXPECT_EQ(FamilyOf("ＭＳ 明朝"), "IPAMincho");
    EXPECT_EQ(FamilyOf("ＭＳ Ｐ明朝"), "IPAPMincho");
    // A family fontconfig knows by that exact name and that covers Japanese.
    EXPECT_EQ(FamilyOf("IPAPMincho"), "IPAPMincho");
}

TEST(FontMatch, OtherNamesFallBackToAJapaneseFace) {
    const std::string fallback = FamilyOf("");
    EXPECT_EQ(fallback.rfind("IPA", 0), 0u) << fallback;
    // fontconfig would answer a Latin face for these; they cannot show kana.
    EXPECT_EQ(FamilyOf("No Such Face"), fallback);
    EXPECT_EQ(FamilyOf("DejaVu Sans"), fallback);
    EXPECT_EQ(FamilyOf("ＭＳ ゴシック2"), fallback);
}

TEST(GlyphFont, MetricsFollowTheEmAndHhea) {
    auto font = GlyphFont::Create(Desc("ＭＳ ゴシック", 128));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->Family(), "IPAGothic");
    EXPECT_NE(font->FilePath().find(".ttf"), std::string::npos);
    // IPAGothic: hhea 1802 / -246 of 2048; every advance at most one em.
    EXPECT_EQ(font->Metrics().height, 128);
    EXPECT_EQ(font->Metrics().ascent, 113);
    EXPECT_EQ(font->Metrics().descent, 15);
    EXPECT_EQ(font->Metrics().max_char_width, 128);
}

TEST(GlyphFont, RefusesSizesOutsideTheRange) {
    EXPECT_FALSE(GlyphFont::Create(Desc("ＭＳ ゴシック", 0)));
    EXPECT_FALSE(GlyphFont::Create(Desc("ＭＳ ゴシック", -16)));
    EXPECT_FALSE(GlyphFont::Create(Desc("ＭＳ ゴシック", platform::kMaxGlyphPpem + 1)));
    EXPECT_TRUE(GlyphFont::Create(Desc("ＭＳ ゴシック", 1)));
}

TEST(GlyphFont, LoadsMonoBitmapsWithFreeTypesPitch) {
    auto font = GlyphFont::Create(Desc("ＭＳ ゴシック", 128));
    ASSERT_TRUE(font);
    GlyphImage g;
    ASSERT_TRUE(font->Load(0x82A0, true, &g));
    EXPECT_EQ(g.advance, 128);
    EXPECT_GT(g.width, 0);
    EXPECT_GT(g.rows, 0);
    EXPECT_EQ(g.pitch, (g.width + 15) / 16 * 2);
    ASSERT_NE(g.bits, nullptr);
    int ink = 0;
    for (int r = 0; r < g.rows; ++r)
        for (int x = 0; x < g.width; ++x) ink += (g.bits[r * g.pitch + x / 8] >> (7 - x % 8)) & 1;
    EXPECT_GT(ink, g.width * g.rows / 20);

    // Measuring loads the same glyph without rendering: the same advance.
    GlyphImage m;
    ASSERT_TRUE(font->Load(0x82A0, false, &m));
    EXPECT_EQ(m.advance, g.advance);
    EXPECT_EQ(m.bits, nullptr);
}

TEST(GlyphFont, BlankGlyphsHaveNoInk) {
    auto font = GlyphFont::Create(Desc("ＭＳ ゴシック", 64));
    ASSERT_TRUE(font);
    const struct {
        uint32_t code;
        int advance;
    } blanks[] = {{0x20, 32}, {0x8140, 64}};
    for (const auto& b : blanks) {
        for (bool bitmap : {true, false}) {
            GlyphImage g;
            ASSERT_TRUE(font->Load(b.code, bitmap, &g)) << std::hex << b.code;
            EXPECT_EQ(g.advance, b.advance);
            EXPECT_EQ(g.width, 0);
            EXPECT_EQ(g.rows, 0);
        }
    }
}

TEST(GlyphFont, UnmappedCodesAndMissingGlyphsFail) {
    auto font = GlyphFont::Create(Desc("ＭＳ ゴシック", 32));
    ASSERT_TRUE(font);
    GlyphImage g;
    // Unmapped in the code page; then mapped but absent from IPAGothic (no
    // fallback face is tried).
    for (uint32_t code : {0x00u, 0x80u, 0xA0u, 0xFDu, 0x81u, 0x10041u, 0x8794u, 0xF040u, 0xF9FCu}) {
        EXPECT_FALSE(font->Load(code, true, &g)) << std::hex << code;
        EXPECT_FALSE(font->Load(code, false, &g)) << std::hex << code;
    }
}

TEST(GlyphFont, FontsOfOneFaceAtTwoSizesKeepTheirOwnSize) {
    auto small = GlyphFont::Create(Desc("ＭＳ ゴシック", 40));
    auto large = GlyphFont::Create(Desc("ＭＳ ゴシック", 120));
    auto small2 = GlyphFont::Create(Desc("ＭＳ ゴシック", 40));
    ASSERT_TRUE(small && large && small2);
    EXPECT_EQ(small->FilePath(), large->FilePath());
    GlyphImage g;
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(small->Load(0x82A0, true, &g));
        EXPECT_EQ(g.advance, 40);
        ASSERT_TRUE(large->Load(0x82A0, true, &g));
        EXPECT_EQ(g.advance, 120);
        ASSERT_TRUE(small2->Load(0x82A0, false, &g));
        EXPECT_EQ(g.advance, 40);
    }
    // The shared size outlives one of its fonts.
    small.reset();
    ASSERT_TRUE(small2->Load(0x41, true, &g));
    EXPECT_EQ(g.advance, 20);
}

TEST(GlyphFont, ListsTheJapaneseFamilies) {
    auto families = platform::ListJapaneseFamilies(16);
    const platform::FontFamilyInfo* gothic = nullptr;
    const platform::FontFamilyInfo* pgothic = nullptr;
    for (const auto& f : families) {
        if (f.name == "IPAGothic") gothic = &f;
        if (f.name == "IPAPGothic") pgothic = &f;
    }
    ASSERT_NE(gothic, nullptr);
    ASSERT_NE(pgothic, nullptr);
    EXPECT_TRUE(gothic->fixed_pitch);
    EXPECT_FALSE(pgothic->fixed_pitch);
    EXPECT_EQ(gothic->metrics.height, 16);
    EXPECT_EQ(gothic->metrics.max_char_width, 16);
    EXPECT_GT(gothic->metrics.ave_char_width, 0);
    EXPECT_LE(gothic->metrics.ave_char_width, 16);
}

// The first font of a face prepared ahead finds fontconfig loaded and the
// face open: the thread making it only sets the size.
TEST_F(FacePreparerTest, APreparedFaceLeavesTheFirstFontOnlyItsSize) {
    EXPECT_EXIT(
        {
            platform::PrepareGlyphFace(platform::Utf8ToSjis("ＭＳ 明朝"));
            platform::WaitForPreparedFaces();
            const long before = FontThreadFaults();
            auto font = platform::GlyphFont::Create(Desc("ＭＳ 明朝", 24));
            const long faults = FontThreadFaults() - before;
            std::fprintf(stderr, "faults %ld\n", faults);
            std::exit(font && font->Family() == "IPAMincho" && faults < 40 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A face asked for before the preparing thread got to it, or while it is
// still at work, is made at once all the same, and the program ends while
// the thread is busy without waiting on it forever or crashing, and with
// the thread joined: none is left running as the process goes.
TEST_F(FacePreparerTest, FontsAreMadeAndTheProgramEndsWhileFacesArePrepared) {
    EXPECT_EXIT(
        {
            testthreads::SayThreadsAtExit();
            for (const char* face : {"ＭＳ ゴシック", "ＭＳ Ｐ明朝", "", "No Such Face"})
                platform::PrepareGlyphFace(platform::Utf8ToSjis(face));
            auto font = platform::GlyphFont::Create(Desc("ＭＳ Ｐ明朝", 16));
            platform::GlyphImage g;
            std::exit(font && font->Family() == "IPAPMincho" && font->Load(0x82A0, true, &g) && g.width > 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "threads at exit: none\n$");
    EXPECT_EXIT(
        {
            testthreads::SayThreadsAtExit();
            platform::PrepareGlyphFace(platform::Utf8ToSjis("ＭＳ ゴシック"));
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "threads at exit: none\n$");
}

}  // namespace
