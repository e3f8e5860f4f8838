/*
 * Tests the 2D draw target, which pairs a frame picture with a grid of dirty rectangles of the
 * same extent. Create replaces the picture and lays the grid anew, but the rectangle set itself
 * stays the same object. Clear paints the picture with the clear colour and its opacity, and
 * leaves the marks alone. Pixels are checked one by one through the helpers of the base class.
 */
#include <gtest/gtest.h>

#include "core/instance_mng.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "display/pixel_ops.h"
#include "support/bg_helpers.h"

namespace {

class DrawTargetTest : public BgTestBase {
protected:
    ref_ptr<IGDrawTarget> NewTarget() {
        ref_ptr<IGDrawTarget> t;
        // EXPECT is used because gtest's ASSERT macros need a function returning void; callers see
        // a failure as an empty pointer.
        EXPECT_EQ(CreateInstanceById(CLSID_KestDrawTarget2D, t), S_OK);
        return t;
    }
};

TEST_F(DrawTargetTest, CreateMakesAnOpaqueFramePictureWithItsGrid) {
    ref_ptr<IGDrawTarget> t = NewTarget();
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetKind(), 1);
    EXPECT_EQ(t->GetBg(), nullptr);
    EXPECT_EQ(t->GetSize()->cx, 0);
    ASSERT_NE(t->GetDirtyRects(), nullptr);

    const SIZE size = {800, 600};
    EXPECT_EQ(t->Create(&size), S_OK);
    EXPECT_EQ(t->GetKind(), 1);
    EXPECT_EQ(t->GetSize()->cx, 800);
    EXPECT_EQ(t->GetSize()->cy, 600);
    IGBg* bg = t->GetBg();
    ASSERT_NE(bg, nullptr);
    int w = 0, h = 0;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_FALSE(bg->HasAlpha());
    for (uint32_t p : Pixels(bg)) ASSERT_EQ(p, 0u);

    auto* set = static_cast<KestMultiRects*>(t->GetDirtyRects());
    // Cells are 16 wide and 32 high, and a partial cell counts: 800 / 16 = 50 columns, and 600 /
    // 32 = 18.75 gives 19 rows.
    EXPECT_EQ(set->Columns(), 50);
    EXPECT_EQ(set->Rows(), 19);
}

TEST_F(DrawTargetTest, ClearPaintsTheClearColourOnlyInTheRect) {
    ref_ptr<IGDrawTarget> t = NewTarget();
    const SIZE size = {64, 48};
    t->Create(&size);
    IGBg* bg = t->GetBg();
    // Gives each pixel a value made of its own x and y, so a stray write anywhere outside the
    // rectangle shows up.
    Number(bg);
    const RECT r = {4, 5, 10, 7};
    EXPECT_EQ(t->Clear(&r), S_OK);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            bool inside = x >= 4 && x < 10 && y >= 5 && y < 7;
            // Black with the alpha byte the frame picture ignores.
            uint32_t want = inside ? 0u : (0xFF000000u | (uint32_t(y) << 8) | uint32_t(x));
            ASSERT_EQ(At(bg, x, y), want) << x << "," << y;
        }
    // Clear does not mark anything: marking is the caller's business.
    EXPECT_EQ(t->GetDirtyRects()->GetCount(), 0);
    EXPECT_EQ(t->Clear(nullptr), S_OK);
    for (uint32_t p : Pixels(bg)) ASSERT_EQ(p, 0u);
}

TEST_F(DrawTargetTest, ClearColourOpacityBlendsOrSkips) {
    ref_ptr<IGDrawTarget> t = NewTarget();
    const SIZE size = {16, 16};
    t->Create(&size);
    IGBg* bg = t->GetBg();
    bg->Fill(0x00204060u, nullptr);
    // Half opacity mixes through the tables: red is 255 weighted by 128 plus the weighted 0x20,
    // while green and blue keep just their weighted old values.
    t->SetClearColor({255, 0, 0, 128});
    EXPECT_EQ(t->Clear(nullptr), S_OK);
    uint32_t p = At(bg, 3, 3);
    auto blend = [](uint32_t c, uint32_t d) { return MulTable[128][c] + InvMulTable[128][d]; };
    EXPECT_EQ((p >> 16) & 0xFF, blend(255, 0x20));
    EXPECT_EQ((p >> 8) & 0xFF, blend(0, 0x40));
    EXPECT_EQ(p & 0xFF, blend(0, 0x60));

    bg->Fill(0x11223344u, nullptr);
    // Zero opacity must leave the picture untouched, top byte included.
    t->SetClearColor({255, 255, 255, 0});
    EXPECT_EQ(t->Clear(nullptr), S_OK);
    EXPECT_EQ(At(bg, 0, 0), 0x11223344u);
}

TEST_F(DrawTargetTest, RecreateReplacesThePictureAndRelaysTheGrid) {
    ref_ptr<IGDrawTarget> t = NewTarget();
    const SIZE a = {100, 100};
    t->Create(&a);
    t->GetDirtyRects()->AddRect(nullptr);
    const RECT r = {0, 0, 5, 5};
    t->GetDirtyRects()->AddRect(&r);
    const SIZE b = {40, 70};
    t->Create(&b);
    auto* set = static_cast<KestMultiRects*>(t->GetDirtyRects());
    // Partial cells again: 40 / 16 = 2.5 and 70 / 32 = 2.19 both round up to 3.
    EXPECT_EQ(set->Columns(), 3);
    EXPECT_EQ(set->Rows(), 3);
    // The grid is laid anew; the set's own flags stay as they were.
    EXPECT_TRUE(set->IsAllDirty());
    EXPECT_EQ(set->CellAt(0, 0)->state, 0);
    EXPECT_EQ(t->GetBg()->GetRect()->right, 40);

    // A size the picture refuses leaves no picture and a grid of nothing.
    const SIZE bad = {0, 10};
    EXPECT_EQ(t->Create(&bad), S_OK);
    EXPECT_EQ(t->GetBg(), nullptr);
    // The pointer taken before this Create is still valid, since the set is kept. Create reports
    // S_OK even with no picture, so it is Clear that fails.
    EXPECT_EQ(set->Columns(), 0);
    EXPECT_EQ(t->Clear(nullptr), E_FAIL);
}

}  // namespace
