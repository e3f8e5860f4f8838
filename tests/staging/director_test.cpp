// The director's layer registry and the pictures of its planes.
#include "staging/director.h"

#include <gtest/gtest.h>

#include <random>

#include "core/creation.h"
#include "core/instance_mng.h"
#include "display/bg_shrink.h"
#include "scenario/support/scenario_fixture.h"
#include "sprite/sprite_bg.h"
#include "staging/blurred_bg.h"
#include "staging/focus_out_filter.h"
#include "staging/stx_sprite.h"
#include "staging/support/fontless_director.h"
#include "staging/support/recording_bg_mng.h"

namespace {

using staging_test::TestDirector;

// Gives each test a player, a recording picture manager in place of the real one, and an unopened
// director. Tests describe pictures in the player's table and put the objects to be returned for
// each path into the picture manager.
class DirectorTest : public PlayerTest {
protected:
    // The counter and the root are in place before the player's own setup, and the picture manager
    // is registered before the director is made.
    void SetUp() override {
        counter_ = ref_ptr<IGCounter>(new KestCounter());
        GetInterfaceManager()->SetInterface(KEY_Counter, counter_.get());
        PublishRoot();
        PlayerTest::SetUp();
        pictures = ref_ptr<RecordingBgMng>(new RecordingBgMng());
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, pictures.get());
        director = ref_ptr<TestDirector>(new TestDirector());
    }
    // Undoes the setup in reverse, so the director goes while its picture manager is still
    // registered.
    void TearDown() override {
        director.reset();
        KestIfSingleton<IGBgMng>::SetSingleton(KEY_BgMng, nullptr);
        pictures.reset();
        PlayerTest::TearDown();
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int i = 0; i < director->GetLayerCount(); ++i) out.push_back(director->GetLayerName(i));
        return out;
    }
    // The table in which a picture number leads to a file name, such as cg/3/filename.
    IGCDBNode* Table() { return player_->GetTableCDB(); }

    ref_ptr<IGCounter> counter_;
    ref_ptr<RecordingBgMng> pictures;
    ref_ptr<TestDirector> director;
};

// The three base planes get their level as priority under the base sprite. Index and name lead to
// the same layer, and an index on either side of the range gives null.
TEST_F(DirectorTest, OpenMakesTheBasePlanesInNameOrder) {
    ASSERT_EQ(director->Open(), S_OK);
    EXPECT_TRUE(director->IsOpen());
    KestSprite* base = director->GetBaseSprite();
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->GetParent(), root_.get());
    EXPECT_EQ(Names(), (std::vector<std::string>{"bg", "cg", "ov"}));
    struct {
        const char* name;
        int level;
    } planes[] = {{"bg", 0}, {"cg", 12}, {"ov", 15}};
    for (auto p : planes) {
        IGScLayer* layer = director->FindLayer(p.name);
        ASSERT_NE(layer, nullptr) << p.name;
        EXPECT_EQ(layer->GetParent(), base);
        EXPECT_EQ(layer->GetPriority(), p.level);
    }
    EXPECT_EQ(director->GetLayer(1), director->FindLayer("cg"));
    EXPECT_EQ(director->GetLayer(3), nullptr);
    EXPECT_EQ(director->GetLayer(-1), nullptr);
    EXPECT_EQ(director->GetLayerName(3), nullptr);
    // Stand slots are the stand manager's, never the map's.
    director->CreateLayer("stage", 3);
    EXPECT_EQ(director->FindLayer("stage"), nullptr);
    EXPECT_EQ(director->FindLayer("st3"), nullptr);

    EXPECT_EQ(director->Close(), S_OK);
    EXPECT_FALSE(director->IsOpen());
    // Close removes the three planes it opened with; a layer added by the caller stays in the
    // registry.
    EXPECT_EQ(Names(), std::vector<std::string>{"stage"});
    EXPECT_EQ(base->GetParent(), nullptr);
}

// The stand manager exists only while a player is bound. A name of st plus a number asks it for
// the layer of that plane, so the answer must change with SetPlayer, SetStand and ClearPlayer.
TEST_F(DirectorTest, StandSlotsAreFoundThroughTheStandManager) {
    director->Open();
    EXPECT_EQ(director->GetStandMng(), nullptr);
    director->SetPlayer(player_.get());
    KestStandMng* stands = director->GetStandMng();
    ASSERT_NE(stands, nullptr);
    EXPECT_EQ(stands->GetParent(), director->GetBaseSprite());
    ref_ptr<IGCDBNode> page = NewCDBNode();
    page->GetString("s0/name")->SetValue("x");
    page->GetString("s3/name")->SetValue("y");
    ref_ptr<KestSprite> x(new KestSprite()), y(new KestSprite());
    stands->SetStand(x.get(), 0, 0, page->FindNode("s0"));
    stands->SetStand(y.get(), 3, 0, page->FindNode("s3"));
    ASSERT_NE(director->FindLayer("st3"), nullptr);
    EXPECT_EQ(director->FindLayer("st3"), stands->FindLayerByPlane(3));
    EXPECT_EQ(director->FindLayer("st3")->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(director->FindLayer("stx"), stands->FindLayerByPlane(0));  // atoi("x") is 0
    // The manager is there, but no stand was set on plane 5.
    EXPECT_EQ(director->FindLayer("st5"), nullptr);
    EXPECT_EQ(director->GetLayerCount(), 3);  // stand layers are not in the map
    director->ClearPlayer();
    EXPECT_EQ(director->GetStandMng(), nullptr);
    EXPECT_EQ(director->FindLayer("st3"), nullptr);
    director->Close();
}

TEST_F(DirectorTest, RegistryCases) {
    // Makes only the base sprite, without the planes that Open adds, so the counts below cover
    // just this test's layers.
    director->CreateBaseSprite();
    KestSprite* base = director->GetBaseSprite();
    IGScLayer* first = director->CreateLayer("fx", 20);
    EXPECT_EQ(first->GetParent(), base);

    // Removing what is not registered does nothing.
    EXPECT_EQ(director->RemoveLayer("nothing"), S_OK);
    EXPECT_EQ(director->GetLayerCount(), 1);

    // Creating over a registered name takes the old layer out of the tree.
    ref_ptr<IGScLayer> old(first);
    IGScLayer* second = director->CreateLayer("fx", 21);
    EXPECT_NE(second, first);
    EXPECT_FALSE(old->HasParent());
    EXPECT_EQ(second->GetPriority(), 21);
    EXPECT_EQ(director->FindLayer("fx"), second);

    // A layer with a parent stays where it is.
    ref_ptr<KestScLayer> elsewhere(new KestScLayer());
    ref_ptr<KestSprite> holder(new KestSprite());
    holder->AddChild(elsewhere.get(), 7);
    director->SetLayer("held", elsewhere.get(), 30);
    EXPECT_EQ(elsewhere->GetParent(), holder.get());
    EXPECT_EQ(director->FindLayer("held"), elsewhere.get());

    // Removal detaches.
    director->RemoveLayer("held");
    EXPECT_FALSE(elsewhere->HasParent());
    EXPECT_EQ(director->FindLayer("held"), nullptr);

    // Changes are seen and finished over the registered layers.
    ref_ptr<KestSprite> a(new KestSprite()), b(new KestSprite());
    second->SetSprite(a.get(), 0);
    // A sprite set with time 0 is in place at once; only one set with a time counts as a change.
    EXPECT_FALSE(director->IsAnyLayerChanging());
    second->SetSprite(b.get(), 500);
    elsewhere->SetSprite(a.get(), 500);  // not registered any more
    EXPECT_TRUE(director->IsAnyLayerChanging());
    director->FinishLayerChanges();
    EXPECT_FALSE(director->IsAnyLayerChanging());
    EXPECT_FALSE(second->IsChanging());
    // The unregistered layer keeps changing, so finishing works through the registry and not
    // through every layer that exists.
    EXPECT_TRUE(elsewhere->IsChanging());
}

// The path is pic/ plus the table's file name, with the suffix put before the dot: ev/a.pgx with
// _b becomes pic/ev/a_b.pgx. Without a table entry nothing is loaded. Pictures from the bg table
// take no suffix and leave no seen mark.
TEST_F(DirectorTest, EventAndBackgroundPictures) {
    director->SetPlayer(player_.get());
    Table()->GetString("cg/3/filename")->SetValue("ev/a.pgx");
    Table()->GetString("cg/5/filename")->SetValue("ev/noext");
    Table()->GetString("bg/2/filename")->SetValue("bg/b.png");
    ref_ptr<IGBg> a = NewBg(4, 4, false, false), b = NewBg(2, 2, false, false);
    pictures->files["pic/ev/a_b.pgx"] = a;
    pictures->files["pic/bg/b.png"] = b;

    struct Case {
        int number;
        bool mark;
        const char* suffix;
        const char* loaded;  // null: no load
        IGBg* picture;
    } cases[] = {
        {3, true, "_b", "pic/ev/a_b.pgx", a.get()},
        {3, false, nullptr, "pic/ev/a.pgx", nullptr},  // missing file
        {5, true, "_b", "pic/ev/noext", nullptr},       // no '.': no suffix
        {4, true, "_b", nullptr, nullptr},              // no table entry
    };
    for (const Case& c : cases) {
        // The record is emptied for each case, so it shows this call's load alone.
        pictures->loads.clear();
        ref_ptr<IGBg> got = director->LoadCgPicture(c.number, c.mark, c.suffix);
        EXPECT_EQ(got.get(), c.picture) << c.number;
        if (c.loaded) {
            ASSERT_EQ(pictures->loads.size(), 1u);
            EXPECT_EQ(pictures->loads[0].name, c.loaded);
            EXPECT_EQ(pictures->loads[0].tag, 5);
        } else {
            EXPECT_TRUE(pictures->loads.empty());
        }
    }
    // Seen marks: set when asked for an entry, also when its file is missing.
    IGCDBNode* global = player_->GetGlobalCDB();
    EXPECT_EQ(global->FindDataLong("/cg/3")->GetValue(), 1);
    EXPECT_EQ(global->FindDataLong("/cg/5")->GetValue(), 1);
    // Case 4 asked for a mark as well, but without a table entry none is made.
    EXPECT_EQ(global->FindDataLong("/cg/4"), nullptr);

    pictures->loads.clear();
    EXPECT_EQ(director->LoadBgPicture(2).get(), b.get());
    EXPECT_EQ(pictures->loads[0].name, "pic/bg/b.png");
    EXPECT_EQ(director->LoadBgPicture(9).get(), nullptr);
    EXPECT_EQ(global->FindDataLong("/cg/2"), nullptr);

    // The table belongs to the player, so an unbound director has nowhere to look up the number
    // and returns null.
    director->ClearPlayer();
    EXPECT_EQ(director->LoadCgPicture(3, true, nullptr).get(), nullptr);
}

// Both functions put a new sprite into the caller's reference, and always a picture sprite, so
// that a plane can take the result even when there is no picture.
TEST_F(DirectorTest, PictureSpritesForThePlanes) {
    director->SetPlayer(player_.get());
    Table()->GetString("cg/3/filename")->SetValue("ev/a.pgx");
    Table()->GetString("bg/2/filename")->SetValue("bg/b.png");
    ref_ptr<IGBg> a = NewBg(40, 30, false, false), b = NewBg(64, 48, false, false);
    pictures->files["pic/ev/a.pgx"] = a;
    pictures->files["pic/bg/b.png"] = b;
    // Gives null both for another kind of sprite and for a picture sprite without a picture. Where
    // the difference matters, the type is checked separately.
    auto shown = [](const ref_ptr<KestSprite>& s) {
        auto* sprite = dynamic_cast<KestSpriteBg*>(s.get());
        ref_ptr<IGBg> picture;
        if (sprite) sprite->GetBg(&picture, nullptr);
        return picture;
    };
    ref_ptr<KestSprite> out;
    ref_ptr<KestSprite>& made = director->CreatePictureSprite(out, 3, true, nullptr);
    // The result is the caller's own reference, not a copy.
    EXPECT_EQ(&made, &out);
    EXPECT_EQ(shown(out).get(), a.get());
    EXPECT_EQ(out->GetSizePtr()[0], 40);
    EXPECT_EQ(player_->GetGlobalCDB()->FindDataLong("/cg/3")->GetValue(), 1);
    // Nothing to show: an empty picture sprite all the same.
    director->CreatePictureSprite(out, 9, false, nullptr);
    ASSERT_NE(dynamic_cast<KestSpriteBg*>(out.get()), nullptr);
    EXPECT_FALSE(shown(out));

    director->CreateBlurredBg(out, 2, 0);
    EXPECT_EQ(shown(out).get(), b.get());
    // Mode 0 shows the loaded picture itself. Mode 1 shows the prepared one, which is stored under
    // a key made of picture number and mode.
    director->CreateBlurredBg(out, 2, 1);
    ASSERT_TRUE(shown(out));
    EXPECT_EQ(shown(out).get(), pictures->cache["boke_bg:2:1"].get());
    director->CreateBlurredBg(out, 7, 1);
    EXPECT_FALSE(shown(out));

    // A character without a table entry gets an empty stand sprite.
    ref_ptr<KestSprite> stand;
    // Creation still succeeds here; only the sprite's file stays null.
    ASSERT_TRUE(director->CreateStandSprite(stand, "x", "default", 1, 0));
    EXPECT_EQ(dynamic_cast<KestStxSprite*>(stand.get())->GetFile(), nullptr);
}

// The zoom mode's background of 800 x 600: the middle (92 and 69 pixels
// cut from each side) halved to 400 x 300, blurred with radius 7,
// enlarged back; made once, then served from the cache.
TEST_F(DirectorTest, BlurredBackgroundIsCroppedHalvedBlurredEnlargedAndCached) {
    director->SetPlayer(player_.get());
    Table()->GetString("bg/2/filename")->SetValue("bg/b.png");
    ref_ptr<IGBg> b = NewBg(800, 600, false, false);
    std::mt19937 rng(8);
    // Small cells of noise alternate with flat gray, so a crop off by a pixel or a different blur
    // radius changes the result visibly.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) b->GetRows()[y][x] = (x / 5 + y / 7) % 2 ? rng() & 0xFFFFFF : 0x808080;
    pictures->files["pic/bg/b.png"] = b;

    // Mode 0 hands back the source picture and adds nothing to the cache.
    EXPECT_EQ(director->LoadBlurredBgPicture(2, 0).get(), b.get());
    EXPECT_TRUE(pictures->added.empty());

    ref_ptr<IGBg> blurred = director->LoadBlurredBgPicture(2, 1);
    ASSERT_TRUE(blurred);
    ASSERT_EQ(pictures->added.size(), 1u);
    EXPECT_EQ(pictures->added[0].name, "boke_bg:2:1");
    EXPECT_EQ(pictures->added[0].tag, 5);

    // From here the expected picture is built step by step with the same drawing functions, for an
    // exact comparison without tolerance.
    ref_ptr<IGBg> half = NewBg(400, 300, false, false);
    // 708 - 92 is 616 and 531 - 69 is 462, both 77 percent of the full size, so the proportions
    // are kept and the final picture looks enlarged by about 1.3.
    const RECT middle = {92, 69, 708, 531};
    const SIZE half_size = {400, 300};
    half->Blt(b.get(), 0, 0, 255, &middle, &half_size, nullptr, 0);
    ref_ptr<IGBg> soft = NewById<IGBg>(CLSID_KestBg);
    ApplyFocusOutDirect(half.get(), 7, soft.get());
    // ShrinkBg scales to the size it is given, here up from 400 x 300 to the original 800 x 600.
    const int32_t full[2] = {800, 600};
    ref_ptr<IGBg> want;
    ASSERT_EQ(ShrinkBg(soft.get(), full, want.out_ptr()), S_OK);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            ASSERT_EQ(blurred->GetRows()[y][x], want->GetRows()[y][x]) << x << "," << y;

    // The same object comes back and the count of added pictures stays at 1, so the second call
    // did not prepare it again.
    EXPECT_EQ(director->LoadBlurredBgPicture(2, 1).get(), blurred.get());
    EXPECT_EQ(pictures->added.size(), 1u);
    // Another zoom mode is another picture.
    EXPECT_NE(director->LoadBlurredBgPicture(2, 2).get(), blurred.get());
    EXPECT_EQ(pictures->added.back().name, "boke_bg:2:2");
}

}  // namespace
