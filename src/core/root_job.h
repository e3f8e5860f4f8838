// The root of the job tree and the frame driver. Once per frame it walks the
// tree (each job's step runs as the walk flushes it), recomputes the draw
// states of the drawn jobs, dispatches input, and redraws only the dirty
// rectangles, layer by layer. It is attached by definition (its root is
// itself) and holds the focus, the modal root and the capture that the
// tree's detach visitor clears.
#pragma once
#include <cstdint>
#include <vector>

#include "core/job.h"
#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGDrawTarget;
class IGMultiRects;
class KestMultiRects;
class IGInput;
class IGMouse;
class KestSprite;
class KestUISprite;
class KestSpriteEffector;

// The flags word of a job as the root job reads it.
enum KestJobFlags : int {
    KEST_JOB_DRAWN = 0x1,
    KEST_JOB_DIRTY_RECT = 0x2,
    KEST_JOB_COVERS = 0x4,
    KEST_JOB_OWN_LAYER = 0x8,  // with KEST_JOB_OWN_LAYER2
    KEST_JOB_INPUT = 0x1000,
    KEST_JOB_INPUT_BARRIER = 0x2000,
    KEST_JOB_HIT_NO_FOCUS = 0x4000,
    KEST_JOB_OWN_LAYER2 = 0x100000,
};

// The virtual buttons of keyboard navigation.
enum : int {
    KEST_BUTTON_UP = 4096,
    KEST_BUTTON_DOWN = 4097,
    KEST_BUTTON_LEFT = 4098,
    KEST_BUTTON_RIGHT = 4099,
};

class KestRootJob : public KestJob {
public:
    // One entry of the frame's lists. The sprite casts are made once, at
    // collection; a job whose flags claim more than its class offers is
    // kept out of the lists that would call it.
    struct Entry {
        KestJob* job = nullptr;
        int flags = 0;
        KestSprite* sprite = nullptr;
        KestUISprite* ui = nullptr;
    };
    struct Layer {
        KestSpriteEffector* owner = nullptr;  // null for the base layer
        int first = -1;                        // draw-list index; -1: no job
        int last = -1;
        bool hidden = false;
        ref_ptr<IGDrawTarget> target;
    };

    KestRootJob();
    ~KestRootJob() override;

    KestRootJob* GetRoot() override;
    HRESULT SetParent(KestJob* parent, int priority) override;
    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;

    virtual HRESULT SetDrawEnabled(bool enabled);
    virtual bool IsDrawEnabled();
    virtual HRESULT RunFrame();
    virtual HRESULT InitDrawTarget(const SIZE* size);
    virtual const SIZE* GetDrawTargetSize();
    virtual HRESULT SetDrawTarget(IGDrawTarget* target, bool clear);
    virtual IGDrawTarget* GetDrawTarget();
    virtual HRESULT SetInputDevices(IGMouse* mouse, IGInput* input);
    virtual HRESULT GetInputDevices(IGMouse** mouse, IGInput** input);
    virtual HRESULT DetachAll();
    // a: where the frame is shown in the client area; b: the logical screen.
    virtual HRESULT SetScreenRects(const RECT* a, const RECT* b);
    virtual HRESULT GetScreenRects(RECT* a, RECT* b);
    virtual KestJob* GetFocus();
    virtual HRESULT SetFocus(KestJob* job);
    virtual HRESULT SetModalRoot(KestJob* job);
    virtual KestJob* GetModalRoot();
    virtual HRESULT SetCapture(KestJob* job);
    virtual KestJob* GetCapture();
    // The picture that is presented: the last layer's target, else the main one.
    virtual IGDrawTarget* GetCurrentDrawTarget();
    // The presented set: this frame's and the previous frame's dirty areas.
    virtual IGMultiRects* GetDirtyRects();

    // This frame's lists and layers, readable until the next RunFrame.
    const std::vector<Entry>& GetAllJobs() const { return all_jobs_; }
    const std::vector<Entry>& GetDrawList() const { return draw_list_; }
    const std::vector<Entry>& GetInputList() const { return input_list_; }
    const std::vector<Layer>& GetLayers() const { return layers_; }

    // Keyboard navigation searches; directions as on a keypad (2 4 6 8).
    KestJob* FindNearest();
    KestJob* FindNeighbour(int direction);
    bool IsOnScreen(int64_t x, int64_t y) const;

protected:
    // Whether job lies in the modal root's subtree (always, without one).
    bool InModalSubtree(KestJob* job);

    void CollectJob(KestJob* job);
    void UpdateDrawStates();
    void DispatchInput();
    void Redraw();

    KestJob* focus_ = nullptr;
    KestJob* modal_root_ = nullptr;
    KestJob* capture_ = nullptr;

private:
    // The navigation target a link names, or null. A job link counts only
    // while that job is in this frame's input list.
    KestJob* ResolveLink(intptr_t link, int direction);
    bool IsLiveTarget(IGDrawTarget* target) const;
    static bool Visible(const Entry& e);
    static int32_t BlockOf(const Entry& e);
    void ReleaseHeld();

    std::vector<Entry> all_jobs_;
    // One reference on every job of this frame's lists.
    std::vector<KestJob*> held_;
    std::vector<KestJob*> releasing_;
    uint64_t walk_ = 0;
    std::vector<Entry> draw_list_;
    std::vector<Entry> input_list_;
    std::vector<Layer> layers_;
    std::vector<Layer> prev_layers_;
    std::vector<Layer> expired_layers_;
    ref_ptr<KestMultiRects> presented_;
    ref_ptr<KestMultiRects> current_set_;
    ref_ptr<KestMultiRects> previous_set_;
    bool draw_enabled_ = true;
    bool clear_ = true;
    ref_ptr<IGDrawTarget> main_target_;
    ref_ptr<IGInput> input_;
    ref_ptr<IGMouse> mouse_;
    RECT screen_a_{};
    RECT screen_b_{};
    ref_ptr<KestJobVisitor> collect_visitor_;
    std::vector<RECT> scratch_rects_;
};
