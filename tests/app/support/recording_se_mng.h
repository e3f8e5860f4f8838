// A sound-effect manager that records registrations and plays.
#pragma once
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "sound/se_mng.h"

class RecordingSeMng final : public kest_unknown<IGSeMng> {
public:
    struct Registration {
        int id;
        std::string file;
        int voices;
    };
    int Init(IGPcmDevice*) override { return 0; }
    int Reset() override { return 0; }
    int GetDevice(IGPcmDevice** out) override {
        if (out) *out = nullptr;
        return 0;
    }
    int Register(int id, const char* file, int voices) override {
        registered.push_back({id, file ? file : "", voices});
        return 0;
    }
    int Update() override { return 0; }
    int PlayFile(const char*, bool, int*) override { return 0; }
    int PlayRegistered(int id, bool, int*) override {
        played.push_back(id);
        return 0;
    }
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

    std::vector<Registration> registered;
    std::vector<int> played;
};
