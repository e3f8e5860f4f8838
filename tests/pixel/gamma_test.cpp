/*
 * Checks how gamma tables are built and how they are applied to straight and premultiplied pixels.
 * BuildGammaTables turns a gamma, floor and ceiling per channel into 256-entry tables, which the
 * apply routines then use to change pixels in place. Marked supplies a table whose last entries
 * stand out, so hand-worked pixels reveal a wrong index, and the final test holds the MMX routine
 * to the plain one over a wide sweep of alphas and colours.
 */
#include "pixel/gamma.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/kernel_tables.h"
#include "pixel/support/installed_forms.h"

namespace {

using ApplyFn = void (*)(uint32_t*, int32_t, const GammaTables*);

class GammaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { BuildPixelTables(); }
};

// Values go in as gamma, floor, ceiling for red, then green, then blue.
GammaParams Same(float g, int32_t f, int32_t c) { return {g, f, c, g, f, c, g, f, c}; }

TEST_F(GammaTest, TablesFromGammaFloorAndCeiling) {
    struct Case {
        const char* name;
        GammaParams p;
        std::vector<std::pair<int, int>> entries;  // i, want
    };
    // Gamma 2 means exponent 1/2: entry 64 is 255 * sqrt(64 / 255) = 127.75, rounded to 128. A
    // floor above the ceiling inverts the ramp. In "clamped", entry 200 would be -100 + 500 * 200
    // / 255 = 292 and is held at 255.
    const Case cases[] = {
        {"identity", Same(1.0f, 0, 255), {{0, 0}, {1, 1}, {128, 128}, {254, 254}, {255, 255}}},
        {"falling", Same(1.0f, 255, 0), {{0, 255}, {1, 254}, {128, 127}, {255, 0}}},
        {"gamma 2", Same(2.0f, 0, 255), {{0, 0}, {64, 128}, {255, 255}}},
        {"clamped", Same(1.0f, -100, 400), {{0, 0}, {50, 0}, {200, 255}, {255, 255}}},
        // No exponent from a gamma of 0 or below: the identity.
        {"gamma 0", Same(0.0f, 50, 60), {{0, 0}, {77, 77}, {255, 255}}},
        {"gamma -1", Same(-1.0f, 50, 60), {{3, 3}, {200, 200}}},
    };
    for (const Case& c : cases) {
        GammaTables t;
        BuildGammaTables(&t, &c.p);
        for (auto [i, want] : c.entries) {
            EXPECT_EQ(t.red[i], want) << c.name << " red " << i;
            EXPECT_EQ(t.green[i], want) << c.name << " green " << i;
            EXPECT_EQ(t.blue[i], want) << c.name << " blue " << i;
        }
    }
    // Each channel from its own parameters.
    const GammaParams mixed = {1.0f, 0, 255, 1.0f, 255, 0, 1.0f, 10, 10};
    // Red is the identity, green runs downwards (255 - 20 = 235), and blue is flat at 10, so
    // swapped channels cannot match.
    GammaTables t;
    BuildGammaTables(&t, &mixed);
    EXPECT_EQ(t.red[20], 20);
    EXPECT_EQ(t.green[20], 235);
    EXPECT_EQ(t.blue[20], 10);
}

GammaTables Marked() {
    // Entries that name their index's neighbourhood: 255 and 254 differ.
    GammaTables t;
    for (int i = 0; i < 256; ++i) t.blue[i] = t.green[i] = t.red[i] = uint8_t(255 - i);
    // Reading entry 254 in place of 255 would give 10 instead of 200, far too much to miss.
    t.red[255] = t.green[255] = t.blue[255] = 200;
    t.red[254] = t.green[254] = t.blue[254] = 10;
    return t;
}

TEST_F(GammaTest, StraightPixelsSkipAlphaZero) {
    const GammaTables t = Marked();
    // Alpha 1 is already enough for a full lookup: 0x10 becomes 255 - 16 = 0xEF.
    std::vector<uint32_t> px = {0x00102030, 0x01102030, 0xFF000000};
    ApplyGamma(px.data(), 3, &t);
    EXPECT_EQ(px, std::vector<uint32_t>({0x00102030, 0x01EFDFCF, 0xFFFFFFFF}));
}

TEST_F(GammaTest, PremultipliedPixels) {
    const GammaTables t = Marked();
    const std::vector<ApplyFn> forms = InstalledForms<ApplyFn>(KernelSlot::ApplyGammaPremultiplied);
    ASSERT_EQ(forms.size(), 2u);
    for (ApplyFn f : forms) {
        // alpha 128, channel 128: index min(255, 512 * 128 >> 8) = 255, then
        // 200 * 129 >> 8 = 100. Alpha 1, channel 1: index 127, 128 * 1 >> 8 = 0.
        // Colour above alpha keeps its excess: (200 * 100 >> 8) + 50.
        std::vector<uint32_t> px = {0x80808080, 0x01010101, 0x64969696, 0xFF0080FF, 0x00000000, 0x00050505};
        // The opaque pixel takes its entries unscaled: 0 gives 0xFF, 0x80 gives 0x7F and 0xFF
        // gives 200 = 0xC8. With alpha 0 even a nonzero colour stays as it was.
        f(px.data(), int32_t(px.size()), &t);
        EXPECT_EQ(px, std::vector<uint32_t>({0x80646464, 0x01000000, 0x64808080, 0xFFFF7FC8, 0x00000000, 0x00050505}));
    }
}

TEST_F(GammaTest, TwinEqualsPlainForEveryAlphaAndChannel) {
    std::mt19937 rng(56);
    GammaTables t;
    for (int i = 0; i < 256; ++i) t.blue[i] = uint8_t(rng()), t.green[i] = uint8_t(rng()), t.red[i] = uint8_t(rng());
    std::vector<uint32_t> px;
    // Red climbs while green falls, so both meet each of the 65536 alpha and value pairs, colours
    // above alpha included. Blue is random.
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t v = 0; v < 256; ++v) px.push_back(a << 24 | v << 16 | (255 - v) << 8 | uint32_t(rng() & 0xFF));
    // Both routines overwrite their input, so the copy must be taken before the first call.
    std::vector<uint32_t> twin = px;
    ApplyGammaPremultiplied(px.data(), int32_t(px.size()), &t);
    ApplyGammaPremultipliedMmx(twin.data(), int32_t(twin.size()), &t);
    ASSERT_EQ(px, twin);
}

}  // namespace
