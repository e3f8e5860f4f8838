// The interface registry: factories by class id, published objects by key,
// and modules that join the registry through their entry.
#pragma once
#include <list>
#include <string>
#include <unordered_map>

#include "core/kest_guid.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

class IGIfDebug;
class KestIfDebug;

class IGFactory : public IUnknown {
public:
    // A new object with count 0, or null.
    virtual IUnknown* CreateInstance() = 0;
    virtual ~IGFactory() = default;
};

template <class T>
class KestFactory final : public kest_unknown<IGFactory> {
public:
    IUnknown* CreateInstance() override { return Create(); }
    virtual IUnknown* Create() { return static_cast<IUnknown*>(new (std::nothrow) T()); }
};

class IGInterfaceMng : public IUnknown {
public:
    virtual HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) = 0;
    virtual HRESULT CreateInstance(const GUID& clsid, IUnknown** out) = 0;
    virtual IGFactory* GetFactory(const GUID& clsid) = 0;
    virtual HRESULT LoadModule(const char* path) = 0;
    virtual HRESULT SetInterface(const GUID& key, IUnknown* object) = 0;
    virtual HRESULT GetInterface(const GUID& key, IUnknown** out) = 0;
    virtual void* Alloc(size_t size) = 0;
    virtual void Free(void* p) = 0;
    virtual IGIfDebug* GetIfDebug() = 0;

protected:
    ~IGInterfaceMng() = default;
};

class KestInterfaceMngClass final : public kest_unknown<IGInterfaceMng> {
public:
    class KestModule : public KestObject {
    public:
        ~KestModule() override;
        // 0, or 0x80010100 when the library cannot be loaded.
        HRESULT Load(const char* path);
        HMODULE GetHandle() const { return handle_; }
        const std::string& Path() const { return path_; }

    private:
        std::string path_;
        int load_count_ = 0;
        HMODULE handle_ = nullptr;
    };

    KestInterfaceMngClass();
    ~KestInterfaceMngClass() override;

    HRESULT Init();

    HRESULT RegisterFactory(const GUID& clsid, IGFactory* factory) override;
    HRESULT CreateInstance(const GUID& clsid, IUnknown** out) override;
    IGFactory* GetFactory(const GUID& clsid) override;
    HRESULT LoadModule(const char* path) override;
    HRESULT SetInterface(const GUID& key, IUnknown* object) override;
    HRESULT GetInterface(const GUID& key, IUnknown** out) override;
    void* Alloc(size_t size) override;
    void Free(void* p) override;
    IGIfDebug* GetIfDebug() override;

    size_t ModuleCount() const { return modules_.size(); }

private:
    std::unordered_map<KestGUID, ref_ptr<IGFactory>, KestGUIDHash> factories_;
    std::list<ref_ptr<KestModule>> modules_;
    std::unordered_map<KestGUID, ref_ptr<IUnknown>, KestGUIDHash> interfaces_;
    ref_ptr<KestIfDebug> if_debug_;
};

// Guard object: creates the registry on construction, releases it at the end.
class KestInterfaceMng : public KestObject {
public:
    KestInterfaceMng();
    ~KestInterfaceMng() override;
};

IGInterfaceMng* GetInterfaceManager();
HRESULT CreateInterfaceManager();
HRESULT ReleaseInterfaceManager();
HRESULT LoadModules(const char* pattern);

// What the exported module entry does; the program and every module export
// `extern "C" HRESULT KestInterfaceInitProc(IGInterfaceMng*)` calling this.
HRESULT KestInterfaceInitProcDefault(IGInterfaceMng* manager);
using KestInterfaceInitProcFn = HRESULT (*)(IGInterfaceMng*);

// Defines the exported module entry in a program or module.
#define KEST_DEFINE_INTERFACE_INIT_PROC(extra)                                                   \
    extern "C" __attribute__((visibility("default"))) HRESULT KestInterfaceInitProc(              \
        IGInterfaceMng* manager) {                                                                \
        HRESULT hr = KestInterfaceInitProcDefault(manager);                                       \
        extra;                                                                                    \
        return hr;                                                                                \
    }
