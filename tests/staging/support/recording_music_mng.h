// A music manager that keeps its volumes and records what it is asked to
// play and stop.
#pragma once
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "sound/music_mng.h"
#include "sound/pcm_interfaces.h"

// A music manager that keeps its volumes and records what it is asked to
// play and stop.
class RecordingMusicMng final : public kest_unknown<IGMusicMng> {
public:
    int Init(IGPcmDevice*) override { return 0; }
    int Reset() override { return 0; }
    int GetDevice(IGPcmDevice**) override { return -1; }
    int SetAlias(int, const char*) override { return 0; }
    int PlayAlias(int, bool, int, int, int) override { return 0; }
    int PlayStream(IGStream*, bool, int, int, int) override { return 0; }
    int PlayFile(const char* file, bool loop, int in, int out, int start) override {
        calls.push_back(std::string("play:") + file + (loop ? ",loop," : ",once,") + std::to_string(in) + "," +
                        std::to_string(out) + "," + std::to_string(start));
        return 0;
    }
    int Stop(int ms) override {
        calls.push_back("stop:" + std::to_string(ms));
        return 0;
    }
    bool IsPlaying() override { return false; }
    int Enable(bool) override { return 0; }
    int SetVolume(int v) override {
        volume = v;
        return 0;
    }
    int SetMasterVolume(int v) override {
        master = v;
        return 0;
    }
    bool IsEnabled() override { return true; }
    int GetVolume() override { return volume; }
    int GetMasterVolume() override { return master; }
    int PurgeFinished() override { return 0; }
    int GetPlayPosition() override { return 0; }
    int GetLevels(KestPcmLevels*) override { return -1; }
    int GetLengthMs() override { return 0; }

    int volume = 0;
    int master = 0;
    std::vector<std::string> calls;
};
