// A capture device with the frame counter published and a root job whose
// frames are run by hand: where the staging parts that make sound are heard.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "sound/support/device_fixture.h"

namespace soundtest {

class SoundStage : public DeviceCase {
protected:
    void SetUp() override {
        DeviceCase::SetUp();
        if (HasFatalFailure()) return;
        counter_ = NewById<IGCounter>(CLSID_KestCounter);
        ASSERT_TRUE(counter_);
        counter_->Reset(0);
        Publish(KEY_Counter, counter_.get());
        root_ = NewById<KestRootJob>(CLSID_KestRootJob);
        ASSERT_TRUE(root_);
        root_->SetDrawEnabled(false);
    }
    void TearDown() override {
        if (root_) {
            root_->DetachAll();
            root_->RunFrame();
        }
        DropParts();
        root_.reset();
        // The registry holds the last references: the parts go before the device.
        IGInterfaceMng* reg = GetInterfaceManager();
        for (auto key = published_.rbegin(); key != published_.rend(); ++key) reg->SetInterface(*key, nullptr);
        published_.clear();
        counter_.reset();
        DeviceCase::TearDown();
    }
    // Sets an interface under key for the test, taken away again at TearDown.
    void Publish(const GUID& key, IUnknown* p) {
        GetInterfaceManager()->SetInterface(key, p);
        published_.push_back(key);
    }
    // Lets a fixture release what it holds once the root has let go of its
    // children, before the published parts and the device go.
    virtual void DropParts() {}
    // Runs between the counter and the root in every frame.
    virtual void BeforeRoot() {}

    // One frame of ms: the clock moves, the sound timer passes, the counter
    // and the root run. What was heard meanwhile.
    std::vector<int16_t> StageFrame(uint32_t ms) {
        std::vector<int16_t> out = Run(ms, ms);
        counter_->Update();
        BeforeRoot();
        root_->RunFrame();
        return out;
    }

    WorkFolder folder_;
    ref_ptr<IGCounter> counter_;
    ref_ptr<KestRootJob> root_;

private:
    std::vector<GUID> published_;
};

}  // namespace soundtest
