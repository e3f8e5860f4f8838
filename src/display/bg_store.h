// Where picture stores come from and where they go. Scene changes make and
// drop frame-sized pictures every time (captures, off-screen targets,
// blurred buffers), and the first touch of new memory costs a page fault a
// page: large stores are made of large pages (platform/large_block.h) and
// kept a while after their picture lets them go, for the next picture of
// their size.
#pragma once
#include <cstddef>
#include <functional>

struct BgStore {
    void* block = nullptr;  // 64-byte aligned
    size_t bytes = 0;       // as asked for
    size_t capacity = 0;    // bytes the block holds
    size_t mapped = 0;      // a large block's mapped size; 0 for heap memory
    bool zeroed = false;    // new from the system, every byte still 0
};

// A store of `bytes`: a kept one that holds it without wasting more than a
// quarter, else new memory. Without memory: a null block with `nothrow`,
// else std::bad_alloc.
BgStore TakeBgStore(size_t bytes, bool nothrow);
// Keeps the store for a later picture, or frees it.
void ReleaseBgStore(const BgStore& store);

namespace bg_store_pool {

// Stores below this many bytes are not kept.
constexpr size_t kMinBytes = size_t(1) << 20;
// At most this many bytes are kept; the oldest go first.
constexpr size_t kMaxBytes = size_t(64) << 20;
// Stores made ahead by WarmStep, in all.
constexpr size_t kWarmStores = 16;

// Makes stores of `bytes` ahead, touching at most `budget` bytes of new
// memory a call, and keeps each once it is touched whole, until
// kWarmStores have been made in the program's life or that many kept ones
// serve. Called by one thread at a time, it takes ahead the page faults
// that the first scene changes would otherwise take in one frame. Whether
// it did anything.
bool WarmStep(size_t bytes, size_t budget);
// Runs `first` on a thread of its own, then WarmStep there for stores of
// `bytes` a slice of `budget` at a time, so that the page faults fall on no
// frame; fewer stores are made where kept ones of that size serve already.
// Once until Clear; false when it was started before, or when no thread
// could be made for it (`first` is not run then).
bool WarmAhead(size_t bytes, size_t budget, std::function<void()> first);
// Waits until the warming WarmAhead started is over.
void WaitWarmed();
// Stops the warming and waits for its thread; it is not started again
// until Clear.
void StopWarming();
// Stops the warming, frees every kept store and starts the warming over.
void Clear();
// Bytes kept now.
size_t KeptBytes();

}  // namespace bg_store_pool
