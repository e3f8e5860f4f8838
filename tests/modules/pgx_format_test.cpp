// The PGX container: what is written loads back with its blocks and info.
#include "modules/loader/pgx_format.h"

#include <cstring>

#include "core/byte_order.h"
#include "display/picture_info.h"
#include "modules/loader/loader_common.h"
#include "store/buffer.h"
#include "store/cdb_node.h"
#include "support/loader_fixture.h"

namespace {

using loader_test::Bytes;

// Writes PGX files with WritePgx, loads them through the PGX loader and checks pixels, alpha, info
// blocks and error codes. Gradient supplies pixels that pack well, and InfoTree supplies a saved
// node tree that KestBgInfo later reads from the loaded picture. The damage test starts from one
// plain and one packed file that were written correctly, then changes bytes at fixed offsets, so a
// change to the header layout must be followed there.
class PgxFormatTest : public loader_test::LoaderTestBase {
protected:
    static std::vector<uint32_t> Gradient(uint32_t w, uint32_t h, uint32_t alpha) {
        // The product is taken in size_t, so large sizes do not wrap in 32 bits. The column term
        // stays within the green byte up to x = 85; a width of 64 reaches 189.
        std::vector<uint32_t> px(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) px[size_t(y) * w + x] = alpha << 24 | (x * 3) << 8 | (y & 0xFF);
        return px;
    }
    static std::vector<uint8_t> InfoTree() {
        ref_ptr<IGCDBNode> info = NewCDBNode();
        info->GetLong("PgxInfo/num")->SetValue(4);
        info->GetLong("PgxInfo/width")->SetValue(16);
        info->GetLong("PgxInfo/height")->SetValue(8);
        IGCDBDataLongArray* r = info->GetLongArray("LayerInfo/hit/0/rect");
        // The value comes first and the index second, so the rect becomes 1, 3, 5, 7 and its right
        // edge is 5.
        for (int i = 0; i < 4; ++i) r->SetValue(i * 2 + 1, i);
        IGBuffer* raw = nullptr;
        info->SaveToBuffer(&raw);
        ref_ptr<IGBuffer> b;
        b.attach(raw);
        // The bytes are copied out while b still holds the buffer, so the result does not depend
        // on it afterwards.
        return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize());
    }
};

TEST_F(PgxFormatTest, PackedAndPlainFilesLoadBackWithTheirBlocks) {
    const std::vector<uint32_t> px = Gradient(64, 8, 0x80);
    for (bool pack : {false, true}) {
        Bytes file;
        std::string error;
        ASSERT_TRUE(WritePgx(64, 8, true, px.data(), {{"info", InfoTree()}, {"note", {'h', 'i'}}}, pack, file, error));
        // Masked, because the alpha flag shares this 16-bit field and is set here in both rounds.
        EXPECT_EQ(GetLE16(file.data() + 10) & kPgxPacked, pack ? kPgxPacked : 0);
        ref_ptr<IGBg> bg;
        ASSERT_EQ(LoadWith(CLSID_KestBgLoaderPgx, file, bg), S_OK) << pack;
        EXPECT_TRUE(bg->HasAlpha());
        EXPECT_EQ(Pixels(bg.get()), px);
        int32_t count = 0;
        bg->GetInfoCount(&count);
        EXPECT_EQ(count, 2);
        // The info block is the picture's info node: frames and layers read.
        KestBgInfo info(bg.get());
        EXPECT_EQ(info.GetFrameCount(), 4);
        RECT r;
        info.GetFrameRect(3, &r);
        // Four frames of 16 side by side fill the width of 64, so frame 3 starts at 3 * 16 = 48.
        EXPECT_EQ(r.left, 48);
        ASSERT_EQ(info.GetLayerRect("hit", 0, &r), S_OK);
        EXPECT_EQ(r.right, 5);
    }
    // Data that do not shrink are stored plain even when packing was asked.
    std::vector<uint32_t> noise(16);
    // An odd multiplier modulo 2^32 gives 16 different values with little to repeat.
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint32_t(i * 2654435761u);
    Bytes file;
    std::string error;
    ASSERT_TRUE(WritePgx(4, 4, false, noise.data(), {}, true, file, error));
    ref_ptr<IGBg> bg;
    ASSERT_EQ(LoadWith(CLSID_KestBgLoaderPgx, file, bg), S_OK);
    EXPECT_FALSE(bg->HasAlpha());
    // Top bytes come back as written even without the alpha flag: the first pixel is 0, not
    // 0xFF000000.
    EXPECT_EQ(Pixels(bg.get()), noise);
    EXPECT_FALSE(WritePgx(0, 4, false, noise.data(), {}, false, file, error));
}

TEST_F(PgxFormatTest, DamagedFilesFailWithTheirCodes) {
    const std::vector<uint32_t> px = Gradient(8, 8, 0xFF);
    Bytes plain, packed;
    std::string error;
    ASSERT_TRUE(WritePgx(8, 8, false, px.data(), {{"a", {1, 2, 3}}}, false, plain, error));
    ASSERT_TRUE(WritePgx(8, 8, false, px.data(), {}, true, packed, error));
    // Takes the file by value, so plain and packed stay intact for the next case. The last
    // parameter is the field's size in bytes, 2 or 4, not a picture width.
    auto patched = [](Bytes f, size_t at, uint32_t v, int width = 4) {
        if (width == 2)
            PutLE16(f.data() + at, uint16_t(v));
        else
            PutLE32(f.data() + at, v);
        return f;
    };
    Bytes cut = plain;
    cut.pop_back();
    Bytes trailing = plain;
    trailing.push_back(0);
    Bytes packed_cut = packed;
    packed_cut.resize(packed_cut.size() - 2);
    // Offset 24 holds the length of the pixel data. This file has no blocks, so that is everything
    // after the header; correcting it makes the lengths agree and leaves the fault to be found in
    // the packed data itself.
    packed_cut = patched(packed_cut, 24, uint32_t(packed_cut.size() - kPgxHeaderSize));
    struct Case {
        const char* what;
        Bytes file;
        HRESULT want;
    } cases[] = {
        {"cut short", cut, KEST_E_PICTURE_DAMAGED},
        {"trailing bytes", trailing, KEST_E_PICTURE_DAMAGED},
        {"other version", patched(plain, 8, 2, 2), KEST_E_PICTURE_UNSUPPORTED},
        {"unknown flag", patched(plain, 10, 4, 2), KEST_E_PICTURE_UNSUPPORTED},
        {"zero width", patched(plain, 12, 0), KEST_E_PICTURE_SIZE},
        {"over the cap", patched(plain, 16, kMaxBgSide + 1), KEST_E_PICTURE_SIZE},
        {"block count beyond the file", patched(plain, 20, 0xFFFFFFFFu), KEST_E_PICTURE_DAMAGED},
        {"block size beyond the file", patched(plain, kPgxHeaderSize + 3, 0x7FFFFFFFu), KEST_E_PICTURE_DAMAGED},
        {"empty block name", patched(plain, kPgxHeaderSize, 0, 2), KEST_E_PICTURE_DAMAGED},
        {"packed data cut", packed_cut, KEST_E_PICTURE_DAMAGED},
        {"packed size promising too much", patched(patched(packed, 12, 4096), 16, 4096), KEST_E_PICTURE_DAMAGED},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(CLSID_KestBgLoaderPgx, c.file, bg), c.want) << c.what;
        // A refused file must also leave no picture behind, whichever check refused it.
        EXPECT_FALSE(bg.get()) << c.what;
    }
}

}  // namespace
