#include "staging/director.h"

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"

namespace {
void RunOneFrame() {
    if (IGApp* app = GetCurrentApp()) app->Yield();
}
}  // namespace

KestScDirector::KestScDirector() = default;

KestScDirector::~KestScDirector() {
    // Reverse order of the members.
    layers_.clear();
    player_.reset();
    base_sprite_.reset();
    stand_mng_.reset();
}

void KestScDirector::CreateBaseSprite() { base_sprite_ = ref_ptr<KestSprite>(new KestSprite()); }

void ResetSpriteMatrix(KestSprite* sprite) {
    if (sprite) sprite->builder = KestSpriteMatrix();
}

HRESULT KestScDirector::Open() {
    RunOneFrame();
    CreateBaseSprite();
    if (KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob))
        root->AddChild(base_sprite_.get(), 0);
    RunOneFrame();
    CreateBasePlanes();
    open_ = true;
    return S_OK;
}

HRESULT KestScDirector::Close() {
    open_ = false;
    RemoveBasePlanes();
    if (base_sprite_) base_sprite_->Detach();
    return S_OK;
}

HRESULT KestScDirector::SetPlayer(IGScPlayer* player) {
    player_ = ref_ptr<IGScPlayer>(player);
    if (stand_mng_) stand_mng_->Detach();
    stand_mng_ = ref_ptr<KestStandMng>(new KestStandMng());
    stand_mng_->Reset();
    AttachStandMng();
    return S_OK;
}

HRESULT KestScDirector::ClearPlayer() {
    if (stand_mng_) {
        stand_mng_->ClearMoves();
        stand_mng_->Detach();
        stand_mng_.reset();
    }
    player_.reset();
    return S_OK;
}

void KestScDirector::AttachStandMng() {
    // Its stand layers join the manager's parent, the base sprite.
    if (stand_mng_ && base_sprite_) base_sprite_->AddChild(stand_mng_.get(), 0);
}
