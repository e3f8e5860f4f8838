/*
 * Checks the archive writer and reader against files held in memory. The bytes of a file come from
 * Build, which runs the real writer, or from WithIndex, which joins a header, a body and a
 * hand-made index. Over wraps them in a stream, Open reads the archive from it, and ReadAll or
 * OpenEntry then looks at single entries. The byte vectors must outlive the streams and the
 * entries opened over them. The header takes 92 bytes, so the first body begins at offset 92, a
 * number many expectations rest on.
 */
#include "store/support/stream_bytes.h"
#include "store/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/sjis.h"

namespace {

using store_test::Bytes;

using store_test::PutU32;
// Takes the closing zero along, so "B.TXT" adds six bytes; the name offsets in the hand-made index
// count it.
void PutText(Bytes& b, const char* s) { b.insert(b.end(), s, s + std::strlen(s) + 1); }

using store_test::StreamBytes;

// Makes the same bytes in every run from the same n and seed. Bits 16 to 23 of the state are taken
// because the lowest bits of such a generator repeat after a few steps. With seed 7 the first byte
// is 0x6C.
Bytes Pattern(size_t n, uint32_t seed = 7) {
    Bytes b(n);
    uint32_t x = seed;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = uint8_t(x >> 16);
    }
    return b;
}

// A stream over bytes that this test keeps, so a test can damage them.
ref_ptr<IGStream> Over(Bytes& b) { return ref_ptr<IGStream>(new KestMemStream(b.data(), uint32_t(b.size()))); }

// The interface manager lives for one test. References held as locals are dropped when the test
// body ends, before TearDown releases the manager; one kept in a fixture member would still be
// alive then.
class ArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateInterfaceManager(), S_OK); }
    void TearDown() override { ReleaseInterfaceManager(); }

    ref_ptr<IGArchive> NewArchive() {
        ref_ptr<IGArchive> a = NewById<IGArchive>(CLSID_KestArchive2);
        EXPECT_TRUE(a);
        return a;
    }

    // Writes entries (name, bytes) into a new archive held in memory.
    Bytes Build(const std::vector<std::pair<std::string, Bytes>>& entries) {
        ref_ptr<IGArchive> a = NewArchive();
        ref_ptr<KestMemStream> out(new KestMemStream());
        EXPECT_EQ(a->BeginCreateOnStream(out.get()), S_OK);
        // The order matters: the bodies follow each other in it, so the first entry given lies
        // right behind the header.
        for (const auto& [name, bytes] : entries)
            EXPECT_EQ(a->AddEntryFromMemory(name.c_str(), bytes.data(), uint32_t(bytes.size())), S_OK);
        EXPECT_EQ(a->FinishCreate(), S_OK);
        return StreamBytes(out.get());
    }

    // An archive with a hand-made index: the writer cannot make damaged
    // records or a version 2.0 file.
    Bytes WithIndex(const char* magic, const Bytes& body, IGCDBNode* index) {
        ref_ptr<KestMemStream> saved(new KestMemStream());
        index->Save(saved.get());
        Bytes idx = StreamBytes(saved.get());
        Bytes out(kKestArchiveHeaderSize, 0);
        std::memcpy(out.data(), magic, kKestArchiveMagicLength);
        out.insert(out.end(), body.begin(), body.end());
        // Taken while out still ends with the body: with a body of 3 bytes the index offset is 92
        // + 3 = 95.
        KestStoreU32(out.data() + kKestArchiveIndexOffsetAt, uint32_t(out.size()));
        KestStoreU32(out.data() + kKestArchiveIndexSizeAt, uint32_t(idx.size()));
        out.insert(out.end(), idx.begin(), idx.end());
        return out;
    }

    // Writes a record with the entry's size at byte 4 and its offset, counted from the start of
    // the file, at byte 8. A smaller length cuts the record: 11 loses the last byte of the offset,
    // 12 keeps both fields. It must not exceed 76, the size of the buffer. A second call for the
    // same name replaces the record.
    static void SetRecord(IGCDBNode* index, const char* name, uint32_t size, uint32_t offset, uint32_t length = 76) {
        Bytes rec(76, 0);
        KestStoreU32(rec.data() + 4, size);
        KestStoreU32(rec.data() + 8, offset);
        index->GetBinary(name)->SetData(rec.data(), length);
    }

    static Bytes ReadAll(IGArchive* a, const char* name) {
        ref_ptr<IGStream> s;
        // An ASSERT cannot stand in a function that returns a value, so a failed open is reported
        // here and gives empty bytes.
        EXPECT_EQ(a->OpenEntry(name, s.out_ptr()), S_OK) << name;
        if (!s) return {};
        Bytes b(s->GetSize());
        if (!b.empty()) {
            EXPECT_EQ(s->Read(b.data(), uint32_t(b.size())), b.size());
        }
        return b;
    }
};

// Compares the writer's output with a file put together by hand, then reads it back. The ten bytes
// of a.csv lie at 92, so the index starts at 102. It takes 16 bytes of head, 118 of records and
// names and 160 of data, 294 together.
TEST_F(ArchiveTest, ExampleArchiveByteForByte) {
    Bytes csv = {'1', ',', '2', ',', '3', '\r', '\n', 'a', 'b', 'c'};
    Bytes file = Build({{"scenario/a.csv", csv}, {"b.txt", {}}});

    Bytes want(kKestArchiveHeaderSize, 0);
    std::memcpy(want.data(), "KestArchiveData2.1", 18);
    KestStoreU32(want.data() + 84, 102);
    KestStoreU32(want.data() + 88, 294);
    want.insert(want.end(), csv.begin(), csv.end());
    // The index: root, its value B.TXT, the node SCENARIO, its value A.CSV.
    Bytes idx = {'C', 'D', 'B', 'D'};
    PutU32(idx, 4);
    // Four records of six 32-bit values make 96 bytes, and the names with their closing zeros 1 +
    // 6 + 9 + 6 = 22.
    PutU32(idx, 4 * 24 + 22);
    // Two values of 80 bytes: a 4-byte length and a 76-byte record each.
    PutU32(idx, 160);
    // The first number is the name's place in the texts below: 0, 1, 7 and 16. The third is the
    // parent's record, -1 for the root, so A.CSV hangs under record 2, SCENARIO. The last two are
    // the place and length of the value's data.
    const int32_t recs[4][6] = {
        {0, 0, -1, -1, 0, 0},
        {1, 0, 0, 256, 0, 80},
        {7, 0, 0, -1, 0, 0},
        {16, 0, 2, 256, 80, 80},
    };
    for (const auto& r : recs)
        for (int32_t v : r) PutU32(idx, uint32_t(v));
    PutText(idx, "");
    PutText(idx, "B.TXT");
    PutText(idx, "SCENARIO");
    PutText(idx, "A.CSV");
    // The data follows the order of the records, B.TXT first, though a.csv was added first. The
    // empty b.txt still gets an offset, 102, the point the body had reached.
    for (auto [size, offset] : {std::pair{0u, 102u}, std::pair{10u, 92u}}) {
        PutU32(idx, 76);
        PutU32(idx, 0);
        PutU32(idx, size);
        PutU32(idx, offset);
        idx.insert(idx.end(), 64, 0);
    }
    want.insert(want.end(), idx.begin(), idx.end());
    EXPECT_EQ(file, want);

    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(a->Open(s.get()), S_OK);
    ref_ptr<IGCDBNode> index;
    ASSERT_EQ(a->GetIndex(index.out_ptr()), S_OK);
    // The index compared above holds no version value, so this one is put in when the archive is
    // opened.
    IGCDBDataString* version = index->FindDataString(kKestArchiveVersionName);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version->GetValue(), "2.1");
    EXPECT_NE(index->FindNode("SCENARIO"), nullptr);
    EXPECT_EQ(ReadAll(a.get(), "scenario/a.csv"), csv);
    EXPECT_EQ(ReadAll(a.get(), "SCENARIO/A.CSV"), csv);
    EXPECT_EQ(ReadAll(a.get(), "b.txt"), Bytes{});
    ref_ptr<IGStream> none;
    // None of these is an entry: a folder node, an absent name, and the version, which is a string
    // and not a binary record.
    EXPECT_EQ(a->OpenEntry("scenario", none.out_ptr()), E_FAIL);
    EXPECT_EQ(a->OpenEntry("scenario/b.csv", none.out_ptr()), E_FAIL);
    EXPECT_EQ(a->OpenEntry(kKestArchiveVersionName, none.out_ptr()), E_FAIL);
}

TEST_F(ArchiveTest, VersionTwoZeroLooksNamesUpUnchanged) {
    ref_ptr<IGCDBNode> index = NewCDBNode();
    Bytes body = {'x', 'y', 'z'};
    // Offset 92 is the first body byte in WithIndex's layout. The name enters the index in lower
    // case, so the upper-case spelling below has to miss.
    SetRecord(index.get(), "dir/file.txt", 3, 92);
    Bytes file = WithIndex("KestArchiveData2.0", body, index.get());
    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(a->Open(s.get()), S_OK);
    EXPECT_EQ(ReadAll(a.get(), "dir/file.txt"), body);
    ref_ptr<IGStream> none;
    EXPECT_EQ(a->OpenEntry("DIR/FILE.TXT", none.out_ptr()), E_FAIL);
    ref_ptr<IGCDBNode> got;
    ASSERT_EQ(a->GetIndex(got.out_ptr()), S_OK);
    EXPECT_STREQ(got->FindDataString(kKestArchiveVersionName)->GetValue(), "2.0");
}

TEST_F(ArchiveTest, FullWidthLowercaseNamesStayFindable) {
    // The writer and OpenEntry must agree on one spelling of two-byte letters.
    std::string name = std::string(SJIS("ｓｃｅｎｅ/ａ表.txt"));
    Bytes body = {1, 2, 3, 4};
    Bytes file = Build({{name, body}});
    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(a->Open(s.get()), S_OK);
    EXPECT_EQ(ReadAll(a.get(), name.c_str()), body);
    ref_ptr<IGCDBNode> index;
    ASSERT_EQ(a->GetIndex(index.out_ptr()), S_OK);
    // In the stored name the ASCII extension changed case and the full-width letters did not. The
    // trail byte of 表 in Shift-JIS is 0x5C, a backslash to code that looks at single bytes.
    EXPECT_NE(index->FindData((std::string(SJIS("ｓｃｅｎｅ/ａ表")) + ".TXT").c_str()), nullptr);
}

TEST_F(ArchiveTest, UpperCaseArchiveNameTouchesOnlyAsciiLetters) {
    struct Case {
        std::string in, out;
    };
    // The literals with 0x82 are split because a hex escape takes in all hex digits that follow,
    // so an 'a' written directly behind it would become part of the number.
    const Case cases[] = {
        {"abc/Def_9.txt", "ABC/DEF_9.TXT"},
        {SJIS("ａｂ"), SJIS("ａｂ")},
        // 0x82 0x61 is a two-byte character; its trail 'a' is no letter.
        {"\x82" "a" "a", "\x82" "a" "A"},
        // A lead byte at the end keeps its place.
        {"x\x82", "X\x82"},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        UpperCaseArchiveName(s);
        EXPECT_EQ(s, c.out);
    }
}

TEST_F(ArchiveTest, EntryReadsInBlocksWithThreeCached) {
    // big reaches five bytes into a fifth block, more than the cache holds; small needs three
    // blocks, 0 to 2.
    Bytes big = Pattern(4 * kKestArchiveBlockSize + 5);
    Bytes small = Pattern(300000, 99);
    Bytes file = Build({{"big", big}, {"small", small}});
    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(a->Open(s.get()), S_OK);

    ref_ptr<IGStream> e;
    ASSERT_EQ(a->OpenEntry("small", e.out_ptr()), S_OK);
    auto* entry = dynamic_cast<KestArchiveStream2*>(e.get());
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->CachedBlocks().empty());  // opening reads nothing
    Bytes got(small.size());
    EXPECT_EQ(e->Read(got.data(), uint32_t(got.size())), small.size());
    EXPECT_EQ(got, small);
    // The list runs from the most recently used block to the least: the read passed through 0, 1
    // and 2 in turn.
    EXPECT_EQ(entry->CachedBlocks(), (std::list<uint32_t>{2, 1, 0}));
    // A read ending on a block boundary loads no block past it.
    ref_ptr<IGStream> e2;
    ASSERT_EQ(a->OpenEntry("small", e2.out_ptr()), S_OK);
    Bytes head(kKestArchiveBlockSize);
    EXPECT_EQ(e2->Read(head.data(), kKestArchiveBlockSize), kKestArchiveBlockSize);
    EXPECT_EQ(dynamic_cast<KestArchiveStream2*>(e2.get())->CachedBlocks(), (std::list<uint32_t>{0}));

    ref_ptr<IGStream> b;
    ASSERT_EQ(a->OpenEntry("big", b.out_ptr()), S_OK);
    auto* big_entry = dynamic_cast<KestArchiveStream2*>(b.get());
    uint8_t one;
    // After 0, 1, 2 the list is 2, 1, 0. Reading 0 again moves it to the front, giving 0, 2, 1, so
    // block 3 pushes out block 1 and not block 0, the first one loaded.
    for (uint32_t blk : {0u, 1u, 2u, 0u, 3u}) {
        b->Seek(blk * kKestArchiveBlockSize + 17);
        ASSERT_EQ(b->Read(&one, 1), 1u);
        EXPECT_EQ(one, big[blk * kKestArchiveBlockSize + 17]);
    }
    // Block 1 was the least recently used when block 3 came.
    EXPECT_EQ(big_entry->CachedBlocks(), (std::list<uint32_t>{3, 0, 2}));

    // Two entries read in turns each get their own bytes: the shared archive
    // stream's position is restored around every block load.
    ref_ptr<IGStream> x, y;
    ASSERT_EQ(a->OpenEntry("big", x.out_ptr()), S_OK);
    ASSERT_EQ(a->OpenEntry("small", y.out_ptr()), S_OK);
    // Marks a position on the shared stream that must still be there after all the turns.
    s->Seek(12345);
    Bytes xs, ys;
    Bytes chunk(70000);
    // Each entry gets six reads of 70000. small runs out on the fifth, 280000 + 20000, and its
    // sixth gives 0. big yields at most 420000 bytes, so it is compared as a beginning and not as
    // a whole.
    for (int turn = 0; turn < 12; ++turn) {
        IGStream* which = (turn % 2) ? y.get() : x.get();
        Bytes& dst = (turn % 2) ? ys : xs;
        uint32_t n = which->Read(chunk.data(), uint32_t(chunk.size()));
        dst.insert(dst.end(), chunk.begin(), chunk.begin() + n);
    }
    EXPECT_EQ(s->GetPos(), 12345u);
    EXPECT_TRUE(std::equal(xs.begin(), xs.end(), big.begin()));
    EXPECT_EQ(ys, small);
}

TEST_F(ArchiveTest, EntryStreamEdges) {
    Bytes body = Pattern(50);
    Bytes file = Build({{"e", body}});
    ref_ptr<IGStream> e;
    {
        // Leaving this block drops the archive and the local stream reference, so e has to keep
        // alive what it reads from. The bytes in file stay outside because the stream points into
        // them.
        ref_ptr<IGArchive> a = NewArchive();
        auto s = Over(file);
        ASSERT_EQ(a->Open(s.get()), S_OK);
        ASSERT_EQ(a->OpenEntry("e", e.out_ptr()), S_OK);
    }
    // The entry outlives its archive object.
    EXPECT_EQ(e->GetSize(), 50u);
    // A seek past the end stops at the size, 50, and Seek itself returns 0 rather than the
    // position.
    EXPECT_EQ(e->Seek(80), 0u);
    EXPECT_EQ(e->GetPos(), 50u);
    uint8_t buf[60];
    EXPECT_EQ(e->Read(buf, 10), 0u);
    EXPECT_EQ(e->Write(buf, 10), 0u);
    // Five bytes remain from 45, so a request for 60 is cut to 5 and the position ends at 50.
    e->Seek(45);
    EXPECT_EQ(e->Read(buf, 60), 5u);
    EXPECT_EQ(0, std::memcmp(buf, body.data() + 45, 5));
    EXPECT_EQ(e->GetPos(), 50u);
}

TEST_F(ArchiveTest, WriterEdges) {
    ref_ptr<IGArchive> a = NewArchive();
    EXPECT_EQ(a->Reserved(0), E_FAIL);
    // Nothing is in progress.
    EXPECT_EQ(a->AddEntryFromMemory("x", "a", 1), E_FAIL);
    EXPECT_EQ(a->FinishCreate(), E_FAIL);
    // A creation that fails to begin leaves nothing in progress, so the add after it is refused as
    // well.
    EXPECT_EQ(a->BeginCreate("/nonexistent-folder/brume/out.dat"), E_FAIL);
    EXPECT_EQ(a->AddEntryFromMemory("x", "a", 1), E_FAIL);

    ref_ptr<KestMemStream> out(new KestMemStream());
    ASSERT_EQ(a->BeginCreateOnStream(out.get()), S_OK);
    EXPECT_EQ(a->Reserved(0), E_FAIL);
    // Both spellings become SAME in the index, so the later record takes the place of the earlier.
    EXPECT_EQ(a->AddEntryFromMemory("same", "first", 5), S_OK);
    EXPECT_EQ(a->AddEntryFromMemory("SAME", "second!", 7), S_OK);
    // AddEntry copies from the source's position and puts it back there.
    Bytes src = {'s', 'k', 'i', 'p', 'k', 'e', 'e', 'p'};
    auto in = Over(src);
    in->Seek(4);
    // With 0 as the last argument the copy runs to the end of the source, here bytes 4 to 7.
    EXPECT_EQ(a->AddEntry("part", in.get(), 0), S_OK);
    EXPECT_EQ(in->GetPos(), 4u);
    ASSERT_EQ(a->FinishCreate(), S_OK);

    Bytes file = StreamBytes(out.get());
    ref_ptr<IGArchive> r = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(r->Open(s.get()), S_OK);
    EXPECT_EQ(ReadAll(r.get(), "same"), (Bytes{'s', 'e', 'c', 'o', 'n', 'd', '!'}));
    EXPECT_EQ(ReadAll(r.get(), "part"), (Bytes{'k', 'e', 'e', 'p'}));
    // The first bytes stay in the file, unreferenced.
    EXPECT_EQ(0, std::memcmp(file.data() + 92, "first", 5));
}

// A source that claims more bytes than it delivers.
class ShortSource final : public kest_unknown<IGStream> {
public:
    explicit ShortSource(uint32_t claimed, uint32_t real) : claimed_(claimed), real_(real) {}
    uint32_t Read(void* dst, uint32_t count) override {
        // The comparison comes first because real_ - pos_ is unsigned and would wrap once a seek
        // had gone past real_.
        uint32_t n = pos_ < real_ ? std::min(count, real_ - pos_) : 0;
        std::memset(dst, 'r', n);
        pos_ += n;
        return n;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t Seek(uint32_t pos) override {
        pos_ = pos;
        return 0;
    }
    uint32_t GetSize() override { return claimed_; }
    uint32_t GetPos() override { return pos_; }

private:
    uint32_t claimed_, real_, pos_ = 0;
};

// The source claims 100 bytes and gives 30, so the next body starts at 92 + 30 = 122; counting the
// claimed size would put it at 192. The bad entry is recorded with its 30 bytes, and although
// FinishCreate reports the failure, the index is written and the file opens.
TEST_F(ArchiveTest, ShortSourceKeepsLaterOffsetsRight) {
    ref_ptr<IGArchive> a = NewArchive();
    ref_ptr<KestMemStream> out(new KestMemStream());
    ASSERT_EQ(a->BeginCreateOnStream(out.get()), S_OK);
    ref_ptr<IGStream> src(new ShortSource(100, 30));
    EXPECT_EQ(a->AddEntry("short", src.get(), 0), E_FAIL);
    EXPECT_EQ(a->AddEntryFromMemory("next", "NEXT", 4), S_OK);
    EXPECT_EQ(a->FinishCreate(), E_FAIL);  // the archive is incomplete
    Bytes file = StreamBytes(out.get());
    ref_ptr<IGArchive> r = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(r->Open(s.get()), S_OK);
    EXPECT_EQ(ReadAll(r.get(), "short"), Bytes(30, 'r'));
    EXPECT_EQ(ReadAll(r.get(), "next"), (Bytes{'N', 'E', 'X', 'T'}));
}

// With a body of 3 bytes the index starts at 95, which is why changing that byte spoils its CDBD
// mark. Bytes 84 and 88 hold the index's offset and size. In the wrapping case 0xFFFFFFFF plus the
// size comes out as size - 1 in 32 bits, a small number that a plain comparison with the file size
// would let through.
TEST_F(ArchiveTest, DamagedHeadersFailToOpen) {
    Bytes good = Build({{"a", {1, 2, 3}}});
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    };
    const Case cases[] = {
        {"short header", [](Bytes& b) { b.resize(91); }},
        {"wrong magic", [](Bytes& b) { b[17] = '2'; }},
        {"index beyond the end", [](Bytes& b) { KestStoreU32(b.data() + 84, uint32_t(b.size())); }},
        {"index size beyond the end", [](Bytes& b) { KestStoreU32(b.data() + 88, 0xFFFFFFF0u); }},
        {"offset plus size wraps", [](Bytes& b) { KestStoreU32(b.data() + 84, 0xFFFFFFFFu); }},
        {"index not CDBD", [](Bytes& b) { b[95] = 'X'; }},
        {"empty stream", [](Bytes& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case damages a fresh copy, so one damage does not hide another.
        Bytes b = good;
        c.damage(b);
        ref_ptr<IGArchive> a = NewArchive();
        auto s = Over(b);
        EXPECT_EQ(a->Open(s.get()), E_FAIL);
        ref_ptr<IGStream> e;
        // A failed Open must leave the archive without entries, not half open.
        EXPECT_EQ(a->OpenEntry("a", e.out_ptr()), E_FAIL);
    }
}

TEST_F(ArchiveTest, DamagedRecordsFailToOpenEntries) {
    ref_ptr<IGCDBNode> index = NewCDBNode();
    Bytes body(40, 'b');
    // Names are given in upper case because a 2.1 archive looks them up that way, as the
    // lower-case names below show.
    SetRecord(index.get(), "OK", 40, 92);
    SetRecord(index.get(), "SHORT", 4, 92, 11);     // too small to hold the offset
    SetRecord(index.get(), "JUST", 4, 92, 12);      // the two fields are enough
    SetRecord(index.get(), "FAR", 1, 0xFFFFFFFFu);  // offset plus size wraps
    // Placeholders: these two need the size of the finished file, and they must already be in the
    // index when that size is measured.
    SetRecord(index.get(), "END", 0, 0);
    SetRecord(index.get(), "BEYOND", 0, 0);
    index->GetString("TEXT")->SetValue("not binary");
    // Records keep their length, so the file keeps its size when they change.
    const uint32_t n = uint32_t(WithIndex("KestArchiveData2.1", body, index.get()).size());
    // n - 1 is the file's last byte, so a size of 1 just fits and a size of 2 goes one byte too
    // far.
    SetRecord(index.get(), "END", 1, n - 1);
    SetRecord(index.get(), "BEYOND", 2, n - 1);
    Bytes file = WithIndex("KestArchiveData2.1", body, index.get());
    ASSERT_EQ(file.size(), n);
    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(file);
    ASSERT_EQ(a->Open(s.get()), S_OK);
    EXPECT_EQ(ReadAll(a.get(), "ok"), body);
    EXPECT_EQ(ReadAll(a.get(), "just"), Bytes(4, 'b'));
    EXPECT_EQ(ReadAll(a.get(), "end"), Bytes{file.back()});
    for (const char* name : {"short", "text", "far", "beyond"}) {
        ref_ptr<IGStream> e;
        EXPECT_EQ(a->OpenEntry(name, e.out_ptr()), E_FAIL) << name;
        EXPECT_FALSE(e);
    }
}

TEST_F(ArchiveTest, ShortBlockReadsHandOutOnlyDeliveredBytes) {
    Bytes body = Pattern(200000);
    Bytes file = Build({{"e", body}});
    // The archive's stream claims its whole size but fails after 150000
    // bytes of the entry, as a failing disk would.
    class Failing final : public kest_unknown<IGStream> {
    public:
        Failing(Bytes& b, uint32_t limit) : inner_(new KestMemStream(b.data(), uint32_t(b.size()))), limit_(limit) {}
        uint32_t Read(void* dst, uint32_t count) override {
            uint32_t pos = inner_->GetPos();
            if (pos >= limit_) return 0;
            // limit_ counts from the start of the file, header included, so 92 + 150000 lets
            // 150000 bytes of the entry through. A read across the limit is cut short instead of
            // refused.
            return inner_->Read(dst, std::min(count, limit_ - pos));
        }
        uint32_t Write(const void*, uint32_t) override { return 0; }
        uint32_t Seek(uint32_t p) override { return inner_->Seek(p); }
        uint32_t GetSize() override { return inner_->GetSize(); }
        uint32_t GetPos() override { return inner_->GetPos(); }

    private:
        ref_ptr<IGStream> inner_;
        uint32_t limit_;
    };
    Bytes copy = file;
    ref_ptr<IGStream> failing(new Failing(copy, 92 + 150000));
    // An entry stream over it, as OpenEntry makes one.
    ref_ptr<KestArchiveStream2> direct(new KestArchiveStream2(failing.get(), 92, 200000));
    Bytes got(200000, 0xEE);
    // The failure falls inside the entry's second block: the first arrives whole, the second in
    // part, and Read returns the sum of what came.
    uint32_t n = direct->Read(got.data(), 200000);
    EXPECT_EQ(n, 150000u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, body.begin()));
    EXPECT_EQ(got[n], 0xEE);  // nothing written past what was delivered
    EXPECT_EQ(direct->GetPos(), 150000u);
    EXPECT_EQ(direct->Read(got.data(), 10), 0u);
}

// An entry stream can itself carry an archive, since offsets in the inner index count from the
// start of that entry. The body of x is at 92 in inner.dat and so at 92 + 92 = 184 in the outer
// file. The pad entry puts other bytes behind the inner archive, so its end is not the end of the
// outer bodies.
TEST_F(ArchiveTest, ArchivesNestInEntries) {
    Bytes inner = Build({{"x", {'i', 'n'}}});
    Bytes outer = Build({{"inner.dat", inner}, {"pad", Pattern(1000)}});
    ref_ptr<IGArchive> a = NewArchive();
    auto s = Over(outer);
    ASSERT_EQ(a->Open(s.get()), S_OK);
    ref_ptr<IGStream> e;
    ASSERT_EQ(a->OpenEntry("inner.dat", e.out_ptr()), S_OK);
    ref_ptr<IGArchive> in = NewArchive();
    ASSERT_EQ(in->Open(e.get()), S_OK);
    EXPECT_EQ(ReadAll(in.get(), "x"), (Bytes{'i', 'n'}));
}

}  // namespace
