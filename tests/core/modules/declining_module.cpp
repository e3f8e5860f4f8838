// Test module: its entry declines with a negative result.
#include "core/interface_mng.h"

extern "C" __attribute__((visibility("default"))) HRESULT KestInterfaceInitProc(IGInterfaceMng*) {
    return static_cast<HRESULT>(0x80001234u);
}
