/*
 * Checks the packed binary form of a CSV table, which is a 24-byte header followed by one
 * LZSS-packed body of row records, cell records and a sealed string pool. Some tests parse text,
 * save it and load it back; others build the bytes by hand through BcsParts, so that a single part
 * can be wrong. Load is also tested as the entry point that takes either form and falls back to
 * reading text when the binary form is refused. Each test runs between creating and releasing the
 * interface manager.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "store/support/csv_text.h"
#include "store/support/stream_bytes.h"
#include "store/archive.h"
#include "store/csv_read.h"
#include "store/lzss.h"
#include "store/seal_stream.h"
#include "store/stream.h"
#include "support/temp_folder.h"

namespace {

using store_test::Bytes;

using store_test::StreamBytes;

using store_test::Parse;
using store_test::PutU32;

Bytes SaveBcs(const KestCsvRead& t) {
    ref_ptr<KestMemStream> out(new KestMemStream());
    EXPECT_TRUE(t.SaveBcs(out.get()));
    return StreamBytes(out.get());
}

// The bytes are taken by value because the stream wants a writable pointer; the copy lasts until
// Load has returned.
bool LoadViaStream(KestCsvRead& t, Bytes bytes) {
    ref_ptr<IGStream> s(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
    return t.Load(s.get());
}

// The parts of a binary table, put together the way the writer does; tests
// damage one part at a time.
struct BcsParts {
    uint32_t widest = 2;
    // Each row is a cell count and the index of its first cell. The first row owns cells 0 and 1;
    // the second is the closing record, with no cells and its index at the end of the cells.
    std::vector<std::pair<int32_t, int32_t>> rows = {{2, 0}, {0, 2}};
    // Each cell is a type and a value. Type 1 holds the integer itself, 42; type 3 holds an offset
    // into the pool, where offset 2 is the start of "ok".
    std::vector<std::pair<uint32_t, uint32_t>> cells = {{1, 42}, {3, 2}};
    // The explicit length of 7 keeps the embedded zeros: "x" and "ok" with their terminators take
    // five bytes, and two spare zeros follow, one for each cell of the widest row.
    std::string pool = std::string("x\0ok\0\0\0", 7);
    uint32_t pool_size_delta = 0;
    int32_t body_size_delta = 0;
    // A value of zero or more replaces the body size in the header and makes body_size_delta
    // irrelevant; -1 leaves the computed size in use.
    int64_t body_size_override = -1;
    size_t cut_packed = 0;
    bool break_seal = false;

    Bytes Build() const {
        Bytes body;
        for (auto [n, first] : rows) {
            PutU32(body, uint32_t(n));
            PutU32(body, uint32_t(first));
        }
        for (auto [type, value] : cells) {
            PutU32(body, type);
            PutU32(body, value);
        }
        ref_ptr<KestSealStream> seal(new KestSealStream());
        seal->Seek(0);
        seal->Write(pool.data(), uint32_t(pool.size()));
        ref_ptr<KestMemStream> sealed(new KestMemStream());
        seal->SaveTo(sealed.get());
        Bytes sb = StreamBytes(sealed.get());
        // The bit is flipped after sealing but before packing, so the packed data still decodes
        // and the fault lies in the sealed block alone.
        if (break_seal) sb[8] ^= 0x40;
        body.insert(body.end(), sb.begin(), sb.end());

        Bytes out = {'B', 'C', 'S', 0};
        PutU32(out, body_size_override >= 0 ? uint32_t(body_size_override)
                                            : uint32_t(int64_t(body.size()) + body_size_delta));
        PutU32(out, uint32_t(rows.size()));
        PutU32(out, widest);
        PutU32(out, uint32_t(cells.size()));
        PutU32(out, uint32_t(pool.size()) + pool_size_delta);
        KestLZSS lzss;
        uint8_t* packed = nullptr;
        uint32_t packed_size = 0;
        // Encode returns 0 on success and hands over an array that the caller must free with
        // delete[].
        EXPECT_EQ(lzss.Encode(body.data(), &packed, uint32_t(body.size()), &packed_size, true), 0);
        out.insert(out.end(), packed, packed + packed_size - cut_packed);
        delete[] packed;
        return out;
    }
};

class BcsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }
};

const char kTable[] =
    "%line%,%seq%,%text%\r\n"
    "12,-3,+4,1.5,.5,5.,1.2.3,1e5,-,+-1, 7\r\n"
    "\"5\",\"a,b\",\"x\"\"y\",\"\",\"\"\"\",,end\r\n"
    "\x95\x5c\x83\x5c,\"line\r\nbreak\"\r\n";

TEST_F(BcsTest, SavedTableReadsBackWithOneMoreRow) {
    KestCsvRead text;
    ASSERT_TRUE(Parse(text, kTable));
    Bytes bcs = SaveBcs(text);
    ASSERT_GE(bcs.size(), 24u);
    EXPECT_EQ(0, std::memcmp(bcs.data(), "BCS\0", 4));
    // The closing record is stored as a row too. kTable parses to 5 rows, counting the empty one
    // after the last line end, so the header says 6 and the loaded table has a sixth row of width
    // 0.
    EXPECT_EQ(KestLoadU32(&bcs[8]), uint32_t(text.GetRowCount() + 1));
    EXPECT_EQ(KestLoadU32(&bcs[12]), uint32_t(text.GetWidestRow()));
    EXPECT_EQ(KestLoadU32(&bcs[16]), uint32_t(text.GetCellCount()));
    EXPECT_EQ(KestLoadU32(&bcs[20]), uint32_t(text.Pool().size()));

    KestCsvRead back;
    ASSERT_TRUE(LoadViaStream(back, bcs));
    EXPECT_EQ(back.GetRowCount(), text.GetRowCount() + 1);
    EXPECT_EQ(back.GetWidestRow(), text.GetWidestRow());
    EXPECT_EQ(back.GetRowWidth(back.GetRowCount() - 1), 0);
    EXPECT_EQ(back.Pool(), text.Pool());
    for (int r = 0; r < text.GetRowCount(); ++r) {
        ASSERT_EQ(back.GetRowWidth(r), text.GetRowWidth(r));
        for (int c = 0; c < text.GetRowWidth(r); ++c) {
            EXPECT_EQ(back.GetCellType(c, r), text.GetCellType(c, r)) << c << "," << r;
            EXPECT_EQ(back.GetCellString(c, r), text.GetCellString(c, r)) << c << "," << r;
        }
    }
    // Writing the table read back gives the same header again (the sealed
    // pool's header carries a random value, so the packed bytes differ).
    Bytes again = SaveBcs(back);
    // The 24 bytes include the row count, so it stays at 6: saving a table that was itself loaded
    // must not add another closing row.
    EXPECT_TRUE(std::equal(bcs.begin(), bcs.begin() + 24, again.begin()));
}

TEST_F(BcsTest, BodiesThatPackBadlyStillLoad) {
    // Random text does not pack: the packed body is longer than the body,
    // and all of it must reach the decoder.
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string csv;
    uint32_t x = 12345;
    for (int r = 0; r < 8; ++r) {
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < 1500; ++i) {
                // The seed is fixed and unsigned overflow wraps, so the text is the same on each
                // run. The alphabet has 62 characters, none of them a separator or a quote.
                x = x * 1103515245u + 12345u;
                csv.push_back(alphabet[(x >> 16) % 62]);
            }
            csv += (c < 3 ? "," : "\r\n");
        }
    }
    KestCsvRead text;
    ASSERT_TRUE(Parse(text, csv));
    Bytes bcs = SaveBcs(text);
    // This confirms the premise of the test: the bytes after the header outnumber the unpacked
    // body size stored at offset 4.
    EXPECT_GT(bcs.size() - 24, KestLoadU32(&bcs[4]));
    KestCsvRead back;
    ASSERT_TRUE(back.LoadBcs(bcs.data(), uint32_t(bcs.size())));
    EXPECT_EQ(back.GetCellString(3, 7), text.GetCellString(3, 7));
    EXPECT_EQ(back.GetCellString(0, 0), text.GetCellString(0, 0));
}

TEST_F(BcsTest, HandMadePartsLoad) {
    BcsParts parts;
    Bytes good = parts.Build();
    KestCsvRead t;
    ASSERT_TRUE(t.LoadBcs(good.data(), uint32_t(good.size())));
    EXPECT_EQ(t.GetRowCount(), 2);
    EXPECT_EQ(t.GetCellInt(0, 0), 42);
    EXPECT_EQ(t.GetCellString(1, 0), "ok");
}

TEST_F(BcsTest, DamagedTablesFallBackToText) {
    struct Case {
        const char* what;
        std::function<void(BcsParts&)> damage;
    };
    // The limits follow from the default parts. With two cells, a row {1, 2} needs a third; offset
    // 7 is one past the pool's last byte; and two rows and two cells of 8 bytes each take 32
    // bytes, so a body of 31 can't hold them.
    const Case cases[] = {
        {"row past the cells", [](BcsParts& p) { p.rows[0] = {3, 0}; }},
        {"row starting past the cells", [](BcsParts& p) { p.rows[1] = {1, 2}; }},
        {"negative row count", [](BcsParts& p) { p.rows[0] = {-1, 0}; }},
        {"negative first cell", [](BcsParts& p) { p.rows[0] = {1, -1}; }},
        {"row wider than the widest", [](BcsParts& p) { p.widest = 1; }},
        {"string offset at the pool's end", [](BcsParts& p) { p.cells[1].second = 7; }},
        {"string offset far away", [](BcsParts& p) { p.cells[1].second = 0x7FFFFFF0u; }},
        {"unknown cell type", [](BcsParts& p) { p.cells[0].first = 7; }},
        {"pool without its final zero", [](BcsParts& p) { p.pool = std::string("x\0ok", 4); }},
        {"pool size beyond the sealed block", [](BcsParts& p) { p.pool_size_delta = 200; }},
        {"body size too small for the tables", [](BcsParts& p) { p.body_size_override = 31; }},
        {"body size beyond the packed bytes", [](BcsParts& p) { p.body_size_delta = 5000; }},
        {"packed bytes cut", [](BcsParts& p) { p.cut_packed = 3; }},
        {"sealed pool checksum", [](BcsParts& p) { p.break_seal = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh parts for each case keep one damage from carrying over into the next.
        BcsParts parts;
        c.damage(parts);
        Bytes bad = parts.Build();
        KestCsvRead t;
        EXPECT_FALSE(t.LoadBcs(bad.data(), uint32_t(bad.size())));
        EXPECT_EQ(t.GetRowCount(), 0);
        // Load reads the bytes as text: the magic ends in a zero byte.
        ASSERT_TRUE(LoadViaStream(t, bad));
        EXPECT_EQ(t.GetRowCount(), 1);
        EXPECT_EQ(t.GetRowWidth(0), 1);
        EXPECT_EQ(t.GetCellString(0, 0), "BCS");
    }
    // Counts that cannot be true are refused before anything is unpacked.
    Bytes huge = BcsParts().Build();
    // At 8 bytes a row this count comes to 2^33 bytes, which wraps to 0 in 32 bits, so a size
    // check in that width would let it through. The next count, 0x80000000, is negative when read
    // as a signed 32-bit number.
    KestStoreU32(&huge[8], 0x40000000u);
    KestCsvRead t;
    EXPECT_FALSE(t.LoadBcs(huge.data(), uint32_t(huge.size())));
    KestStoreU32(&huge[8], 0x80000000u);
    EXPECT_FALSE(t.LoadBcs(huge.data(), uint32_t(huge.size())));
    // One byte less than the header needs.
    EXPECT_FALSE(t.LoadBcs(huge.data(), 23));
}

TEST_F(BcsTest, LoadReportsTextThatDoesNotParse) {
    KestCsvRead t;
    Bytes good = {'a', ',', 'b'};
    EXPECT_TRUE(LoadViaStream(t, good));
    EXPECT_EQ(t.GetRowWidth(0), 2);
    Bytes bad = {'a', ',', '"', 'b'};
    EXPECT_FALSE(LoadViaStream(t, bad));
    EXPECT_EQ(t.GetRowCount(), 0);  // the earlier table is gone
    Bytes empty;
    // An empty stream is a valid text: it gives one row with a single empty cell, not a table
    // without rows.
    EXPECT_TRUE(LoadViaStream(t, empty));
    EXPECT_EQ(t.GetRowCount(), 1);
    // Load starts at the stream's position.
    Bytes skip = {'s', 'k', 'i', 'p', 'x', ',', 'y'};
    ref_ptr<IGStream> s(new KestMemStream(skip.data(), uint32_t(skip.size())));
    s->Seek(4);
    EXPECT_TRUE(t.Load(s.get()));
    EXPECT_EQ(t.GetCellString(0, 0), "x");
    EXPECT_EQ(t.GetCellString(1, 0), "y");
}

TEST_F(BcsTest, LoadFileOpensThroughTheStreamManager) {
    const testfs::TempFolder dir("brume_csv");
    ASSERT_TRUE(dir.Made());
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadFile opens it.
    std::ofstream(dir / "t.csv", std::ios::binary) << "a,1\r\n";
    KestCsvRead t;
    EXPECT_TRUE(t.LoadFile((dir / "t.csv").c_str()));
    EXPECT_EQ(t.GetCellInt(1, 0), 1);
    EXPECT_FALSE(t.LoadFile((dir / "none.csv").c_str()));
}

}  // namespace
