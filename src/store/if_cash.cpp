/*
 * Registers the cache factories and supplies the default eviction test.
 */
#include "store/if_cash.h"

#include "core/builtin_factories.h"

KEST_BUILTIN_FACTORY(KestIfCash);
KEST_BUILTIN_FACTORY(KestIfCash2);
KEST_BUILTIN_FACTORY(KestIfCash3);

bool KestIfCashDefMonitor::CanRelease(IUnknown* object) {
    if (!object) return false;
    // Release returns the remaining count, so this pair reads it unchanged.
    object->AddRef();
    return object->Release() == 1;
}
