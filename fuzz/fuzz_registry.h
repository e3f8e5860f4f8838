// The interface registry the store's readers create their objects through,
// made once for the whole fuzzing run.
#pragma once
#include "core/interface_mng.h"

inline bool FuzzRegistryReady() {
    static const bool ready = GetInterfaceManager() != nullptr || SUCCEEDED(CreateInterfaceManager());
    return ready;
}
