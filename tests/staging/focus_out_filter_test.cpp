// The focus-out filter: its tone curve, its disk, and the sliding sums
// against the full disk sum of every pixel.
#include "staging/focus_out_filter.h"

#include <gtest/gtest.h>

#include <random>

#include "core/creation.h"
#include "core/interface_mng.h"

namespace {

class FocusOut : public ::testing::Test {
protected:
    static ref_ptr<IGBg> Solid(int w, int h, uint32_t rgb) {
        ref_ptr<IGBg> bg = NewBg(w, h, false, false);
        bg->Fill(rgb, nullptr);
        return bg;
    }
    static ref_ptr<IGBg> Filtered(IGBg* source, int radius) {
        ref_ptr<IGBg> out = NewById<IGBg>(CLSID_KestBg);
        BgFocusOutFilter(source, radius).Apply(out.get());
        return out;
    }
    static uint32_t Px(IGBg* bg, int x, int y) { return bg->GetRows()[y][x]; }

    KestInterfaceMng registry;
};

TEST_F(FocusOut, ToneCurveBrightensAndBloomsFrom160) {
    struct {
        int v, t;
    } cases[] = {{0, 0}, {1, 1}, {100, 105}, {128, 135}, {159, 168}, {160, 170}, {200, 230}, {255, 366}};
    for (auto c : cases) EXPECT_EQ(FocusOutTone(c.v), c.t) << c.v;
}

TEST_F(FocusOut, SmallCases) {
    // Radius 0 copies.
    ref_ptr<IGBg> src = Solid(5, 4, 0x123456);
    src->GetRows()[2][3] = 0x00FF0080;
    ref_ptr<IGBg> out = Filtered(src.get(), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(out.get(), x, y), Px(src.get(), x, y));

    // One pixel: its own brightened colour, limited to 255.
    out = Filtered(Solid(1, 1, 0x80A0FF).get(), 7);
    EXPECT_EQ(Px(out.get(), 0, 0), 0x87AAFFu);  // 128 -> 135, 160 -> 170, 255 -> 366 cut to 255
    out = Filtered(Solid(1, 1, 0x3C9F00).get(), 3);
    EXPECT_EQ(Px(out.get(), 0, 0), uint32_t(FocusOutTone(0x3C)) << 16 | FocusOutTone(0x9F) << 8);

    // White stays white, mid grey becomes 135, everywhere (no alpha kept).
    for (auto [rgb, want] : {std::pair{0xFFFFFFu, 0xFFFFFFu}, std::pair{0x808080u, 0x878787u}}) {
        out = Filtered(Solid(20, 15, rgb).get(), 7);
        EXPECT_FALSE(out->HasAlpha());
        for (int y = 0; y < 15; ++y)
            for (int x = 0; x < 20; ++x) ASSERT_EQ(Px(out.get(), x, y), want) << x << "," << y;
    }

    // Radius 7 averages over 145 positions: one lit pixel reaches exactly
    // the pixels whose disk holds it.
    src = Solid(31, 31, 0);
    src->GetRows()[15][15] = 0xFF;  // blue 255 -> 366 / 145 = 2
    out = Filtered(src.get(), 7);
    int lit = 0;
    for (int y = 0; y < 31; ++y)
        for (int x = 0; x < 31; ++x)
            if (Px(out.get(), x, y)) {
                EXPECT_EQ(Px(out.get(), x, y), 2u);
                ++lit;
            }
    EXPECT_EQ(lit, 145);

    // Nothing to filter: the target is left alone.
    ref_ptr<IGBg> empty = NewById<IGBg>(CLSID_KestBg);
    out = Filtered(empty.get(), 7);
    EXPECT_EQ(out->GetBits(), nullptr);
    BgFocusOutFilter(src.get(), 7).Apply(nullptr);
}

TEST_F(FocusOut, SlidingSumsEqualTheFullDiskSums) {
    std::mt19937 rng(40);
    for (int trial = 0; trial < 60; ++trial) {
        const int w = 1 + int(rng() % 37), h = 1 + int(rng() % 23);
        const int radius = int(rng() % 10) * (trial % 7 == 6 ? -1 : 1);
        ref_ptr<IGBg> src = NewBg(w, h, trial % 2 == 1, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src->GetRows()[y][x] = rng();
        ref_ptr<IGBg> fast = Filtered(src.get(), radius);
        ref_ptr<IGBg> slow = NewById<IGBg>(CLSID_KestBg);
        ApplyFocusOutDirect(src.get(), radius, slow.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Px(fast.get(), x, y), Px(slow.get(), x, y))
                    << w << "x" << h << " r " << radius << " at " << x << "," << y;
    }
    // A radius far beyond the picture is the average of the whole picture.
    ref_ptr<IGBg> src = Solid(3, 2, 0);
    src->GetRows()[0][0] = 0x0000FF;  // 366 / 6 = 61
    ref_ptr<IGBg> out = Filtered(src.get(), 1 << 30);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Px(out.get(), x, y), 61u);
}

}  // namespace
