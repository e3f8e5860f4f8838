// A sound-effect manager that plays nothing and answers every call with
// success: the base of the doubles, which override what a test looks at.
#pragma once
#include "core/ref_counter.h"
#include "sound/se_mng.h"

class QuietSeMng : public kest_unknown<IGSeMng> {
public:
    int Init(IGPcmDevice*) override { return 0; }
    int Reset() override { return 0; }
    int GetDevice(IGPcmDevice** out) override {
        if (out) *out = nullptr;
        return 0;
    }
    int Register(int, const char*, int) override { return 0; }
    int Update() override { return 0; }
    int PlayFile(const char*, bool, int*) override { return 0; }
    int PlayRegistered(int, bool, int*) override { return 0; }
    int Stop(int) override { return 0; }
    bool IsPlaying(int) override { return false; }
    int StopRegistered(int) override { return 0; }
    bool IsRegisteredPlaying(int) override { return false; }
    int StopAll() override { return 0; }
    int Enable(bool) override { return 0; }
    int SetMasterVolume(int) override { return 0; }
    int SetDefaultVolume(int) override { return 0; }
    bool IsEnabled() override { return true; }
    int GetMasterVolume() override { return 0; }
    int GetDefaultVolume() override { return 0; }
    int SetVolume(int, int) override { return 0; }
    int GetVolume(int) override { return 0; }
};
