/*
 * Drives one frame of a job tree at a time. RunFrame walks the tree and CollectJob sorts each job
 * into the draw and input lists and the layers; after that, draw states are computed, input is
 * dispatched and dirty rectangles are repainted. The order matters: hit tests and navigation read
 * the draw states just computed, and Redraw reads the dirty sets those states marked. Layers refer
 * to the draw list by index, so both are rebuilt together. InitDrawTarget must have succeeded
 * before a frame can draw or dispatch input, because the three rectangle sets are made only there.
 */
#include "core/root_job.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/builtin_factories.h"
#include "core/geometry.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/mouse.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"
#include "sprite/sprite.h"
#include "sprite/ui_sprite.h"
#include "sprite/sprite_effector.h"

KEST_BUILTIN_FACTORY(KestRootJob);

namespace {

const int32_t kCell[2] = {16, 32};

// A set without bounds counts as empty. The set itself must not be null.
bool IsEmpty(IGMultiRects* set) { return set->GetBounds() == nullptr; }

// Numbers every frame walk of every root job, nested ones included.
uint64_t g_walks = 0;

}  // namespace

KestRootJob::KestRootJob() {
    // These are starting capacities, not limits: a larger tree makes the vectors grow, and clear()
    // keeps what they have grown to.
    all_jobs_.reserve(10000);
    held_.reserve(10000);
    releasing_.reserve(10000);
    draw_list_.reserve(100000);
    input_list_.reserve(10000);
    layers_.reserve(100);
    prev_layers_.reserve(100);
    expired_layers_.reserve(100);
    scratch_rects_.reserve(1024);
    // The visitor calls back through a plain pointer to this root and is made once, so that each
    // frame can reuse it.
    collect_visitor_ = ref_ptr<KestJobVisitor>(
        new KestClassCallBackProc_mv1<KestRootJob, KestJob*>(this, &KestRootJob::CollectJob));
}

KestRootJob::~KestRootJob() {
    // DetachAll runs two more frames, so the lists, sets and targets must still be in place here.
    // ReleaseHeld then drops what the second of those frames held.
    DetachAll();
    ReleaseHeld();
    mouse_.reset();
    input_.reset();
    main_target_.reset();
    presented_.reset();
    current_set_.reset();
    previous_set_.reset();
    layers_.clear();
    prev_layers_.clear();
    expired_layers_.clear();
}

KestRootJob* KestRootJob::GetRoot() { return this; }
// A root stays at the top of its tree: every attempt to give it a parent fails.
HRESULT KestRootJob::SetParent(KestJob*, int) { return E_FAIL; }
void KestRootJob::OnAttach() {}
void KestRootJob::OnUpdate() {}
void KestRootJob::OnDetach() {}

// Switching this off stops draw states, input and redraw together. The walk still runs, so jobs go
// on being stepped.
HRESULT KestRootJob::SetDrawEnabled(bool enabled) {
    draw_enabled_ = enabled;
    return S_OK;
}

bool KestRootJob::IsDrawEnabled() { return draw_enabled_; }

// ---------------------------------------------------------------------------
// Frame pass

HRESULT KestRootJob::RunFrame() {
    all_jobs_.clear();
    draw_list_.clear();
    input_list_.clear();
    // The layers of two frames ago go at the end of this pass: the states
    // computed then may still name their targets until this frame replaces
    // them. The three lists rotate, so no frame allocates.
    std::swap(expired_layers_, prev_layers_);
    // If the frame before last had layers A and the last one B, the swaps leave A in
    // expired_layers_, B in prev_layers_ and the already emptied vector in layers_.
    std::swap(prev_layers_, layers_);
    layers_.clear();
    // The last frame's lists are gone: so are its references. Let go
    // before the walk, so each parent's flush sees its children's own counts.
    ReleaseHeld();
    // The counter is shared by all roots, so a mark left on a job by an earlier frame or by
    // another root cannot be mistaken for this walk's mark.
    walk_ = ++g_walks;

    // Parents are visited before their children. The draw list therefore paints children over
    // parents, and the input list is read backwards to meet the topmost job first.
    VisitPreOrder(this, collect_visitor_.get());

    // Without its three sets (no InitDrawTarget) the target cannot be drawn.
    IGDrawTarget* target = main_target_.get();
    if (draw_enabled_ && target && current_set_ && previous_set_ && presented_) {
        // Kind 1 gets draw states, input and redraw; kind 2 gets draw states and input without
        // redraw; any other kind gets input alone.
        int kind = target->GetKind();
        if (kind == 1 || kind == 2) UpdateDrawStates();
        DispatchInput();
        if (kind == 1) Redraw();
    }
    expired_layers_.clear();
    return S_OK;
}

void KestRootJob::ReleaseHeld() {
    // Taken aside first: a job freed here may reach back into the root.
    std::swap(held_, releasing_);
    for (KestJob* job : releasing_) job->Release();
    releasing_.clear();
}

// Called by the visitor for each job it reaches. It records the job first and flushes it last, so
// the entry keeps the flags as they were before the job's own step.
void KestRootJob::CollectJob(KestJob* job) {
    // A step may move a job that was walked already to a later place: it is
    // walked (listed, stepped) once a frame all the same.
    if (!job->MarkWalked(walk_)) return;
    // The frame's lists hold what they name until the next frame replaces
    // them (the root itself excepted: it would never be freed).
    if (job != this) {
        // This reference is paid back by ReleaseHeld at the start of the next frame.
        job->AddRef();
        held_.push_back(job);
    }
    int flags = job->GetFlags();
    Entry e;
    e.job = job;
    e.flags = flags;
    if (flags & (KEST_JOB_DRAWN | KEST_JOB_INPUT)) e.sprite = dynamic_cast<KestSprite*>(job);
    if (flags & KEST_JOB_INPUT) e.ui = dynamic_cast<KestUISprite*>(job);
    all_jobs_.push_back(e);

    if ((flags & KEST_JOB_DRAWN) && e.sprite) {
        draw_list_.push_back(e);
        int index = static_cast<int>(draw_list_.size()) - 1;
        bool opened_base = false;
        // The base layer is opened by the first job that is drawn. A frame without one leaves
        // layers_ empty, a case Redraw handles apart.
        if (layers_.empty()) {
            Layer base;
            base.first = base.last = index;
            base.target = main_target_;
            layers_.push_back(std::move(base));
            opened_base = true;
        }
        // A layer of its own needs both flags and the effector class. Otherwise the job is painted
        // as an ordinary member of the current layer.
        auto* effector = ((flags & KEST_JOB_OWN_LAYER2) && (flags & KEST_JOB_OWN_LAYER))
                             ? dynamic_cast<KestSpriteEffector*>(job)
                             : nullptr;
        if (effector) {
            // An effector that comes first belongs to its own layer, so the base opened for it
            // holds no job. With sprites at 0 and 1, an effector at 2 and a sprite at 3, the base
            // covers 0 to 1 and the effector's layer 2 to 3.
            if (opened_base) layers_[0].first = layers_[0].last = -1;
            // This must come before the push, while back() is still the layer underneath.
            effector->SetPluginSource(layers_.back().target.get());
            // A covering effector hides the layers opened so far. Its own layer is pushed
            // afterwards and so stays visible.
            if (flags & KEST_JOB_COVERS)
                for (Layer& l : layers_) l.hidden = true;
            Layer own;
            own.owner = effector;
            own.first = index;
            own.target = ref_ptr<IGDrawTarget>(effector->GetOffscreenTarget());
            layers_.push_back(std::move(own));
        }
        layers_.back().last = index;
    }
    if ((flags & KEST_JOB_INPUT) && e.ui) input_list_.push_back(e);
    job->Flush();
}

void KestRootJob::UpdateDrawStates() {
    // The areas painted last frame become previous_set_, and the older set is emptied to collect
    // this frame's.
    std::swap(current_set_, previous_set_);
    current_set_->Clear();
    for (size_t i = 0; i < layers_.size(); ++i) {
        Layer& layer = layers_[i];
        if (layer.hidden) continue;
        if (layer.owner) {
            // The index is valid because CollectJob opens the ownerless base before any owned
            // layer. Layers are handled from the bottom up, so the one below has already marked
            // its dirty areas when the owner reads them.
            const Layer& below = layers_[i - 1];
            IGMultiRects* below_set = nullptr;
            if (!below.hidden && below.target) below_set = below.target->GetDirtyRects();
            layer.owner->PrepareLayerDirtyRects(below_set);
        }
        if (layer.first < 0) continue;
        for (int k = layer.first; k <= layer.last; ++k) {
            const Entry& e = draw_list_[size_t(k)];
            const KestSprite::DrawState* parent_state = nullptr;
            // A drawn parent normally stands earlier in the draw list, so its state is already up
            // to date when the child builds on it. A parent that is not drawn contributes no
            // state.
            if (KestJob* parent = e.job->GetParent()) {
                if (parent->GetFlags() & KEST_JOB_DRAWN)
                    if (auto* ps = dynamic_cast<KestSprite*>(parent)) parent_state = ps->GetDrawState();
            }
            bool changed = e.sprite->UpdateDrawState(parent_state, layer.target.get());
            if (!changed || !(e.flags & KEST_JOB_DIRTY_RECT)) continue;
            // Both the new and the previous state are marked: a sprite moving from x 10 to x 50
            // must be painted at 50 and its old place at 10 repainted. Each state goes to the set
            // of its own target, as the two may differ.
            for (const KestSprite::DrawState* s : {e.sprite->GetDrawState(), e.sprite->GetPrevDrawState()}) {
                if (s && s->target && IsLiveTarget(s->target))
                    if (IGMultiRects* set = s->target->GetDirtyRects()) set->AddDrawArea(s);
            }
        }
    }
}

// A state keeps a plain pointer to the target it was computed for. The
// targets of this frame's and the previous frame's layers are held, so they
// are alive; a state older than that (a sprite under a covering layer while
// the frame target was replaced) may name a freed one, which is not touched.
bool KestRootJob::IsLiveTarget(IGDrawTarget* target) const {
    if (target == main_target_.get()) return true;
    for (const std::vector<Layer>* list : {&layers_, &prev_layers_})
        for (const Layer& l : *list)
            if (l.target.get() == target) return true;
    return false;
}

// Paints the layers from the bottom up, then builds the set to be presented. Runs after
// UpdateDrawStates, which has swapped the sets and marked the changes.
void KestRootJob::Redraw() {
    IGDrawTarget* main = main_target_.get();
    if (layers_.empty()) {
        IGMultiRects* d = main->GetDirtyRects();
        if (!IsEmpty(d)) {
            if (clear_) {
                int32_t n = d->GetCount();
                const RECT* r = d->GetRects();
                scratch_rects_.assign(r, r + n);
                for (const RECT& rc : scratch_rects_) main->Clear(&rc);
            }
            current_set_->AddFrom(d);
            // Painted once, as a layer's set is: an empty tree would
            // otherwise repaint and present these areas every frame.
            d->Clear();
        }
    }
    for (size_t i = 0; i < layers_.size(); ++i) {
        Layer& layer = layers_[i];
        IGDrawTarget* t = layer.target.get();
        IGMultiRects* d = t ? t->GetDirtyRects() : nullptr;
        IGBg* picture = t ? t->GetBg() : nullptr;
        // Visits the layer's jobs in draw order, but only those flagged KEST_JOB_DIRTY_RECT.
        auto each_dirty_job = [&](auto&& fn) {
            if (layer.first < 0) return;
            for (int k = layer.first; k <= layer.last; ++k) {
                const Entry& e = draw_list_[size_t(k)];
                if (e.flags & KEST_JOB_DIRTY_RECT) fn(e);
            }
        };
        // A layer without a picture has nothing to draw into.
        if (!d || !picture || IsEmpty(d) || layer.hidden) {
            // Sprites get their BeginDraw and EndDraw pair even when nothing is painted. A layer
            // passed over here keeps its dirty set, adds nothing to current_set_ and gets no
            // FinishLayer call.
            each_dirty_job([](const Entry& e) {
                e.sprite->BeginDraw();
                e.sprite->EndDraw();
            });
            continue;
        }
        // Sprites may mark the set while they draw; the rectangles of this
        // pass are taken first.
        int32_t n = d->GetCount();
        const RECT* r = d->GetRects();
        scratch_rects_.assign(r, r + n);
        // Only the base layer is wiped here, and before any sprite draws, or the wipe would erase
        // what they painted.
        if (!layer.owner && clear_)
            for (const RECT& rc : scratch_rects_) t->Clear(&rc);
        each_dirty_job([&](const Entry& e) {
            const KestSprite::DrawState* s = e.sprite->GetDrawState();
            e.sprite->BeginDraw();
            if (s && s->visible && KestDrawStateIsFinite(*s)) {
                // Rectangles the sprite cannot reach are passed over here
                // rather than each asking the sprite.
                RECT bounds;
                // A sprite that reports no bounds is handed every rectangle.
                const bool bounded = e.sprite->GetDrawBounds(s, &bounds);
                for (const RECT& rc : scratch_rects_) {
                    RECT touched;
                    if (bounded && !IntersectRect(touched, bounds, rc)) continue;
                    e.sprite->Draw(picture, s, &rc);
                }
            }
            e.sprite->EndDraw();
        });
        // Only the topmost layer counts, since its target is the one GetCurrentDrawTarget returns.
        // The areas must be taken before the set is cleared below.
        if (i + 1 == layers_.size()) current_set_->AddFrom(d);
        if (!layer.owner)
            d->Clear();
        else
            layer.owner->FinishLayer();
    }
    // The presented set joins two frames: an area painted in frame 5 is in it for frame 5 and
    // again for frame 6, when it has moved to previous_set_.
    presented_->Clear();
    presented_->AddFrom(current_set_.get());
    presented_->AddFrom(previous_set_.get());
}

// Everything is dropped first and the new target is stored only once it has a picture. After a
// failure the root has no target, and RunFrame skips drawing and input.
HRESULT KestRootJob::InitDrawTarget(const SIZE* size) {
    main_target_.reset();
    presented_.reset();
    current_set_.reset();
    previous_set_.reset();
    ref_ptr<IGDrawTarget> target;
    if (FAILED(CreateInstanceById(CLSID_KestDrawTarget2D, target)) || !target) return E_FAIL;
    target->Create(size);
    IGBg* bg = target->GetBg();
    // A target whose picture could not be made is not drawn into.
    if (!bg) return E_FAIL;
    target->GetDirtyRects()->AddRect(nullptr);
    main_target_ = target;
    presented_.create();
    current_set_.create();
    previous_set_.create();
    // All three sets share one rectangle and cell size, as areas are copied between them in
    // Redraw.
    for (KestMultiRects* set : {presented_.get(), current_set_.get(), previous_set_.get()})
        set->SetGrid(bg->GetRect(), kCell);
    return S_OK;
}

const SIZE* KestRootJob::GetDrawTargetSize() {
    IGDrawTarget* t = main_target_.get();
    return t ? t->GetSize() : nullptr;
}

// The clear argument decides whether Redraw wipes dirty areas before painting the base layer. A
// null target stops drawing and input. The three sets are left as InitDrawTarget made them.
HRESULT KestRootJob::SetDrawTarget(IGDrawTarget* target, bool clear) {
    clear_ = clear;
    if (target && target != main_target_.get()) {
        if (IGMultiRects* d = target->GetDirtyRects()) d->AddRect(nullptr);
    }
    // Layers already collected keep the old target; the new one is picked up by the next walk.
    main_target_ = ref_ptr<IGDrawTarget>(target);
    return S_OK;
}

IGDrawTarget* KestRootJob::GetDrawTarget() { return main_target_.get(); }

// Either device may be null: DispatchInput then leaves out the hit test or the navigation, and
// handlers are passed the null.
HRESULT KestRootJob::SetInputDevices(IGMouse* mouse, IGInput* input) {
    mouse_ = ref_ptr<IGMouse>(mouse);
    input_ = ref_ptr<IGInput>(input);
    return S_OK;
}

// An out pointer is left untouched when the device is not set, and the result is S_OK all the
// same, so callers should start from null.
HRESULT KestRootJob::GetInputDevices(IGMouse** mouse, IGInput** input) {
    if (mouse && mouse_) mouse_.copy_to(mouse);
    if (input && input_) input_.copy_to(input);
    return S_OK;
}

HRESULT KestRootJob::DetachAll() {
    bool was = IsDrawEnabled();
    // With drawing off, neither input nor painting runs while the tree is taken apart.
    SetDrawEnabled(false);
    RunFrame();
    // Children are gathered first, with a reference on each, because detaching them changes the
    // list that is being enumerated.
    std::vector<ref_ptr<KestJob>> children;
    KestJobEnumHandle* h = BeginEnum();
    while (KestJob* child = EnumNext(h)) children.push_back(ref_ptr<KestJob>(child));
    EndEnum(h);
    for (auto& child : children) child->Detach();
    children.clear();
    // This second frame rebuilds the lists from what is left and releases the jobs held by the
    // first.
    RunFrame();
    SetDrawEnabled(was);
    return S_OK;
}

// A null argument leaves that rectangle as it was.
HRESULT KestRootJob::SetScreenRects(const RECT* a, const RECT* b) {
    if (a) screen_a_ = *a;
    if (b) screen_b_ = *b;
    // The sound device's root job has no mouse to scale.
    if (IGMouse* m = mouse_.get()) m->SetScaling(screen_a_, screen_b_);
    return S_OK;
}

HRESULT KestRootJob::GetScreenRects(RECT* a, RECT* b) {
    if (a) *a = screen_a_;
    if (b) *b = screen_b_;
    return S_OK;
}

IGDrawTarget* KestRootJob::GetCurrentDrawTarget() {
    if (!layers_.empty() && layers_.back().target) return layers_.back().target.get();
    return main_target_.get();
}

IGMultiRects* KestRootJob::GetDirtyRects() { return presented_.get(); }

// ---------------------------------------------------------------------------
// Focus, modal root and capture

KestJob* KestRootJob::GetFocus() { return focus_; }
KestJob* KestRootJob::GetModalRoot() { return modal_root_; }
KestJob* KestRootJob::GetCapture() { return capture_; }

// Climbs from the job through its parents, so the modal root itself counts as inside.
bool KestRootJob::InModalSubtree(KestJob* job) {
    if (!modal_root_) return true;
    for (KestJob* j = job; j; j = j->GetParent())
        if (j == modal_root_) return true;
    return false;
}

HRESULT KestRootJob::SetFocus(KestJob* job) {
    // While a job has the capture the focus is frozen, even against null, yet the result is S_OK.
    // Callers that need to know must look at focus_.
    if (capture_) return S_OK;
    // The focus hooks may run frames of their own: both jobs stay alive
    // across them.
    KestJobHold old_focus(focus_);
    if (!job) {
        if (auto* ui = dynamic_cast<KestUISprite*>(focus_)) ui->OnFocusOut();
        focus_ = nullptr;
        return S_OK;
    }
    auto* ui = dynamic_cast<KestUISprite*>(job);
    // Only a UI sprite attached to this root and inside the modal subtree qualifies. A refusal
    // leaves the present focus alone.
    if (!ui || job->GetRoot() != this || !InModalSubtree(job)) return E_FAIL;
    const KestSprite::DrawState* s = ui->GetDrawState();
    // A job that has no draw state yet cannot take the focus.
    if (!s || !s->visible || s->inputBlock != 0) return E_FAIL;
    KestJobHold new_focus(job);
    // The old job gets OnFocusOut while focus_ still names it, and the new one gets OnFocusIn once
    // focus_ names it. Focusing the same job again sends it both calls.
    if (auto* old = dynamic_cast<KestUISprite*>(focus_)) old->OnFocusOut();
    focus_ = job;
    ui->OnFocusIn();
    return S_OK;
}

HRESULT KestRootJob::SetModalRoot(KestJob* job) {
    // Set before the test, because InModalSubtree reads modal_root_. A focus now outside is
    // dropped unless the capture holds it.
    modal_root_ = job;
    if (job && focus_ && !InModalSubtree(focus_)) SetFocus(nullptr);
    return S_OK;
}

// Capture comes through the focus, so a job that cannot be focused cannot capture. Another job is
// refused until the capture is released with null, which leaves the focus where it is.
HRESULT KestRootJob::SetCapture(KestJob* job) {
    if (!job) {
        capture_ = nullptr;
        return S_OK;
    }
    if (!capture_) {
        SetFocus(job);
        if (focus_ != job) return E_FAIL;
        capture_ = job;
        return S_OK;
    }
    return capture_ == job ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------
// Input pass

bool KestRootJob::Visible(const Entry& e) {
    const KestSprite::DrawState* s = e.sprite->GetDrawState();
    return s && s->visible;
}

// No draw state counts as not blocked, so searches that need a state test Visible first.
int32_t KestRootJob::BlockOf(const Entry& e) {
    const KestSprite::DrawState* s = e.sprite->GetDrawState();
    return s ? s->inputBlock : 0;
}

// Lets the pointer choose the focus, then the direction buttons if the pointer did not, and last
// calls the handlers of the listed jobs.
void KestRootJob::DispatchInput() {
    IGInput* input = input_.get();
    IGMouse* mouse = mouse_.get();
    KestJob* f0 = focus_;
    KestJob* hit = nullptr;
    bool pointer_focused = false;

    if (mouse && !input_list_.empty()) {
        const POINT* cursor = mouse->GetCursorPosition();
        for (auto it = input_list_.rbegin(); it != input_list_.rend(); ++it) {
            const Entry& e = *it;
            if (!Visible(e)) continue;
            // Nothing listed before a visible barrier can be hit, and neither can the barrier
            // itself.
            if (e.flags & KEST_JOB_INPUT_BARRIER) break;
            if (!InModalSubtree(e.job)) continue;
            if (BlockOf(e) != 0) continue;
            if (!cursor || !e.sprite->HitTest(cursor)) continue;
            // Such a job swallows the hit: the search ends and nothing beneath it is focused.
            if (e.flags & KEST_JOB_HIT_NO_FOCUS) break;
            hit = e.job;
            // A resting cursor does not take the focus, so it cannot undo a move made with the
            // buttons.
            if (mouse->IsMoved()) {
                SetFocus(e.job);
                pointer_focused = true;
            }
            break;
        }
    }

    if (input && !pointer_focused) {
        auto triggered = [input](int code) { return (input->GetState(code) & 0x10) != 0; };
        if (!f0) {
            if (triggered(KEST_BUTTON_LEFT) || triggered(KEST_BUTTON_RIGHT) || triggered(KEST_BUTTON_UP) ||
                triggered(KEST_BUTTON_DOWN)) {
                if (KestJob* j = FindNearest()) SetFocus(j);
            }
        } else {
            // The focus is always a UI sprite: SetFocus takes nothing else.
            auto* f0ui = dynamic_cast<KestUISprite*>(f0);
            const KestUISprite::Navigation* nav = f0ui ? f0ui->GetNavigation() : nullptr;
            if (!nav) {
                // A focus without navigation lasts only while the pointer is over a job that can
                // be hit.
                if (!hit) SetFocus(nullptr);
            } else {
                const struct {
                    intptr_t link;
                    int button;
                    int direction;
                } choices[4] = {{nav->left, KEST_BUTTON_LEFT, 4},
                                {nav->right, KEST_BUTTON_RIGHT, 6},
                                {nav->up, KEST_BUTTON_UP, 8},
                                {nav->down, KEST_BUTTON_DOWN, 2}};
                // The first direction with both a link and a triggered button decides, in the
                // order left, right, up, down. With left and up triggered and no left link, up is
                // followed. The search stops there even if the link leads nowhere.
                for (const auto& c : choices) {
                    if (c.link == 0 || !triggered(c.button)) continue;
                    if (KestJob* target = ResolveLink(c.link, c.direction)) SetFocus(target);
                    break;
                }
            }
        }
    }

    if (mouse && focus_) {
        auto* fui = dynamic_cast<KestUISprite*>(focus_);
        if (!fui || !fui->GetNavigation()) mouse->ResetIdleTime();
    }

    // A job's input may run frames of its own (a wait loop behind a button),
    // which rebuild the list: walk it by index and copy each entry.
    KestJob* f1 = focus_;
    bool seen = false;
    for (size_t n = input_list_.size(); n-- > 0;) {
        // If a handler shrinks the list from 8 entries to 3 while n is 5, indexes 4 and 3 are
        // passed over and the walk goes on at 2.
        if (n >= input_list_.size()) continue;
        const Entry e = input_list_[n];
        int32_t flags = BlockOf(e);
        // Noted before the barrier test, so a barrier that has the focus keeps it, while a focused
        // job listed before the barrier loses it.
        if (e.job == f1) seen = true;
        if ((e.flags & KEST_JOB_INPUT_BARRIER) && !seen) SetFocus(nullptr);
        // Jobs outside the modal subtree are still called, but with a nonzero block word.
        if (!InModalSubtree(e.job)) flags |= 1;
        // The handler may run a frame that detaches and frees its job.
        KestJobHold hold(e.job);
        // Only sprites with navigation receive the input device.
        e.ui->HandleInput(flags, mouse, e.ui->GetNavigation() ? input : nullptr);
    }
}

KestJob* KestRootJob::ResolveLink(intptr_t link, int direction) {
    // This link follows the button that was pressed; the four below fix the direction themselves.
    if (link == KestUISprite::kNavNearest) return FindNeighbour(direction);
    switch (link) {
        case KestUISprite::kNavNearestLeft: return FindNeighbour(4);
        case KestUISprite::kNavNearestRight: return FindNeighbour(6);
        case KestUISprite::kNavNearestUp: return FindNeighbour(8);
        case KestUISprite::kNavNearestDown: return FindNeighbour(2);
        default: break;
    }
    if (link < 0) return nullptr;
    // A link may outlive the job it names: only a job of this frame's input
    // list is followed, and it is never dereferenced otherwise.
    for (const Entry& e : input_list_)
        if (KestUISprite::NavLink(e.job) == link) return e.job;
    return nullptr;
}

// The right and bottom edges are outside: on a screen from 0 to 640, 639 is in and 640 is not.
// Until SetScreenRects supplies b the rectangle is empty and no point is on screen.
bool KestRootJob::IsOnScreen(int64_t x, int64_t y) const {
    const RECT& b = screen_b_;
    if (b.left >= b.right || b.top >= b.bottom) return false;
    return b.left <= x && x < b.right && b.top <= y && y < b.bottom;
}

namespace {

struct NavRect {
    int64_t l, t, r, b, w, h, cx, cy;
};

// The sprite must have a draw state, since it is read without a check.
NavRect RectOf(KestSprite* sprite) {
    const KestSprite::DrawState* s = sprite->GetDrawState();
    const int32_t* size = sprite->GetSizePtr();
    NavRect n{};
    if (!s->hasMatrix) {
        n.l = KestTruncCoord(s->position[0]);
        n.t = KestTruncCoord(s->position[1]);
        n.w = size ? size[0] : 0;
        n.h = size ? size[1] : 0;
    } else {
        float min_x = s->corners[0][0], min_y = s->corners[0][1];
        for (int i = 1; i < 4; ++i) {
            min_x = std::fmin(min_x, s->corners[i][0]);
            min_y = std::fmin(min_y, s->corners[i][1]);
        }
        n.l = KestTruncCoord(min_x);
        n.t = KestTruncCoord(min_y);
        // The size runs from the smallest corner to corners[3]: for x values 10, 50, 10 and 50 the
        // width is 40.
        n.w = KestTruncCoord(s->corners[3][0] - min_x);
        n.h = KestTruncCoord(s->corners[3][1] - min_y);
    }
    n.r = n.l + n.w;
    n.b = n.t + n.h;
    n.cx = (n.l + n.r) / 2;
    n.cy = (n.t + n.b) / 2;
    return n;
}

}  // namespace

// Chooses the job to focus when a direction button is triggered and nothing has the focus.
KestJob* KestRootJob::FindNearest() {
    KestJob* best = nullptr;
    int64_t best_score = 0;
    for (auto it = input_list_.rbegin(); it != input_list_.rend(); ++it) {
        const Entry& e = *it;
        if (!Visible(e)) continue;
        if (e.flags & KEST_JOB_INPUT_BARRIER) break;
        if (BlockOf(e) != 0 || !e.ui->GetNavigation() || !InModalSubtree(e.job)) continue;
        const KestSprite::DrawState* s = e.sprite->GetDrawState();
        int64_t px, py, qx, qy;
        if (!s->hasMatrix) {
            const int32_t* size = e.sprite->GetSizePtr();
            px = KestTruncCoord(s->position[0]);
            py = KestTruncCoord(s->position[1]);
            qx = px + (size ? size[0] : 0);
            qy = py + (size ? size[1] : 0);
        } else {
            float min_x = s->corners[0][0], min_y = s->corners[0][1];
            for (int i = 1; i < 4; ++i) {
                min_x = std::fmin(min_x, s->corners[i][0]);
                min_y = std::fmin(min_y, s->corners[i][1]);
            }
            px = qx = KestTruncCoord(min_x);
            py = qy = KestTruncCoord(min_y);
        }
        // An untransformed sprite qualifies if its top left or bottom right point is on screen. A
        // transformed one has only its minimum point tested.
        if (!IsOnScreen(px, py) && !IsOnScreen(qx, qy)) continue;
        // 64 bits: coordinates up to 2^30 square far beyond 32 bits.
        int64_t score = px * px + 10 * py * py;
        // Height weighs ten times as much as width, so upper rows win: (100, 20) scores 14000 and
        // (20, 100) scores 100400. On a tie the job met first, later in the list, stays.
        if (!best || score < best_score) {
            best = e.job;
            best_score = score;
        }
    }
    return best;
}

// Searches a cone that opens from the focused job, in four passes of growing width. The first pass
// that finds a job decides, so a distant job straight ahead beats a nearer one off to the side.
KestJob* KestRootJob::FindNeighbour(int direction) {
    auto* focus = dynamic_cast<KestSprite*>(focus_);
    if (!focus || input_list_.empty()) return nullptr;
    const NavRect f = RectOf(focus);
    const float L = float(f.l), T = float(f.t), R = float(f.r), B = float(f.b);
    const int64_t qw = f.w / 4, qh = f.h / 4;
    static const float kSlopes[4] = {0.0005f, 0.5f, 1.0f, 5.0f};
    for (float k : kSlopes) {
        // The tests below use s as vertical change per horizontal unit, so up and down need the
        // inverse. With k 0.5, a corner 100 to the right may lie up to 50 above or below the
        // focus; going up, s is 2 and 100 upwards allows 50 sideways.
        const float s = (direction == 8 || direction == 2) ? 1.0f / k : k;
        KestJob* best = nullptr;
        float best_score = 0;
        for (auto it = input_list_.rbegin(); it != input_list_.rend(); ++it) {
            const Entry& e = *it;
            if (!Visible(e)) continue;
            if (e.flags & KEST_JOB_INPUT_BARRIER) break;
            if ((e.flags & KEST_JOB_HIT_NO_FOCUS) || e.job == focus_ || BlockOf(e) != 0 ||
                !e.ui->GetNavigation() || !InModalSubtree(e.job))
                continue;
            const NavRect c = RectOf(e.sprite);
            // The candidate's centre must lie past the focus's centre in the wanted direction.
            bool beyond = (direction == 6 && c.cx > f.cx) || (direction == 4 && c.cx < f.cx) ||
                          (direction == 8 && c.cy < f.cy) || (direction == 2 && c.cy > f.cy);
            if (!beyond) continue;
            const int64_t corners[4][2] = {{c.l, c.t}, {c.r, c.t}, {c.l, c.b}, {c.r, c.b}};
            bool in_cone = false;
            // One corner inside the cone is enough.
            for (const auto& p : corners) {
                const float px = float(p[0]), py = float(p[1]);
                switch (direction) {
                    case 6: in_cone = px >= R && T - s * (px - R) < py && py < B + s * (px - R); break;
                    case 4: in_cone = px < L && T + s * (px - L) < py && py < B - s * (px - L); break;
                    case 8: in_cone = py < T && py < T + s * (px - L) && py < T - s * (px - R); break;
                    case 2: in_cone = py >= B && py > B - s * (px - L) && py > B + s * (px - R); break;
                    default: break;
                }
                if (in_cone) break;
            }
            if (!in_cone) continue;
            // Offsets within a quarter of the focus's size count as zero, and drift across the
            // direction weighs fifty times. For an 80 by 40 focus moving right, a job 100 away and
            // 10 lower scores 80 * 80 = 6400; one 50 away and 30 lower scores 900 + 50 * 400 =
            // 20900 and loses.
            const double a = double(std::max<int64_t>(0, std::llabs(c.cx - f.cx) - qw));
            const double b = double(std::max<int64_t>(0, std::llabs(c.cy - f.cy) - qh));
            const float score = (direction == 4 || direction == 6) ? float(a * a + 50 * b * b)
                                                                   : float(b * b + 50 * a * a);
            if (!best || score < best_score) {
                best = e.job;
                best_score = score;
            }
        }
        if (best) return best;
    }
    return nullptr;
}
