/*
 * Backs the byte stream interface with either a stdio FILE or memory cut into blocks. For files,
 * both ways of opening end in OpenResolved, and a null file_ marks the stream as closed. For
 * memory, pos_ splits into a block index and an offset: Read and Write clamp the count, let
 * EnsureBlocks fill the slots, then copy block by block while moving pos_. A fixed stream takes
 * the same path over the caller's bytes, with size_ as its hard end.
 */
#include "store/stream.h"

#include <stdio_ext.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "platform/file_kind.h"
#include "platform/path.h"
#include "platform/write_at_once.h"

// ---- KestFileStream ----

KestFileStream::~KestFileStream() { Close(); }

bool KestFileStream::Open(const char* path, const char* mode) {
    // Closing comes before the argument checks, so a failed open leaves the stream closed instead
    // of still on the old file.
    Close();
    if (!path || !*path || !mode) return false;
    return OpenResolved(platform::ResolveLinuxPath(path), mode, path);
}

bool KestFileStream::OpenResolved(const std::string& linux_path, const char* mode, const char* name, bool any_file) {
    Close();
    if (linux_path.empty() || !mode) return false;
    FILE* f = nullptr;
    // Plain "r" modes and the "w" and "a" modes get their descriptor from the platform helpers;
    // "r+" and any_file go to fopen.
    if (!any_file && mode[0] == 'r' && !std::strchr(mode, '+')) {
        std::string reason;
        const int fd = platform::OpenPlainFileToRead(linux_path, &reason);
        if (fd < 0) return false;
        f = ::fdopen(fd, mode);
        // fdopen takes over the descriptor only when it succeeds, so on failure it has to be
        // closed here.
        if (!f) ::close(fd);
    } else if (!any_file && (mode[0] == 'w' || mode[0] == 'a')) {
        const int fd = platform::OpenFileToWrite(linux_path, mode[0] == 'a', std::strchr(mode, '+') != nullptr);
        if (fd < 0) return false;
        f = ::fdopen(fd, mode);
        if (!f) ::close(fd);
    } else {
        f = std::fopen(linux_path.c_str(), mode);
    }
    if (!f) return false;
    file_ = f;
    name_ = name ? name : linux_path;
    return true;
}

void KestFileStream::Close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    name_.clear();
}

bool KestFileStream::CloseChecked() {
    if (!file_) return false;
    // The order matters: fsync covers only what the kernel already holds, so fflush must hand over
    // the stdio buffer first.
    bool ok = std::fflush(file_) == 0 && !std::ferror(file_) && ::fsync(::fileno(file_)) == 0;
    // fclose stands left of && so that it runs even after an earlier failure; otherwise the FILE
    // would leak.
    ok = (std::fclose(file_) == 0) && ok;
    file_ = nullptr;
    name_.clear();
    return ok;
}

bool KestFileStream::IsOpen() { return file_ != nullptr; }

const char* KestFileStream::GetFileName() { return name_.c_str(); }

int KestFileStream::Flush() { return file_ ? std::fflush(file_) : -1; }

bool KestFileStream::WriteLineAtOnce(std::string_view line) {
    if (!file_) {
        errno = EBADF;
        return false;
    }
    // Cleared so that the return for pending stdio bytes below leaves errno at 0 and not at some
    // older error.
    errno = 0;
    // Writing straight to the descriptor would put the line ahead of bytes stdio still buffers.
    if (::__fpending(file_) != 0) return false;
    return platform::WriteAtOnce(::fileno(file_), line, true);
}

int KestFileStream::LineStartDescriptor() {
    if (!file_ || ::__fpending(file_) != 0 || std::ferror(file_)) return -1;
    return ::fileno(file_);
}

uint32_t KestFileStream::Read(void* dst, uint32_t count) {
    if (!file_ || !dst || count == 0) return 0;
    return static_cast<uint32_t>(std::fread(dst, 1, count, file_));
}

uint32_t KestFileStream::Write(const void* src, uint32_t count) {
    if (!file_ || !src || count == 0) return 0;
    return static_cast<uint32_t>(std::fwrite(src, 1, count, file_));
}

uint32_t KestFileStream::Seek(uint32_t pos) {
    if (!file_) return 0;
    ::fseeko(file_, static_cast<off_t>(pos), SEEK_SET);
    // Reports where the file really stands, so a failed seek shows up as a position other than
    // pos.
    return GetPos();
}

// Measures by seeking to the end and back to the old position. Seeking writes out buffered output
// first, so bytes not yet flushed count too.
uint32_t KestFileStream::GetSize() {
    if (!file_) return 0;
    off_t here = ::ftello(file_);
    if (here < 0 || ::fseeko(file_, 0, SEEK_END) != 0) return 0;
    off_t end = ::ftello(file_);
    ::fseeko(file_, here, SEEK_SET);
    if (end < 0) return 0;
    // Beyond 4 GiB is outside the interface; report what the interface can hold.
    if (end > static_cast<off_t>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(end);
}

uint32_t KestFileStream::GetPos() {
    if (!file_) return 0;
    off_t here = ::ftello(file_);
    if (here < 0) return 0;
    if (here > static_cast<off_t>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(here);
}

// ---- KestMemStream ----

KestMemStream::MemBlock::~MemBlock() {
    // Blocks of a fixed stream only point into the caller's memory and must not be freed.
    if (owns) delete[] data;
}

KestMemStream::KestMemStream(void* memory, uint32_t count) : fixed_(1), size_(count) {
    if (count == 0 || !memory) {
        size_ = 0;
        return;
    }
    uint8_t* base = static_cast<uint8_t*>(memory);
    // Rounds up, in size_t so that a count near 4 GiB does not wrap in 32 bits. A count of 25000
    // gives 3 blocks, at 0, 10240 and 20480; the last has only 4520 valid bytes, which holds
    // because Read and Write clamp to size_.
    size_t blocks = (static_cast<size_t>(count) + kBlockSize - 1) / kBlockSize;
    blocks_.resize(blocks);
    for (size_t i = 0; i < blocks; ++i) blocks_[i] = make_plain<MemBlock>(base + i * kBlockSize, false);
}

KestMemStream::~KestMemStream() { blocks_.clear(); }

void KestMemStream::Clear() {
    blocks_.clear();
    blocks_.shrink_to_fit();
    fixed_ = 0;
    pos_ = 0;
    size_ = 0;
}

uint32_t KestMemStream::Seek(uint32_t pos) {
    pos_ = pos;
    return 0;
}

// Both ends are inclusive and the callers pass the end position, so a range that stops on a block
// boundary also gets the next block: 0 to 10240 fills blocks 0 and 1.
bool KestMemStream::EnsureBlocks(uint32_t from, uint32_t to) {
    if (fixed_) return true;
    size_t first = from / kBlockSize;
    size_t last = to / kBlockSize;
    try {
        // The 50 spare slots are empty pointers that save resizing on every new block. Resizing
        // moves the pointers, not the bytes they lead to.
        if (last >= blocks_.size()) blocks_.resize(last + 50);
        for (size_t i = first; i <= last; ++i) {
            if (blocks_[i]) continue;
            uint8_t* bytes = new (std::nothrow) uint8_t[kBlockSize];
            if (!bytes) return false;
            std::memset(bytes, 0, kBlockSize);
            blocks_[i] = make_plain<MemBlock>(bytes, true);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

uint32_t KestMemStream::ReadBlock(uint8_t* dst, uint32_t count) {
    size_t index = pos_ / kBlockSize;
    uint32_t offset = pos_ % kBlockSize;
    if (index >= blocks_.size() || !blocks_[index]) return 0;
    // Stops at the block's end; the caller loops for the rest. At position 10000 a request for 500
    // bytes copies 240 from block 0, then 260 from block 1.
    uint32_t n = std::min(count, kBlockSize - offset);
    std::memcpy(dst, blocks_[index]->data + offset, n);
    return n;
}

uint32_t KestMemStream::WriteBlock(const uint8_t* src, uint32_t count) {
    size_t index = pos_ / kBlockSize;
    uint32_t offset = pos_ % kBlockSize;
    if (index >= blocks_.size() || !blocks_[index]) return 0;
    uint32_t n = std::min(count, kBlockSize - offset);
    std::memcpy(blocks_[index]->data + offset, src, n);
    return n;
}

uint32_t KestMemStream::Read(void* dst, uint32_t count) {
    if (pos_ >= size_ || !dst) return 0;
    count = std::min(count, size_ - pos_);
    // A seek past the end followed by a write can leave empty slots in between; filling them here
    // makes the gap read as zeros. If that fails, ReadBlock returns 0 at the empty slot and the
    // count comes back short.
    EnsureBlocks(pos_, pos_ + count);
    uint8_t* out = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = ReadBlock(out + done, count - done);
        if (n == 0) break;
        done += n;
        pos_ += n;
    }
    size_ = std::max(size_, pos_);
    return done;
}

uint32_t KestMemStream::Write(const void* src, uint32_t count) {
    if (!src && count != 0) return 0;
    if (fixed_) {
        if (pos_ >= size_) return 0;
        count = std::min(count, size_ - pos_);
    } else {
        // The position must not wrap past 4 GiB.
        count = std::min(count, std::numeric_limits<uint32_t>::max() - pos_);
    }
    // The result is not needed: WriteBlock returns 0 at a slot that could not be filled, which
    // ends the loop with the bytes written so far.
    EnsureBlocks(pos_, pos_ + count);
    const uint8_t* in = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = WriteBlock(in + done, count - done);
        if (n == 0) break;
        done += n;
        pos_ += n;
    }
    size_ = std::max(size_, pos_);
    return done;
}
