// A stage for transitions as the reader sees them: the real root job with a
// real scene fader behind a display published under its key, a current
// application whose frame moves a hand clock by 16 ms and runs the root
// job, and solid sprites as scenes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/diag_hooks.h"
#include "staging/frame_helpers.h"
#include "sprite/support/solid_sprite.h"
#include "support/stage_doubles.h"
#include "support/root_scene.h"

namespace stage {

// Each frame: the clock moves 16 ms, the root job runs one frame.
class FrameApp final : public KestAppBase {
public:
    FrameApp(golden::RootScene* scene, HandCounter* counter) : scene_(scene), counter_(counter) {}
    void Yield() override {
        ++frames;
        counter_->total_ += 16;
        scene_->Frames(1);
    }
    int frames = 0;

private:
    golden::RootScene* scene_;
    HandCounter* counter_;
};

class Stage {
public:
    explicit Stage(int width = 160, int height = 120) : scene(width, height) {
        counter = ref_ptr<HandCounter>(new HandCounter);
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        display = ref_ptr<FaderDisplay>(new FaderDisplay(scene.root.get()));
        GetInterfaceManager()->SetInterface(KEY_Display, display.get());
        app = ref_ptr<FrameApp>(new FrameApp(&scene, counter.get()));
        RegisterCurrentApp(app.get());
    }
    ~Stage() {
        display->GetSceneFader()->End();
        RegisterCurrentApp(nullptr);
        GetInterfaceManager()->SetInterface(KEY_Display, nullptr);
        GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    SolidSprite* Solid(uint32_t rgb, int priority, int x = 0, int y = 0, int w = 160, int h = 120) {
        ref_ptr<SolidSprite> s(new SolidSprite(rgb));
        s->SetPosition(x, y, 0);
        s->SetSize(w, h);
        return scene.Add(s, priority);
    }
    void Frame() { app->Yield(); }
    IGSceneFader* Fader() { return display->GetSceneFader(); }
    uint32_t At(int x, int y) { return scene.At(x, y); }

    golden::RootScene scene;  // first: the registry outlives the rest
    ref_ptr<HandCounter> counter;
    ref_ptr<FaderDisplay> display;
    ref_ptr<FrameApp> app;
};

// Keeps the debugger channel (where the shading-off fade reports its
// building time) out of the log while it lives.
class QuietDebugOutput {
public:
    QuietDebugOutput() : saved_(GetDiagHooks().debug_output) { GetDiagHooks().debug_output = [](const char*) {}; }
    ~QuietDebugOutput() { GetDiagHooks().debug_output = saved_; }
    QuietDebugOutput(const QuietDebugOutput&) = delete;
    QuietDebugOutput& operator=(const QuietDebugOutput&) = delete;

private:
    void (*saved_)(const char*);
};

// A fader plug-in that remembers the elapsed time of its last Update.
template <class Fade>
class Watched final : public Fade {
public:
    using Fade::Fade;
    HRESULT Update(int d, int e, IGBg* f) override {
        elapsed = e;
        return Fade::Update(d, e, f);
    }
    int elapsed = -1;
};

// A stage with two scenes, and a way to run a plug-in partway.
struct TwoSceneStage {
    // The old scene frozen, the new one built beneath it.
    void TwoScenes() {
        s.Solid(0x2040A0, 0);
        s.Solid(0xD02020, 1, 20, 20, 60, 50);
        FreezeScene();
        s.Solid(0xE8E0C8, 2);
        s.Solid(0x208040, 3, 70, 40, 70, 60);
    }
    // Starts the plug-in, then runs frames until its Update has seen `elapsed`.
    template <class F>
    void RunTo(F* fade, int duration, int elapsed) {
        s.Frame();
        s.Fader()->Start(fade, duration);
        RunOnTo(fade, elapsed);
    }
    // Runs frames of a started plug-in until its Update has seen `elapsed`.
    template <class F>
    void RunOnTo(F* fade, int elapsed) {
        for (int i = 0; i < 200 && fade->elapsed < elapsed; ++i) s.Frame();
        ASSERT_EQ(fade->elapsed, elapsed);
    }
    Stage s;
};

}  // namespace stage
