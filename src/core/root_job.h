// The root of the job tree. It is attached by definition (its root is
// itself) and holds the focus, the modal root and the capture that the
// tree's detach visitor clears.
#pragma once
#include "core/job.h"

class KestRootJob : public KestJob {
public:
    KestRootJob();
    ~KestRootJob() override;

    KestRootJob* GetRoot() override;
    HRESULT SetParent(KestJob* parent, int priority) override;
    void OnAttach() override;
    void OnUpdate() override;
    void OnDetach() override;

    virtual KestJob* GetFocus();
    virtual HRESULT SetFocus(KestJob* job);
    virtual HRESULT SetModalRoot(KestJob* job);
    virtual KestJob* GetModalRoot();
    virtual HRESULT SetCapture(KestJob* job);
    virtual KestJob* GetCapture();

protected:
    // Whether job lies in the modal root's subtree (always, without one).
    bool InModalSubtree(KestJob* job);

    KestJob* focus_ = nullptr;
    KestJob* modal_root_ = nullptr;
    KestJob* capture_ = nullptr;
};
