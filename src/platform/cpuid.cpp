/*
 * Runs CPUID on x86 builds; elsewhere it zeroes all four outputs, so they are set either way.
 */
#include "platform/cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

bool PlatformCpuid(uint32_t leaf, uint32_t out[4]) {
#if defined(__x86_64__) || defined(__i386__)
    __cpuid_count(leaf, 0, out[0], out[1], out[2], out[3]);
    return true;
#else
    out[0] = out[1] = out[2] = out[3] = 0;
    (void)leaf;
    return false;
#endif
}
