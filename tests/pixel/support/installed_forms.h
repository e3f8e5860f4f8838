// The routines a kernel slot holds: its plain form and what the installer
// puts in it under each feature word that chooses kernels, each distinct
// routine once.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "pixel/kernel_slots.h"

template <class Fn>
std::vector<Fn> InstalledForms(KernelSlot slot) {
    std::vector<Fn> out;
    auto set = std::make_unique<KernelSlotSet>();
    auto take = [&] {
        const Fn f = reinterpret_cast<Fn>(set->routine[static_cast<int>(slot)]);
        if (f && std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
    };
    InstallPlainForms(*set);
    take();
    for (uint32_t word : {0u, kCpuMmx, kCpuMmx | kCpuMmxExt, kCpuMmx | kCpuMmxExt | kCpuSse}) {
        InstallPlainForms(*set);
        InstallSimdForms(*set, word);
        take();
    }
    return out;
}

// The live slots and tables, installed as the first picture installs them
// (kernels that call another kernel read its slot).
inline void EnsureKernelsInstalled() {
    static const bool once = [] {
        InstallPixelKernels();
        InstallSimdPixelKernels();
        return true;
    }();
    (void)once;
}
