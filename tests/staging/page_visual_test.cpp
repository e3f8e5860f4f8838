// Pages as the reader sees them, run through the page executor and drawn
// by the real root job into golden frames: a background with two stands
// under the sepia tone, an overlap picture, the letterbox of the zoom
// mode, and that mode with a stand from its own character-picture file.
#include <gtest/gtest.h>

#include "modules/loader/picture_loaders.h"
#include "staging/stx_sprite.h"
#include "store/stream_mng.h"
#include "support/golden_png.h"
#include "staging/support/page_stage.h"

using namespace director_stage;

namespace {

class PageVisual : public PageStage {
protected:
    void SetUp() override {
        PageStage::SetUp();
        // Four coloured quarters.
        ref_ptr<IGBg> bg = NewBg(800, 600, false, false);
        const uint32_t colours[4] = {0xFFE03030, 0xFF30E030, 0xFF3030E0, 0xFFE0E0E0};
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) bg->GetRows()[y][x] = colours[(y >= 300) * 2 + (x >= 400)];
        pictures->files["pic/bg/3.png"] = bg;
        player->GetTableCDB()->GetString("bg/3/filename")->SetValue("bg/3.png");
        // A brown tone ramp.
        ref_ptr<IGBg> tone = NewBg(16, 16, false, false);
        for (int i = 0; i < 256; ++i) tone->GetRows()[i / 16][i % 16] = 0xFF000000u | i << 16 | (i * 4 / 5) << 8 | (i * 3 / 5);
        pictures->files["pic/sys/sep.pgx"] = tone;
        ref_ptr<IGBg> ov = NewBg(200, 100, true, false);
        ov->Fill(0x80FFFF00u, nullptr);
        pictures->files["pic/ov.png"] = ov;
        // A page as pages are built (the player's opening page hides its
        // background at opacity 0).
        ClearTree(Page());
        Page()->GetLong("plane/bg/no")->SetValue(3);
    }
    void Stand(int slot, const char* name, int x, int y) {
        const std::string p = "plane/stand/" + std::to_string(slot) + "/";
        Page()->GetString((p + "name").c_str())->SetValue(name);
        IGCDBDataLongArray* pos = Page()->GetLongArray((p + "plane_info/pos").c_str());
        pos->SetValue(x, 0);
        pos->SetValue(y, 1);
    }
    ::testing::AssertionResult Shows(const char* golden) {
        director->RunPage();
        Frames(2);
        return golden::MatchesGolden(Screen(), golden);
    }
};

TEST_F(PageVisual, BackgroundTwoStandsAndSepia) {
    // The two stands' layers stand 200 left and right of the centre; the
    // pictures' bottoms come to 600 + y.
    Stand(0, "a", 450, 0);
    Stand(1, "b", 250, -50);
    Page()->GetString("plane/overlap/name")->SetValue("#sep");
    EXPECT_TRUE(Shows("director_page_stands_sepia"));
}

TEST_F(PageVisual, AnOverlapPicture) {
    Page()->GetString("plane/overlap/name")->SetValue("ov.png,100,-50");
    EXPECT_TRUE(Shows("director_page_overlap"));
}

TEST_F(PageVisual, TheLetterbox) {
    Page()->GetLong("plane/zoom/mode")->SetValue(1);
    Page()->GetLong("plane/zoom/time")->SetValue(100);
    EXPECT_TRUE(Shows("director_page_letterbox"));
}

TEST_F(PageVisual, TheZoomModeShowsTheStandsZoomFileOverTheBlurredBackground) {
    // "x" has a zoom file "l_x.stx", whose frame starts 20 further left.
    RegisterPictureLoaders(GetInterfaceManager());
    pictures->streams = NewById<IGBgMng>(CLSID_KestBgMng);
    GetStreamMng()->SetMount("pic", BRUME_TEST_DATA "/pic");
    director->real_stands = true;
    IGCDBNode* table = player->GetTableCDB();
    table->GetString("stand/x/stx")->SetValue("st/x.stx");
    table->GetLong("stand/x/face_map/b/0")->SetValue(0);
    Stand(0, "x", 320, -150);
    Page()->GetString("plane/stand/0/cloth")->SetValue("b");
    Page()->GetLong("plane/zoom/mode")->SetValue(1);
    Page()->GetLong("plane/zoom/time")->SetValue(100);
    EXPECT_TRUE(Shows("director_page_zoom_stand"));
    ASSERT_EQ(director->GetStandMng()->GetStands().size(), 1u);
    auto* layer = dynamic_cast<KestScLayer*>(director->GetStandMng()->GetStands().front().layer.get());
    ASSERT_NE(layer, nullptr);
    auto* stand = dynamic_cast<KestStxSprite*>(layer->GetCurrentSprite());
    ASSERT_NE(stand, nullptr);
    EXPECT_EQ(stand->GetFile()->GetFileName(), "pic/st/l_x.stx");
}

}  // namespace
