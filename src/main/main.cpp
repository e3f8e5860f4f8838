// The program `brume`. For now: builds the interface registry, loads the
// modules from the module folder and reports what it found.
#include <cstdio>

#include "core/interface_mng.h"

KEST_DEFINE_INTERFACE_INIT_PROC((void)0)

int main() {
    KestInterfaceMng registry;
    HRESULT hr = LoadModules("./module/*.dll");
    std::printf("brume: interface registry up; modules %s\n", SUCCEEDED(hr) ? "loaded" : "not found");
    return 0;
}
