// The picture-loader module ("loader.dll"). Its loaders join the registry
// through the module entry; for now it registers nothing of its own.
#include "core/interface_mng.h"

KEST_DEFINE_INTERFACE_INIT_PROC((void)0)
