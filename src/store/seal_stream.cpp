#include "store/seal_stream.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/byte_order.h"
#include "core/data_notice.h"
#include "core/diag_hooks.h"
#include "core/pseudo_random.h"
#include "platform/durable_file.h"
#include "platform/file_kind.h"
#include "platform/path.h"
#include "store/lzss.h"

namespace {

constexpr uint8_t kMagic[4] = {'K', 'S', 'L', 0};

// The most bytes that packed data of this length can unpack to: eight
// 18-byte references cost 17 packed bytes, so less than 9 per packed byte.
uint64_t MaxUnpacked(uint64_t packed) { return packed * 9; }

bool PathExists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// True when the file at the Linux path holds sealed data that loads.
bool LoadsAsSealed(const std::string& linux_path) {
    ref_ptr<KestFileStream> file(new KestFileStream);
    if (!file->OpenResolved(linux_path, "rb")) return false;
    ref_ptr<KestSealStream> probe(new KestSealStream);
    return probe->LoadFrom(file.get());
}

// Renames a file aside to the first free name of path.bak, path.bak2, ...
bool KeepAside(const std::string& linux_path, std::string* kept) {
    for (int i = 1; i < 1000; ++i) {
        std::string name = linux_path + ".bak";
        if (i > 1) name += std::to_string(i);
        if (PathExists(name)) continue;
        if (std::rename(linux_path.c_str(), name.c_str()) != 0) return false;
        *kept = name;
        return true;
    }
    return false;
}

}  // namespace

uint32_t ComputeSealChecksum(const void* bytes, uint32_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < length; ++i) sum += p[i] + (i % 253);
    return sum;
}

bool CheckSealChecksum(const void* bytes, uint32_t length, const uint8_t header[KestSealStream::kHeaderSize]) {
    return ComputeSealChecksum(bytes, length) == GetLE32(header + 4);
}

KestSealStream::KestSealStream() { ResetContent(); }

// Damaged saved data is the reader's to know of, not only the debugger's.
void KestSealStream::TellNote(const std::string& note) {
    KestDebugOutput((note + "\n").c_str());
    NoteDataProblem("brume: " + note);
}

void KestSealStream::Note(const std::string& note) {
    if (held_notes_) held_notes_->push_back(note);
    else TellNote(note);
}

KestSealStream::~KestSealStream() {
    if (!bound_.empty()) {
        std::string name = std::move(bound_);
        bound_.clear();
        SaveToFile(name.c_str());
    }
}

void KestSealStream::ResetContent() {
    Clear();
    static const uint8_t zeros[kMinSize] = {};
    Write(zeros, kMinSize);
    Seek(0);
}

namespace {

void FillHeader(uint8_t header[KestSealStream::kHeaderSize], uint32_t random) {
    std::memset(header, 0, KestSealStream::kHeaderSize);
    std::memcpy(header, kMagic, 4);
    PutLE32(header + 8, random);
}

}  // namespace

void KestSealStream::InitHeader(uint8_t header[kHeaderSize]) { FillHeader(header, static_cast<uint32_t>(KestRand())); }

void KestSealStream::DrawHeaderRandom() {
    random_ = static_cast<uint32_t>(KestRand());
    has_random_ = true;
}

void KestSealStream::SwapHeader(uint8_t header[kHeaderSize]) {
    std::swap(header[4], header[8]);
    std::swap(header[6], header[10]);
    std::swap(header[9], header[13]);
    std::swap(header[11], header[15]);
}

bool KestSealStream::LoadFrom(IGStream* source) {
    ResetContent();
    if (!source) return false;
    uint8_t header[kHeaderSize];
    if (source->Read(header, kHeaderSize) < kHeaderSize) return false;
    SwapHeader(header);
    uint32_t content_size = GetLE32(header + 12);
    uint32_t p = source->GetPos();
    uint32_t end = source->GetSize();
    uint32_t remaining = end > p ? end - p : 0;
    // Checked before anything is allocated: the size must be one the packed
    // bytes at hand can deliver.
    if (content_size == 0 || remaining == 0 || content_size > MaxUnpacked(remaining)) return false;

    std::vector<uint8_t> packed;
    try {
        packed.resize(remaining);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint32_t got = source->Read(packed.data(), remaining);

    KestLZSS lz;
    uint8_t* raw = nullptr;
    uint32_t consumed = 0;
    if (lz.Decode(packed.data(), got, &raw, content_size, &consumed, true) != 0) return false;
    for (uint32_t i = 0; i < content_size; ++i) raw[i] = static_cast<uint8_t>(~raw[i]);
    bool ok = CheckSealChecksum(raw, content_size, header);
    if (ok) {
        Seek(0);
        ok = Write(raw, content_size) == content_size;
    }
    delete[] raw;
    if (!ok) {
        ResetContent();
        return false;
    }
    Seek(0);
    source->Seek(p + consumed);
    return true;
}

uint32_t KestSealStream::SaveToImpl(IGStream* target, uint32_t* expected) {
    *expected = 0;
    uint32_t size = GetSize();
    if (size == 0 || !target) return 0;
    uint8_t header[kHeaderSize];
    FillHeader(header, has_random_ ? random_ : static_cast<uint32_t>(KestRand()));
    has_random_ = false;
    bound_.clear();

    std::vector<uint8_t> work;
    try {
        work.resize(size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    Seek(0);
    uint32_t got = Read(work.data(), size);
    PutLE32(header + 4, ComputeSealChecksum(work.data(), got));
    PutLE32(header + 12, got);
    for (uint8_t& b : work) b = static_cast<uint8_t>(~b);

    // Measured first, so content of any size (even one byte) packs.
    KestLZSS lz;
    uint32_t packed_size = lz.GetEncodedSize(work.data(), got);
    std::vector<uint8_t> packed;
    try {
        packed.resize(packed_size);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    uint8_t* dst = packed.data();
    uint32_t cap = packed_size;
    if (packed_size == 0 || lz.EncodeInto(work.data(), got, &dst, &cap, false) != S_OK) return 0;

    SwapHeader(header);
    *expected = kHeaderSize + packed_size;
    uint32_t written = target->Write(header, kHeaderSize);
    written += target->Write(packed.data(), packed_size);
    return written;
}

uint32_t KestSealStream::SaveTo(IGStream* target) {
    uint32_t expected = 0;
    return SaveToImpl(target, &expected);
}

uint32_t KestSealStream::SaveToFile(const char* path, std::string* reason) {
    std::string why;
    if (!reason) reason = &why;
    const std::string target = path && *path ? platform::ResolveLinuxPath(path) : std::string();
    if (target.empty()) {
        *reason = "no file name";
        return 0;
    }
    ref_ptr<KestMemStream> sealed(new KestMemStream);
    uint32_t expected = 0;
    const uint32_t written = SaveToImpl(sealed.get(), &expected);
    std::string bytes(sealed->GetSize(), '\0');
    sealed->Seek(0);
    if (written == 0 || written != expected || sealed->Read(bytes.data(), uint32_t(bytes.size())) != written) {
        *reason = "its content could not be sealed";
        return 0;
    }
    // Never replace data that could not be read without keeping it: the
    // plain file a link leads to is kept, never the link; a pipe or a
    // device is written into, so nothing there is moved.
    auto keep_unreadable = [&](std::string* why_not) {
        std::string unnamed;
        const std::string file = platform::WrittenName(target, &unnamed);
        struct stat st;
        if (file.empty() || ::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || LoadsAsSealed(file))
            return true;
        std::string kept;
        const bool ok = KeepAside(file, &kept);
        Note(ok ? "sealed file " + target + " could not be read; kept as " + kept
                  : "sealed file " + target + " could not be read nor kept aside; not replaced");
        if (!ok) *why_not = "the unreadable file there could not be kept aside";
        return ok;
    };
    const platform::WriteOutcome outcome = platform::WriteFileDurably(target, bytes, keep_unreadable);
    if (!outcome.ok) {
        *reason = outcome.reason;
        return 0;
    }
    return written;
}

uint32_t KestSealStream::SaveToFileUnlessSame(const char* path, std::string* reason) {
    const uint32_t size = GetSize();
    const std::string target = path && *path ? platform::ResolveLinuxPath(path) : std::string();
    ref_ptr<KestFileStream> file(new KestFileStream);
    if (size != 0 && !target.empty() && file->OpenResolved(target, "rb")) {
        ref_ptr<KestSealStream> held(new KestSealStream);
        if (held->LoadFrom(file.get()) && held->GetSize() == size) {
            std::vector<uint8_t> ours(size), theirs(size);
            const uint32_t at = GetPos();
            Seek(0);
            const uint32_t got = Read(ours.data(), size);
            Seek(at);
            held->Seek(0);
            if (got == size && held->Read(theirs.data(), size) == size && ours == theirs) {
                bound_.clear();
                return size;
            }
        }
    }
    file.reset();
    return SaveToFile(path, reason);
}

bool KestSealStream::Open(const char* path, bool read_only) {
    if (!bound_.empty()) {
        std::string name = std::move(bound_);
        bound_.clear();
        SaveToFile(name.c_str());
    }
    ref_ptr<KestFileStream> file(new KestFileStream);
    if (!file->Open(path, "rb")) {
        // A pipe or a device in its place is passed over, and said.
        struct stat st;
        if (::stat(platform::ResolveLinuxPath(path).c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            Note(std::string("sealed file ") + path +
                 " could not be read: " + platform::NotPlainFileReason(st.st_mode));
        return !read_only;
    }
    if (!read_only) bound_ = path;
    bool ok = LoadFrom(file.get());
    if (!ok) {
        Note(std::string("sealed file ") + path + " could not be read");
    }
    return ok;
}
