// The director's stand sprites: the character's table entry names its
// character-picture file, the zoom mode's own file is tried first, and the
// face number is mapped to a face of the file.
#include <gtest/gtest.h>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "display/bg_mng.h"
#include "modules/loader/picture_loaders.h"
#include "scenario/support/scenario_fixture.h"
#include "staging/director.h"
#include "staging/stx_sprite.h"
#include "staging/support/fontless_director.h"
#include "store/stream_mng.h"

namespace {

using staging_test::TestDirector;

class StandSpriteTest : public PlayerTest {
protected:
    void SetUp() override {
        counter_ = ref_ptr<IGCounter>(new KestCounter());
        GetInterfaceManager()->SetInterface(KEY_Counter, counter_.get());
        PlayerTest::SetUp();
        RegisterPictureLoaders(GetInterfaceManager());
        pictures_ = NewById<IGBgMng>(CLSID_KestBgMng);
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, pictures_.get());
        GetStreamMng()->SetMount("pic", BRUME_TEST_DATA "/pic");
        director_ = ref_ptr<TestDirector>(new TestDirector());
        director_->SetPlayer(player_.get());
        IGCDBNode* table = player_->GetTableCDB();
        table->GetString("stand/x/stx")->SetValue("st/x.stx");
        table->GetString("stand/x/default_cloth")->SetValue("b");
        table->GetLong("stand/x/face_map/b/3")->SetValue(1);
        table->GetLong("stand/x/face_map/a/3")->SetValue(0);
        // Only a zoom file: the zoom mode finds no "l_l_x.stx" and takes it.
        table->GetString("stand/z/stx")->SetValue("st/l_x.stx");
        table->GetLong("stand/z/face_map/a/0")->SetValue(0);
        table->GetString("stand/gone/stx")->SetValue("st/none.stx");
        table->GetString("stand/nostx/default_cloth")->SetValue("a");
    }
    void TearDown() override {
        director_.reset();
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, nullptr);
        pictures_.reset();
        PlayerTest::TearDown();
    }
    KestStxSprite* Make(const char* id, const char* cloth, int32_t face, int32_t zoom) {
        ref_ptr<KestSprite>& made = director_->CreateStandSprite(out_, id, cloth, face, zoom);
        EXPECT_EQ(&made, &out_);
        return dynamic_cast<KestStxSprite*>(out_.get());
    }

    ref_ptr<IGCounter> counter_;
    ref_ptr<IGBgMng> pictures_;
    ref_ptr<TestDirector> director_;
    ref_ptr<KestSprite> out_;
};

TEST_F(StandSpriteTest, OpensTheCharactersFileAndComposesTheMappedFace) {
    struct {
        const char* id;
        const char* cloth;
        int32_t face;
        int32_t zoom;
        const char* file;
        float left;
        size_t frames;  // composed face frames, or -1 uncomposed
    } cases[] = {
        {"x", "default", 3, 0, "pic/st/x.stx", 20, 3},  // "default" is the entry's "b"
        {"x", "a", 3, 0, "pic/st/x.stx", 20, 0},
        {"x", "default", 3, 1, "pic/st/l_x.stx", 0, 3},  // the zoom file first
        {"z", "a", 0, 2, "pic/st/l_x.stx", 0, 0},       // no zoom file of its own
        {"x", "b", 4, 0, "pic/st/x.stx", 20, size_t(-1)},  // no face map entry
    };
    for (auto c : cases) {
        KestStxSprite* sprite = Make(c.id, c.cloth, c.face, c.zoom);
        ASSERT_NE(sprite, nullptr) << c.id << c.face;
        ASSERT_NE(sprite->GetFile(), nullptr) << c.id << c.face;
        EXPECT_EQ(sprite->GetFile()->GetFileName(), c.file) << c.id << c.face;
        EXPECT_EQ(sprite->GetPositionVec()[0], c.left) << c.id << c.face;
        if (c.frames == size_t(-1)) {
            EXPECT_EQ(sprite->GetBaseSprite(), nullptr) << c.id << c.face;
        } else {
            ASSERT_NE(sprite->GetBaseSprite(), nullptr) << c.id << c.face;
            EXPECT_EQ(sprite->GetData().faces.size(), c.frames) << c.id << c.face;
        }
    }
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StandSpriteTest, MissingEntriesAndFiles) {
    // No entry, or no "stx": an empty stand sprite.
    for (const char* id : {"nobody", "nostx"}) {
        KestStxSprite* sprite = Make(id, "a", 0, 0);
        ASSERT_NE(sprite, nullptr) << id;
        EXPECT_EQ(sprite->GetFile(), nullptr) << id;
    }
    EXPECT_TRUE(boxes_.empty());
    // A file that does not open: reported, and no sprite at all.
    out_ = ref_ptr<KestSprite>(new KestSprite());
    EXPECT_EQ(Make("gone", "a", 0, 1), nullptr);
    EXPECT_FALSE(out_);
    EXPECT_EQ(boxes_, std::vector<std::string>{SJIS("STXファイルがオープンできません(pic/st/none.stx)")});
}

TEST(StxZoomPath, PrefixesTheFileNamePart) {
    struct {
        const char* path;
        const char* zoom;
    } cases[] = {
        {"pic/st/a.stx", "pic/st/l_a.stx"},
        {"pic\\st\\a.stx", "pic\\st\\l_a.stx"},
        {"a.stx", "l_a.stx"},
        {"pic/\x95\x5C" "a.stx", "pic/l_\x95\x5C" "a.stx"},  // a trail byte 0x5C is no separator
        {"pic/", "pic/l_"},
    };
    for (auto c : cases) EXPECT_EQ(StxZoomFilePath(c.path), c.zoom) << c.path;
}

}  // namespace
