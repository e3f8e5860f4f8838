// A continual sound effect as a listener hears it: the real sound-effect
// manager on a capture device, a loop faded in, held and faded out by the
// page's continual node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "sound/se_mng.h"
#include "staging/director.h"
#include "staging/effect_se.h"
#include "staging/support/sound_stage.h"
#include "store/cdb_node.h"

using namespace soundtest;

namespace {

// Bound to a player without the managers a page run needs.
class BareDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
    void Bind(IGScPlayer* player) { player_ = ref_ptr<IGScPlayer>(player); }
};

class SeCapture : public SoundStage {
protected:
    void SetUp() override {
        SoundStage::SetUp();
        if (HasFatalFailure()) return;
        se_ = NewById<IGSeMng>(CLSID_KestSeMng);
        ASSERT_TRUE(se_);
        ASSERT_EQ(se_->Init(device_.get()), 0);
        Publish(KEY_SeMng, se_.get());
        player_ = ref_ptr<KestScenario>(new KestScenario());
        player_->SetMessageOutput(nullptr, false);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        ASSERT_EQ(player_->Initialize(settings.get(), false), S_OK);
        director_ = ref_ptr<BareDirector>(new BareDirector());
        director_->CreateBaseSprite();
        root_->AddChild(director_->GetBaseSprite(), 0);
        director_->Bind(player_.get());
        // Ten seconds of a constant 8000 on both channels.
        std::vector<int16_t> s(44100 * 10 * 2, 8000);
        folder_.Write("se/rain.wav", platform::MakeWaveFile(PcmFmt(2, 44100, 16), Samples16(s)));
    }
    void TearDown() override {
        if (director_) director_->Bind(nullptr);
        SoundStage::TearDown();
    }
    void DropParts() override {
        director_.reset();
        player_.reset();
        se_.reset();
    }
    void BeforeRoot() override { se_->Update(); }
    // One 20 ms frame; the last sample heard.
    int Frame() {
        std::vector<int16_t> out = StageFrame(20);
        return out.empty() ? 0 : out[out.size() - 2];
    }
    static int Heard(int level) { return static_cast<int>(std::lround(8000 * std::pow(10.0, level / 2000.0))); }
    // An "se" command node as the page builder leaves it.
    static ref_ptr<IGCDBNode> SeCommand(const std::string& vol, const std::string& id) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("command")->SetValue("se");
        IGCDBNode* param = node->CreateNode("param");
        param->GetString("file")->SetValue("rain.wav");
        param->GetString("vol")->SetValue(vol.c_str());
        if (!id.empty()) param->GetString("id")->SetValue(id.c_str());
        node->GetLong("sys/lifetime")->SetValue(0);
        return node;
    }

    ref_ptr<IGSeMng> se_;
    ref_ptr<KestScenario> player_;
    ref_ptr<BareDirector> director_;
};

TEST_F(SeCapture, ALoopFadesInHoldsAndFadesOut) {
    IGCDBNode* page = player_->GetPageCDB();
    IGCDBNode* node = page->CreateNode("effect/continual/rain");
    node->GetString("command")->SetValue("se_loop");
    node->GetString("param/file")->SetValue("rain.wav");
    node->GetString("param/vol")->SetValue("-2000");
    node->GetString("param/fadein")->SetValue("1000");
    node->GetString("param/fadeout")->SetValue("500");
    node->GetLong("sys/lifetime")->SetValue(0);
    ASSERT_EQ(director_->RunPageEffects(page), S_OK);

    std::vector<int> heard;
    for (int i = 0; i < 70; ++i) heard.push_back(Frame());
    // Quiet at first (the floor), rising, and held at the level asked.
    EXPECT_LE(heard[2], Heard(-6500));
    EXPECT_GT(heard[30], heard[10]);
    EXPECT_NEAR(heard.back(), Heard(-2000), 2);
    EXPECT_GT(node->FindDataLong("usr/ctrl_id")->GetValue(), -1);

    page->RemoveNode("effect/continual");
    ASSERT_EQ(director_->RunPageEffects(page), S_OK);
    std::vector<int> fading;
    for (int i = 0; i < 40; ++i) fading.push_back(Frame());
    EXPECT_NEAR(fading[1], Heard(-2000), 40) << "falls slowly at first";
    EXPECT_LT(fading[15], Heard(-3000));
    EXPECT_EQ(fading.back(), 0) << "stopped once the fade-out is over";
}

TEST_F(SeCapture, VolumesOutsideTheRangePlayAtItsEnds) {
    IGCDBNode* page = player_->GetPageCDB();
    struct Case {
        const char* vol;
        int heard;
    } cases[] = {
        {"300000", 8000}, {"99999999999", 8000}, {"1", 8000},
        {"-300000", 0},   {"-2147483648", 0},    {"-2000", Heard(-2000)},
    };
    for (const Case& c : cases) {
        // Played once and forgotten.
        ref_ptr<IGCDBNode> once = SeCommand(c.vol, "");
        ASSERT_EQ(director_->ExecEffectCommand(once.get(), page, false), S_OK);
        // A stream: it starts and takes its level at the sound timer's passes.
        for (int i = 0; i < 9; ++i) Frame();
        EXPECT_NEAR(Frame(), c.heard, 2) << "one-shot at " << c.vol;
        se_->StopAll();
        for (int i = 0; i < 5; ++i) Frame();
        EXPECT_EQ(Frame(), 0);

        // Kept by its continual node: faded in from the floor with no fade time.
        ref_ptr<IGCDBNode> kept = SeCommand(c.vol, "x");
        ASSERT_EQ(director_->ExecEffectCommand(kept.get(), page, false), S_OK);
        ASSERT_EQ(director_->RunPageEffects(page), S_OK);
        for (int i = 0; i < 9; ++i) Frame();
        EXPECT_NEAR(Frame(), c.heard, 2) << "continual at " << c.vol;
        page->RemoveNode("effect/continual");
        ASSERT_EQ(director_->RunPageEffects(page), S_OK);
        std::vector<int> fading;
        for (int i = 0; i < 45; ++i) fading.push_back(Frame());
        for (size_t i = 1; i < fading.size(); ++i) EXPECT_LE(fading[i], fading[i - 1] + 1) << c.vol << " " << i;
        EXPECT_EQ(fading.back(), 0) << "stopped after its fade-out, from " << c.vol;
    }
}

}  // namespace
