#include "core/app_base.h"

#include "core/class_ids.h"
#include "core/interface_mng.h"

namespace {
// Looked up afresh on every call: a lookup is cheap, and a remembered
// pointer would dangle once its registry is gone (tests make several).
IGAppManager* FindManager(bool create) {
    IGInterfaceMng* reg = GetInterfaceManager();
    if (!reg) return nullptr;
    ref_ptr<IUnknown> found;
    if (SUCCEEDED(reg->GetInterface(KEY_AppManager, found.out_ptr())) && found.get())
        return dynamic_cast<IGAppManager*>(found.get());  // the registry keeps it alive
    if (!create) return nullptr;
    ref_ptr<IGAppManager> fresh(new KestAppManager());
    reg->SetInterface(KEY_AppManager, fresh.get());
    return fresh.get();
}
}  // namespace

void KestAppManager::SetCurrentApp(IGApp* app) {
    current_.reset();
    if (app) current_ = ref_ptr<IGApp>(app);
}

IGApp* GetCurrentApp() {
    IGAppManager* m = FindManager(false);
    return m ? m->GetCurrentApp() : nullptr;
}

int RegisterCurrentApp(IGApp* app) {
    if (IGApp* cur = GetCurrentApp()) {
        if (cur->IsRunning()) cur->RequestQuit(0);
    }
    ref_ptr<IGApp> keep(app);  // the manager may hold the only other reference
    if (IGAppManager* m = FindManager(false)) m->SetCurrentApp(nullptr);
    if (IGAppManager* m = FindManager(true)) m->SetCurrentApp(app);
    return 0;
}

int KestAppBase::Run() {
    ref_ptr<IGApp> self(this);  // Run must not lose its object while the manager lets go
    running_ = true;
    RegisterCurrentApp(this);
    Init();
    try {
        Main();
    } catch (const KestAppQuitException&) {
    }
    Term();
    if (IGApp* cur = GetCurrentApp()) {
        if (cur->IsRunning()) cur->RequestQuit(0);
    }
    if (IGAppManager* m = FindManager(false)) m->SetCurrentApp(nullptr);
    running_ = false;
    return 0;
}

void KestAppBase::Yield() {
    if (quit_requested_) throw KestAppQuitException();
}
