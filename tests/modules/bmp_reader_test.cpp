// Our bitmap reader: the layouts it reads and the damage it refuses.
#include "modules/loader/bmp_reader.h"

#include <cstring>

#include "core/byte_order.h"
#include "modules/loader/loader_common.h"
#include "support/loader_fixture.h"

namespace {

using loader_test::Bytes;

// Builds small bitmap files in memory, loads them through the BMP loader and compares the outcome
// with pixels or error codes worked out by hand. A test fills a BmpSpec, MakeBmp turns it into
// bytes, and then either Decode returns the pixels or LoadWith is called directly to see the code.
// MakeBmp checks nothing, so a spec may contradict itself, which is how several of the damaged
// files are made. The reading tests change one spec step by step, so an expectation also depends
// on fields set earlier.
struct BmpSpec {
    int32_t width = 2, height = 2;  // negative height: top-down
    uint16_t bpp = 24;
    uint32_t compression = 0;
    uint32_t header = 40;
    std::vector<uint32_t> palette;  // 0x00RRGGBB
    std::vector<uint32_t> masks;    // r, g, b[, a]
    Bytes rows;                     // as stored, padded
};

// Both headers start zeroed, so a field not set here reads as 0. The rows are appended untouched:
// their padding and order are up to the test.
Bytes MakeBmp(const BmpSpec& s) {
    Bytes f(14 + s.header, 0);
    f[0] = 'B';
    f[1] = 'M';
    uint8_t* h = f.data() + 14;
    PutLE32(h, s.header);
    // The 12-byte header has 16-bit sizes, which moves the depth to offset 10, and no compression
    // or palette count. A height of -1 would be stored as 65535, so specs with this header need a
    // positive one.
    if (s.header == 12) {
        PutLE16(h + 4, uint16_t(s.width));
        PutLE16(h + 6, uint16_t(s.height));
        PutLE16(h + 8, 1);
        PutLE16(h + 10, s.bpp);
    } else {
        PutLE32(h + 4, uint32_t(s.width));
        PutLE32(h + 8, uint32_t(s.height));
        PutLE16(h + 12, 1);
        PutLE16(h + 14, s.bpp);
        PutLE32(h + 16, s.compression);
        PutLE32(h + 32, uint32_t(s.palette.size()));
        // Longer headers hold the masks themselves from offset 40, so they must have the room:
        // four masks end at byte 56, well inside 108.
        if (s.header > 40)
            for (size_t i = 0; i < s.masks.size(); ++i) PutLE32(h + 40 + 4 * i, s.masks[i]);
    }
    // A 40-byte header ends before the masks, so they follow it and push the pixels back: three
    // masks put the pixel offset at 14 + 40 + 12 = 66.
    if (s.header == 40)
        for (uint32_t m : s.masks) {
            uint8_t b[4];
            PutLE32(b, m);
            f.insert(f.end(), b, b + 4);
        }
    for (uint32_t c : s.palette) {
        // Entries are stored blue first: 0x112233 becomes 33 22 11.
        uint8_t b[4] = {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), 0};
        f.insert(f.end(), b, b + (s.header == 12 ? 3 : 4));
    }
    // Must run before the rows are appended, as the size so far is the pixel offset. The total at
    // offset 2 has to wait until they are in.
    PutLE32(f.data() + 10, uint32_t(f.size()));
    f.insert(f.end(), s.rows.begin(), s.rows.end());
    PutLE32(f.data() + 2, uint32_t(f.size()));
    return f;
}

class BmpReaderTest : public loader_test::LoaderTestBase {
protected:
    // A failed load is reported here and gives an empty list, so the caller's comparison fails too
    // instead of a null picture being read. In that case alpha is left as it was.
    std::vector<uint32_t> Decode(const Bytes& file, bool* alpha = nullptr) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(CLSID_KestBgLoaderBmp, file, bg), S_OK);
        if (!bg.get()) return {};
        if (alpha) *alpha = bg->HasAlpha();
        return Pixels(bg.get());
    }
};

TEST_F(BmpReaderTest, ReadsEachDepthBottomUpAndTopDown) {
    BmpSpec s;
    // 24 bits, bottom row first, rows padded to 4 bytes.
    s.rows = {1, 2, 3, 4, 5, 6, 0, 0, 10, 20, 30, 40, 50, 60, 0, 0};
    // Starts as the opposite of the expected answer, so a false afterwards must have come from the
    // picture.
    bool alpha = true;
    // The second stored row is the top one: its bytes 10, 20, 30 are blue, green, red and give
    // 0xFF1E140A.
    EXPECT_EQ(Decode(MakeBmp(s), &alpha),
              (std::vector<uint32_t>{0xFF1E140Au, 0xFF3C3228u, 0xFF030201u, 0xFF060504u}));
    EXPECT_FALSE(alpha);
    s.height = -2;
    EXPECT_EQ(Decode(MakeBmp(s)), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u, 0xFF1E140Au, 0xFF3C3228u}));

    // 1, 4 and 8 bits through the palette; an index beyond it is black.
    BmpSpec p;
    p.width = 3;
    p.height = -1;
    p.bpp = 1;
    p.palette = {0x112233, 0x445566};
    // The highest bit is the leftmost pixel: 0xA0 is 1010 0000.
    p.rows = {0xA0, 0, 0, 0};  // 1 0 1
    EXPECT_EQ(Decode(MakeBmp(p)), (std::vector<uint32_t>{0xFF445566u, 0xFF112233u, 0xFF445566u}));
    p.bpp = 4;
    p.rows = {0x10, 0x50, 0, 0};  // 1 0 5
    EXPECT_EQ(Decode(MakeBmp(p)), (std::vector<uint32_t>{0xFF445566u, 0xFF112233u, 0xFF000000u}));
    p.bpp = 8;
    p.rows = {1, 1, 0, 0};
    EXPECT_EQ(Decode(MakeBmp(p)), (std::vector<uint32_t>{0xFF445566u, 0xFF445566u, 0xFF112233u}));
    // The old core header: three-byte palette entries.
    p.header = 12;
    p.height = 1;
    EXPECT_EQ(Decode(MakeBmp(p)), (std::vector<uint32_t>{0xFF445566u, 0xFF445566u, 0xFF112233u}));
}

TEST_F(BmpReaderTest, SixteenAndThirtyTwoBitsWithAndWithoutMasks) {
    BmpSpec s;
    s.width = 1;
    s.height = 1;
    s.bpp = 16;
    // The word is 0x7C1F. A full 31 must widen to 255, where a bare shift by 3 would stop at 248.
    s.rows = {0x1F, 0x7C, 0, 0};  // 555: red 31, blue 31
    EXPECT_EQ(Decode(MakeBmp(s)), (std::vector<uint32_t>{0xFFFF00FFu}));
    s.compression = 3;
    s.masks = {0xF800, 0x07E0, 0x001F};  // 565
    s.rows = {0xE0, 0x07, 0, 0};
    EXPECT_EQ(Decode(MakeBmp(s)), (std::vector<uint32_t>{0xFF00FF00u}));

    // 32 bits without masks keep no alpha; a V4 header's alpha mask gives it.
    BmpSpec w;
    w.width = 1;
    w.height = 1;
    w.bpp = 32;
    // Read as one little-endian word this is 0x40302010, so the top byte 0x40 is either replaced
    // by 0xFF or kept as alpha.
    w.rows = {0x10, 0x20, 0x30, 0x40};
    bool alpha = true;
    EXPECT_EQ(Decode(MakeBmp(w), &alpha), (std::vector<uint32_t>{0xFF302010u}));
    EXPECT_FALSE(alpha);
    w.header = 108;
    w.compression = 3;
    w.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    EXPECT_EQ(Decode(MakeBmp(w), &alpha), (std::vector<uint32_t>{0x40302010u}));
    EXPECT_TRUE(alpha);
}

TEST_F(BmpReaderTest, DamagedAndUnsupportedFilesFailWithTheirCodes) {
    BmpSpec ok;
    // Two rows of 6 bytes padded to 8: exactly what a 2 x 2 picture needs, so dropping one byte is
    // already too short.
    ok.rows = Bytes(16, 7);
    struct Case {
        const char* what;
        Bytes file;
        HRESULT want;
    };
    auto with = [&](auto change) {
        BmpSpec s = ok;
        change(s);
        return MakeBmp(s);
    };
    Bytes cut = MakeBmp(ok);
    cut.resize(cut.size() - 1);
    Bytes far_offset = MakeBmp(ok);
    // Close to the 32-bit limit on purpose: adding the 16 bytes of pixels in 32 bits would wrap to
    // 0 and seem to fit.
    PutLE32(far_offset.data() + 10, 0xFFFFFFF0u);
    // The size cases also lack pixel data, so their code shows that the size is judged first. The
    // broken mask 0xF0F0 has a gap between its bits; its 32-bit rows still need just 16 bytes, so
    // only the masks are at fault.
    Case cases[] = {
        {"pixels cut short", cut, KEST_E_PICTURE_DAMAGED},
        {"pixel offset beyond the file", far_offset, KEST_E_PICTURE_DAMAGED},
        {"zero width", with([](BmpSpec& s) { s.width = 0; }), KEST_E_PICTURE_SIZE},
        {"over the cap", with([](BmpSpec& s) { s.width = kMaxBgSide + 1; }), KEST_E_PICTURE_SIZE},
        {"lowest height", with([](BmpSpec& s) { s.height = INT32_MIN; }), KEST_E_PICTURE_SIZE},
        {"huge but in the cap", with([](BmpSpec& s) { s.width = s.height = kMaxBgSide; }), KEST_E_PICTURE_DAMAGED},
        {"run-length", with([](BmpSpec& s) { s.compression = 1; s.bpp = 8; }), KEST_E_PICTURE_UNSUPPORTED},
        {"odd depth", with([](BmpSpec& s) { s.bpp = 7; }), KEST_E_PICTURE_DAMAGED},
        {"broken mask", with([](BmpSpec& s) { s.bpp = 32; s.compression = 3; s.masks = {0xF0F0, 0xFF00, 0xFF}; }),
         KEST_E_PICTURE_DAMAGED},
        {"masks beyond the file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0,
                                        1, 0, 0, 0, 1, 0, 32, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         KEST_E_PICTURE_DAMAGED},
        {"header beyond the file", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0}, KEST_E_PICTURE_DAMAGED},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(CLSID_KestBgLoaderBmp, c.file, bg), c.want) << c.what;
        EXPECT_FALSE(bg.get()) << c.what;
    }
}

}  // namespace
