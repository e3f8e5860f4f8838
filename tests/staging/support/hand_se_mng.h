// A sound-effect manager whose sounds play for a set time of the hand
// clock: every call that reaches a sound is logged, and the volume each
// handle was last given is kept.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "support/quiet_se_mng.h"
#include "support/stage_doubles.h"

namespace director_stage {

class HandSeMng final : public QuietSeMng {
public:
    struct Sound {
        std::string file;
        bool loop = false;
        int start = 0;
        int volume = 0;
        bool stopped = false;
    };
    explicit HandSeMng(stage::HandCounter* clock) : clock_(clock) {}

    // Handles count up from 1. A failing file leaves the last handle given
    // in *handle, as a manager may that fails late.
    int PlayFile(const char* file, bool loop, int* handle) override {
        const std::string name = file ? file : "";
        if (handle) *handle = -1;
        if (name == fail_file) {
            log.push_back("fail:" + name);
            if (handle) *handle = last_ ? last_ : -1;
            return -1;
        }
        const int h = ++last_;
        sounds[h] = Sound{name, loop, clock_->total_, 0, false};
        log.push_back("play:" + name + (loop ? ",loop" : "") + "=" + std::to_string(h));
        if (handle) *handle = h;
        return 0;
    }
    int PlayRegistered(int, bool, int*) override { return -1; }
    int Stop(int handle) override {
        log.push_back("stop:" + std::to_string(handle));
        auto it = sounds.find(handle);
        if (it != sounds.end()) it->second.stopped = true;
        return 0;
    }
    // A loop plays until stopped; a one-shot sound for length_ms.
    bool IsPlaying(int handle) override {
        auto it = sounds.find(handle);
        if (it == sounds.end() || it->second.stopped) return false;
        return it->second.loop || clock_->total_ - it->second.start < length_ms;
    }
    int SetVolume(int handle, int volume) override {
        auto it = sounds.find(handle);
        if (it == sounds.end()) {
            log.push_back("vol:" + std::to_string(handle) + "," + std::to_string(volume));
            return -1;
        }
        it->second.volume = volume;
        volumes[handle].push_back(volume);
        volume_times[handle].push_back(clock_->total_);
        return 0;
    }
    int GetVolume(int handle) override {
        auto it = sounds.find(handle);
        return it == sounds.end() ? 0 : it->second.volume;
    }

    // The calls that start, stop or miss a sound, in order.
    std::vector<std::string> log;
    std::map<int, Sound> sounds;
    // Every volume each handle was given, in order.
    std::map<int, std::vector<int>> volumes;
    // The hand clock at each of those calls.
    std::map<int, std::vector<int>> volume_times;
    int length_ms = 1000;
    std::string fail_file;

private:
    stage::HandCounter* clock_;
    int last_ = 0;
};

}  // namespace director_stage
