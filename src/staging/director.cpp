/*
 * Builds and takes down the sprite tree the director stages pages on, and holds the windows shown
 * with it. Open hangs a new base sprite under the root job, then adds the manager job and the
 * planes, which need that sprite as their parent. Close undoes this, and the destructor also cuts
 * the links that effects hold back to the director. Scene fades are passed on to a free function,
 * with loaders bound to this object.
 */
#include "staging/director.h"

#include <cstdarg>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "staging/frame_helpers.h"
#include "staging/scene_transition.h"
#include "store/cdb_node.h"

namespace {

KestRootJob* RootJob() { return KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob); }

}  // namespace

KestScDirector::KestScDirector() = default;

KestScDirector::~KestScDirector() {
    // A closed director's base sprite leaves the root only at the root's
    // next flush, and its effects are told then: they must not reach back.
    for (auto& [id, entry] : continual_effects_)
        if (entry.effect) entry.effect->ForgetDirector();
    // The map does not cover every effect: RunPageEffects erases an ended one, which may still be
    // a child here while it finishes. The GetDirector test leaves other directors' effects alone.
    if (base_sprite_) {
        KestJobEnumHandle* it = base_sprite_->BeginEnum();
        while (KestJob* child = base_sprite_->EnumNext(it))
            if (auto* effect = dynamic_cast<KestScEffect*>(child); effect && effect->GetDirector() == this)
                effect->ForgetDirector();
        base_sprite_->EndEnum(it);
    }
    // Reverse order of the members.
    if (manager_job_) manager_job_->Detach();
    manager_job_.reset();
    menu_window_.reset();
    text_window_.reset();
    layers_.clear();
    player_.reset();
    base_sprite_.reset();
    continual_effects_.clear();
    stand_mng_.reset();
    if (music_mng_) music_mng_->Detach();
    music_mng_.reset();
    voice_mng_.reset();
}

void KestScDirector::CreateBaseSprite() { base_sprite_ = ref_ptr<KestSprite>(new KestSprite()); }

void ResetSpriteMatrix(KestSprite* sprite) {
    if (sprite) sprite->builder = KestSpriteMatrix();
}

HRESULT KestScDirector::Open() {
    if (open_) return S_OK;
    YieldCurrentApp();
    // Close detaches the base sprite but keeps the reference, so each new opening starts from a
    // fresh one.
    CreateBaseSprite();
    if (KestRootJob* root = RootJob()) root->AddChild(base_sprite_.get(), 0);
    manager_job_ = ref_ptr<ManagerJob>(new ManagerJob(this));
    base_sprite_->AddChild(manager_job_.get(), 0);
    YieldCurrentApp();
    CreateBasePlanes();
    open_ = true;
    return S_OK;
}

HRESULT KestScDirector::Close() {
    if (!open_) return S_OK;
    // The job has a plain pointer to the director, so it is taken out before the planes go.
    if (manager_job_) manager_job_->Detach();
    manager_job_.reset();
    open_ = false;
    RemoveBasePlanes();
    if (base_sprite_) base_sprite_->Detach();
    return S_OK;
}

HRESULT KestScDirector::SetTextWindow(KestScTextWindow* window) {
    // Setting the same window again must not detach it. A different one is detached while the
    // reference still holds it.
    if (text_window_ && text_window_.get() != window) text_window_->Detach();
    if (!window) {
        text_window_.reset();
        return S_OK;
    }
    text_window_ = ref_ptr<KestScTextWindow>(window);
    if (base_sprite_) base_sprite_->AddChild(window, 100);
    return S_OK;
}

HRESULT KestScDirector::SetMenuWindow(KestScMenuWindow* window) {
    if (menu_window_ && menu_window_.get() != window) menu_window_->Detach();
    menu_window_ = ref_ptr<KestScMenuWindow>(window);
    return S_OK;
}

void KestScDirector::ReportScError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = KestFormatV(format, args);
    va_end(args);
    // Without a player the formatted text is dropped.
    if (player_) player_->ReportError(text.c_str());
}

int32_t KestScDirector::StartSceneFade(IGCDBNode* page, int32_t changeFlags) {
    SceneFadeSources sources;
    sources.current = page;
    sources.previous = previous_page_;
    sources.readPlane = [](IGCDBNode* info, int32_t* x, int32_t* y, int32_t* zoomX, int32_t* zoomY) {
        PlaneInfo p;
        ::ReadPlaneInfo(info, &p);
        *x = p.x;
        *y = p.y;
        *zoomX = p.zoomX;
        *zoomY = p.zoomY;
    };
    // markSeen is false, so loading a picture for the transition does not record it as seen.
    sources.loadCg = [this](int32_t no) { return LoadCgPicture(no, false, nullptr); };
    sources.loadBg = [this](int32_t no) { return LoadBgPicture(no); };
    IGCDBNode* global = player_ ? player_->GetGlobalCDB() : nullptr;
    // The :: is needed because the plain name would find this method instead of the free function.
    return ::StartSceneFade(page, changeFlags, global, sources);
}

void KestScDirector::AttachStandMng() {
    // Its stand layers join the manager's parent, the base sprite.
    if (stand_mng_ && base_sprite_) base_sprite_->AddChild(stand_mng_.get(), 0);
}
