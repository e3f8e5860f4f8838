// Effect_Se: a scenario sound effect kept by a continual node ("se" with an
// id, "se_loop"): faded in from -7000 when it starts, faded out when its
// node goes away, its handle published in the node as "usr/ctrl_id".
#pragma once
#include <string>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "staging/sc_effect.h"

class IGSeMng;

// The pi of the sound effects' fade curves, as short as they were tuned with.
constexpr double kSeFadePi = 3.141592;

// The published sound-effect manager; empty before start-up and after
// shut-down.
ref_ptr<IGSeMng> PublishedSeMng();

class Effect_Se final : public KestScEffect {
public:
    enum State : int {
        kWaiting = 0,  // created, not started; also after the end
        kStart = 2,
        kFadingIn = 3,
        kPlaying = 4,
        kEnd = 5,  // lasts one frame
        kFadingOut = 6,
    };
    static constexpr int kFloor = -7000;

    // Stays in its parent after the director has let it go, until its
    // fade-out is over.
    Effect_Se();

    void SetCommand(IGCDBNode* command, IGCDBNode* page) override;
    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;

    // "se_stop" may shorten or lengthen the fade-out before the node goes.
    void SetFadeOutTime(int ms) { fade_out_ms_ = ms; }
    int GetFadeOutTime() const { return fade_out_ms_; }
    int GetState() const { return clock_.GetState(); }
    int GetHandle() const { return handle_; }

    // Rises from the floor to volume over ms, slowly at first.
    static int FadeInLevel(int volume, int t, int ms);
    // Falls from current to the floor over ms, quickly at the end.
    static int FadeOutLevel(int current, int t, int ms);

private:
    // The handle in the effect's continual node while the node is its own.
    void Publish(int handle);

    std::string file_;
    std::string id_;
    int volume_ = 0;
    int current_ = kFloor;
    int fade_in_ms_ = 0;
    int fade_out_ms_ = 1000;
    bool loop_ = false;
    int handle_ = -1;
    KestTimeCounter clock_;
    bool ending_ = false;
};
