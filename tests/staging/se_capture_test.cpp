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

}  // namespace
