// The stand sprite of a character-picture file: its frame, its base and
// face children, the blink schedule, and the character as the reader sees
// it through the root job.
#include "staging/stx_sprite.h"

#include <gtest/gtest.h>

#include "core/pseudo_random.h"
#include "staging/support/stx_builder.h"
#include "staging/support/stx_fixture.h"
#include "support/golden_png.h"

namespace {

// The first four draws of a generator started at 1 (R: 41, 467, 334, 500).
std::function<int()> SeedOneDraws() {
    // The count lives in the closure, so a fresh call to SeedOneDraws starts again at 41, and
    // after 26500 the draws wrap round to the first.
    return [n = 0]() mutable {
        static const int kDraws[] = {41, 18467, 6334, 26500};
        return kDraws[n++ % 4];
    };
}

class StxSpriteTest : public StxFixture {
protected:
    // ASSERT_EQ cannot be used in a function that returns a value, so a failed open is only
    // reported and the file is handed back regardless.
    ref_ptr<KestStxFile> Open(const char* name) {
        ref_ptr<KestStxFile> file(new KestStxFile());
        EXPECT_EQ(file->OpenFile(name), S_OK) << name;
        return file;
    }
    ref_ptr<KestStxSprite> Stand(const char* cloth, int32_t face) {
        ref_ptr<KestStxSprite> sprite(new KestStxSprite());
        // The draws must be in place before STX_SetStand, because the blink schedule is readable
        // right after that call, with no frame run.
        sprite->SetRandomSource(SeedOneDraws());
        // The reference Open returns ends with this statement, so the sprite has to hold the file
        // itself for STX_SetStand to compose from.
        EXPECT_EQ(sprite->SetFile(Open("pic/st/x.stx").get()), S_OK);
        EXPECT_EQ(sprite->STX_SetStand(cloth, face), 0);
        return sprite;
    }
    // Gives null for a null sprite. The local reference is dropped on return, so the pointer is
    // good for identity checks only, and only while the sprite or its data still holds the
    // picture.
    static IGBg* Shown(KestSpriteBg* sprite) {
        ref_ptr<IGBg> picture;
        if (sprite) sprite->GetBg(&picture, nullptr);
        return picture.get();
    }
};

TEST_F(StxSpriteTest, TakesTheCharacterFrameOfAnOpenFile) {
    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    ref_ptr<KestStxFile> unopened(new KestStxFile());
    // Both refusals happen on the sprite that later accepts an open file, so a failed SetFile must
    // leave it without a file but still usable.
    EXPECT_EQ(sprite->SetFile(unopened.get()), E_FAIL);
    EXPECT_EQ(sprite->SetFile(nullptr), E_FAIL);
    EXPECT_EQ(sprite->GetFile(), nullptr);
    ASSERT_EQ(sprite->SetFile(Open("pic/st/x.stx").get()), S_OK);
    EXPECT_EQ(sprite->GetPositionVec()[0], 20.0f);
    EXPECT_EQ(sprite->GetPositionVec()[1], 0.0f);
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    EXPECT_EQ(w, 120);
    EXPECT_EQ(h, 120);
    // Uncomposed: no children at all.
    EXPECT_EQ(sprite->GetBaseSprite(), nullptr);
}

TEST_F(StxSpriteTest, StillFaceShowsOnlyTheMergedBase) {
    ref_ptr<KestStxSprite> sprite = Stand("a", 0);
    root_->AddChild(sprite.get(), 0);
    Frame(16);
    KestSpriteBg* base = sprite->GetBaseSprite();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetParent(), sprite.get());
    EXPECT_EQ(base->GetPriority(), 0);
    EXPECT_EQ(base->GetPositionVec()[0], 40.0f);
    EXPECT_EQ(base->GetPositionVec()[1], 10.0f);
    EXPECT_EQ(Shown(base), sprite->GetData().base.get());
    EXPECT_EQ(sprite->GetFaceSprite(), nullptr);
    EXPECT_TRUE(sprite->GetBlinkSchedule().empty());
}

// Open phases of 2000 + R(3000), 5000 + R(2000), 2000 + R(2000) and
// 4000 + R(2000) around four blinks; the frames follow the clock.
TEST_F(StxSpriteTest, EyesFollowTheBlinkSchedule) {
    ref_ptr<KestStxSprite> sprite = Stand("b", 1);
    root_->AddChild(sprite.get(), 0);
    // The closing {0, 0} step takes no time. It belongs to the schedule but can never be sampled,
    // which is why the loop below stops one entry early.
    const std::vector<std::pair<int32_t, int32_t>> want = {
        {0, 2041}, {1, 50}, {2, 120}, {0, 5467}, {2, 120}, {1, 50}, {2, 120},
        {0, 2334}, {1, 50}, {2, 120}, {0, 4500}, {1, 50}, {2, 120}, {0, 0}};
    std::vector<std::pair<int32_t, int32_t>> got;
    for (const StxBlinkStep& s : sprite->GetBlinkSchedule()) got.emplace_back(s.frame, s.ms);
    EXPECT_EQ(got, want);
    // The fixed open times give 13000, the draws add 41 + 467 + 334 + 500 = 1342, and the blinks
    // take 170 + 290 + 170 + 170 = 800: 15142 in all.
    EXPECT_EQ(sprite->GetScheduleLength(), 15142);
    const std::vector<StxFaceFrame>& faces = sprite->GetData().faces;
    ASSERT_EQ(faces.size(), 3u);

    // One frame a little into every step, twice round the schedule.
    std::vector<int32_t> shown;
    uint32_t now = 0;
    for (int round = 0; round < 2; ++round) {
        uint32_t start = uint32_t(round) * 15142u;
        for (size_t i = 0; i + 1 < want.size(); ++i) {
            // Each frame lands 5 ms into its step: the clock first moves 5, then 2046 - 5 = 2041,
            // then 50. The second round begins at 15142, so its first frame at 15147 also checks
            // that the schedule starts over.
            Frame(start + 5 - now);
            now = start + 5;
            KestSpriteBg* face = sprite->GetFaceSprite();
            ASSERT_NE(face, nullptr);
            EXPECT_EQ(face->GetPriority(), 1);
            EXPECT_EQ(face->GetPositionVec()[0], 65.0f);
            // Stays -1 when the face shows none of the composed pictures, so the final comparison
            // fails instead of passing over it.
            int32_t frame = -1;
            for (size_t f = 0; f < faces.size(); ++f)
                if (Shown(face) == faces[f].picture.get()) frame = int32_t(f);
            shown.push_back(frame);
            start += uint32_t(want[i].second);
        }
    }
    // The frame column of the wanted schedule without its closing step.
    const std::vector<int32_t> once = {0, 1, 2, 0, 2, 1, 2, 0, 1, 2, 0, 1, 2};
    std::vector<int32_t> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(shown, twice);
}

TEST_F(StxSpriteTest, TheProgramsOwnSequenceFromOneGivesTheSameLength) {
    // No random source is set here, so the sprite draws from the program's own generator. Seeding
    // it with 1 must give the same four draws as the fixed table.
    KestSeedRand(1);
    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    ASSERT_EQ(sprite->SetFile(Open("pic/st/x.stx").get()), S_OK);
    sprite->STX_SetStand("b", 1);
    EXPECT_EQ(sprite->GetScheduleLength(), 15142);
    // Rewinds the shared generator, which the sprite's draws have moved on, so that later tests do
    // not depend on this one.
    KestSeedRand(1);
}

// Frames without the "eye" option stay on frame 0; composing a still face
// drops the face child, and a face that does not compose keeps the data.
TEST_F(StxSpriteTest, OtherFacesAndRecomposing) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    info->GetLongArray("StxInfo/rect")->SetValue(0, 3);
    info->GetLong("StxInfo/face/0")->SetValue(0);
    info->GetLong("StxInfo/face/1")->SetValue(0);
    stx_test::SetLayers(info.get(), "0/cloth/a", {"body"});
    // Three layers compose into separate face frames, while the single layer of face 1 makes a
    // still face that is merged into the base.
    stx_test::SetLayers(info.get(), "0/face/0", {"f0", "f1", "f2"});
    stx_test::SetLayers(info.get(), "0/face/1", {"f1"});
    stx_test::AddLayer(info.get(), "body", "body.pgx", 0, 0, 8, 8);
    for (const char* f : {"f0", "f1", "f2"}) stx_test::AddLayer(info.get(), f, "f.pgx", 2, 2, 4, 4);
    // An option is present but is not "eye", so a check for any option at all would wrongly start
    // a blink.
    info->GetString("LayerInfo/f0/0/option")->SetValue("wink");
    stx_test::Bytes bytes = stx_test::StxBytes(
        info.get(), {{"body.pgx", stx_test::SolidPgx(8, 8, 0xFF0000FFu)}, {"f.pgx", stx_test::SolidPgx(2, 2, 0xFFFF0000u)}});
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(file->Open(stx_test::Over(bytes).get()), S_OK);
    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    ASSERT_EQ(sprite->SetFile(file.get()), S_OK);
    root_->AddChild(sprite.get(), 0);
    sprite->STX_SetStand("a", 0);
    EXPECT_TRUE(sprite->GetBlinkSchedule().empty());
    // The steps add up to 16, 2116, 2176, 2306 and 11306 ms, well past the 2000 ms that is the
    // shortest first open phase of a blinking face.
    for (uint32_t step : {16u, 2100u, 60u, 130u, 9000u}) {
        Frame(step);
        ASSERT_NE(sprite->GetFaceSprite(), nullptr);
        EXPECT_EQ(Shown(sprite->GetFaceSprite()), sprite->GetData().faces[0].picture.get()) << step;
    }
    // Holds the old base alive past the recomposition, so its parent can still be asked for
    // afterwards.
    ref_ptr<KestSpriteBg> old_base(sprite->GetBaseSprite());
    sprite->STX_SetStand("a", 1);
    Frame(16);
    EXPECT_EQ(old_base->GetParent(), nullptr);  // the old picture left
    EXPECT_EQ(sprite->GetFaceSprite(), nullptr);
    EXPECT_TRUE(sprite->GetData().faces.empty());
    IGBg* merged = sprite->GetData().base.get();
    // The file has no face 7. The merged picture must be the very same object as before, both in
    // the data and on the base sprite.
    sprite->STX_SetStand("a", 7);
    EXPECT_EQ(sprite->GetData().base.get(), merged);
    EXPECT_EQ(Shown(sprite->GetBaseSprite()), merged);
}

// The fixture character over a backdrop: the still face, then the blinking
// one open, half closed and closed.
TEST_F(StxSpriteTest, CharacterAsTheReaderSeesIt) {
    AddSolid(root_.get(), 0x406080, 0, 0, 160, 120, 0);
    ref_ptr<KestStxSprite> still = Stand("a", 0);
    root_->AddChild(still.get(), 1);
    Frame(16);
    EXPECT_TRUE(golden::MatchesGolden(Screen(), "stx_still"));
    // The frame starts at x 20 and the base lies at (40, 10) inside it, so this is pixel (32, 22)
    // of the merged base.
    EXPECT_EQ(At(20 + 32 + 40, 22 + 10), 0x281E1Eu);  // the still face's left eye
    // Takes the first character off the root, or it would be drawn together with the blinking one
    // at the same place.
    still->Detach();

    ref_ptr<KestStxSprite> blinking = Stand("b", 1);
    root_->AddChild(blinking.get(), 1);
    // After the first frame, the steps are the lengths of the first three phases, 2041, 50 and
    // 120, so each shot falls equally far into the next phase. The last one reuses the first
    // picture because the eyes are open again.
    struct {
        uint32_t step;
        const char* golden;
    } shots[] = {{16, "stx_eyes_open"}, {2041, "stx_eyes_half"}, {50, "stx_eyes_closed"}, {120, "stx_eyes_open"}};
    for (auto s : shots) {
        Frame(s.step);
        EXPECT_TRUE(golden::MatchesGolden(Screen(), s.golden)) << s.golden;
    }
}

}  // namespace
