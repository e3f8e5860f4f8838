// Pictures made through the registry for the picture tests.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/bg.h"

class BgTestBase : public ::testing::Test {
protected:
    // The registry's start-up registers the picture class and builds the tables.
    KestInterfaceMng registry_;

    ref_ptr<IGBg> NewBg(int w, int h, bool alpha, bool dib = false) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBg, bg.out_ptr()), S_OK);
        if (w > 0 && h > 0) {
            EXPECT_EQ(bg->Create(w, h, alpha, dib), S_OK);
        }
        return bg;
    }
    static uint32_t At(IGBg* bg, int x, int y) { return bg->GetRows()[y][x]; }
    static void Set(IGBg* bg, int x, int y, uint32_t v) { bg->GetRows()[y][x] = v; }
    // Every pixel, row by row.
    static std::vector<uint32_t> Pixels(IGBg* bg) {
        int w = 0, h = 0;
        bg->GetSize(&w, &h);
        return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + size_t(w) * size_t(h));
    }
    // Pixel (x, y) holds a value that names its position.
    static void Number(IGBg* bg, uint32_t alpha = 0xFF) {
        int w = 0, h = 0;
        bg->GetSize(&w, &h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) Set(bg, x, y, (alpha << 24) | (uint32_t(y) << 8) | uint32_t(x));
    }
};

namespace display_test {

// A pixel from its alpha and colour channels.
inline uint32_t Px(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// What a destination holds wherever nothing was drawn.
inline constexpr uint32_t kUntouched = 0x00ABCDEF;

}  // namespace display_test
