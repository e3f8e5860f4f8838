// The processor's identification instruction, through the compiler.
#pragma once
#include <cstdint>

// EAX, EBX, ECX, EDX of one leaf (sub-leaf 0); false where there is none.
bool PlatformCpuid(uint32_t leaf, uint32_t out[4]);
