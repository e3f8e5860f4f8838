// The picture plane: changes at once and over time, the two fade curves,
// leaving and rejoining the tree, and placement by a plane record.
#include "staging/sc_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "sprite/support/solid_sprite.h"
#include "staging/support/frame_fixture.h"

namespace {

class ScLayerTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        layer = ref_ptr<KestScLayer>(new KestScLayer());
        root_->AddChild(layer.get(), 0);
        Frame(16);
    }
    void TearDown() override {
        layer.reset();
        FrameFixture::TearDown();
    }
    static ref_ptr<SolidSprite> Picture(uint32_t rgb, uint8_t alpha = 255) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        s->SetSize(40, 30);
        s->SetAlpha(alpha);
        return s;
    }
    // The layer's children in drawing order.
    std::vector<KestJob*> Children() {
        std::vector<KestJob*> out;
        KestJobEnumHandle* h = layer->BeginEnum();
        while (KestJob* j = layer->EnumNext(h)) out.push_back(j);
        layer->EndEnum(h);
        return out;
    }

    ref_ptr<KestScLayer> layer;
};

TEST_F(ScLayerTest, SetSpriteCases) {
    ref_ptr<SolidSprite> a = Picture(0xFF0000), b = Picture(0x00FF00, 200);

    // At once: the picture becomes the only child.
    EXPECT_EQ(layer->SetSprite(a.get(), 0), S_OK);
    Frame(16);
    EXPECT_EQ(layer->GetCurrentSprite(), a.get());
    EXPECT_EQ(Children(), std::vector<KestJob*>{a.get()});
    EXPECT_EQ(At(5, 5), 0xFF0000u);

    // The picture already shown changes nothing, whatever the time.
    a->SetAlpha(100);
    for (int ms : {0, 500}) {
        layer->SetSprite(a.get(), ms);
        EXPECT_FALSE(layer->IsChanging());
        EXPECT_EQ(layer->GetIncomingSprite(), nullptr);
    }
    EXPECT_EQ(a->GetAlpha(), 100);
    a->SetAlpha(255);

    // A change in progress is completed by the next SetSprite: the incoming
    // picture becomes current at its own opacity, then the next one comes.
    layer->SetSprite(b.get(), 1000);
    EXPECT_TRUE(layer->IsChanging());
    Frame(100);
    EXPECT_LT(b->GetAlpha(), 200);
    ref_ptr<SolidSprite> c = Picture(0x0000FF);
    layer->SetSprite(c.get(), 400);
    EXPECT_EQ(layer->GetCurrentSprite(), b.get());
    EXPECT_EQ(b->GetAlpha(), 200);
    EXPECT_EQ(layer->GetIncomingSprite(), c.get());
    Frame(16);
    EXPECT_EQ(Children(), (std::vector<KestJob*>{b.get(), c.get()}));  // incoming above
    EXPECT_FALSE(a->HasParent());

    // Null over time: the picture fades out and the layer ends empty.
    Frame(400);
    EXPECT_EQ(layer->GetCurrentSprite(), c.get());
    layer->SetSprite(nullptr, 300);
    EXPECT_TRUE(layer->IsChanging());
    Frame(150);
    EXPECT_LT(c->GetAlpha(), 255);
    Frame(150);
    EXPECT_EQ(layer->GetCurrentSprite(), nullptr);
    Frame(16);
    EXPECT_TRUE(Children().empty());

    // Null at once.
    layer->SetSprite(a.get(), 0);
    layer->SetSprite(nullptr, 0);
    Frame(16);
    EXPECT_EQ(layer->GetCurrentSprite(), nullptr);
    EXPECT_TRUE(Children().empty());
    EXPECT_FALSE(layer->IsChanging());
}

// A change of 1000 ms from an opaque picture to one of opacity 200: the old
// one is untouched for 300 ms and gone from 800 ms; the new one arrives by
// 900 ms; the change ends on the first frame at or past 1000 ms.
TEST_F(ScLayerTest, ChangeOfOneSecondFollowsBothCurves) {
    ref_ptr<SolidSprite> old = Picture(0xFF0000), next = Picture(0x00FF00, 200);
    layer->SetSprite(old.get(), 0);
    Frame(16);
    layer->SetSprite(next.get(), 1000);
    struct Step {
        uint32_t at;  // ms since the change began
        int old_alpha;
        int new_alpha;
    } steps[] = {
        {0, 255, 0},
        {150, 255, 73},    // quad-out of 200 at 1/6 of 900 ms (61), times 1.2
        {300, 255, 133},   // the old one still untouched at 30 %
        {450, 227, 180},
        {550, 180, 200},   // half way through the 500 ms fade-out: 1 - cos(pi/4)
        {600, 150, 200},   // 1.2 times the curve passes the cap
        {799, 0, 200},
        {800, 0, 200},
        {999, 0, 200},
    };
    uint32_t now = 0;
    for (const Step& s : steps) {
        Frame(s.at - now);
        now = s.at;
        EXPECT_TRUE(layer->IsChanging()) << s.at;
        EXPECT_NEAR(old->GetAlpha(), s.old_alpha, 1) << s.at;
        EXPECT_NEAR(next->GetAlpha(), s.new_alpha, 1) << s.at;
    }
    Frame(1);
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetCurrentSprite(), next.get());
    EXPECT_EQ(next->GetAlpha(), 200);
    Frame(16);
    EXPECT_EQ(Children(), std::vector<KestJob*>{next.get()});
}

TEST_F(ScLayerTest, OneMillisecondEndsOnTheNextFrame) {
    ref_ptr<SolidSprite> a = Picture(0xFF0000), b = Picture(0x00FF00, 77);
    layer->SetSprite(a.get(), 0);
    layer->SetSprite(b.get(), 1);
    EXPECT_EQ(layer->GetIncomingSprite(), b.get());
    Frame(16);
    EXPECT_EQ(layer->GetCurrentSprite(), b.get());
    EXPECT_EQ(b->GetAlpha(), 77);  // no fade ran
    EXPECT_EQ(a->GetAlpha(), 255);
}

TEST_F(ScLayerTest, LeavingTheTreeKeepsThePictureForTheReturn) {
    ref_ptr<SolidSprite> a = Picture(0xFF0000), b = Picture(0x00FF00);
    layer->SetSprite(a.get(), 0);
    layer->SetSprite(b.get(), 1000);
    Frame(100);
    // Leaving ends the change.
    layer->Detach();
    Frame(16);
    EXPECT_FALSE(layer->IsChanging());
    EXPECT_EQ(layer->GetCurrentSprite(), b.get());
    EXPECT_EQ(At(5, 5), 0u);
    root_->AddChild(layer.get(), 0);
    Frame(16);
    Frame(16);
    EXPECT_EQ(Children(), std::vector<KestJob*>{b.get()});
    EXPECT_EQ(At(5, 5), 0x00FF00u);
}

TEST_F(ScLayerTest, PlaneRecordPlacesTheCurrentPicture) {
    PlaneInfo info;
    info.x = 30;
    info.y = -20;
    info.alpha = 90;
    // Before any picture only the record is kept.
    layer->SetPlaneInfo(&info);
    EXPECT_EQ(layer->GetPlaneInfo(), info);

    ref_ptr<SolidSprite> a = Picture(0xFF0000);
    layer->SetSprite(a.get(), 0);
    layer->SetPlaneInfo(&info);
    const float* pos = a->GetPositionVec();
    EXPECT_EQ(pos[0], 30);
    EXPECT_EQ(pos[1], -20 + 600 - 30);  // the bottom edge at y + 600
    EXPECT_EQ(a->GetAlpha(), 90);
    EXPECT_EQ(a->GetMatrix(), nullptr);  // no zoom, no matrix

    info.zoomX = 8192;
    info.zoomY = 2048;
    layer->SetPlaneInfo(&info);
    ASSERT_NE(a->GetMatrix(), nullptr);
    EXPECT_FLOAT_EQ(a->builder.params.scale[0], 2.0f);
    EXPECT_FLOAT_EQ(a->builder.params.scale[1], 0.5f);
    std::vector<float> zoomed(a->GetMatrix(), a->GetMatrix() + 16);

    // Back to 4096/4096: the matrix stays as it was.
    info.zoomX = info.zoomY = 4096;
    layer->SetPlaneInfo(&info);
    ASSERT_NE(a->GetMatrix(), nullptr);
    EXPECT_EQ(std::vector<float>(a->GetMatrix(), a->GetMatrix() + 16), zoomed);

    // During a change the incoming picture is not placed.
    ref_ptr<SolidSprite> b = Picture(0x00FF00);
    layer->SetSprite(b.get(), 500);
    info.x = 5;
    layer->SetPlaneInfo(&info);
    EXPECT_EQ(b->GetPositionVec()[0], 0);
    EXPECT_EQ(a->GetPositionVec()[0], 5);

    // A position far past the screen, as a scenario cell may hold, stays
    // past it instead of wrapping round to the other side.
    info.y = INT32_MAX;
    layer->SetPlaneInfo(&info);
    EXPECT_GT(a->GetPositionVec()[1], 2e9f);
}

}  // namespace
