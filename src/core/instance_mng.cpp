/*
 * Keeps counted references to singleton containers in registration order and tells them to let go
 * of their objects, singly through Unregister or from the back through ReleaseAll.
 */
#include "core/instance_mng.h"

#include "core/builtin_factories.h"

HRESULT KestInstanceMng::Register(IGInstance* instance) {
    // Hold our own reference first: Unregister may drop the last other one.
    ref_ptr<IGInstance> keep(instance);
    // An instance already listed is told to release and loses its old place, so it appears once,
    // at the back.
    Unregister(instance);
    if (instance) entries_.push_back(keep);
    return S_OK;
}

HRESULT KestInstanceMng::Unregister(IGInstance* instance) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (it->get() == instance) {
            // This reference keeps the instance alive through the call and the second search, even
            // if the list drops its own.
            ref_ptr<IGInstance> keep = *it;
            keep->ReleaseInstance();
            // ReleaseInstance may have changed the list; find the entry again.
            for (auto jt = entries_.begin(); jt != entries_.end(); ++jt) {
                if (jt->get() == instance) {
                    entries_.erase(jt);
                    break;
                }
            }
            return S_OK;
        }
    }
    return S_OK;
}

HRESULT KestInstanceMng::ReleaseAll() {
    while (!entries_.empty()) {
        ref_ptr<IGInstance> last = entries_.back();
        last->ReleaseInstance();
        // ReleaseInstance may have emptied the list, and pop_back on an empty list is undefined.
        if (!entries_.empty()) entries_.pop_back();
    }
    return S_OK;
}

ref_ptr<IGInstanceMng> LookupInstanceMng() {
    ref_ptr<IGInstanceMng> mng;
    IGInterfaceMng* reg = GetInterfaceManager();
    if (!reg) return mng;
    ref_ptr<IUnknown> found;
    if (FAILED(reg->GetInterface(KEY_InstanceMng, found.out_ptr()))) return mng;
    mng = found;
    return mng;
}
