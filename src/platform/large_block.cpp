#include "platform/large_block.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kPage = 4096;

size_t RoundUp(size_t v, size_t to) { return (v + to - 1) / to * to; }
}  // namespace

void* AllocLargeBlock(size_t bytes, size_t* mapped, bool huge_pages) {
    if (bytes < kLargeBlockMin || !mapped) return nullptr;
    // Whole huge pages when rounding up to them adds at most an eighth;
    // otherwise the exact size, whose whole 2 MB stretches still get them.
    const size_t whole = RoundUp(bytes, kHugePage);
    const size_t size = whole - bytes <= bytes / 8 ? whole : RoundUp(bytes, kPage);
    // Room to move the start to a 2 MB boundary, then the rest unmapped.
    void* raw = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + size + kHugePage;
    if (end > aligned + size) ::munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
    void* block = reinterpret_cast<void*>(aligned);
    // Only advice: without huge pages the block still works.
    ::madvise(block, size, huge_pages ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
    *mapped = size;
    return block;
}

void FreeLargeBlock(void* block, size_t mapped) {
    if (block && mapped) ::munmap(block, mapped);
}

bool LargeBuffer::Reset(size_t bytes) {
    if (mapped_) FreeLargeBlock(block_, mapped_);
    else std::free(block_);
    block_ = nullptr;
    bytes_ = mapped_ = 0;
    if (bytes == 0) return true;
    if (!kAddressSanitizer) block_ = AllocLargeBlock(bytes, &mapped_);
    if (!block_) {
        mapped_ = 0;
        block_ = std::calloc(bytes, 1);
    }
    if (!block_) return false;
    bytes_ = bytes;
    return true;
}

void KeepFreedHeapMemory() {
    // Blocks up to 32 MB come from the heap rather than a mapping of their
    // own (unmapped again when freed), and the heap's free top is not
    // handed back below 512 MB.
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 512 << 20);
}

void TouchPages(void* block, size_t bytes) {
    auto* at = static_cast<volatile unsigned char*>(block);
    for (size_t i = 0; i < bytes; i += kPage) at[i] = 0;
    if (bytes) at[bytes - 1] = 0;
}

void* TakeHeapStretch(size_t bytes) {
    // One block: its pages lie side by side and go back as one free stretch.
    return bytes ? std::malloc(bytes) : nullptr;
}

void WarmHeapStretch(void* stretch, size_t bytes) {
    if (!stretch) return;
    TouchPages(stretch, bytes);
    std::free(stretch);
}

}  // namespace platform
