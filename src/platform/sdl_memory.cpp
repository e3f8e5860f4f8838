#include "platform/sdl_memory.h"

#include <SDL.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/large_block.h"

namespace platform {
namespace {

struct Held {
    void* block;
    size_t bytes;   // as asked for
    size_t mapped;  // for FreeLargeBlock
};

struct Registry {
    std::mutex lock;
    std::vector<Held> held;
    std::atomic<size_t> count{0};  // lets frees skip the lock while none is held
};

// Never destroyed: SDL frees its last surfaces after static objects are gone.
Registry& Blocks() {
    static Registry* r = new Registry;
    return *r;
}

// The entry of `block` taken out of the registry; false when it is none of ours.
bool TakeHeld(void* block, Held* out) {
    Registry& r = Blocks();
    if (!block || r.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = std::find_if(r.held.begin(), r.held.end(), [&](const Held& h) { return h.block == block; });
    if (it == r.held.end()) return false;
    *out = *it;
    r.held.erase(it);
    r.count.fetch_sub(1, std::memory_order_release);
    return true;
}

bool FindHeld(void* block, Held* out) {
    Registry& r = Blocks();
    if (!block || r.count.load(std::memory_order_acquire) == 0) return false;
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Held& h : r.held)
        if (h.block == block) {
            *out = h;
            return true;
        }
    return false;
}

void* NewLarge(size_t bytes) {
    size_t mapped = 0;
    void* block = AllocLargeBlock(bytes, &mapped);
    if (!block) return nullptr;
    Registry& r = Blocks();
    std::lock_guard<std::mutex> hold(r.lock);
    r.held.push_back(Held{block, bytes, mapped});
    r.count.fetch_add(1, std::memory_order_release);
    return block;
}

}  // namespace

namespace sdl_memory {

void* Malloc(size_t bytes) {
    if (bytes >= kLargeBlockMin)
        if (void* block = NewLarge(bytes)) return block;
    return std::malloc(bytes);
}

void* Calloc(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    const size_t bytes = count * size;
    // A large block is new from the system and so already zero.
    if (bytes >= kLargeBlockMin)
        if (void* block = NewLarge(bytes)) return block;
    return std::calloc(count, size);
}

void* Realloc(void* block, size_t bytes) {
    Held h{};
    if (FindHeld(block, &h)) {
        void* moved = Malloc(bytes);
        if (!moved) return nullptr;  // the old block stays, as realloc leaves it
        std::memcpy(moved, block, std::min(h.bytes, bytes));
        Free(block);
        return moved;
    }
    if (bytes >= kLargeBlockMin) {
        if (void* large = NewLarge(bytes)) {
            if (block) {
                std::memcpy(large, block, std::min(::malloc_usable_size(block), bytes));
                std::free(block);
            }
            return large;
        }
    }
    return std::realloc(block, bytes);
}

void Free(void* block) {
    Held h{};
    if (TakeHeld(block, &h)) FreeLargeBlock(h.block, h.mapped);
    else std::free(block);
}

size_t LargeBlocksHeld() { return Blocks().count.load(); }

}  // namespace sdl_memory

void RouteSdlMemory() {
    if (kAddressSanitizer) return;  // heap blocks only, whose bounds the sanitizer checks
    SDL_SetMemoryFunctions(&sdl_memory::Malloc, &sdl_memory::Calloc, &sdl_memory::Realloc, &sdl_memory::Free);
}

namespace {
// Before main, while nothing else runs: SDL must not be in use on another
// thread while its routines change.
[[maybe_unused]] const bool g_routed = (RouteSdlMemory(), true);
}  // namespace

}  // namespace platform
