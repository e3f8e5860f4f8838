// The program's one pseudo-random sequence: a 32-bit state starting at 1,
// never reseeded by the program; each draw steps state = state * 214013 +
// 2531011 and yields bits 16 to 30, 0 to 32767. Sealed-file headers and
// the scenario's "$frand" draw from it.
#pragma once
#include <cstdint>

int KestRand();
// Puts the sequence back to a state (tests start it afresh with 1).
void KestSeedRand(uint32_t state);
