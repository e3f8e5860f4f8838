// Memory for large pixel stores. A new anonymous page costs a fault on its
// first touch, and on some virtual machines that is tens of microseconds a
// 4 KB page: a new 800 x 600 picture then takes about 10 ms before a pixel
// is drawn. Where whole 2 MB pages waste little, the block is made of them,
// so the first touch costs one fault per 2 MB.
#pragma once
#include <cstddef>

#include "platform/sanitizers.h"

namespace platform {

// Below this many bytes no large block is made.
constexpr size_t kLargeBlockMin = size_t(1) << 20;

// A zero-filled block of at least `bytes`, aligned to 64 bytes, or null
// when the system gives none (or the size is below kLargeBlockMin);
// `*mapped` receives the size to hand back to FreeLargeBlock. Without
// `huge_pages` it is made of small pages, which can be touched a few at a
// time (TouchPages).
void* AllocLargeBlock(size_t bytes, size_t* mapped, bool huge_pages = true);
void FreeLargeBlock(void* block, size_t mapped);

// An owned zero-filled buffer: a large block where one is made, else heap
// memory (always heap memory in sanitized builds, whose checks see only the
// bounds of heap blocks).
class LargeBuffer {
public:
    LargeBuffer() = default;
    ~LargeBuffer() { Reset(0); }
    LargeBuffer(const LargeBuffer&) = delete;
    LargeBuffer& operator=(const LargeBuffer&) = delete;

    // Lets the buffer go and takes a new one of `bytes` (none for 0);
    // false, holding none, when no memory is given.
    bool Reset(size_t bytes);
    void* data() const { return block_; }
    size_t size() const { return bytes_; }

private:
    void* block_ = nullptr;
    size_t bytes_ = 0;
    size_t mapped_ = 0;  // 0 for heap memory
};

// Heap memory the program frees stays with it for its next allocations
// instead of going back to the system, which would make the next sound
// buffer, staging copy or small picture pay the first-touch faults again.
// Called once at start, before the first large allocation.
void KeepFreedHeapMemory();

// Maps the small pages of [block, block + bytes) now, writing a zero to
// each: for memory that reads zero already, the contents stay as they were.
void TouchPages(void* block, size_t bytes);

// A stretch of the calling thread's heap, not yet touched, for
// WarmHeapStretch to touch and free on another thread: the heap keeps it
// (KeepFreedHeapMemory), so the calling thread's later allocations find
// their pages in memory without taking the faults in a frame. Null without
// memory.
void* TakeHeapStretch(size_t bytes);
// Touches every page of a stretch from TakeHeapStretch, then frees it.
void WarmHeapStretch(void* stretch, size_t bytes);

}  // namespace platform
