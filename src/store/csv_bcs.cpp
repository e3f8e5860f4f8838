// The packed "BCS" form of a table, and loading a table from a stream.
#include <cstring>
#include <limits>
#include <memory>

#include "core/byte_order.h"
#include "store/archive.h"
#include "store/csv_read.h"
#include "store/lzss.h"
#include "store/seal_stream.h"
#include "store/stream.h"
#include "store/stream_mng.h"

namespace {

// The zero byte is part of the match, so a text table whose first cell is "BCS" is still read as
// text.
constexpr char kBcsMagic[4] = {'B', 'C', 'S', '\0'};
// One LZSS group of 17 packed bytes yields at most 8 x 18 bytes.
constexpr uint64_t kMaxExpansion = 9;

// Frees the buffers KestLZSS hands back through its out pointers, on every return path once one is
// held.
struct ArrayDeleter {
    void operator()(uint8_t* p) const { delete[] p; }
};

// An empty write succeeds without reaching the stream, so the data() of an empty pool, which may
// be null, is never passed on.
bool WriteAll(IGStream* s, const void* p, uint32_t n) { return n == 0 || s->Write(p, n) == n; }

}  // namespace

// The packed body is row records, then cell records, then the sealed string pool. The pool goes
// last because its sealed length is not stored: LoadBcs takes whatever follows the two tables.
bool KestCsvRead::SaveBcs(IGStream* target) const {
    if (!target) return false;
    ref_ptr<KestMemStream> body(new KestMemStream());
    bool ok = true;
    uint8_t rec[8];
    for (const KestCsvRow& r : rows_) {
        PutLE32(rec, static_cast<uint32_t>(r.count));
        PutLE32(rec + 4, static_cast<uint32_t>(r.first));
        // The write stands left of && so that it runs even after an earlier failure; ok only
        // collects the result.
        ok = WriteAll(body.get(), rec, 8) && ok;
    }
    for (const KestCsvCell& c : cells_) {
        PutLE32(rec, c.type);
        PutLE32(rec + 4, c.value);
        ok = WriteAll(body.get(), rec, 8) && ok;
    }
    ref_ptr<KestSealStream> pool(new KestSealStream());
    pool->Seek(0);
    ok = WriteAll(pool.get(), pool_.data(), static_cast<uint32_t>(pool_.size())) && ok;
    ok = pool->SaveTo(body.get()) != 0 && ok;
    if (!ok) return false;

    const uint32_t body_size = body->GetSize();
    std::unique_ptr<uint8_t[]> raw(new uint8_t[body_size]);
    body->Seek(0);
    if (body->Read(raw.get(), body_size) != body_size) return false;

    uint8_t header[kBcsHeaderSize];
    std::memcpy(header, kBcsMagic, 4);
    PutLE32(header + 4, body_size);
    PutLE32(header + 8, static_cast<uint32_t>(rows_.size()));
    PutLE32(header + 12, static_cast<uint32_t>(widest_row_));
    PutLE32(header + 16, static_cast<uint32_t>(cells_.size()));
    // The pool's size before sealing, which LoadBcs needs to know how much to read back.
    PutLE32(header + 20, static_cast<uint32_t>(pool_.size()));

    KestLZSS lzss;
    uint8_t* packed = nullptr;
    uint32_t packed_size = 0;
    int r = lzss.Encode(raw.get(), &packed, body_size, &packed_size, true);
    // Held before r is tested, so a buffer left by a failed Encode is freed too.
    std::unique_ptr<uint8_t[], ArrayDeleter> hold(packed);
    if (r != 0) return false;
    return WriteAll(target, header, kBcsHeaderSize) && WriteAll(target, packed, packed_size);
}

// Everything is read into locals and checked before the members change, so false leaves the table
// as it was. Load relies on that false to go on and try the bytes as text.
bool KestCsvRead::LoadBcs(const uint8_t* bytes, uint32_t size) {
    if (!bytes || size < kBcsHeaderSize) return false;
    if (std::memcmp(bytes, kBcsMagic, 4) != 0) return false;
    const uint32_t body_size = KestLoadU32(bytes + 4);
    const uint32_t row_recs = KestLoadU32(bytes + 8);
    const uint32_t widest = KestLoadU32(bytes + 12);
    const uint32_t cell_recs = KestLoadU32(bytes + 16);
    const uint32_t pool_size = KestLoadU32(bytes + 20);
    constexpr uint32_t kMaxCount = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
    if (row_recs > kMaxCount || cell_recs > kMaxCount || widest > kMaxCount) return false;
    // Summed in 64 bits, since two counts near the int32 limit times 8 would wrap. 3 rows and 10
    // cells give 104 bytes; the test below also keeps sealed_size from going negative.
    const uint64_t tables = (uint64_t(row_recs) + cell_recs) * 8;
    if (tables > body_size) return false;
    // Every packed byte is given to the decoder (a body that packs badly is
    // longer packed than unpacked), and no size beyond what they could
    // unpack to is allocated.
    const uint32_t packed_size = size - kBcsHeaderSize;
    // 8 x 18 over 17 is about 8.5, rounded up to 9: 100 packed bytes admit a body of at most 900.
    if (body_size == 0 || body_size > uint64_t(packed_size) * kMaxExpansion) return false;
    KestLZSS lzss;
    uint8_t* body_raw = nullptr;
    if (lzss.Decode(bytes + kBcsHeaderSize, packed_size, &body_raw, body_size, true) != 0) return false;
    std::unique_ptr<uint8_t[], ArrayDeleter> body(body_raw);
    if (!body) return false;

    std::vector<KestCsvRow> rows(row_recs);
    std::vector<KestCsvCell> cells(cell_recs);
    const uint8_t* p = body.get();
    // With 10 cells, first 8 and count 2 pass, while count 3 fails. The closing record of a parsed
    // table, count 0 and first 10, passes as well.
    for (KestCsvRow& r : rows) {
        r.count = static_cast<int32_t>(KestLoadU32(p));
        r.first = static_cast<int32_t>(KestLoadU32(p + 4));
        p += 8;
        // A row names cells inside the cell table and no wider than the
        // widest row.
        if (r.count < 0 || r.first < 0 || uint32_t(r.count) > widest ||
            uint64_t(uint32_t(r.first)) + uint32_t(r.count) > cell_recs)
            return false;
    }
    for (KestCsvCell& c : cells) {
        c.type = KestLoadU32(p);
        c.value = KestLoadU32(p + 4);
        p += 8;
        if (c.Kind() > KEST_CSV_STRING) return false;
        // With an empty pool no string cell passes, as even offset 0 is out of range.
        if (c.Kind() == KEST_CSV_STRING && c.value >= pool_size) return false;
    }

    const uint32_t sealed_size = static_cast<uint32_t>(body_size - tables);
    ref_ptr<KestMemStream> sealed(new KestMemStream(body.get() + tables, sealed_size));
    ref_ptr<KestSealStream> seal(new KestSealStream());
    if (!seal->LoadFrom(sealed.get())) return false;
    if (seal->GetSize() < pool_size) return false;
    std::vector<char> pool(pool_size);
    seal->Seek(0);
    if (pool_size != 0 && seal->Read(pool.data(), pool_size) != pool_size) return false;
    // Every string ends inside the pool.
    if (pool_size != 0 && pool.back() != '\0') return false;

    // Must come before the assignments, as it zeroes the counts. It also drops the notes an
    // earlier text parse left, such as the sources of real cells.
    Clear();
    widest_row_ = static_cast<int32_t>(widest);
    row_count_ = static_cast<int32_t>(row_recs);
    cell_count_ = static_cast<int32_t>(cell_recs);
    rows_.swap(rows);
    cells_.swap(cells);
    pool_.swap(pool);
    return true;
}

bool KestCsvRead::Load(IGStream* stream) {
    Clear();
    fault_ = KestCsvFault::kNone;
    fault_row_ = 0;
    if (!stream) return false;
    const uint32_t size = stream->GetSize();
    std::unique_ptr<char[]> buffer(new char[uint64_t(size) + 1]);
    const uint32_t got = size ? stream->Read(buffer.get(), size) : 0;
    // Placed at got, not size, because a read may fall short and ParseCsvText stops at the zero.
    buffer[got] = '\0';
    if (LoadBcs(reinterpret_cast<const uint8_t*>(buffer.get()), got)) return true;
    // Editors' UTF-8 would read as cells of garbled text, or not at all.
    if (got >= 3 && std::memcmp(buffer.get(), "\xEF\xBB\xBF", 3) == 0) {
        fault_ = KestCsvFault::kByteOrderMark;
        fault_row_ = 0;
        return false;
    }
    if (KestCsvLooksUtf8(buffer.get(), got)) {
        fault_ = KestCsvFault::kNotShiftJis;
        fault_row_ = 0;
        return false;
    }
    // Pass 0 measures the text and sizes the tables, pass 1 fills them, so the second runs only
    // after the first succeeds.
    return ParseCsvText(buffer.get(), 0) && ParseCsvText(buffer.get(), 1);
}

// True says that the stream opened, not that a table was read. If it does not open, Load is never
// reached and the previous table stays.
bool KestCsvRead::LoadFile(const char* name) {
    ref_ptr<IGStream> stream = OpenStream(name);
    if (!stream) return false;
    Load(stream.get());
    return true;
}
