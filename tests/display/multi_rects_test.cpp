#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/ref_ptr.h"
#include "display/multi_rects.h"

namespace {

bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::vector<RECT> RectsOf(IGMultiRects* set) {
    int32_t n = set->GetCount();
    const RECT* r = set->GetRects();
    return std::vector<RECT>(r, r + n);
}

std::string Str(const std::vector<RECT>& v) {
    std::string s;
    for (const RECT& r : v)
        s += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
             std::to_string(r.bottom) + "}";
    return s;
}

class MultiRectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        set.create();
        const RECT area = {0, 0, 800, 600};
        const int32_t cell[2] = {16, 32};
        set->SetGrid(&area, cell);
    }
    void Add(int32_t l, int32_t t, int32_t r, int32_t b) {
        const RECT rc = {l, t, r, b};
        set->AddRect(&rc);
    }
    std::string List() { return Str(RectsOf(set.get())); }
    ref_ptr<KestMultiRects> set;
};

TEST_F(MultiRectsTest, NewGridIsEmptyWithPartialLastRow) {
    EXPECT_EQ(set->Columns(), 50);
    EXPECT_EQ(set->Rows(), 19);
    EXPECT_EQ(set->GetCount(), 0);
    EXPECT_TRUE((*set->GetRects() == RECT{0, 0, 0, 0}));
    EXPECT_EQ(set->GetBounds(), nullptr);
    // The last row is 24 pixels high: a mark in it stays inside the area.
    Add(0, 590, 10, 650);
    EXPECT_EQ(List(), "{0,590,10,600}");
    EXPECT_TRUE((set->CellAt(0, 18)->dirty == RECT{0, 590, 10, 600}));
}

TEST_F(MultiRectsTest, MergesCellsPerRowOnly) {
    struct Case {
        std::vector<RECT> adds;
        const char* list;
        RECT bounds;
    } cases[] = {
        {{{10, 10, 20, 20}}, "{10,10,20,20}", {10, 10, 20, 20}},
        // three cells of one row join into one run
        {{{10, 10, 40, 20}}, "{10,10,40,20}", {10, 10, 40, 20}},
        // runs never join across grid rows
        {{{10, 10, 20, 40}}, "{10,10,20,32}{10,32,20,40}", {10, 10, 20, 40}},
        // two marks in one cell grow its rectangle
        {{{0, 0, 10, 10}, {12, 20, 14, 25}}, "{0,0,14,25}", {0, 0, 14, 25}},
        // neighbours with different tops stay apart
        {{{0, 0, 16, 10}, {16, 5, 32, 10}}, "{0,0,16,10}{16,5,32,10}", {0, 0, 32, 10}},
        // a gap between cells stays apart
        {{{0, 0, 10, 10}, {20, 0, 30, 10}}, "{0,0,10,10}{20,0,30,10}", {0, 0, 30, 10}},
        // a clean cell between two dirty ones closes the run
        {{{0, 0, 16, 10}, {32, 0, 48, 10}}, "{0,0,16,10}{32,0,48,10}", {0, 0, 48, 10}},
    };
    for (const Case& c : cases) {
        set->Clear();
        for (const RECT& r : c.adds) set->AddRect(&r);
        EXPECT_EQ(List(), c.list);
        ASSERT_NE(set->GetBounds(), nullptr);
        EXPECT_TRUE((*set->GetBounds() == c.bounds)) << c.list;
    }
    // The three cells keep their own parts before the merge.
    set->Clear();
    Add(10, 10, 40, 20);
    EXPECT_TRUE((set->CellAt(0, 0)->dirty == RECT{10, 10, 16, 20}));
    EXPECT_TRUE((set->CellAt(1, 0)->dirty == RECT{16, 10, 32, 20}));
    EXPECT_TRUE((set->CellAt(2, 0)->dirty == RECT{32, 10, 40, 20}));
}

TEST_F(MultiRectsTest, AllDirtyStateLeftOnlyByClear) {
    const RECT area = {0, 0, 800, 600};
    for (int way = 0; way < 3; ++way) {
        set->Clear();
        if (way == 0) Add(-50, -50, 900, 700);
        if (way == 1) Add(0, 0, 800, 600);
        if (way == 2) set->AddRect(nullptr);
        EXPECT_TRUE(set->IsAllDirty());
        EXPECT_EQ(set->GetCount(), 1);
        EXPECT_TRUE((*set->GetRects() == area));
        ASSERT_NE(set->GetBounds(), nullptr);
        EXPECT_TRUE((*set->GetBounds() == area));
        // Further marks do not leave the state.
        Add(10, 10, 20, 20);
        EXPECT_EQ(set->GetCount(), 1);
    }
    set->Clear();
    EXPECT_FALSE(set->IsAllDirty());
    EXPECT_EQ(set->GetCount(), 0);
}

TEST_F(MultiRectsTest, OutsideOrEmptyRectanglesChangeNothing) {
    Add(10, 10, 20, 20);
    EXPECT_EQ(set->GetCount(), 1);
    const RECT* before = set->GetRects();
    Add(900, 0, 950, 10);
    Add(30, 30, 30, 40);  // empty
    Add(50, 50, 40, 60);  // inverted
    EXPECT_EQ(set->GetRects(), before);
    EXPECT_EQ(List(), "{10,10,20,20}");
}

TEST_F(MultiRectsTest, AddFromCopiesRectanglesOrTheAllDirtyState) {
    ref_ptr<KestMultiRects> other;
    other.create();
    const RECT area = {0, 0, 800, 600};
    const int32_t cell[2] = {16, 32};
    other->SetGrid(&area, cell);
    const RECT a = {100, 100, 120, 110}, b = {300, 500, 310, 520};
    other->AddRect(&a);
    other->AddRect(&b);
    set->AddFrom(other.get());
    EXPECT_EQ(List(), "{100,100,120,110}{300,500,310,512}{300,512,310,520}");
    other->AddRect(nullptr);
    set->AddFrom(other.get());
    EXPECT_TRUE(set->IsAllDirty());
    // A set added to itself keeps its rectangles.
    set->Clear();
    Add(5, 5, 40, 9);
    set->AddFrom(set.get());
    EXPECT_EQ(List(), "{5,5,40,9}");
}

TEST_F(MultiRectsTest, QuadAndDrawAreaTruncateTowardZero) {
    const float quad[4][3] = {{10.7f, 5.2f, 0}, {30.9f, 5.2f, 0}, {10.7f, 20.5f, 0}, {30.9f, 20.5f, 0}};
    set->AddQuad(quad);
    EXPECT_EQ(List(), "{10,5,31,21}");

    set->Clear();
    const float neg[4][3] = {{-0.5f, -0.5f, 0}, {3, -0.5f, 0}, {-0.5f, 3, 0}, {3, 3, 0}};
    set->AddQuad(neg);
    EXPECT_EQ(List(), "{0,0,4,4}");

    KestSpriteDrawState s;
    s.position[0] = 100.9f;
    s.position[1] = 50.0f;
    s.pivot[0] = 10.5f;
    s.size[0] = 40;
    s.size[1] = 30;
    set->Clear();
    set->AddDrawArea(&s);
    // trunc(100.9 - 10.5) = 90, where the sprite is drawn and hit; truncating
    // the position first would start a pixel to the left of it.
    EXPECT_EQ(List(), "{90,50,130,64}{90,64,130,80}");

    s.visible = 0;
    set->Clear();
    set->AddDrawArea(&s);
    EXPECT_EQ(set->GetCount(), 0);
}

TEST_F(MultiRectsTest, DrawAreaUsesCornersAndClip) {
    KestSpriteDrawState s;
    s.position[0] = 500;  // ignored with a matrix
    s.size[0] = s.size[1] = 10;
    s.hasMatrix = 1;
    const float corners[4][3] = {{40, 10, 0}, {60, 20, 0}, {30, 30, 0}, {50, 40.5f, 0}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) s.corners[i][k] = corners[i][k];
    set->AddDrawArea(&s);
    EXPECT_EQ(List(), "{30,10,61,32}{30,32,61,41}");

    s.hasClip = 1;
    s.clip[0] = 0;
    s.clip[1] = 0;
    s.clip[2] = 45;
    s.clip[3] = 15;
    set->Clear();
    set->AddDrawArea(&s);
    EXPECT_EQ(List(), "{30,10,45,15}");

    // A clip that misses the area adds nothing.
    s.clip[0] = 100;
    s.clip[2] = 200;
    set->Clear();
    set->AddDrawArea(&s);
    EXPECT_EQ(set->GetCount(), 0);
}

TEST_F(MultiRectsTest, WildPositionsAreClampedNotUndefined) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(KestTruncCoord(nan), 0);
    EXPECT_EQ(KestTruncCoord(inf), 1 << 30);
    EXPECT_EQ(KestTruncCoord(-inf), -(1 << 30));
    EXPECT_EQ(KestTruncCoord(3e20f), 1 << 30);
    EXPECT_EQ(KestTruncCoord(-2.9f), -2);

    KestSpriteDrawState s;
    s.size[0] = 20;
    s.size[1] = 20;
    s.position[0] = nan;
    s.position[1] = 1e30f;
    set->AddDrawArea(&s);  // lies far below the area
    EXPECT_EQ(set->GetCount(), 0);

    s.position[1] = 10;  // x stays NaN: a state that is not finite marks nothing
    set->AddDrawArea(&s);
    EXPECT_EQ(set->GetCount(), 0);
    s.position[0] = 0;
    set->AddDrawArea(&s);
    EXPECT_EQ(List(), "{0,10,20,30}");

    // A huge quad is clamped and marks the whole area.
    const float quad[4][3] = {{-inf, -inf, 0}, {inf, -inf, 0}, {-inf, inf, 0}, {inf, nan, 0}};
    set->AddQuad(quad);
    EXPECT_TRUE(set->IsAllDirty());
}

TEST(MultiRectsGrid, GridWithoutCellsOnlyKnowsAllDirty) {
    ref_ptr<KestMultiRects> set;
    set.create();
    const RECT area = {0, 0, 100, 100};
    const int32_t zero[2] = {0, 32};
    set->SetGrid(&area, zero);
    const RECT r = {10, 10, 20, 20};
    set->AddRect(&r);
    EXPECT_EQ(set->GetCount(), 0);
    set->AddRect(nullptr);
    EXPECT_EQ(set->GetCount(), 1);
    // Never given a grid: nothing but the all-dirty mark, over an empty area.
    ref_ptr<KestMultiRects> bare;
    bare.create();
    bare->AddRect(&r);
    EXPECT_EQ(bare->GetCount(), 0);
    EXPECT_EQ(bare->GetBounds(), nullptr);
}

}  // namespace
