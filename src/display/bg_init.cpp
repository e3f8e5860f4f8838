#include "display/bg.h"
#include "display/cpu_features.h"
#include "pixel/kernel_slots.h"

// Detect the processor, then fill every kernel slot and table.
void KestBg::InitOnce() {
    CpuFeatureFlags = StartupCpuFeatureFlags(HostCpuid());
    InstallPixelKernels();
    InstallSimdPixelKernels();
}
