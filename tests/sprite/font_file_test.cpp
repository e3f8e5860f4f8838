/*
 * Writes GFNT font files with a KestFont, damages or reloads them, and checks what the loader
 * makes of each. Glyphs come from a rendered face or a custom picture, pass through the writer
 * into a temporary file, and return through a memory stream or a path to be compared with the
 * source. The layout under test is a 28-byte header, 20-byte index entries in code order, then the
 * glyph data, raw or packed. Several tests patch single fields by byte offset, so they depend on
 * that layout and on the entry order of the small three-glyph file.
 */
#include "sprite/font_file.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>

#include "sprite/support/font_fixture.h"
#include "store/lzss.h"
#include "platform/text_codec.h"
#include "store/stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A path that cannot be opened gives an empty vector instead of an error, so callers check the
// size before they index into the header.
Bytes ReadBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Reads the little-endian data size at bytes 24 to 27 of the header without a bounds check; the
// buffer must hold at least 28 bytes.
uint32_t DataSize(const Bytes& b) { return uint32_t(b[24]) | uint32_t(b[25]) << 8 | uint32_t(b[26]) << 16 | uint32_t(b[27]) << 24; }

// Stores the low byte first whatever the host's byte order: 0xFFFB becomes FB FF. Both positions
// must already exist, since the buffer is not grown.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// The low half goes first, so the four bytes end up little-endian: a count of 4 is stored as 04 00
// 00 00.
void Put32(Bytes& b, size_t at, uint32_t v) {
    Put16(b, at, uint16_t(v));
    Put16(b, at + 2, uint16_t(v >> 16));
}

class GfntFile : public FontTest {
protected:
    // Some tests ask for a path at which no file may appear, so the result of remove is ignored.
    void TearDown() override {
        for (const std::string& p : made_) std::remove(p.c_str());
    }
    // The path is recorded before anything is written, so the file is removed even when a failed
    // ASSERT leaves the test early.
    std::string Temp(const char* name) {
        made_.push_back(TempPath(name));
        return made_.back();
    }
    // The by-value buffer lives until the load returns, so the stream's bytes stay valid
    // throughout. It may be empty, which gives a stream of size 0.
    static HRESULT LoadBytes(IGFont* font, Bytes bytes) {
        ref_ptr<KestMemStream> s(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
        return font->LoadFontFile(s.get());
    }
    // A file of three glyphs: two rendered (packed), one incompressible (raw).
    Bytes SmallFile() {
        auto font = Gothic(16);
        auto pic = NewBg(5, 7, true, false);
        // The fixed seed gives the same noise on each run, so whether this glyph packs does not
        // change between runs.
        std::mt19937 rng(7);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 5; ++x) pic->GetRows()[y][x] = (rng() & 0xFF) << 24;
        font->SetCustomGlyph(0x43, pic.get(), nullptr);
        std::string path = Temp("small.gfnt");
        // The codes are passed out of order on purpose; the index comes out as 0x41, 0x43, 0x82A0.
        // EXPECT is used because a gtest ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(font->WriteGlyphs(path.c_str(), {0x43, 0x82A0, 0x41}, nullptr), 1);
        return ReadBytes(path);
    }
    // Entry i starts at kEntry0 + 20 * i. Within an entry the tests patch the advance at +2, the
    // height at +4, the data offset at +12 and the stored size at +16.
    static constexpr size_t kEntry0 = kFontFileHeaderSize;

    std::vector<std::string> made_;
};

TEST_F(GfntFile, WritesTheLayoutAndLoadsEveryByteBack) {
    auto font = Gothic(24);
    // 40 x 30 random alpha values make 1200 bytes that do not compress, which forces one raw entry
    // among the packed ones.
    auto pic = NewBg(40, 30, true, false);
    std::mt19937 rng(3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) pic->GetRows()[y][x] = (rng() & 0xFF) << 24 | 0xFFFFFF;
    font->SetCustomGlyph(0x8740, pic.get(), nullptr);
    // Unsorted, to show that the writer sorts. Seven codes are asked for, but the last has no
    // glyph, so six entries are expected.
    const std::vector<uint16_t> codes = {0x82A0, 0x20, 0x8140, 0x41, 0x8740, 0x889F, 0x8794 /* no glyph */};
    std::string path = Temp("round.gfnt");
    std::vector<uint16_t> left_out;
    ASSERT_EQ(font->WriteGlyphs(path.c_str(), codes, &left_out), 1);
    // A code without a glyph is skipped silently; the list is for glyphs that exist but cannot be
    // stored.
    EXPECT_TRUE(left_out.empty());
    // access returns 0 for an existing path, so a nonzero result shows that no .tmp file remains
    // beside the finished one.
    EXPECT_NE(access((path + ".tmp").c_str(), F_OK), 0);

    Bytes bytes = ReadBytes(path);
    ASSERT_GE(bytes.size(), 28u);
    // Four bytes of magic, sixteen of class id, then the entry count 6 in little-endian order.
    const uint8_t head[] = {'G', 'F', 'N', 'T', 0x50, 0x31, 0x54, 0x07, 0xE5, 0x28, 0xB1, 0x42,
                            0xAD, 0x29, 0x6E, 0x73, 0xE4, 0x34, 0x49, 0xC5, 6, 0, 0, 0};
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 24), Bytes(std::begin(head), std::end(head)));

    ref_ptr<KestMemStream> stream(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
    std::vector<KestFontFileIndex> entries;
    uint32_t data_size = 0;
    ASSERT_EQ(ReadFontFileIndex(stream.get(), &entries, &data_size), S_OK);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(bytes.size(), 28u + 6u * 20u + data_size);
    uint32_t offset = 0;
    int packed = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const KestFontFileIndex& e = entries[i];
        if (i) {
            EXPECT_LT(entries[i - 1].code, e.code);  // code order
        }
        // Data blocks follow each other in index order with no gaps, so each offset is the sum of
        // the sizes before it and the final sum is the data size.
        EXPECT_EQ(e.offset, offset);
        offset += e.size;
        // Unpacked data takes one byte per pixel, so its length is advance times height.
        const uint32_t raw = uint32_t(e.advance) * uint32_t(e.height);
        if (e.flags & kFontFilePacked) {
            ++packed;
            // Packing is kept only when it saves more than a fifth: 1200 raw bytes would have to
            // pack to fewer than 960.
            EXPECT_LT(e.size, 8 * raw / 10);
        } else {
            EXPECT_EQ(e.size, raw);
        }
    }
    EXPECT_EQ(offset, data_size);
    EXPECT_GE(packed, 3);
    EXPECT_LT(packed, 6);  // the noise glyph stays raw

    ref_ptr<KestFont> loaded(new KestFont);
    ASSERT_EQ(loaded->LoadFontFileByName(path.c_str()), S_OK);
    // The code without a glyph is included too: the loaded font must fail on it with the same
    // result as the source font.
    for (uint16_t code : codes) {
        Glyph want = Alpha(font.get(), code);
        Glyph got = Alpha(loaded.get(), code);
        ASSERT_EQ(got.hr, want.hr) << std::hex << code;
        EXPECT_EQ(got.alpha, want.alpha) << std::hex << code;
        EXPECT_EQ(std::vector<int16_t>(got.m, got.m + 5), std::vector<int16_t>(want.m, want.m + 5));
        int16_t m[kGlyphMetricCount];
        auto bg = Picture(loaded.get(), code, m);
        if (want.hr == S_OK) {
            ASSERT_TRUE(bg);
            // The file keeps only alpha; a loaded picture gets white as its colour in each pixel,
            // checked here on the first.
            EXPECT_EQ(bg->GetRows()[0][0], uint32_t(want.alpha[0]) << 24 | 0xFFFFFF);
        }
    }
}

TEST_F(GfntFile, AFileFontHasNoCellAndNoFallback) {
    auto font = Gothic(16);
    ASSERT_EQ(LoadBytes(font.get(), SmallFile()), S_OK);
    // The font was 16 high before the load; with a file in place the cell reads as 0 x 0 and the
    // face is out of use.
    EXPECT_EQ(font->GetCellSize()->cx, 0);
    EXPECT_EQ(font->GetCellSize()->cy, 0);
    EXPECT_FALSE(font->UsesGdi());
    EXPECT_FALSE(font->UsesGdiFor(0x41));
    EXPECT_EQ(Alpha(font.get(), 0x41).hr, S_OK);
    // The face has these; the file does not.
    EXPECT_EQ(Alpha(font.get(), 0x42).hr, E_FAIL);
    EXPECT_EQ(Alpha(font.get(), 0x82A2).hr, E_FAIL);
    EXPECT_EQ(Alpha(font.get(), 0).hr, E_FAIL);
    // SetFont drops the file.
    font->SetFont(16, nullptr, 4);
    EXPECT_TRUE(font->UsesGdi());
    // 0x42 failed while the file was loaded, so its success here shows that the face draws again.
    EXPECT_EQ(Alpha(font.get(), 0x42).hr, S_OK);
}

TEST_F(GfntFile, DamagedFilesAreRefusedAndLeaveTheFontReset) {
    const Bytes good = SmallFile();
    // Confirms three entries and the exact length, on which the byte offsets used below rest.
    ASSERT_EQ(good.size(), 28u + 3 * 20u + DataSize(good));
    // Entries: 0x41 (packed), 0x43 (raw 5 x 7), 0x82A0 (packed).
    const size_t raw_entry = kEntry0 + 20;
    // Each case breaks one rule in a copy of the good file. The raw entry holds 35 bytes, so
    // offset 0xFFFFFFF0 plus 35 wraps in 32 bits to 19 and would look in range. A count of
    // 0xFFFFFFFF times 20 wraps likewise. An advance of 6 calls for 42 bytes where 35 are stored.
    // The cut to 78 bytes ends inside the third entry, as the index runs to byte 88.
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"short header", [](Bytes& b) { b.resize(27); }},
        {"bad magic", [](Bytes& b) { b[3] = 'X'; }},
        {"bad class id", [](Bytes& b) { b[19] ^= 1; }},
        {"truncated index", [](Bytes& b) { b.resize(28 + 50); }},
        {"truncated data", [](Bytes& b) { b.pop_back(); }},
        {"count past the end", [](Bytes& b) { Put32(b, 20, 4); }},
        {"huge count", [](Bytes& b) { Put32(b, 20, 0xFFFFFFFF); }},
        {"huge data size", [](Bytes& b) { Put32(b, 24, 0x7FFFFFFF); }},
        {"offset past the data", [&](Bytes& b) { Put32(b, raw_entry + 12, DataSize(b) - 10); }},
        {"offset wraps", [&](Bytes& b) { Put32(b, raw_entry + 12, 0xFFFFFFF0); }},
        {"negative advance", [&](Bytes& b) { Put16(b, raw_entry + 2, 0xFFFB); }},
        {"negative height", [&](Bytes& b) { Put16(b, raw_entry + 4, 0x8000); }},
        {"huge advance", [&](Bytes& b) { Put16(b, kEntry0 + 2, 5000); }},
        {"raw size not advance x height", [&](Bytes& b) { Put16(b, raw_entry + 2, 6); }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        auto font = Gothic(16);
        // 0x41 gets a custom glyph and is also in the good file, so its E_FAIL after the bad load
        // shows that neither source survives the reset.
        font->SetCustomGlyph(0x41, NewBg(3, 3, true, false).get(), nullptr);
        // The good file goes in first so that the bad load has something to discard.
        ASSERT_EQ(LoadBytes(font.get(), good), S_OK) << c.name;
        EXPECT_EQ(LoadBytes(font.get(), bad), E_FAIL) << c.name;
        // Reset: no file, no face, the default description.
        EXPECT_TRUE(font->UsesGdi()) << c.name;
        EXPECT_EQ(Alpha(font.get(), 0x41).hr, E_FAIL) << c.name;
        EXPECT_STREQ(font->GetFaceName(), SJIS("ＭＳ ゴシック"));
        EXPECT_EQ(font->GetCellSize()->cy, 0);
    }
}

TEST_F(GfntFile, APackedEntryThatDoesNotUnpackFailsItsCodeOnly) {
    Bytes bad = SmallFile();
    // 0x41's data: cut its stored size to 1 byte, so it unpacks short.
    Put16(bad, kEntry0 + 16, 1);
    auto font = Gothic(16);
    // The shortened entry still lies inside the data, so the index is accepted and the damage
    // shows only when the glyph's pixels are asked for.
    ASSERT_EQ(LoadBytes(font.get(), bad), S_OK);
    EXPECT_EQ(Alpha(font.get(), 0x41).hr, E_FAIL);
    EXPECT_FALSE(Picture(font.get(), 0x41));
    int16_t m[kGlyphMetricCount];
    EXPECT_EQ(font->GetGlyphImage(0x41, nullptr, m), S_OK);  // the index alone still measures
    // The other entries keep their own offsets and sizes, so they still unpack.
    EXPECT_EQ(Alpha(font.get(), 0x43).hr, S_OK);
    EXPECT_EQ(Alpha(font.get(), 0x82A0).hr, S_OK);
}

TEST_F(GfntFile, TheWriterLeavesOutWhatCannotBeStored) {
    auto font = Gothic(16);
    // 300 x 300 bytes of noise: over 65535 bytes raw, and it does not pack.
    auto noise = NewBg(300, 300, true, false);
    std::mt19937 rng(11);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x) noise->GetRows()[y][x] = rng() << 24;
    font->SetCustomGlyph(0x42, noise.get(), nullptr);
    // Metrics that do not describe the picture cannot be written either.
    const int16_t wrong[kGlyphMetricCount] = {4, 4, 3, 0, 4};
    font->SetCustomGlyph(0x44, NewBg(5, 5, true, false).get(), wrong);
    std::string path = Temp("left.gfnt");
    std::vector<uint16_t> left_out;
    // Leaving glyphs out is not a failure: the write still returns 1 and the two codes are
    // reported through the list.
    ASSERT_EQ(font->WriteGlyphs(path.c_str(), {0x41, 0x42, 0x43, 0x44}, &left_out), 1);
    EXPECT_EQ(left_out, (std::vector<uint16_t>{0x42, 0x44}));
    ref_ptr<KestFont> loaded(new KestFont);
    ASSERT_EQ(loaded->LoadFontFileByName(path.c_str()), S_OK);
    EXPECT_EQ(Alpha(loaded.get(), 0x41).hr, S_OK);
    EXPECT_EQ(Alpha(loaded.get(), 0x42).hr, E_FAIL);
    EXPECT_EQ(Alpha(loaded.get(), 0x43).hr, S_OK);
}

TEST_F(GfntFile, WriteFontFileSelectionsAndFailures) {
    std::string path = Temp("all.gfnt");
    auto font = Gothic(16);
    // Only selection 0 names codes.
    EXPECT_EQ(font->WriteFontFile(path.c_str(), 1), E_FAIL);
    EXPECT_EQ(font->WriteFontFile(path.c_str(), -1), E_FAIL);
    // A refused selection must not leave even an empty file behind.
    EXPECT_NE(access(path.c_str(), F_OK), 0);

    // Selection 0 on a file font writes back exactly its glyphs.
    ASSERT_EQ(LoadBytes(font.get(), SmallFile()), S_OK);
    EXPECT_EQ(font->WriteFontFile(path.c_str(), 0), 1);
    ref_ptr<KestFont> again(new KestFont);
    ASSERT_EQ(again->LoadFontFileByName(path.c_str()), S_OK);
    // Both fonts hold the same three glyphs, so equal alpha shows that a load and a rewrite lose
    // nothing.
    for (int code : {0x41, 0x43, 0x82A0}) EXPECT_EQ(Alpha(again.get(), code).alpha, Alpha(font.get(), code).alpha);

    // Nothing to write, or nowhere to write it: E_FAIL and no file.
    ref_ptr<KestFont> empty(new KestFont);
    empty->SetFont(0, nullptr, 4);
    std::string none = Temp("none.gfnt");
    EXPECT_EQ(empty->WriteGlyphs(none.c_str(), {0x41}, nullptr), E_FAIL);
    EXPECT_NE(access(none.c_str(), F_OK), 0);
    EXPECT_EQ(Gothic(16)->WriteGlyphs("/nonexistent-dir/x.gfnt", {0x41}, nullptr), E_FAIL);
    EXPECT_EQ(Gothic(16)->WriteGlyphs(nullptr, {0x41}, nullptr), E_FAIL);
}

TEST_F(GfntFile, SelectionZeroCoversPrintableAndLegalCodes) {
    std::vector<uint16_t> all = KestFont::AllCodes();
    auto has = [&](uint16_t c) { return std::binary_search(all.begin(), all.end(), c); };
    // binary_search needs sorted input, so the order is checked before the lookups below rely on
    // it.
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    for (uint16_t c : {0x20, 0x41, 0x7E, 0xA1, 0xDF, 0x8140, 0x82A0, 0x889F, 0xEAA4, 0xFC4B}) EXPECT_TRUE(has(c)) << c;
    // The rejected two-byte codes each break a Shift-JIS rule: trail bytes 0x7F, 0x30 and 0xFD are
    // not legal, and 0xA0 and 0xFD are not lead bytes.
    for (uint16_t c : {0x00, 0x1F, 0x7F, 0x817F, 0x8130, 0x81FD, 0xA040, 0xFD40}) EXPECT_FALSE(has(c)) << c;
}

TEST_F(GfntFile, MissingFilesFailByName) {
    auto font = Gothic(16);
    EXPECT_EQ(font->LoadFontFileByName("no/such/font.gfnt"), E_FAIL);
    // A failed open resets the font just as a damaged file does: it is back on GDI but without a
    // face, so the next lookup fails.
    EXPECT_TRUE(font->UsesGdi());
    EXPECT_EQ(Alpha(font.get(), 0x41).hr, E_FAIL);  // reset
    EXPECT_EQ(font->LoadFontFileByName(nullptr), E_FAIL);
    EXPECT_EQ(font->LoadFontFile(nullptr), E_FAIL);
}

TEST_F(GfntFile, TheCommittedFontsLoad) {
    for (const char* name : {"ipag16.gfnt", "ipag24.gfnt"}) {
        ref_ptr<KestFont> font(new KestFont);
        std::string path = std::string(BRUME_TEST_DATA) + "/fonts/" + name;
        ASSERT_EQ(font->LoadFontFileByName(path.c_str()), S_OK) << name;
        // The digit after "ipag" tells the two names apart: '1' for 16, otherwise 24.
        const int size = name[4] == '1' ? 16 : 24;
        for (const char* text : {SJIS("終了してもよろしいですか？"), "Hello, world.", SJIS("「」、。ー")}) {
            for (const char* p = text; *p;) {
                // The cast keeps bytes above 0x7F from turning negative where char is signed.
                int code = static_cast<unsigned char>(*p++);
                // A lead byte is joined with the next one, so 0x82 and 0xA0 give 0x82A0. The trail
                // byte is read unchecked, so the texts must not end in half a character.
                if (platform::IsSjisLead(static_cast<unsigned char>(code))) code = code << 8 | static_cast<unsigned char>(*p++);
                Glyph g = Alpha(font.get(), code);
                ASSERT_EQ(g.hr, S_OK) << name << " " << std::hex << code;
                EXPECT_EQ(g.m[kGlyphHeight], size);
            }
        }
    }
}

}  // namespace
