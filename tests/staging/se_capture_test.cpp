// A continual sound effect as a listener hears it: the real sound-effect
// manager on a capture device, a loop faded in, held and faded out by the
// page's continual node.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "scenario/scenario.h"
#include "sound/se_mng.h"
#include "sound/support/device_fixture.h"
#include "staging/director.h"
#include "staging/effect_se.h"
#include "store/cdb_node.h"

using namespace soundtest;

namespace {

// Bound to a player without the managers a page run needs.
class BareDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
    void Bind(IGScPlayer* player) { player_ = ref_ptr<IGScPlayer>(player); }
};

class SeCapture : public DeviceCase {
protected:
    void SetUp() override {
        DeviceCase::SetUp();
        IGInterfaceMng* reg = GetInterfaceManager();
        counter_ = NewById<IGCounter>(CLSID_KestCounter);
        ASSERT_TRUE(counter_);
        counter_->Reset(0);
        reg->SetInterface(KEY_Counter, counter_.get());
        se_ = NewById<IGSeMng>(CLSID_KestSeMng);
        ASSERT_TRUE(se_);
        ASSERT_EQ(se_->Init(device_.get()), 0);
        reg->SetInterface(KEY_SeMng, se_.get());
        root_ = NewById<KestRootJob>(CLSID_KestRootJob);
        ASSERT_TRUE(root_);
        root_->SetDrawEnabled(false);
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
        director_->Bind(nullptr);
        root_->DetachAll();
        root_->RunFrame();
        director_.reset();
        player_.reset();
        root_.reset();
        IGInterfaceMng* reg = GetInterfaceManager();
        for (const GUID& key : {KEY_SeMng, KEY_Counter}) reg->SetInterface(key, nullptr);
        se_.reset();
        counter_.reset();
        DeviceCase::TearDown();
    }
    // One 20 ms frame: the clock moves, the sound timer passes, the
    // manager and the root run. The last sample heard.
    int Frame() {
        std::vector<int16_t> out = Run(20, 20);
        counter_->Update();
        se_->Update();
        root_->RunFrame();
        return out.empty() ? 0 : out[out.size() - 2];
    }
    static int Heard(int level) { return static_cast<int>(std::lround(8000 * std::pow(10.0, level / 2000.0))); }

    WorkFolder folder_;
    ref_ptr<IGCounter> counter_;
    ref_ptr<IGSeMng> se_;
    ref_ptr<KestRootJob> root_;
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
