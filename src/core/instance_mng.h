// Singleton containers and the instance manager that releases them, last
// registered first, when the registry shuts down.
#pragma once
#include <list>

#include "core/class_ids.h"
#include "core/interface_mng.h"

class IGInstance : public IUnknown {
public:
    virtual HRESULT ReleaseInstance() = 0;
};

class IGInstanceMng : public IUnknown {
public:
    virtual HRESULT Register(IGInstance* instance) = 0;
    virtual HRESULT Unregister(IGInstance* instance) = 0;
    virtual HRESULT ReleaseAll() = 0;
};

class KestInstanceMng final : public kest_unknown<IGInstanceMng> {
public:
    HRESULT Register(IGInstance* instance) override;
    HRESULT Unregister(IGInstance* instance) override;
    HRESULT ReleaseAll() override;
    size_t Count() const { return entries_.size(); }

private:
    std::list<ref_ptr<IGInstance>> entries_;
};

// The published instance manager in a local holder, or an empty one.
ref_ptr<IGInstanceMng> LookupInstanceMng();

// The getter of a published service: one container per interface type,
// resolved from its key on first use and kept until shut-down.
template <class I>
class KestIfSingleton {
public:
    class SingletonContainer final : public kest_unknown<IGInstance> {
    public:
        // Looks the key up; with a class id, creates and publishes the
        // object when the key is unpublished.
        SingletonContainer(const GUID& key, const GUID* clsid) {
            IGInterfaceMng* mng = GetInterfaceManager();
            if (!mng) return;
            ref_ptr<IUnknown> found;
            HRESULT hr = mng->GetInterface(key, found.out_ptr());
            if (FAILED(hr) && clsid) {
                hr = mng->CreateInstance(*clsid, found.out_ptr());
                if (SUCCEEDED(hr) && found.get()) mng->SetInterface(key, found.get());
            }
            if (SUCCEEDED(hr)) value = found;
        }
        // Installs a given object under key.
        SingletonContainer(const GUID& key, I* object, bool /*install*/) {
            if (IGInterfaceMng* mng = GetInterfaceManager()) mng->SetInterface(key, object);
            if (object) value = ref_ptr<I>(object);
        }
        HRESULT ReleaseInstance() override {
            value.reset();
            Holder().reset();
            return S_OK;
        }
        ref_ptr<I> value;
    };

    static I* GetSingleton(const GUID& key) { return Resolve(key, nullptr); }
    static I* GetSingleton(const GUID& key, const GUID& clsid) { return Resolve(key, &clsid); }

    static void SetSingleton(const GUID& key, I* object) {
        ref_ptr<IGInstanceMng> mng = LookupInstanceMng();
        if (Holder().get()) {
            ref_ptr<SingletonContainer> old = Holder();
            if (mng) mng->Unregister(old.get());
            old->ReleaseInstance();
        }
        Holder() = ref_ptr<SingletonContainer>(new SingletonContainer(key, object, true));
        if (mng) mng->Register(Holder().get());
    }

    static ref_ptr<SingletonContainer>& Holder() {
        static ref_ptr<SingletonContainer> holder;
        return holder;
    }

private:
    static I* Resolve(const GUID& key, const GUID* clsid) {
        // Before any interface manager exists there is nothing to find and
        // no shut-down that would release a container: keep none, so the
        // lookup is made again once the engine has started.
        if (!Holder().get() && !GetInterfaceManager()) return nullptr;
        if (!Holder().get()) {
            Holder() = ref_ptr<SingletonContainer>(new SingletonContainer(key, clsid));
            ref_ptr<IGInstanceMng> mng = LookupInstanceMng();
            if (!mng) return nullptr;
            // Keep the container alive across Register's own Unregister step.
            ref_ptr<SingletonContainer> keep = Holder();
            mng->Register(keep.get());
        }
        SingletonContainer* c = Holder().get();
        return c ? c->value.get() : nullptr;
    }
};

// Creates a class by id into out; out stays empty on failure.
template <class T>
HRESULT CreateInstanceById(const GUID& clsid, ref_ptr<T>& out) {
    IGInterfaceMng* mng = GetInterfaceManager();
    auto slot = out.out_ptr();
    if (!mng) return E_FAIL;
    return mng->CreateInstance(clsid, static_cast<IUnknown**>(slot));
}

// The object published under key right now, looked up afresh on every
// call (unlike a singleton, which keeps what it found first), or empty.
template <class I>
ref_ptr<I> FindPublished(const GUID& key) {
    ref_ptr<IUnknown> found;
    if (IGInterfaceMng* mng = GetInterfaceManager()) mng->GetInterface(key, found.out_ptr());
    return ref_ptr<I>(dynamic_cast<I*>(found.get()));
}

template <class T>
ref_ptr<T> NewById(const GUID& clsid) {
    ref_ptr<T> p;
    {
        HRESULT hr = CreateInstanceById(clsid, p);
        if (FAILED(hr)) p.reset();
    }
    if (!p.get()) p.reset();
    return p;
}
