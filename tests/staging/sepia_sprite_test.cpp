// The tone overlay: its table from a tone picture, and what it makes of the
// scene beneath it as the root job draws.
#include "staging/sepia_sprite.h"

#include <gtest/gtest.h>

#include "core/creation.h"
#include "sprite/support/solid_sprite.h"
#include "staging/support/frame_fixture.h"

namespace {

class SepiaTest : public FrameFixture {
protected:
    // A tone picture of w x h whose pixel i is 0xAA000000 | colour(i).
    static ref_ptr<IGBg> TonePicture(int w, int h, uint32_t (*colour)(int)) {
        ref_ptr<IGBg> bg = NewBg(w, h, true, false);
        for (int i = 0; i < w * h; ++i) bg->GetRows()[i / w][i % w] = 0xAA000000u | colour(i);
        return bg;
    }
    static uint32_t Reds(int i) { return uint32_t(255 - i) << 16; }
    static uint32_t Lum(uint32_t p) { return ((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3; }


};

TEST_F(SepiaTest, ToneTableFromTheFirstPixelsThenGrey) {
    KestScSepiaSprite plain(nullptr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(plain.GetToneTable()[i], uint32_t(i) * 0x010101u);

    // 3 x 3: entries 0 to 8 from the pixels in row order, alpha cleared.
    ref_ptr<IGBg> small = TonePicture(3, 3, Reds);
    KestScSepiaSprite sepia(small.get());
    for (int i = 0; i < 256; ++i) EXPECT_EQ(sepia.GetToneTable()[i], i < 9 ? Reds(i) : uint32_t(i) * 0x010101u) << i;

    // 16 x 16 defines all; a larger picture only gives its first 256.
    ref_ptr<IGBg> big = TonePicture(20, 20, [](int i) { return uint32_t(i) * 0x0102u & 0xFFFFFF; });
    sepia.SetToneMap(big.get());
    EXPECT_EQ(sepia.GetToneTable()[255], 255u * 0x0102u);
    EXPECT_EQ(sepia.GetToneTable()[21], 21u * 0x0102u);
}

TEST_F(SepiaTest, RecoloursTheSceneBeneathByBrightness) {
    AddSolid(root_.get(), 0x204060, 0, 0, 160, 120, 0);
    AddSolid(root_.get(), 0xF0C010, 20, 20, 50, 40, 1);
    AddSolid(root_.get(), 0xFFFFFF, 90, 60, 30, 30, 3);  // above the overlay
    ref_ptr<IGBg> tone = TonePicture(16, 16, Reds);
    ref_ptr<KestScSepiaSprite> overlay(new KestScSepiaSprite(tone.get()));
    overlay->SetSize(160, 120);
    overlay->SetAlpha(10);  // plays no part
    root_->AddChild(overlay.get(), 2);
    Frame(16);
    EXPECT_EQ(At(5, 5), Reds(Lum(0x204060)));
    EXPECT_EQ(At(30, 30), Reds(Lum(0xF0C010)));
    EXPECT_EQ(At(100, 70), 0xFFFFFFu);

    // A new table is drawn on the next frame.
    overlay->SetToneMap(nullptr);
    Frame(16);
    EXPECT_EQ(At(5, 5), Lum(0x204060) * 0x010101u);
    EXPECT_EQ(At(30, 30), Lum(0xF0C010) * 0x010101u);

    // Under a transform nothing is recoloured; SetMatrix of its own is
    // ignored.
    const float turn[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    overlay->SetMatrix(turn);
    EXPECT_EQ(overlay->GetMatrix(), nullptr);
    ref_ptr<SolidSprite> parent(new SolidSprite(0));
    parent->SetFlags(1);
    parent->SetSize(160, 120);
    parent->builder.params.scale[0] = 1.0f;
    parent->builder.params.angles[2] = 0.5f;
    parent->builder.Build(parent.get());
    root_->AddChild(parent.get(), 2);
    parent->AddChild(overlay.get(), 0);
    Frame(16);
    Frame(16);
    EXPECT_EQ(At(5, 5), 0x204060u);
    parent->Detach();
    Frame(16);
}

// The dirty rectangle handed to the overlay may be larger than the picture
// it draws into: only the picture's pixels change.
TEST_F(SepiaTest, NeverWritesPastTheTarget) {
    ref_ptr<IGBg> target = NewBg(7, 5, false, false);
    target->Fill(0xFF306090, nullptr);
    KestScSepiaSprite overlay(nullptr);
    overlay.SetSize(800, 600);
    KestSprite::DrawState state;
    const RECT dirty = {-10, -10, 800, 600};
    overlay.Draw(target.get(), &state, &dirty);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(target->GetRows()[y][x], 0x606060u);

    // Its own clip limits it too.
    target->Fill(0xFF306090, nullptr);
    state.hasClip = 1;
    state.clip[0] = 2, state.clip[1] = 1, state.clip[2] = 4, state.clip[3] = 100;
    overlay.Draw(target.get(), &state, &dirty);
    EXPECT_EQ(target->GetRows()[0][2], 0xFF306090u);
    EXPECT_EQ(target->GetRows()[1][1], 0xFF306090u);
    EXPECT_EQ(target->GetRows()[4][3], 0x606060u);
    EXPECT_EQ(target->GetRows()[4][4], 0xFF306090u);
}

}  // namespace
