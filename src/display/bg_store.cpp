#include "display/bg_store.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <new>
#include <thread>
#include <utility>

#include "display/bg.h"
#include "platform/sanitizers.h"
#include "platform/large_block.h"
#include "platform/thread_start.h"

#ifdef BRUME_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
// A kept store is out of bounds until it is taken again, so a picture used
// after its store went is still caught.
#define BRUME_STORE_KEPT(block, bytes) ASAN_POISON_MEMORY_REGION(block, bytes)
#define BRUME_STORE_TAKEN(block, bytes) ASAN_UNPOISON_MEMORY_REGION(block, bytes)
#else
#define BRUME_STORE_KEPT(block, bytes) ((void)(block), (void)(bytes))
#define BRUME_STORE_TAKEN(block, bytes) ((void)(block), (void)(bytes))
#endif

// Heap stores only in sanitized builds, so that the sanitizer sees the
// bounds of each.
constexpr bool kLargeBlocks = !platform::kAddressSanitizer;

namespace {

// Smaller stores come from the heap: a block of their own would hold no
// whole 2 MB page and would cost a fault a small page, where the heap keeps
// what the program freed, its pages in memory.
constexpr size_t kLargeBlockStore = size_t(7) << 18;

struct Pool {
    std::mutex lock;  // tests free pictures on threads of their own
    std::deque<BgStore> kept;  // oldest first
    size_t bytes = 0;
    size_t warmed = 0;  // stores WarmStep has made
    BgStore warming;    // the one it is touching, not yet kept
    size_t touched = 0;  // its bytes touched so far
    // The thread of WarmAhead, the process it runs in, and whether it is
    // to stop.
    std::thread warmer;
    pid_t warmer_owner = 0;
    bool warmer_started = false;
    std::atomic<bool> stop_warming{false};
    bool stops_at_exit = false;  // StopWarming is set to run at exit
};

// Never destroyed: pictures held by other static objects may be freed
// after this file's statics are gone.
Pool& ThePool() {
    static Pool* pool = new Pool;
    return *pool;
}

void Free(const BgStore& s) {
    if (s.mapped)
        platform::FreeLargeBlock(s.block, s.mapped);
    else
        ::operator delete(s.block, kBgStoreAlign);
}

// A store of new memory from the system.
BgStore NewStore(size_t bytes, bool nothrow, bool huge_pages = true) {
    BgStore s;
    s.bytes = bytes;
    if (kLargeBlocks && bytes >= kLargeBlockStore) s.block = platform::AllocLargeBlock(bytes, &s.mapped, huge_pages);
    if (s.block) {
        s.capacity = s.mapped;
        s.zeroed = true;
        return s;
    }
    s.mapped = 0;
    s.capacity = bytes;
    s.block = nothrow ? ::operator new(bytes, kBgStoreAlign, std::nothrow) : ::operator new(bytes, kBgStoreAlign);
    return s;
}

}  // namespace

BgStore TakeBgStore(size_t bytes, bool nothrow) {
    if (bytes >= bg_store_pool::kMinBytes) {
        Pool& p = ThePool();
        std::lock_guard<std::mutex> hold(p.lock);
        // The smallest that fits, the latest kept of equals.
        auto best = p.kept.end();
        for (auto it = p.kept.begin(); it != p.kept.end(); ++it) {
            if (it->capacity < bytes || it->capacity - bytes > bytes / 4) continue;
            if (best == p.kept.end() || it->capacity <= best->capacity) best = it;
        }
        if (best != p.kept.end()) {
            BgStore s = *best;
            p.kept.erase(best);
            p.bytes -= s.capacity;
            BRUME_STORE_TAKEN(s.block, s.capacity);
            s.bytes = bytes;
            return s;
        }
    }
    return NewStore(bytes, nothrow);
}

namespace {

// Keeps s, the oldest kept going first beyond the limit; the pool is held.
void KeepLocked(Pool& p, const BgStore& s) {
    while (p.bytes + s.capacity > bg_store_pool::kMaxBytes && !p.kept.empty()) {
        const BgStore old = p.kept.front();
        p.kept.pop_front();
        p.bytes -= old.capacity;
        BRUME_STORE_TAKEN(old.block, old.capacity);
        Free(old);
    }
    p.kept.push_back(s);
    p.bytes += s.capacity;
    BRUME_STORE_KEPT(s.block, s.capacity);
}

}  // namespace

void ReleaseBgStore(const BgStore& store) {
    if (!store.block) return;
    if (store.capacity < bg_store_pool::kMinBytes || store.capacity > bg_store_pool::kMaxBytes) {
        Free(store);
        return;
    }
    BgStore s = store;
    s.zeroed = false;
    Pool& p = ThePool();
    std::lock_guard<std::mutex> hold(p.lock);
    KeepLocked(p, s);
}

namespace bg_store_pool {

namespace {

// Kept stores that a store of `bytes` would be taken from; the pool is held.
size_t ServingLocked(const Pool& p, size_t bytes) {
    size_t n = 0;
    for (const BgStore& s : p.kept) n += s.capacity >= bytes && s.capacity - bytes <= bytes / 4;
    return n;
}

}  // namespace

bool WarmStep(size_t bytes, size_t budget) {
    if (bytes < kMinBytes || budget == 0) return false;
    Pool& p = ThePool();
    // The pool is not held while memory is made or touched: pictures made
    // and freed meanwhile would wait for the page faults.
    std::unique_lock<std::mutex> hold(p.lock);
    if (!p.warming.block) {
        if (p.warmed >= kWarmStores || ServingLocked(p, bytes) >= kWarmStores) return false;
        ++p.warmed;
        hold.unlock();
        // Small pages: a huge page would be touched whole at its first byte.
        BgStore made = NewStore(bytes, true, false);
        if (made.block && made.capacity > kMaxBytes) {
            Free(made);
            made = {};
        }
        if (!made.block) return false;
        hold.lock();
        p.warming = made;
        p.touched = 0;
    }
    // Zeros: new memory reads so already, and a heap store is made to.
    const size_t n = std::min(budget, p.warming.capacity - p.touched);
    char* at = static_cast<char*>(p.warming.block) + p.touched;
    hold.unlock();
    std::memset(at, 0, n);
    hold.lock();
    p.touched += n;
    if (p.touched == p.warming.capacity) {
        BgStore s = p.warming;
        s.zeroed = true;
        p.warming = {};
        KeepLocked(p, s);
    }
    return true;
}

bool WarmAhead(size_t bytes, size_t budget, std::function<void()> first) {
    Pool& p = ThePool();
    std::lock_guard<std::mutex> hold(p.lock);
    if (p.warmer_started) return false;
    p.warmer_started = true;
    p.stop_warming = false;
    // Joined as the process ends, whichever way it ends (a fatal stop
    // leaves the display standing).
    if (!p.stops_at_exit) {
        p.stops_at_exit = true;
        std::atexit(StopWarming);
    }
    p.warmer_owner = ::getpid();
    // Without a thread to be had, the memory is touched when first used.
    return platform::StartThread(&p.warmer, [bytes, budget, first = std::move(first)] {
        // Run even when stopped: it may hold memory to give back.
        if (first) first();
        Pool& pool = ThePool();
        while (!pool.stop_warming && WarmStep(bytes, budget)) {
        }
    });
}

void WaitWarmed() {
    Pool& p = ThePool();
    std::thread warmer;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        // A forked child has no such thread to wait for.
        if (p.warmer_owner != ::getpid()) return;
        warmer = std::move(p.warmer);
    }
    if (warmer.joinable()) warmer.join();
}

void StopWarming() {
    ThePool().stop_warming = true;
    WaitWarmed();
}

void Clear() {
    Pool& p = ThePool();
    StopWarming();
    std::lock_guard<std::mutex> hold(p.lock);
    p.warmer_started = false;
    if (p.warming.block) Free(p.warming);
    p.warming = {};
    p.warmed = 0;
    for (const BgStore& s : p.kept) {
        BRUME_STORE_TAKEN(s.block, s.capacity);
        Free(s);
    }
    p.kept.clear();
    p.bytes = 0;
}

size_t KeptBytes() {
    Pool& p = ThePool();
    std::lock_guard<std::mutex> hold(p.lock);
    return p.bytes;
}

}  // namespace bg_store_pool
