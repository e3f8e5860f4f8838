// SDL's own memory. Its surfaces (the window's frame buffer, the frame
// texture of the software renderer) are frame-sized and new at start-up,
// where every 4 KB page costs a fault on its first touch: large requests
// are given large blocks (platform/large_block.h), everything else the C
// heap as before.
#pragma once
#include <cstddef>

namespace platform {

// Routes SDL's allocations as above; installed once, before main. Memory
// SDL took from the C heap before stays valid: only blocks handed out here
// are large ones, and only those go back as large ones.
void RouteSdlMemory();

// The four routines SDL is given, for tests.
namespace sdl_memory {
void* Malloc(size_t bytes);
void* Calloc(size_t count, size_t size);
void* Realloc(void* block, size_t bytes);
void Free(void* block);
// Large blocks handed out and not yet freed.
size_t LargeBlocksHeld();
}  // namespace sdl_memory

}  // namespace platform
