// A registry with a time base on a clock advanced by hand and a root job
// drawing into its own target: frames of a given length, run on demand.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/draw_target.h"
#include "platform/clock.h"
#include "sprite/support/solid_sprite.h"

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_unique<platform::ManualClock>(1000);
        counter_ = ref_ptr<IGCounter>(new KestCounter());
        GetInterfaceManager()->SetInterface(KEY_Counter, counter_.get());
        counter_->Update();
        root_ = ref_ptr<KestRootJob>(new KestRootJob());
        ASSERT_EQ(root_->InitDrawTarget(&frame_size_), S_OK);
    }
    void TearDown() override {
        held_.clear();
        root_.reset();
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
        counter_.reset();
        clock_.reset();
    }

    // One frame that starts ms after the last one.
    void Frame(uint32_t ms) {
        clock_->Advance(ms);
        counter_->Update();
        root_->RunFrame();
    }
    // A solid sprite under parent, held until the test ends.
    SolidSprite* AddSolid(KestJob* parent, uint32_t rgb, int x, int y, int w, int h, int priority) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        s->SetPosition(x, y, 0);
        s->SetSize(w, h);
        parent->AddChild(s.get(), priority);
        held_.push_back(ref_ptr<KestJob>(s.get()));
        return s.get();
    }
    IGBg* Screen() { return root_->GetDrawTarget()->GetBg(); }
    uint32_t At(int x, int y) { return Screen()->GetRows()[y][x] & 0xFFFFFFu; }

    KestInterfaceMng registry_;
    SIZE frame_size_ = {160, 120};
    std::unique_ptr<platform::ManualClock> clock_;
    ref_ptr<IGCounter> counter_;
    ref_ptr<KestRootJob> root_;
    std::vector<ref_ptr<KestJob>> held_;
};
