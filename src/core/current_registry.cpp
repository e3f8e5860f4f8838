#include "core/current_registry.h"

#include "core/builtin_factories.h"
#include "core/interface_mng.h"

namespace {
// Each module has its own copy of this pointer, which its entry points at
// the host's registry.
IGInterfaceMng* g_interface_mng = nullptr;
}  // namespace

void SetCurrentInterfaceManager(IGInterfaceMng* manager) { g_interface_mng = manager; }

IGInterfaceMng* GetInterfaceManager() { return g_interface_mng; }

HRESULT KestInterfaceInitProcDefault(IGInterfaceMng* manager) {
    if (g_interface_mng) {
        RegisterBuiltinFactories(g_interface_mng);
        return E_FAIL;
    }
    g_interface_mng = manager;
    RegisterBuiltinFactories(manager);
    return S_OK;
}
