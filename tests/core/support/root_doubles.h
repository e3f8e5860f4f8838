// Doubles for the root job's tests: devices that answer what a test sets,
// sprites that compute a plain state and paint a solid rectangle, and an
// effector with a layer of its own. Each records the calls made on it.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/input.h"
#include "support/fake_input.h"
#include "support/fake_mouse.h"
#include "core/mouse.h"
#include "core/ref_counter.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "sprite/sprite.h"
#include "sprite/ui_sprite.h"
#include "sprite/sprite_effector.h"

using CallLog = std::vector<std::string>;

// A sprite that computes its state from a few plain fields and paints a
// solid rectangle of its colour into each dirty rectangle.
class TestSprite : public KestUISprite {
public:
    TestSprite(CallLog* log, std::string name, int flags) : log_(log), name_(std::move(name)) { SetFlags(flags); }

    void Place(float px, float py, int w, int h) {
        x = px;
        y = py;
        SetSize(w, h);
    }

    bool UpdateDrawState(const DrawState* parent, IGDrawTarget* target) override {
        ++updates;
        last_parent = parent;
        previous = current;
        DrawState s;
        s.computed = 1;
        s.target = target;
        s.visible = visible ? 1 : 0;
        s.position[0] = x;
        s.position[1] = y;
        s.size[0] = props.size[0];
        s.size[1] = props.size[1];
        s.inputBlock = block;
        current = s;
        if (!previous.visible && !current.visible) return false;
        return previous.target != s.target || previous.visible != s.visible || previous.position[0] != x ||
               previous.position[1] != y || previous.size[0] != s.size[0] || previous.size[1] != s.size[1];
    }
    void BeginDraw() override { Note("begin"); }
    void EndDraw() override { Note("end"); }
    void Draw(IGBg* picture, const DrawState* s, const RECT* clip) override {
        draws.push_back(*clip);
        drawn_into = picture;
        RECT r = {int32_t(s->position[0]), int32_t(s->position[1]), int32_t(s->position[0]) + s->size[0],
                  int32_t(s->position[1]) + s->size[1]};
        picture->FillRect(color, 255, &r, clip, 0);
    }
    // With `bounded`, the sprite tells the redraw it draws only within its
    // rectangle.
    bool GetDrawBounds(const DrawState* s, RECT* out) override {
        if (!bounded) return false;
        *out = {int32_t(s->position[0]), int32_t(s->position[1]), int32_t(s->position[0]) + s->size[0],
                int32_t(s->position[1]) + s->size[1]};
        return true;
    }
    void OnUpdate() override {
        ++steps;
        KestUISprite::OnUpdate();
    }
    void OnFocusIn() override { Note("focusin"); }
    void OnFocusOut() override { Note("focusout"); }
    const Navigation* GetNavigation() override { return has_nav ? &nav : nullptr; }
    bool HandleInput(int32_t b, IGMouse* m, IGInput* in) override {
        inputs.push_back({b, m, in});
        if (on_input) on_input();
        return false;
    }

    struct InputCall {
        int32_t block;
        IGMouse* mouse;
        IGInput* input;
    };

    float x = 0, y = 0;
    bool visible = true;
    int32_t block = 0;
    uint32_t color = 0xFFFFFF;
    bool has_nav = false;
    Navigation nav;
    int updates = 0;
    int steps = 0;
    const DrawState* last_parent = nullptr;
    std::function<void()> on_input;
    std::vector<RECT> draws;
    bool bounded = false;
    IGBg* drawn_into = nullptr;
    std::vector<InputCall> inputs;
    const std::string& Name() const { return name_; }

private:
    void Note(const char* what) {
        if (log_) log_->push_back(std::string(what) + ":" + name_);
    }
    CallLog* log_;
    std::string name_;
};

// An effector whose layer draws into a target of its own; it paints nothing
// itself and records the layer calls.
class TestEffector : public KestSpriteEffector {
public:
    TestEffector(CallLog* log, std::string name, int flags, IGDrawTarget* offscreen)
        : log_(log), name_(std::move(name)), offscreen_(offscreen) {
        SetFlags(flags);
        // No plug-in: the layer calls below are the whole behaviour.
        SetPlugin(nullptr);
    }
    // The flags as given, not as a plug-in would compute them.
    int GetFlags() override { return KestJob::GetFlags(); }
    void OnAttach() override {}
    HRESULT SetPluginSource(IGDrawTarget* source) override {
        plugin_source = source;
        Note("source");
        return S_OK;
    }
    IGDrawTarget* GetOffscreenTarget() override { return offscreen_.get(); }
    void PrepareLayerDirtyRects(IGMultiRects* below) override {
        prepared_with = below;
        Note(below ? "prepare" : "prepare:null");
        // Redraw all of its layer whenever anything beneath changed.
        if (offscreen_ && (!below || below->GetBounds())) offscreen_->GetDirtyRects()->AddRect(nullptr);
    }
    void FinishLayer() override {
        Note("finish");
        if (offscreen_) offscreen_->GetDirtyRects()->Clear();
    }
    bool UpdateDrawState(const DrawState*, IGDrawTarget*) override {
        ++updates;
        return false;
    }
    const DrawState* GetDrawState() override { return &child_state_; }
    void BeginDraw() override { Note("begin"); }
    void EndDraw() override { Note("end"); }

    IGDrawTarget* plugin_source = nullptr;
    IGMultiRects* prepared_with = nullptr;
    int updates = 0;

private:
    void Note(const char* what) {
        if (log_) log_->push_back(std::string(what) + ":" + name_);
    }
    CallLog* log_;
    std::string name_;
    ref_ptr<IGDrawTarget> offscreen_;
    DrawState child_state_;
};
