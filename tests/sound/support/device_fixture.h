// A sound device on a real (headless) window whose 50 ms timer messages run
// the device's pass, a clock advanced by hand and the mixer's captured
// output: sound tested as a listener hears it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/window.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "platform/window_system.h"
#include "sound/pcm_interfaces.h"
#include "wav_fixture.h"

namespace soundtest {

class DeviceCase : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        platform::StartSoundCapture();
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window_.out_ptr()), S_OK);
        window_->Create("s", WS_CAPTION, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window_->GetHWND());
        device_ = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        ASSERT_TRUE(device_);
        ASSERT_EQ(device_->Init(window_.get()), 0);
    }
    void TearDown() override {
        if (device_) device_->Term();
        device_.reset();
        window_.reset();
        platform::StopSoundCapture();
        ReleaseInterfaceManager();
        platform::ShutdownWindowSystem();
    }

    // Advances the clock by ms in timer periods, dispatching each WM_TIMER
    // (the device's pass), and returns the output rendered meanwhile.
    std::vector<int16_t> Run(uint32_t ms, uint32_t step = 50) {
        std::vector<int16_t> out;
        for (uint32_t t = 0; t < ms; t += step) {
            clock_.Advance(std::min(step, ms - t));
            std::vector<int16_t> part = platform::TakeCapturedSound();
            out.insert(out.end(), part.begin(), part.end());
            Pump();
        }
        return out;
    }
    void Pump() {
        MSG m;
        while (platform::PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) platform::DispatchMessageA(&m);
    }
    ref_ptr<IGStream> Pcm16File(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                                const std::string& chunks = std::string()) {
        return MemStream(platform::MakeWaveFile(PcmFmt(channels, rate, 16), Samples16(samples), chunks));
    }
    ref_ptr<IGPcmMem> NewMem() {
        ref_ptr<IGPcmMem> m;
        EXPECT_EQ(device_->CreatePcmMem(m.out_ptr()), 0);
        return m;
    }
    ref_ptr<IGPcmStream> NewStream() {
        ref_ptr<IGPcmStream> s;
        EXPECT_EQ(device_->CreatePcmStream(s.out_ptr()), 0);
        return s;
    }

    platform::ManualClock clock_{5000};
    ref_ptr<IGWindow> window_;
    ref_ptr<IGPcmDevice> device_;
};

}  // namespace soundtest
