// Memory for large pixel stores. A new anonymous page costs a fault on its
// first touch, and on some virtual machines that is tens of microseconds a
// 4 KB page: a new 800 x 600 picture then takes about 10 ms before a pixel
// is drawn. Where whole 2 MB pages waste little, the block is made of them,
// so the first touch costs one fault per 2 MB.
#pragma once
#include <cstddef>

namespace platform {

// Below this many bytes no large block is made.
constexpr size_t kLargeBlockMin = size_t(1) << 20;

// A zero-filled block of at least `bytes`, aligned to 64 bytes, or null
// when the system gives none (or the size is below kLargeBlockMin);
// `*mapped` receives the size to hand back to FreeLargeBlock.
void* AllocLargeBlock(size_t bytes, size_t* mapped);
void FreeLargeBlock(void* block, size_t mapped);

}  // namespace platform
