// Test module: registers one factory through its entry.
#include "core/interface_mng.h"
#include "test_module_ids.h"

namespace {
class ModuleObject final : public kest_unknown<IUnknown> {};
}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT KestInterfaceInitProc(IGInterfaceMng* manager) {
    HRESULT hr = KestInterfaceInitProcDefault(manager);
    ref_ptr<IGFactory> f(new KestFactory<ModuleObject>());
    manager->RegisterFactory(kModuleObjectId, f.get());
    return hr;
}
