/*
 * Advances one state shared by all callers, so draw order matters.
 */
#include "core/pseudo_random.h"

namespace {
uint32_t g_state = 1;
}

int KestRand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void KestSeedRand(uint32_t state) { g_state = state; }
