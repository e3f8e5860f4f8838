/*
 * Precomputes scaled byte products so that pixel loops can look them up instead of dividing.
 */
#include "display/pixel_ops.h"

uint8_t MulTable[256][256];
uint8_t InvMulTable[256][256];

void BuildBlendMulTables() {
    for (int a = 0; a < 256; ++a) {
        for (int c = 0; c < 256; ++c) {
            // Both tables round down: a = 128, c = 200 gives 100 here and 99 below, together 199.
            MulTable[a][c] = static_cast<uint8_t>(a * c / 255);
            InvMulTable[a][c] = static_cast<uint8_t>(c * (255 - a) / 255);
        }
    }
}
