/*
 * Lets a plug-in draw a layer from the picture beneath it and from an off-screen picture. Children
 * take childState, which names the off-screen target, as their parent's state, while the
 * effector's own state pass computes nothing. In a frame GetFlags is read first,
 * PrepareLayerDirtyRects marks the off-screen area before the state pass, the draw calls go to the
 * plug-in, and FinishLayer clears the marks. drawCount restarts at attaching and tells the first
 * two frames from later ones.
 */
#include "sprite/sprite_effector.h"

#include "core/builtin_factories.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"

KEST_BUILTIN_FACTORY(KestSpriteEffector);

namespace {
IGBg* PictureOf(IGDrawTarget* target) { return target ? target->GetBg() : nullptr; }
}  // namespace

void KestDefaultEffectorPlugin::Draw(IGBg* target, const RECT* clip, IGBg* source) {
    if (target && source) target->Blt(source, 0, 0, 255, nullptr, nullptr, clip, 0);
}

KestSpriteEffector::KestSpriteEffector() {
    // Set by hand because UpdateDrawState here never fills in a state for the children to inherit.
    childState.computed = 1;
    childState.visible = 1;
    plugin = ref_ptr<IGEffectorPlugin>(new KestDefaultEffectorPlugin);
}

KestSpriteEffector::~KestSpriteEffector() = default;

// Reading has a side effect: the pending skip is spent even with updates off. After SetFullRedraw
// switches on, the first read lacks KEST_JOB_COVERS and the second has it if autoUpdate is on, so
// an extra read early in a frame would lose the skip.
int KestSpriteEffector::GetFlags() {
    const bool skip = skipFullRedraw != 0;
    skipFullRedraw = 0;
    if (!autoUpdate) return KEST_JOB_DRAWN;
    int drawn = 0;
    if (IGEffectorPlugin* p = plugin.get())
        if (p->GetFlags() & KEST_EFFECTOR_DRAWN) drawn = KEST_JOB_DIRTY_RECT;
    int flags = KEST_JOB_DRAWN | KEST_JOB_OWN_LAYER | KEST_JOB_OWN_LAYER2;
    if (!skip && fullRedraw) flags |= KEST_JOB_COVERS;
    return drawn | flags;
}

HRESULT KestSpriteEffector::SetFlags(int flags) { return KestJob::SetFlags(flags); }

void KestSpriteEffector::OnAttach() {
    // A target set beforehand, or kept from an earlier attachment, is not replaced. Without a root
    // or its size none is made, and the plug-in is attached all the same.
    if (!offscreenTarget) {
        KestRootJob* root = GetRoot();
        const SIZE* size = root ? root->GetDrawTargetSize() : nullptr;
        ref_ptr<IGDrawTarget> target = NewById<IGDrawTarget>(CLSID_KestDrawTarget2D);
        if (target && size) {
            target->Create(size);
            SetOffscreenTarget(target.get());
        }
    }
    // Comes after the target is set, so that the plug-in can already ask for it in Attach.
    if (IGEffectorPlugin* p = plugin.get()) p->Attach(this);
    drawCount = 0;
}

void KestSpriteEffector::OnUpdate() {
    // With updates off the plug-in gets no Update call and so cannot end the effect by returning
    // false.
    if (!autoUpdate) return;
    // Held across the call: the plug-in may replace itself.
    ref_ptr<IGEffectorPlugin> p = plugin;
    if (p && !p->Update(PictureOf(pluginSource.get()))) Detach();
}

void KestSpriteEffector::OnDetach() {
    ref_ptr<IGEffectorPlugin> p = plugin;
    if (p) p->Detach();
}

void KestSpriteEffector::BeginDraw() {
    if (IGEffectorPlugin* p = plugin.get())
        p->BeginDraw(PictureOf(offscreenTarget.get()), PictureOf(pluginSource.get()));
}

// The effector's own clip and opacity take no part: the plug-in draws.
void KestSpriteEffector::Draw(IGBg* picture, const DrawState*, const RECT* clip) {
    if (IGEffectorPlugin* p = plugin.get()) p->Draw(picture, clip, PictureOf(pluginSource.get()));
}

// Counts finished draws since attaching; PrepareLayerDirtyRects depends on it.
void KestSpriteEffector::EndDraw() { ++drawCount; }

bool KestSpriteEffector::UpdateDrawState(const DrawState*, IGDrawTarget*) { return false; }

HRESULT KestSpriteEffector::SetOffscreenTarget(IGDrawTarget* target) {
    if (!target) return E_INVALIDARG;
    if (target != offscreenTarget.get()) offscreenTarget = ref_ptr<IGDrawTarget>(target);
    // Done even for the target already held, so setting it again picks up a changed picture size.
    // A target without a picture leaves the size 0 by 0.
    childState.target = target;
    childState.position[0] = childState.position[1] = childState.position[2] = 0;
    childState.size[0] = childState.size[1] = 0;
    if (IGBg* bg = target->GetBg()) {
        const SIZE* extent = bg->GetExtent();
        childState.size[0] = extent->cx;
        childState.size[1] = extent->cy;
    }
    return S_OK;
}

IGDrawTarget* KestSpriteEffector::GetOffscreenTarget() { return offscreenTarget.get(); }

HRESULT KestSpriteEffector::SetAutoUpdate(bool on) {
    autoUpdate = on ? 1 : 0;
    return S_OK;
}

bool KestSpriteEffector::IsAutoUpdate() { return autoUpdate != 0; }

HRESULT KestSpriteEffector::SetFullRedraw(bool on) {
    // Only the change from off to on arms the skip; repeating on does not.
    if (on && !fullRedraw) skipFullRedraw = 1;
    fullRedraw = on ? 1 : 0;
    return S_OK;
}

HRESULT KestSpriteEffector::SkipFullRedrawOnce() {
    skipFullRedraw = 1;
    return S_OK;
}

bool KestSpriteEffector::IsFullRedraw() { return fullRedraw != 0; }

HRESULT KestSpriteEffector::SetPluginSource(IGDrawTarget* source) {
    if (source != pluginSource.get()) pluginSource = ref_ptr<IGDrawTarget>(source);
    return S_OK;
}

IGDrawTarget* KestSpriteEffector::GetPluginSource() { return pluginSource.get(); }

// Null is accepted, as each use of the plug-in in this class tests for it.
HRESULT KestSpriteEffector::SetPlugin(IGEffectorPlugin* p) {
    if (p != plugin.get()) plugin = ref_ptr<IGEffectorPlugin>(p);
    return S_OK;
}

IGEffectorPlugin* KestSpriteEffector::GetPlugin() { return plugin.get(); }

bool KestSpriteEffector::HasParentJob() { return HasParent(); }

void KestSpriteEffector::PrepareLayerDirtyRects(IGMultiRects* before) {
    IGEffectorPlugin* p = plugin.get();
    IGMultiRects* dirty = offscreenTarget ? offscreenTarget->GetDirtyRects() : nullptr;
    if (!p || !dirty) return;
    const int32_t f = p->GetFlags();
    // Runs before the additions below, since the Clear of the second frame would otherwise wipe
    // them out. From a count of 2 on, this step leaves the rectangles alone.
    if (f & KEST_EFFECTOR_DIRTY_FIRST) {
        if (drawCount == 0)
            dirty->AddRect(nullptr);
        else if (drawCount == 1)
            dirty->Clear();
    }
    if (f & KEST_EFFECTOR_DIRTY_ALWAYS) dirty->AddRect(nullptr);
    if ((f & KEST_EFFECTOR_DIRTY_FROM_BELOW) && before) dirty->AddFrom(before);
}

void KestSpriteEffector::FinishLayer() {
    IGEffectorPlugin* p = plugin.get();
    // Without a plug-in the marks stay as they are. Otherwise they are cleared unless it asks to
    // keep them, so that the next frame collects only its own.
    if (!p || !offscreenTarget || (p->GetFlags() & KEST_EFFECTOR_KEEP_DIRTY)) return;
    if (IGMultiRects* dirty = offscreenTarget->GetDirtyRects()) dirty->Clear();
}
