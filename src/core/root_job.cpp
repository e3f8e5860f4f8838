#include "core/root_job.h"

#include "sprite/sprite.h"

KestRootJob::KestRootJob() = default;
KestRootJob::~KestRootJob() = default;

KestRootJob* KestRootJob::GetRoot() { return this; }
HRESULT KestRootJob::SetParent(KestJob*, int) { return E_FAIL; }
void KestRootJob::OnAttach() {}
void KestRootJob::OnUpdate() {}
void KestRootJob::OnDetach() {}

KestJob* KestRootJob::GetFocus() { return focus_; }
KestJob* KestRootJob::GetModalRoot() { return modal_root_; }
KestJob* KestRootJob::GetCapture() { return capture_; }

bool KestRootJob::InModalSubtree(KestJob* job) {
    if (!modal_root_) return true;
    for (KestJob* j = job; j; j = j->GetParent())
        if (j == modal_root_) return true;
    return false;
}

HRESULT KestRootJob::SetFocus(KestJob* job) {
    if (capture_) return S_OK;
    if (!job) {
        if (auto* ui = dynamic_cast<KestUISprite*>(focus_)) ui->OnFocusOut();
        focus_ = nullptr;
        return S_OK;
    }
    if (job->GetRoot() != this || !InModalSubtree(job)) return E_FAIL;
    if (auto* ui = dynamic_cast<KestUISprite*>(focus_)) ui->OnFocusOut();
    focus_ = job;
    if (auto* ui = dynamic_cast<KestUISprite*>(job)) ui->OnFocusIn();
    return S_OK;
}

HRESULT KestRootJob::SetModalRoot(KestJob* job) {
    modal_root_ = job;
    if (job && focus_ && !InModalSubtree(focus_)) SetFocus(nullptr);
    return S_OK;
}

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
