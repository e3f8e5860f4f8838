/*
 * Runs the registry's life from creation to teardown. CreateInterfaceManager makes the manager
 * current before Init, because the singleton lookup in Init goes through GetInterfaceManager.
 * LoadModule passes the manager to a module's entry, and CreateInstance and GetInterface then hand
 * out counted references. Teardown lets go of factories and singletons first, then published
 * objects, the tracker and finally the modules.
 */
#include "core/interface_mng.h"

#include <new>

#include "core/builtin_factories.h"
#include "core/current_registry.h"
#include "core/diag_hooks.h"
#include "core/if_debug.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "platform/module.h"
#include "platform/text_codec.h"

KestInterfaceMngClass::KestModule::~KestModule() {
    // Also undoes the load when LoadModule gives up early, for instance on a duplicate or a
    // missing entry.
    if (handle_) platform::FreeLibrary(handle_);
}

HRESULT KestInterfaceMngClass::KestModule::Load(const char* path) {
    handle_ = platform::LoadLibrary(path);
    if (!handle_) {
        KestTrace(SJIS("Module %s がロードできません"), path);
        return KEST_E_MODULE;
    }
    path_ = path;
    load_count_ = 1;
    return S_OK;
}

KestInterfaceMngClass::KestInterfaceMngClass() = default;

KestInterfaceMngClass::~KestInterfaceMngClass() {
    // Taken before the table is drained, so the instance manager outlives its own entry and is let
    // go last.
    ref_ptr<IGInstanceMng> instances;
    {
        auto it = interfaces_.find(KestGUID(KEY_InstanceMng));
        if (it != interfaces_.end()) instances = it->second;
    }
    factories_.clear();
    // The containers sit in static holders, so without this call they would keep their objects
    // referenced after the registry is gone.
    if (instances) instances->ReleaseAll();
    // Releasing one object may publish or withdraw others; drain until empty.
    while (!interfaces_.empty()) {
        // The table is emptied as a local, so an object that calls SetInterface while being
        // released changes the fresh member and not the map being cleared. The loop then picks up
        // what it added.
        auto table = std::move(interfaces_);
        interfaces_.clear();
        table.clear();
    }
    if_debug_.reset();
    // Modules go last, so none of their code is unloaded while one of their
    // objects could still be released above.
    while (!modules_.empty()) modules_.pop_front();
    instances.reset();
}

HRESULT KestInterfaceMngClass::Init() {
    {
        ref_ptr<IGFactory> f(new KestFactory<KestIfDebug>());
        RegisterFactory(CLSID_KestIfDebug, f.get());
        ref_ptr<IGFactory> g(new KestFactory<KestInstanceMng>());
        RegisterFactory(CLSID_KestInstanceMng, g.get());
    }
    RegisterBuiltinFactories(this);
    {
        // Has to be published before the lookup at the end of Init: a singleton's first lookup
        // registers its container here and returns null if there is no instance manager.
        ref_ptr<IGInstanceMng> instances(new KestInstanceMng());
        SetInterface(KEY_InstanceMng, instances.get());
    }
    {
        ref_ptr<IUnknown> tracker;
        if (SUCCEEDED(CreateInstance(CLSID_KestIfDebug, tracker.out_ptr())) && tracker.get()) {
            if_debug_ = tracker;
            SetInterface(KEY_IfDebug, tracker.get());
        }
    }
    // Resolving the tracker now puts its container at the front of the list, so ReleaseAll reaches
    // it last.
    KestIfSingleton<IGIfDebug>::GetSingleton(KEY_IfDebug);
    return S_OK;
}

HRESULT KestInterfaceMngClass::RegisterFactory(const GUID& clsid, IGFactory* factory) {
    KestGUID key(clsid);
    // The first registration of a class id wins and later ones are ignored, yet still return S_OK.
    if (factories_.find(key) != factories_.end()) return S_OK;
    factories_.emplace(key, ref_ptr<IGFactory>(factory));
    return S_OK;
}

// The pointer is borrowed, with no reference added. It stays valid until teardown, as entries are
// never replaced.
IGFactory* KestInterfaceMngClass::GetFactory(const GUID& clsid) {
    auto it = factories_.find(KestGUID(clsid));
    return it == factories_.end() ? nullptr : it->second.get();
}

HRESULT KestInterfaceMngClass::CreateInstance(const GUID& clsid, IUnknown** out) {
    IGFactory* factory = GetFactory(clsid);
    if (!factory) return E_FAIL;
    IUnknown* object = factory->CreateInstance();
    if (!object) return KEST_E_NOOBJECT;
    // The factory returns the object with count 0, so this is the caller's reference. With a null
    // out it is dropped again below, which destroys the new object. On failure out is not written.
    object->AddRef();
    if (out) {
        *out = object;
    } else {
        object->Release();
    }
    return S_OK;
}

HRESULT KestInterfaceMngClass::SetInterface(const GUID& key, IUnknown* object) {
    KestGUID k(key);
    if (object) {
        // Take the new reference before the old one goes: the two may be
        // the same object, held only by this entry.
        ref_ptr<IUnknown> fresh(object);
        auto it = interfaces_.find(k);
        if (it == interfaces_.end()) {
            interfaces_.emplace(k, fresh);
        } else {
            // The entry already holds the new object when the old one is released, so a destructor
            // that calls back into the registry finds it consistent. The withdrawal below erases
            // its entry first for the same reason.
            ref_ptr<IUnknown> old = std::move(it->second);
            it->second = fresh;
            fresh.reset();
            old.reset();
        }
    } else {
        auto it = interfaces_.find(k);
        if (it != interfaces_.end()) {
            ref_ptr<IUnknown> old = std::move(it->second);
            interfaces_.erase(it);
            old.reset();
        }
    }
    return S_OK;
}

HRESULT KestInterfaceMngClass::GetInterface(const GUID& key, IUnknown** out) {
    auto it = interfaces_.find(KestGUID(key));
    if (it == interfaces_.end() || !it->second.get()) return E_FAIL;
    IUnknown* p = it->second.get();
    // The caller must release this reference. With a null out the call only tells whether the key
    // is published.
    p->AddRef();
    if (out) {
        *out = p;
    } else {
        p->Release();
    }
    return S_OK;
}

// Returns null when memory runs out instead of throwing; the block must go back through Free,
// which accepts null.
void* KestInterfaceMngClass::Alloc(size_t size) { return new (std::nothrow) unsigned char[size]; }

void KestInterfaceMngClass::Free(void* p) { delete[] static_cast<unsigned char*>(p); }

IGIfDebug* KestInterfaceMngClass::GetIfDebug() { return if_debug_.get(); }

HRESULT KestInterfaceMngClass::LoadModule(const char* path) {
    ref_ptr<KestModule> module = make_plain<KestModule>();
    HRESULT hr = module->Load(path);
    if (FAILED(hr)) return hr;
    // Duplicates are found by handle, not by path, so the library has to be loaded before this
    // test.
    for (const auto& m : modules_) {
        if (m->GetHandle() == module->GetHandle()) return KEST_S_MODULE_LOADED;
    }
    auto entry = reinterpret_cast<KestInterfaceInitProcFn>(platform::GetProcAddress(module->GetHandle(), "KestInterfaceInitProc"));
    if (!entry) return KEST_E_MODULE;
    hr = entry(this);
    if (FAILED(hr)) return hr;
    // Listed only once its entry has succeeded; from then on the list keeps the module's code
    // loaded until teardown.
    modules_.push_back(module);
    KestTrace("LoadModule OK:%s", path);
    return S_OK;
}

KestInterfaceMng::KestInterfaceMng() { CreateInterfaceManager(); }
KestInterfaceMng::~KestInterfaceMng() { ReleaseInterfaceManager(); }

HRESULT CreateInterfaceManager() {
    if (GetInterfaceManager()) return E_FAIL;
    auto* mng = new KestInterfaceMngClass();
    mng->AddRef();
    SetCurrentInterfaceManager(mng);
    HRESULT hr = mng->Init();
    return FAILED(hr) ? hr : S_OK;
}

HRESULT ReleaseInterfaceManager() {
    if (IGInterfaceMng* mng = GetInterfaceManager()) {
        // The manager is still the current one during this call, so destructors it runs can reach
        // the registry.
        mng->Release();
        SetCurrentInterfaceManager(nullptr);
    }
    return S_OK;
}

HRESULT LoadModules(const char* pattern) {
    HRESULT result = E_FAIL;
    std::vector<std::string> names = platform::FindFiles(pattern);
    if (names.empty()) {
        KestTrace(SJIS("モジュールロード失敗:ファイルが見つからない(%s)"), pattern);
        return E_FAIL;
    }
    // Drive and folder of the pattern: everything up to the last separator
    // that is not the trail byte of a double-byte character.
    std::string p(pattern);
    // For C:\dir\*.dll the last separator is at index 6, so cut is 7 and the folder is C:\dir\. In
    // the byte pair 0x95 0x5C the second byte equals a backslash but is skipped with its lead.
    // With no separator the folder is empty.
    size_t cut = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        if (platform::IsSjisLead(c) && i + 1 < p.size()) {
            ++i;
        } else if (c == '\\' || c == '/' || c == ':') {
            cut = i + 1;
        }
    }
    std::string folder = p.substr(0, cut);
    for (const auto& name : names) {
        // Fetched again for each name, so the loop stops if a module's entry has released the
        // manager. One successful load makes the result S_OK, and a failed one does not stop the
        // rest.
        IGInterfaceMng* mng = GetInterfaceManager();
        if (!mng) break;
        if (SUCCEEDED(mng->LoadModule((folder + name).c_str()))) result = S_OK;
    }
    return result;
}
