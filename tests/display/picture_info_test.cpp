// Frame strips and layers read from a picture's "info" node, the nine-slice
// plan and the shrunken copy.
#include "display/picture_info.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "display/bg_shrink.h"
#include "display/nine_slice.h"
#include "display/support/bg_helpers.h"
#include "store/buffer.h"
#include "store/cdb_node.h"

namespace {

// Builds small pictures and nine-slice specs by hand and compares the numbers or pixels that come
// back with values worked out beforehand. For info tests, a node tree is filled in memory, saved
// to a buffer and handed to the picture, so the code reads values that went through the stored
// form. Frame strips and layers are then read through KestBgInfo, and the same node also drives
// the nine-slice made from info. The planner is tested without any picture, by collecting its
// blits in a list, while the drawing and shrinking tests inspect result pixels.
class PictureInfoTest : public BgTestBase {
protected:
    // A picture whose info node is set through SetInfo("info", ...).
    ref_ptr<IGBg> WithInfo(int w, int h, IGCDBNode* info) {
        // The picture has alpha, which the nine-slice test relies on when it expects alpha in the
        // result.
        ref_ptr<IGBg> bg = NewBg(w, h, true);
        IGBuffer* raw = nullptr;
        info->SaveToBuffer(&raw);
        ref_ptr<IGBuffer> buffer;
        // SaveToBuffer hands back a raw pointer with its own reference, so it is attached and gets
        // released when the method returns.
        buffer.attach(raw);
        bg->SetInfo("info", buffer.get());
        return bg;
    }
    static void SetRect(IGCDBNode* node, const char* path, std::vector<int32_t> items) {
        // The tests call this on paths that do not exist yet and count on the get call creating
        // the array. SetValue takes the value first and the index second; a list shorter than four
        // leaves the later items missing.
        IGCDBDataLongArray* a = node->GetLongArray(path);
        for (size_t i = 0; i < items.size(); ++i) a->SetValue(items[i], int32_t(i));
    }
    // RECT has no equality operator, so its edges become a vector in left, top, right, bottom
    // order, which gtest can compare and print.
    static std::vector<int32_t> R(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
};

TEST_F(PictureInfoTest, FrameStripRectsClampToTheLastFrameAndToThePicture) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    info->GetLong("PgxInfo/num")->SetValue(4);
    info->GetLong("PgxInfo/width")->SetValue(64);
    info->GetLong("PgxInfo/height")->SetValue(40);
    ref_ptr<IGBg> bg = WithInfo(256, 40, info.get());
    KestBgInfo bi(bg.get());
    EXPECT_EQ(bi.GetFrameCount(), 4);
    RECT r;
    // Frames lie side by side, so frame 2 runs from 2 x 64 = 128 to 192. Index 9 falls back to the
    // last frame, 3, at 192 to 256. Index -1 would span -64 to 0, and clipping both edges leaves
    // an empty rect at 0.
    struct Case {
        int index;
        std::vector<int32_t> want;
    } cases[] = {{0, {0, 0, 64, 40}}, {2, {128, 0, 192, 40}}, {9, {192, 0, 256, 40}},
                 // A negative index is not raised, but nothing outside the picture comes back.
                 {-1, {0, 0, 0, 40}}};
    for (const Case& c : cases) {
        EXPECT_EQ(bi.GetFrameRect(c.index, &r), S_OK);
        EXPECT_EQ(R(r), c.want) << c.index;
    }
}

TEST_F(PictureInfoTest, FrameValuesFromADamagedFileNeverReachOutsideThePicture) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    // The huge count keeps index 0x7FFFFFFE a valid frame number, so the clamp to the last frame
    // cannot hide the overflow.
    info->GetLong("PgxInfo/num")->SetValue(0x7FFFFFFF);
    info->GetLong("PgxInfo/width")->SetValue(0x40000000);  // width x index overflows 32 bits
    info->GetLong("PgxInfo/height")->SetValue(1000);
    ref_ptr<IGBg> bg = WithInfo(100, 50, info.get());
    KestBgInfo bi(bg.get());
    RECT r;
    // Frame 1 would already end at 0x80000000, one past the largest signed 32-bit value, and frame
    // 3 would end at 2^32, which wraps to 0. Only the bounds are checked here, since these frames
    // lie beyond the picture.
    for (int index : {0, 1, 3, 0x7FFFFFFE}) {
        bi.GetFrameRect(index, &r);
        EXPECT_GE(r.left, 0);
        EXPECT_LE(r.left, r.right);
        EXPECT_LE(r.right, 100);
        EXPECT_EQ(r.bottom, 50);
    }
    // Frame 0 starts inside the picture, so its oversized width and height are cut to the full 100
    // x 50.
    bi.GetFrameRect(0, &r);
    EXPECT_EQ(R(r), (std::vector<int32_t>{0, 0, 100, 50}));
}

TEST_F(PictureInfoTest, WithoutStripValuesOneFrameAndTheReadMakesTheValue) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    // An unrelated value gives the picture an info node that holds no strip values.
    info->GetString("other")->SetValue("x");
    ref_ptr<IGBg> bg = WithInfo(30, 20, info.get());
    KestBgInfo bi(bg.get());
    EXPECT_EQ(bi.GetFrameCount(), 1);
    // FindDataLong looks without creating, so a hit proves that GetFrameCount itself added the
    // value. The stored number stays 0 although the reported count is 1.
    ASSERT_NE(bg->GetInfoNode()->FindDataLong("PgxInfo/num"), nullptr);
    EXPECT_EQ(bg->GetInfoNode()->FindDataLong("PgxInfo/num")->GetValue(), 0);
    RECT r;
    // With one frame, index 5 falls back to frame 0, and without a stored width or height that
    // frame is the whole picture.
    bi.GetFrameRect(5, &r);
    EXPECT_EQ(R(r), (std::vector<int32_t>{0, 0, 30, 20}));

    // No node at all.
    ref_ptr<IGBg> plain = NewBg(7, 9, false);
    KestBgInfo none(plain.get());
    EXPECT_EQ(none.GetFrameCount(), 1);
    none.GetFrameRect(3, &r);
    EXPECT_EQ(R(r), (std::vector<int32_t>{0, 0, 7, 9}));
    EXPECT_EQ(none.GetLayerCount("a"), 0);
    EXPECT_EQ(none.GetLayerRect("a", 0, &r), E_FAIL);
    // A missing layer gives null, whereas a layer that exists without an option gives an empty
    // string, so callers can tell the two apart.
    EXPECT_EQ(none.GetLayerOption("a", 0), nullptr);
}

TEST_F(PictureInfoTest, LayersCountConsecutiveEntriesAndClipTheirRects) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    SetRect(info.get(), "LayerInfo/btn/0/rect", {1, 2, 10, 12});
    SetRect(info.get(), "LayerInfo/btn/1/rect", {-5, 3, 500, 9});  // cut to the picture
    // Entry 2 is left out on purpose: counting stops at the first gap, so btn has 2 layers and
    // this entry is not counted.
    SetRect(info.get(), "LayerInfo/btn/3/rect", {0, 0, 1, 1});
    SetRect(info.get(), "LayerInfo/short/0/rect", {4, 5});  // missing items read 0
    SetRect(info.get(), "LayerInfo/inverted/0/rect", {20, 20, 10, 10});
    info->GetString("LayerInfo/btn/0/option")->SetValue("hit");
    info->GetLong("LayerInfo/long/0/rect")->SetValue(3);
    ref_ptr<IGBg> bg = WithInfo(40, 30, info.get());
    KestBgInfo bi(bg.get());
    EXPECT_EQ(bi.GetLayerCount("btn"), 2);
    EXPECT_EQ(bi.GetLayerCount("nothing"), 0);
    RECT r;
    ASSERT_EQ(bi.GetLayerRect("btn", 0, &r), S_OK);
    EXPECT_EQ(R(r), (std::vector<int32_t>{1, 2, 10, 12}));
    ASSERT_EQ(bi.GetLayerRect("btn", 1, &r), S_OK);
    EXPECT_EQ(R(r), (std::vector<int32_t>{0, 3, 40, 9}));
    ASSERT_EQ(bi.GetLayerRect("short", 0, &r), S_OK);
    // The missing right and bottom read 0, which lies before left and top, so they are raised to 4
    // and 5 and the rect is empty rather than inverted.
    EXPECT_EQ(R(r), (std::vector<int32_t>{4, 5, 4, 5}));
    ASSERT_EQ(bi.GetLayerRect("inverted", 0, &r), S_OK);
    // Only the order of the edges is promised for an inverted rect, not which edge gives way.
    EXPECT_LE(r.left, r.right);
    EXPECT_LE(r.top, r.bottom);
    EXPECT_EQ(bi.GetLayerRect("btn", 2, &r), E_FAIL);
    EXPECT_EQ(bi.GetLayerRect("long", 0, &r), E_FAIL);  // not a LongArray
    EXPECT_STREQ(bi.GetLayerOption("btn", 0), "hit");
    EXPECT_STREQ(bi.GetLayerOption("btn", 1), "");
    EXPECT_EQ(bi.GetLayerOption("btn", 2), nullptr);
    ASSERT_EQ(GetBgLayerRect(bg.get(), "btn", 0, &r), S_OK);
    EXPECT_EQ(R(r), (std::vector<int32_t>{1, 2, 10, 12}));
    EXPECT_EQ(GetBgLayerRect(bg.get(), "btn", 5, &r), E_FAIL);
}

// Keeps the blits in the order the planner emits them, because the tests pick slices by index.
std::vector<NineSliceBlit> Plan(const NineSliceSpec& spec) {
    std::vector<NineSliceBlit> out;
    PlanNineSlice(spec, [&](const NineSliceBlit& b) { out.push_back(b); });
    return out;
}

// The stretch flags are left at their defaults, which stretch both edges and centre. Corners of 10
// leave a middle of 80 x 30 in the 100 x 50 target, so the right column starts at 90 and the
// bottom row at 40.
TEST(NineSlicePlan, StretchedSlicesCoverTheTargetOnce) {
    NineSliceSpec spec;
    spec.source = {0, 0, 30, 30};
    spec.width = 100;
    spec.height = 50;
    spec.left = spec.top = spec.right = spec.bottom = 10;
    auto plan = Plan(spec);
    ASSERT_EQ(plan.size(), 9u);
    // Corners 1:1, then top, bottom, left, right edges, then the centre.
    EXPECT_EQ(plan[1].x, 90);
    EXPECT_EQ(plan[3].y, 40);
    EXPECT_FALSE(plan[0].sized);
    EXPECT_TRUE(plan[4].sized);
    EXPECT_EQ(plan[4].size.cx, 80);
    EXPECT_EQ(plan[4].size.cy, 10);
    EXPECT_EQ(plan[7].x, 90);
    EXPECT_EQ(plan[7].size.cy, 30);
    EXPECT_EQ(plan[8].src.left, 10);
    EXPECT_EQ(plan[8].src.right, 20);
    EXPECT_EQ(plan[8].size.cx, 80);
    // A blit that is not sized covers as much as its source rect. The corners add 400, top and
    // bottom 1600, the sides 600 and the centre 2400, which makes 5000.
    uint64_t area = 0;
    for (const auto& b : plan)
        area += uint64_t(b.sized ? b.size.cx : b.src.right - b.src.left) *
                uint64_t(b.sized ? b.size.cy : b.src.bottom - b.src.top);
    EXPECT_EQ(area, 100u * 50u);
}

TEST(NineSlicePlan, TilingATopStripOfTenAcrossThirtyFiveDrawsFourClippedTiles) {
    NineSliceSpec spec;
    spec.source = {0, 0, 30, 30};
    spec.width = 55;
    spec.height = 30;
    spec.left = spec.right = 10;
    spec.top = spec.bottom = 10;
    spec.stretch_edges = false;
    auto plan = Plan(spec);
    // Tiles of the top edge are the clipped blits at y 0; corners are not clipped, and the side
    // edges start at y 10.
    std::vector<NineSliceBlit> top;
    for (const auto& b : plan)
        if (b.clipped && b.y == 0) top.push_back(b);
    ASSERT_EQ(top.size(), 4u);
    EXPECT_EQ(top[3].x, 40);
    EXPECT_EQ(top[3].clip.right, 45);  // the last tile shows 5 pixels
    // The clip is the whole strip, 10 to 45, and not the single tile, so the tile at 40 still has
    // its left limit at 10.
    EXPECT_EQ(top[3].clip.left, 10);
    EXPECT_EQ(top[0].src.right - top[0].src.left, 10);
}

TEST(NineSlicePlan, StripsWithoutPixelsAreSkippedAndCornersCutToTheSource) {
    NineSliceSpec spec;
    // The source starts at 5, so a plan that forgot the offset would fail the lower bound below.
    spec.source = {5, 5, 25, 25};
    spec.width = 64;
    spec.height = 64;
    spec.left = 15;
    spec.right = 15;  // more than the source holds with the left
    spec.top = 0;
    spec.bottom = 0;
    // Tiling is chosen because it steps by the strip's size, which is zero here: 15 on the left
    // leaves only 5 of the 20 columns for the right and none between.
    spec.stretch_edges = spec.stretch_centre = false;
    auto plan = Plan(spec);  // no division by a zero-wide strip
    for (const auto& b : plan) {
        EXPECT_GE(b.src.left, 5);
        EXPECT_LE(b.src.right, 25);
        EXPECT_LT(b.src.left, b.src.right);
        EXPECT_LT(b.src.top, b.src.bottom);
    }
    // Huge corner sizes and a target smaller than the corners.
    spec.left = spec.right = spec.top = spec.bottom = 0x7FFFFFFF;
    spec.width = spec.height = 4;
    for (const auto& b : Plan(spec)) EXPECT_LE(b.src.right, 25);
}

TEST_F(PictureInfoTest, NineSliceFromInfoReadsTheZoomLayerAndItsOption) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    SetRect(info.get(), "LayerInfo/%zoom/0/rect", {4, 6, 20, 18});
    info->GetString("LayerInfo/%zoom/0/option")->SetValue("FALSE;true");
    ref_ptr<IGBg> src = WithInfo(24, 24, info.get());
    NineSliceSpec spec;
    ASSERT_EQ(NineSliceSpecFromInfo(src.get(), &spec), S_OK);
    // The layer rect is the centre, so the margins are what surrounds it: 24 - 20 = 4 on the right
    // and 24 - 18 = 6 at the bottom. The option's first word sets the edges and the second the
    // centre, in either letter case.
    EXPECT_EQ(std::vector<int32_t>({spec.left, spec.top, spec.right, spec.bottom}),
              (std::vector<int32_t>{4, 6, 4, 6}));
    EXPECT_FALSE(spec.stretch_edges);
    EXPECT_TRUE(spec.stretch_centre);

    // The frame width is the strip's when there is one; a centre reaching
    // outside the frame is cut to it; no ';' stretches the centre.
    info->GetLong("PgxInfo/width")->SetValue(12);
    SetRect(info.get(), "LayerInfo/%zoom/0/rect", {2, -3, 40, 20});
    info->GetString("LayerInfo/%zoom/0/option")->SetValue("false");
    ref_ptr<IGBg> strip = WithInfo(24, 24, info.get());
    ASSERT_EQ(NineSliceSpecFromInfo(strip.get(), &spec), S_OK);
    EXPECT_EQ(std::vector<int32_t>({spec.left, spec.top, spec.right, spec.bottom}),
              (std::vector<int32_t>{2, 0, 0, 4}));
    EXPECT_FALSE(spec.stretch_edges);
    EXPECT_TRUE(spec.stretch_centre);

    IGBg* raw = nullptr;
    ASSERT_EQ(MakeNineSliceBgFromInfo(src.get(), nullptr, 50, 40, &raw), S_OK);
    ref_ptr<IGBg> out;
    out.attach(raw);
    int32_t w = 0, h = 0;
    out->GetSize(&w, &h);
    EXPECT_EQ(w, 50);
    EXPECT_EQ(h, 40);
    EXPECT_TRUE(out->HasAlpha());

    ref_ptr<IGBg> bare = NewBg(8, 8, false);
    EXPECT_EQ(MakeNineSliceBgFromInfo(bare.get(), nullptr, 10, 10, &raw), E_FAIL);
    EXPECT_EQ(MakeNineSliceBg(bare.get(), nullptr, 0, 10, 1, 1, 1, 1, true, true, &raw), E_FAIL);
}

// A drawn nine-slice, pixel by pixel: a 30 x 30 source with corners of
// 8 (left, top) and 6 (right, bottom) built to 50 x 40, with edges and
// centre each tiled or stretched. Green holds the source column, blue the
// row; inside the strips only which half of the strip a pixel lies in, so a
// stretched strip shows its two halves once and a tiled one repeats them.
TEST_F(PictureInfoTest, NineSliceKeepsItsCornersAndTilesOrStretchesItsEdges) {
    const int sw = 30, sh = 30, left = 8, top = 8, right = 6, bottom = 6, w = 50, h = 40;
    const int inner_w = sw - left - right, inner_h = sh - top - bottom;
    // Corner positions keep their own index, below 30, so they cannot be mistaken for the strip
    // codes. Of the 16 strip positions, 8 to 15 give 0x80 and 16 to 23 give 0xC0.
    auto code = [](int at, int src_size, int near, int far) {
        if (at < near || at >= src_size - far) return uint32_t(at);
        return at - near < (src_size - near - far) / 2 ? 0x80u : 0xC0u;
    };
    ref_ptr<IGBg> src = NewBg(sw, sh, false);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            Set(src.get(), x, y, 0xFF000000u | code(x, sw, left, right) << 8 | code(y, sh, top, bottom));
    // Where a result pixel comes from along one axis: the near corner, the
    // far corner, the strip repeated, or the strip's half it is stretched
    // over (-1 next to the middle, where sampling may go either way).
    auto from = [](int at, int size, int src_size, int near, int far, int inner, bool stretched) {
        if (at < near) return at;
        // The far corner is measured from the end: result column 49 of 50 comes from source column
        // 29 of 30.
        if (at >= size - far) return src_size - (size - at);
        if (!stretched) return near + (at - near) % inner;
        // Positions are doubled to compare pixel centres with the middle without fractions. For a
        // strip stretched to 36, pixels 17 and 18 give 35 and 37 and are skipped, while 16 gives
        // 33 and is checked.
        const int d = size - near - far, twice = 2 * (at - near) + 1;
        if (std::abs(twice - d) <= 2) return -1;
        // Any position in the right half would do, as they share one code, so the first one stands
        // for it.
        return twice < d ? near : near + inner / 2;
    };
    const struct {
        bool edges, centre;  // stretched
    } cases[] = {{true, true}, {false, false}, {true, false}, {false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("edges ") + (c.edges ? "stretched" : "tiled") + ", centre " +
                     (c.centre ? "stretched" : "tiled"));
        IGBg* raw = nullptr;
        ASSERT_EQ(MakeNineSliceBg(src.get(), nullptr, w, h, left, top, right, bottom, c.edges, c.centre, &raw), S_OK);
        ref_ptr<IGBg> out;
        out.attach(raw);
        int32_t ow = 0, oh = 0;
        out->GetSize(&ow, &oh);
        ASSERT_EQ(ow, w);
        ASSERT_EQ(oh, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool mid_x = x >= left && x < w - right, mid_y = y >= top && y < h - bottom;
                // A corner pixel gets the edge flag too, but it has no effect there because both
                // axes return before looking at it.
                const bool stretched = mid_x && mid_y ? c.centre : c.edges;
                const int fx = from(x, w, sw, left, right, inner_w, stretched);
                const int fy = from(y, h, sh, top, bottom, inner_h, stretched);
                if (fx < 0 || fy < 0) continue;
                ASSERT_EQ(out->GetRows()[y][x] & 0xFFFFFF, src->GetRows()[fy][fx] & 0xFFFFFF) << x << "," << y;
            }
    }
}

TEST_F(PictureInfoTest, ShrinkAveragesBlocksAndCopiesWhereTheTargetIsLarger) {
    ref_ptr<IGBg> src = NewBg(256, 192, true);
    src->Fill(0xFF000000u, nullptr);
    // These three pixels and the black one at 1, 1 form the block that becomes the first target
    // pixel.
    Set(src.get(), 0, 0, 0xFFFFFFFFu);
    Set(src.get(), 1, 0, 0xFFFFFFFFu);
    Set(src.get(), 0, 1, 0xFFFFFFFFu);
    const int32_t size[2] = {128, 96};
    IGBg* raw = nullptr;
    ASSERT_EQ(ShrinkBg(src.get(), size, &raw), S_OK);
    ref_ptr<IGBg> out;
    out.attach(raw);
    EXPECT_EQ(At(out.get(), 0, 0), 0xFFBFBFBFu);  // three white, one black: 191
    EXPECT_EQ(At(out.get(), 1, 0), 0xFF000000u);

    // Without alpha the target's alpha byte is 0.
    ref_ptr<IGBg> opaque = NewBg(4, 4, false);
    opaque->Fill(0xFF102030u, nullptr);
    const int32_t half[2] = {2, 2};
    ASSERT_EQ(ShrinkBg(opaque.get(), half, &raw), S_OK);
    out.attach(raw);
    EXPECT_EQ(At(out.get(), 1, 1), 0x00102030u);

    // Larger: pixels are taken unchanged.
    ref_ptr<IGBg> tiny = NewBg(2, 1, true);
    // Half-transparent alpha shows that enlarging neither blends nor scales the colours; each
    // source pixel fills a 2 x 2 block.
    Number(tiny.get(), 0x80);
    const int32_t wide[2] = {4, 2};
    ASSERT_EQ(ShrinkBg(tiny.get(), wide, &raw), S_OK);
    out.attach(raw);
    EXPECT_EQ(Pixels(out.get()), (std::vector<uint32_t>{0x80000000u, 0x80000000u, 0x80000001u, 0x80000001u,
                                                       0x80000000u, 0x80000000u, 0x80000001u, 0x80000001u}));

    // Starting from null shows that a failed call leaves the out pointer alone.
    IGBg* untouched = nullptr;
    const int32_t zero[2] = {0, 5};
    EXPECT_EQ(ShrinkBg(src.get(), zero, &untouched), E_FAIL);
    EXPECT_EQ(untouched, nullptr);
    // NewBg skips Create for a zero size, so this picture exists but has no pixels to read.
    ref_ptr<IGBg> empty = NewBg(0, 0, false);
    EXPECT_EQ(ShrinkBg(empty.get(), size, &untouched), E_FAIL);
}

}  // namespace
