/*
 * Checks the drawing operations pixel by pixel, then runs the texture presenter against an SDL
 * window. The surface tests draw between in-memory images and read back both the pixels and, for
 * BitBlt, the rectangle the destination records as touched. The presenter test goes from Init
 * through CreateTexture, GetDC and ReleaseDC to Present, and its inner scope ends the presenter
 * before the window and SDL go.
 */
#include "platform/presenter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// dc points into the storage of px, so px must not reallocate while dc is in use, and a copied
// Surface would still draw into the original's pixels.
struct Surface {
    std::vector<uint32_t> px;
    platform::DrawSurface dc;
    Surface(int w, int h, uint32_t fill) : px(size_t(w) * h, fill) {
        dc.pixels = px.data();
        dc.width = w;
        dc.height = h;
        // The pitch counts pixels, not bytes.
        dc.pitch = w;
    }
    uint32_t at(int x, int y) const { return px[size_t(y) * dc.width + x]; }
};

TEST(DrawSurfaces, BitBltClipsOnBothSides) {
    Surface src(4, 4, 0);
    // Each source pixel gets its own value, so a copy shifted by even one pixel fails the
    // comparison below.
    for (int i = 0; i < 16; ++i) src.px[i] = 0xFF000000u | i;
    struct Case {
        int x, y, w, h, sx, sy;
        // Right and bottom are exclusive. In the last case source column -1 does not exist, so
        // drawing starts at x 1, and source rows 2 and 3 fill only y 0 and 1.
        int expect_touched_l, expect_touched_t, expect_touched_r, expect_touched_b;
    } cases[] = {
        {0, 0, 4, 4, 0, 0, 0, 0, 4, 4},       // whole
        {-2, -1, 4, 4, 0, 0, 0, 0, 2, 3},     // off the destination's top-left
        {3, 3, 10, 10, 0, 0, 3, 3, 5, 5},     // off the bottom-right
        {0, 0, 4, 4, -1, 2, 1, 0, 4, 2},      // source origin outside the source
    };
    for (const auto& c : cases) {
        Surface dst(5, 5, 0x11111111);
        ASSERT_TRUE(platform::BitBlt(&dst.dc, c.x, c.y, c.w, c.h, &src.dc, c.sx, c.sy));
        ASSERT_TRUE(dst.dc.any_touched);
        EXPECT_EQ(dst.dc.touched.left, c.expect_touched_l);
        EXPECT_EQ(dst.dc.touched.top, c.expect_touched_t);
        EXPECT_EQ(dst.dc.touched.right, c.expect_touched_r);
        EXPECT_EQ(dst.dc.touched.bottom, c.expect_touched_b);
        // Every touched pixel came from the source pixel it maps to.
        for (int y = dst.dc.touched.top; y < dst.dc.touched.bottom; ++y)
            for (int x = dst.dc.touched.left; x < dst.dc.touched.right; ++x)
                EXPECT_EQ(dst.at(x, y), src.at(x - c.x + c.sx, y - c.y + c.sy));
    }
    Surface dst(5, 5, 0);
    EXPECT_TRUE(platform::BitBlt(&dst.dc, 100, 100, 4, 4, &src.dc, 0, 0));  // nothing to draw
    EXPECT_FALSE(dst.dc.any_touched);
}

TEST(DrawSurfaces, StretchAndFill) {
    Surface src(2, 1, 0);
    src.px = {0xFFAA0000, 0xFF00BB00};
    Surface dst(4, 2, 0);
    platform::StretchBlt(&dst.dc, 0, 0, 4, 2, &src.dc, 0, 0, 2, 1);
    EXPECT_EQ(dst.px, (std::vector<uint32_t>{0xFFAA0000, 0xFFAA0000, 0xFF00BB00, 0xFF00BB00, 0xFFAA0000,
                                             0xFFAA0000, 0xFF00BB00, 0xFF00BB00}));
    // Clipped to the 4x2 surface this leaves x 0 to 1 on row 1, because the right edge 2 is
    // exclusive.
    platform::FillRect(&dst.dc, RECT{-5, 1, 2, 99}, 0xFFFFFFFF);
    EXPECT_EQ(dst.at(0, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dst.at(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(dst.at(2, 1), 0xFF00BB00u);
    EXPECT_EQ(dst.at(0, 0), 0xFFAA0000u);
}

TEST(TexturePresenter, UploadsTouchedPartAndPresentsHeadless) {
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0);
    SDL_Window* w = SDL_CreateWindow("t", 0, 0, 1000, 600, 0);
    ASSERT_NE(w, nullptr);
    {
        platform::TexturePresenter p;
        ASSERT_TRUE(p.Init(w)) << p.error();
        ASSERT_TRUE(p.CreateTexture(800, 600));
        platform::HDC dc = p.GetDC();
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(p.GetDC(), nullptr);  // lent once at a time
        platform::FillRect(dc, RECT{10, 10, 20, 20}, 0xFFFF0000);
        p.ReleaseDC();
        RECT d{100, 0, 900, 600};
        EXPECT_TRUE(p.Present(&d, 800, 600));
        EXPECT_TRUE(p.Present(nullptr, 800, 600));
    }
    SDL_DestroyWindow(w);
    SDL_Quit();
}

}  // namespace
