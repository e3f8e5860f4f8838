// Alpha maps from pictures and through "AMAP" files.
#include "display/alpha_map.h"

#include <cstring>
#include <vector>

#include "core/byte_order.h"
#include "display/support/bg_helpers.h"
#include "store/buffer.h"
#include "store/lzss.h"
#include "store/stream.h"

namespace {

// Supplies maps, streams and hand-made files to the tests. File and Packed are separate so that a
// test can put header fields over data they do not agree with.
class AlphaMapTest : public BgTestBase {
protected:
    ref_ptr<IGAlphaMap> NewMap() {
        ref_ptr<IGAlphaMap> map;
        // An EXPECT is used because the fatal ASSERT forms cannot appear in a function that
        // returns a value.
        EXPECT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestAlphaMap, map.out_ptr()), S_OK);
        return map;
    }
    static ref_ptr<IGStream> StreamOf(const std::vector<uint8_t>& bytes) {
        ref_ptr<IGStream> s(new KestMemStream());
        if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
        // Writing leaves the position at the end, so it is set back for the reader.
        s->Seek(0);
        return s;
    }
    // Reads the whole stream wherever it stood before and leaves it at the end.
    static std::vector<uint8_t> BytesOf(IGStream* s) {
        std::vector<uint8_t> out(s->GetSize());
        s->Seek(0);
        s->Read(out.data(), uint32_t(out.size()));
        return out;
    }
    // A file with the given header fields over packed data.
    static std::vector<uint8_t> File(uint16_t w, uint16_t h, uint32_t packed_size, uint32_t raw_size,
                                     const std::vector<uint8_t>& data) {
        // The header is 20 zeroed bytes: the magic at 0, width at 4, height at 6, the constant 8
        // at 8, packed size at 12 and raw size at 16. Bytes 10 and 11 stay zero.
        std::vector<uint8_t> f(20);
        std::memcpy(f.data(), "AMAP", 4);
        PutLE16(&f[4], w);
        PutLE16(&f[6], h);
        PutLE16(&f[8], 8);
        PutLE32(&f[12], packed_size);
        PutLE32(&f[16], raw_size);
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
    static std::vector<uint8_t> Packed(const std::vector<uint8_t>& raw) {
        ref_ptr<IGBuffer> b = CompressToBuffer(raw.data(), uint32_t(raw.size()));
        // The bytes are copied out because the buffer is released when this function returns.
        return std::vector<uint8_t>(b->GetData(), b->GetData() + b->GetSize());
    }
};

TEST_F(AlphaMapTest, BrightnessFromPicturesWithAndWithoutAlpha) {
    ref_ptr<IGBg> bg = NewBg(3, 1, false);
    Set(bg.get(), 0, 0, 0xFFFFFFFFu);
    Set(bg.get(), 1, 0, 0xFF000000u);
    Set(bg.get(), 2, 0, 0x00FF0000u);  // pure red, alpha ignored
    ref_ptr<IGAlphaMap> map = NewMap();
    ASSERT_EQ(map->CreateFromBg(bg.get()), S_OK);
    // 255 * 1023 = 260865, and shifted right by 10 that is 254, so white does not reach 255.
    EXPECT_EQ(map->GetBits()[0], 254);  // the weights add up to 1023
    EXPECT_EQ(map->GetBits()[1], 0);
    EXPECT_EQ(map->GetBits()[2], (255 * 306) >> 10);

    bg->SetAlpha(true);
    bg->Fill(0xFFFFFFFFu, nullptr);
    Set(bg.get(), 1, 0, 0x00FFFFFFu);
    Set(bg.get(), 2, 0, 0x80FFFFFFu);
    ASSERT_EQ(map->CreateFromBg(bg.get()), S_OK);
    // With alpha the brightness is also multiplied by the alpha byte and shifted by 18 in all:
    // 260865 * 255 >> 18 = 253. Scaling the finished 254 instead would round twice.
    EXPECT_EQ(map->GetBits()[0], 253);
    EXPECT_EQ(map->GetBits()[1], 0);
    // Half alpha gives 260865 * 128 >> 18 = 127.
    EXPECT_EQ(map->GetBits()[2], (255 * 1023 * 128) >> 18);

    ref_ptr<IGBg> wide = NewBg(100, 50, false);
    ASSERT_EQ(map->CreateFromBg(wide.get()), S_OK);
    // A row takes one byte per pixel with no padding, so the pitch equals the width.
    EXPECT_EQ(map->GetPitch(), 100);
    EXPECT_EQ(map->GetSize()->cy, 50);
    ref_ptr<IGBg> empty = NewBg(0, 0, false);
    // A failed build from a picture leaves the map empty, whereas a failed Load keeps the old
    // contents.
    EXPECT_EQ(map->CreateFromBg(empty.get()), E_FAIL);
    EXPECT_EQ(map->GetBits(), nullptr);
}

TEST_F(AlphaMapTest, SavesAHeaderAndPackedDataThatLoadBack) {
    ref_ptr<IGAlphaMap> map = NewMap();
    ASSERT_EQ(map->Create(640, 480), S_OK);
    // The value changes about every 91 pixels and wraps at 256, which gives long runs to compress
    // and still makes misplaced rows visible.
    for (int i = 0; i < 640 * 480; ++i) map->GetBits()[i] = uint8_t(i * 7 / 640);
    ref_ptr<IGStream> s(new KestMemStream());
    ASSERT_EQ(map->Save(s.get()), S_OK);
    std::vector<uint8_t> f = BytesOf(s.get());
    ASSERT_GE(f.size(), 20u);
    EXPECT_EQ(std::memcmp(f.data(), "AMAP", 4), 0);
    EXPECT_EQ(GetLE16(&f[4]), 640);
    EXPECT_EQ(GetLE16(&f[6]), 480);
    EXPECT_EQ(GetLE16(&f[8]), 8);
    EXPECT_EQ(GetLE16(&f[10]), 0);
    // The packed size counts everything after the 20 header bytes.
    EXPECT_EQ(GetLE32(&f[12]), f.size() - 20);
    EXPECT_EQ(GetLE32(&f[16]), 307200u);

    ref_ptr<IGAlphaMap> back = NewMap();
    s->Seek(0);
    EXPECT_TRUE(back->CanLoad(s.get()));
    // The probe must put the position back, because Load reads the header from where the stream
    // stands.
    EXPECT_EQ(s->GetPos(), 0u);
    ASSERT_EQ(back->Load(s.get()), S_OK);
    ASSERT_EQ(back->GetSize()->cx, 640);
    EXPECT_EQ(std::memcmp(back->GetBits(), map->GetBits(), 307200), 0);
}

TEST_F(AlphaMapTest, CanLoadNeedsTwentyBytesAndTheMagicAndKeepsThePosition) {
    ref_ptr<IGAlphaMap> map = NewMap();
    std::vector<uint8_t> shortfile = {'A', 'M', 'A', 'P', 1, 0};
    ref_ptr<IGStream> s = StreamOf(shortfile);
    // Starting at 2 tells restoring the position apart from simply going back to 0.
    s->Seek(2);
    EXPECT_FALSE(map->CanLoad(s.get()));
    EXPECT_EQ(s->GetPos(), 2u);
    // Exactly 20 bytes long, so that only the lower-case letter can be the reason for the refusal.
    std::vector<uint8_t> wrong = File(1, 1, 0, 1, {});
    wrong[0] = 'a';
    EXPECT_FALSE(map->CanLoad(StreamOf(wrong).get()));
}

TEST_F(AlphaMapTest, DamagedFilesFailAndKeepTheMap) {
    const std::vector<uint8_t> raw(12, 9);
    const std::vector<uint8_t> packed = Packed(raw);
    const uint32_t ps = uint32_t(packed.size());
    // The header still claims the full packed size, but the last byte is missing.
    std::vector<uint8_t> cut = File(4, 3, ps, 12, packed);
    cut.pop_back();
    // Each entry breaks one rule. 65535 * 65535 = 4294836225 still fits 32 bits, so that header
    // agrees with itself and only its data is wrong. The packed size 0xFFFFFFF0 plus the 20 header
    // bytes would wrap to 4 in 32 bits, so a check by such a sum would let it pass.
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"short header", {'A', 'M', 'A', 'P', 4, 0, 3}},
        {"wrong magic", [&] { auto f = File(4, 3, ps, 12, packed); f[3] = 'X'; return f; }()},
        {"short data", cut},
        // rawSize larger than the map: the decoded bytes would overflow it.
        {"raw over map", File(2, 2, ps, 12, packed)},
        {"raw under map", File(4, 4, ps, 12, packed)},
        {"sizes beyond the data", File(65535, 65535, ps, 65535u * 65535u, packed)},
        {"packed size beyond the file", File(4, 3, 0xFFFFFFF0u, 12, packed)},
        {"data decoding short", File(4, 3, 1, 12, {0xFF})},
    };
    for (const Case& c : cases) {
        ref_ptr<IGAlphaMap> map = NewMap();
        map->Create(2, 1);
        // The marker shows whether a failed Load touched the map: the file has to be checked and
        // decoded completely before the old contents are replaced.
        map->GetBits()[1] = 77;
        EXPECT_EQ(map->Load(StreamOf(c.file).get()), E_FAIL) << c.what;
        ASSERT_EQ(map->GetSize()->cx, 2) << c.what;
        EXPECT_EQ(map->GetBits()[1], 77) << c.what;
    }
    ref_ptr<IGAlphaMap> map = NewMap();
    // The same data under a correct header loads, so the failures above come from the damage
    // alone. Index 11 is the last of the 4 * 3 pixels.
    EXPECT_EQ(map->Load(StreamOf(File(4, 3, ps, 12, packed)).get()), S_OK);
    EXPECT_EQ(map->GetBits()[11], 9);
}

// A short write is a failure; an empty map saves and loads as empty.
class ShortStream final : public KestMemStream {
public:
    explicit ShortStream(uint32_t room) : room_(room) {}
    // Takes what still fits and returns that smaller count, without any error, so Save can notice
    // the shortfall only by comparing counts.
    uint32_t Write(const void* src, uint32_t count) override {
        const uint32_t n = std::min(count, room_);
        room_ -= n;
        return KestMemStream::Write(src, n);
    }

private:
    uint32_t room_;
};

TEST_F(AlphaMapTest, ShortWritesFailAndEmptyMapsRoundTrip) {
    ref_ptr<IGAlphaMap> map = NewMap();
    map->Create(64, 64);
    // Room for 20 bytes lets the header through and fails on the data; room for 10 fails within
    // the header itself.
    ref_ptr<IGStream> header_only(new ShortStream(20));
    EXPECT_EQ(map->Save(header_only.get()), E_FAIL);
    ref_ptr<IGStream> nothing(new ShortStream(10));
    EXPECT_EQ(map->Save(nothing.get()), E_FAIL);

    map->Free();
    EXPECT_EQ(map->GetBits(), nullptr);
    ref_ptr<IGStream> s(new KestMemStream());
    ASSERT_EQ(map->Save(s.get()), S_OK);
    s->Seek(0);
    ref_ptr<IGAlphaMap> back = NewMap();
    // The target starts with contents, so a width of 0 afterwards proves that loading an empty map
    // replaces them.
    back->Create(3, 3);
    EXPECT_EQ(back->Load(s.get()), S_OK);
    EXPECT_EQ(back->GetSize()->cx, 0);
    EXPECT_EQ(map->Create(-1, 5), E_FAIL);
}

}  // namespace
