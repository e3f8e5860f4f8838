/*
 * Checks the composers that rebuild a pixel row from the row above and planes of per-channel
 * deltas. Deltas add up along the row, and the green one also feeds blue and red. ComposeForms
 * gathers the installed routines with a flag for the alpha plane, and both tests run all of them:
 * first on planes written by hand, then on random rows that EncodeDeltaPlanes has split up and the
 * composer must restore.
 */
#include "pixel/delta_rows.h"

#include <gtest/gtest.h>

#include <random>

#include "pixel/support/delta_plane_encoder.h"
#include "pixel/support/installed_forms.h"

namespace {

using ComposeFn = void (*)(uint32_t*, const uint32_t*, const uint8_t* const*, int32_t);
// Where alpha is false the routine ignores the row's alpha and the result must be opaque.
struct ComposeForm {
    ComposeFn fn;
    bool alpha;
};
// Plain and MMX forms of both composers, as installed.
std::vector<ComposeForm> ComposeForms() {
    std::vector<ComposeForm> out;
    for (ComposeFn f : InstalledForms<ComposeFn>(KernelSlot::ComposeDeltaRows3)) out.push_back({f, false});
    for (ComposeFn f : InstalledForms<ComposeFn>(KernelSlot::ComposeDeltaRows4)) out.push_back({f, true});
    // Two forms per slot are required, so a missing MMX form fails here instead of going untested.
    // ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(out.size(), 4u);
    return out;
}

TEST(DeltaRowsTest, HandRows) {
    const std::vector<uint32_t> above = {0x11223344, 0x80FF00FE, 0x00000000, 0xFFFFFFFF, 0x01020304, 0x7F808182};
    const int32_t n = int32_t(above.size());
    const std::vector<uint8_t> zero(n, 0), one(n, 1);
    for (const ComposeForm& f : ComposeForms()) {
        // All planes zero: the row above, alpha 0xFF with three planes.
        const uint8_t* zeros[4] = {zero.data(), zero.data(), zero.data(), zero.data()};
        std::vector<uint32_t> out(n);
        f.fn(out.data(), above.data(), zeros, n);
        for (int x = 0; x < n; ++x) EXPECT_EQ(out[x], f.alpha ? above[x] : above[x] | 0xFF000000u) << (f.alpha ? "4 planes" : "3 planes");
        // Green delta 1: pixel x gains x + 1 in blue, green and red.
        const uint8_t* green[4] = {zero.data(), one.data(), zero.data(), zero.data()};
        f.fn(out.data(), above.data(), green, n);
        // Sums wrap within their byte. At x = 1 the row above is 0x80FF00FE and the gain is 2, so
        // blue FE becomes 00, green 00 becomes 02 and red FF becomes 01, with no carry into a
        // neighbour.
        for (int x = 0; x < n; ++x) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ((out[x] >> (8 * c)) & 0xFF, ((above[x] >> (8 * c)) + x + 1) & 0xFF) << (f.alpha ? "4 planes" : "3 planes") << " x " << x;
        }
        // Width 0 writes nothing.
        uint32_t guard = 0x5A5A5A5A;
        f.fn(&guard, above.data(), zeros, 0);
        EXPECT_EQ(guard, 0x5A5A5A5Au) << (f.alpha ? "4 planes" : "3 planes");
    }
}

TEST(DeltaRowsTest, RandomRowsRoundTrip) {
    std::mt19937 rng(56);
    // Consecutive widths from 0 cover the empty row and every remainder a block loop can leave.
    for (int width = 0; width <= 37; ++width) {
        std::vector<uint32_t> row(width), above(width);
        for (auto& p : row) p = rng();
        for (auto& p : above) p = rng();
        const auto planes = EncodeDeltaPlanes(row, above);
        const uint8_t* ptrs[4] = {planes[0].data(), planes[1].data(), planes[2].data(), planes[3].data()};
        for (const ComposeForm& f : ComposeForms()) {
            std::vector<uint32_t> out(width);
            f.fn(out.data(), above.data(), ptrs, width);
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(out[x], f.alpha ? row[x] : row[x] | 0xFF000000u) << (f.alpha ? "4 planes" : "3 planes") << " width " << width << " x " << x;
        }
    }
}

}  // namespace
