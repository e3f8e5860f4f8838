// The loader contract for each kind, PNG and JPEG through the platform
// layer, and the module itself loaded as the program loads it.
#include "modules/loader/picture_loaders.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/byte_order.h"
#include "display/bg_mng.h"
#include "modules/loader/bmp_reader.h"
#include "modules/loader/loader_common.h"
#include "modules/loader/pgx_format.h"
#include "platform/jpeg_file.h"
#include "platform/png_file.h"
#include "platform/window_system.h"
#include "support/loader_fixture.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using loader_test::Bytes;

Bytes ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

struct TempDir : testfs::TempFolder {
    TempDir() : TempFolder("brume_loader") {}
};

std::vector<uint32_t> Pattern(int w, int h, bool alpha) {
    std::vector<uint32_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px[size_t(y) * w + x] = (alpha ? uint32_t(x * 16) << 24 : 0xFF000000u) | uint32_t(x * 16) << 16 |
                                   uint32_t(y * 16) << 8 | 0x40;
    return px;
}

Bytes PngBytes(const std::vector<uint32_t>& px, int w, int h, bool alpha) {
    TempDir dir;
    const fs::path p = dir.path() / "p.png";
    EXPECT_TRUE(platform::SavePng(p.string(), w, h, px.data(), w, alpha));
    return ReadFile(p);
}

Bytes JpegBytes(const std::vector<uint32_t>& px, int w, int h, bool progressive) {
    Bytes out;
    EXPECT_TRUE(platform::EncodeJpeg(w, h, px.data(), size_t(w), 95, progressive, out));
    return out;
}

// The file with its frame's size changed: height and width follow the
// baseline or progressive frame marker by 5 and 7 bytes.
Bytes JpegClaiming(Bytes f, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 8 < f.size(); ++i)
        if (f[i] == 0xFF && (f[i + 1] == 0xC0 || f[i + 1] == 0xC2)) {
            f[i + 5] = uint8_t(h >> 8);
            f[i + 6] = uint8_t(h);
            f[i + 7] = uint8_t(w >> 8);
            f[i + 8] = uint8_t(w);
            break;
        }
    return f;
}

Bytes BmpBytes() {
    Bytes f(54, 0);
    f[0] = 'B';
    f[1] = 'M';
    PutLE32(&f[10], 54);
    PutLE32(&f[14], 40);
    PutLE32(&f[18], 1);
    PutLE32(&f[22], 1);
    PutLE16(&f[28], 24);
    f.insert(f.end(), {0x30, 0x20, 0x10, 0});
    return f;
}

Bytes PgxBytes() {
    const uint32_t px[2] = {0xFF010203u, 0xFF040506u};
    Bytes f;
    std::string error;
    EXPECT_TRUE(WritePgx(2, 1, false, px, {}, false, f, error));
    return f;
}

class PictureLoadersTest : public loader_test::LoaderTestBase {};

TEST_F(PictureLoadersTest, EachLoaderAcceptsOnlyItsKindAndLeavesThePosition) {
    const std::vector<uint32_t> px = Pattern(4, 4, false);
    struct Kind {
        const GUID* id;
        Bytes file;
    } kinds[] = {{&CLSID_KestBgLoaderPgx, PgxBytes()},
                 {&CLSID_KestBgLoaderBmp, BmpBytes()},
                 {&CLSID_KestBgLoaderJpg, JpegBytes(px, 4, 4, false)},
                 {&CLSID_KestBgLoaderPng, PngBytes(px, 4, 4, false)}};
    for (const Kind& loader : kinds) {
        for (const Kind& content : kinds) {
            ref_ptr<IGBgLoader> l = Loader(*loader.id);
            ref_ptr<IGStream> s = StreamOf(content.file, 5);  // the picture starts inside the stream
            const bool mine = loader.id == content.id;
            EXPECT_EQ(SUCCEEDED(l->CanLoad(s.get())), mine);
            EXPECT_EQ(s->GetPos(), 5u);
            if (!mine) continue;
            IGBg* raw = nullptr;
            ASSERT_EQ(l->Load(s.get(), &raw, 0), S_OK);
            ref_ptr<IGBg> bg;
            bg.attach(raw);
            int32_t w = 0, h = 0;
            bg->GetSize(&w, &h);
            EXPECT_GT(w, 0);
        }
        // Shorter than the signature: not this kind, position kept.
        ref_ptr<IGStream> s = StreamOf({0xFF}, 0);
        EXPECT_EQ(Loader(*loader.id)->CanLoad(s.get()), KEST_E_PICTURE_KIND);
        EXPECT_EQ(s->GetPos(), 0u);
    }
}

TEST_F(PictureLoadersTest, PngKeepsItsPixelsAndSaysWhetherItHasAlpha) {
    for (bool alpha : {false, true}) {
        const std::vector<uint32_t> px = Pattern(8, 5, alpha);
        ref_ptr<IGBg> bg;
        ASSERT_EQ(LoadWith(CLSID_KestBgLoaderPng, PngBytes(px, 8, 5, alpha), bg), S_OK);
        EXPECT_EQ(bg->HasAlpha(), alpha);
        EXPECT_EQ(Pixels(bg.get()), px);
    }
}

TEST_F(PictureLoadersTest, JpegDecodesCloseToItsSourceBaselineOrProgressive) {
    std::vector<uint32_t> px(32 * 16, 0xFF336699u);
    for (bool progressive : {false, true}) {
        ref_ptr<IGBg> bg;
        ASSERT_EQ(LoadWith(CLSID_KestBgLoaderJpg, JpegBytes(px, 32, 16, progressive), bg), S_OK);
        EXPECT_FALSE(bg->HasAlpha());
        for (uint32_t p : Pixels(bg.get())) {
            for (int shift : {0, 8, 16}) EXPECT_NEAR(int(p >> shift & 0xFF), int(0xFF336699u >> shift & 0xFF), 3);
        }
    }
}

// Cut files, and small files that promise a picture far larger than their
// data could hold, fail before a picture of that size is made.
TEST_F(PictureLoadersTest, CutAndOverpromisingCompressedFilesFail) {
    const std::vector<uint32_t> px = Pattern(16, 16, true);
    Bytes png = PngBytes(px, 16, 16, true);
    Bytes jpg = JpegBytes(px, 16, 16, false);
    Bytes pjpg = JpegBytes(px, 16, 16, true);
    struct Case {
        const char* what;
        const GUID* id;
        Bytes file;
        HRESULT want;
    };
    auto cut = [](Bytes f, size_t keep) {
        f.resize(keep);
        return f;
    };
    // IHDR width and height sit at bytes 16 and 20 (big-endian); the CRC
    // check of the simplified reader fails on the change, so only the size
    // checks that come before it are seen with a fixed CRC.
    auto png_size = [&](uint32_t w, uint32_t h) {
        Bytes f = png;
        for (int i = 0; i < 4; ++i) {
            f[16 + i] = uint8_t(w >> (24 - 8 * i));
            f[20 + i] = uint8_t(h >> (24 - 8 * i));
        }
        return f;
    };
    auto jpg_size = [&](uint16_t w, uint16_t h) { return JpegClaiming(jpg, w, h); };
    Case cases[] = {
        {"png cut", &CLSID_KestBgLoaderPng, cut(png, png.size() / 2), KEST_E_PICTURE_DAMAGED},
        {"png signature only", &CLSID_KestBgLoaderPng, cut(png, 8), KEST_E_PICTURE_DAMAGED},
        {"png over the cap", &CLSID_KestBgLoaderPng, png_size(kMaxBgSide + 1, 1), KEST_E_PICTURE_DAMAGED},
        {"jpeg cut", &CLSID_KestBgLoaderJpg, cut(jpg, jpg.size() - 40), KEST_E_PICTURE_DAMAGED},
        {"progressive jpeg cut", &CLSID_KestBgLoaderJpg, cut(pjpg, pjpg.size() - 40), KEST_E_PICTURE_DAMAGED},
        {"jpeg promising 16384 squared", &CLSID_KestBgLoaderJpg, jpg_size(16384, 16384), KEST_E_PICTURE_DAMAGED},
        {"jpeg over the cap", &CLSID_KestBgLoaderJpg, jpg_size(16385, 4), KEST_E_PICTURE_SIZE},
    };
    for (const Case& c : cases) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(*c.id, c.file, bg), c.want) << c.what;
        EXPECT_FALSE(bg.get()) << c.what;
    }
}

// The largest single allocation while alive, seen through the address
// sanitizer's allocation hook; unknown (0) in a build without it.
#if defined(__SANITIZE_ADDRESS__)
}  // namespace
// The address sanitizer's own entry (GCC ships no header for it).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*on_malloc)(const volatile void*, size_t),
                                                         void (*on_free)(const volatile void*));
namespace {
std::atomic<size_t> g_largest_allocation{0};
void OnAllocation(const volatile void*, size_t size) {
    size_t seen = g_largest_allocation.load();
    while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
    }
}
void OnRelease(const volatile void*) {}
#endif

class LargestAllocation {
public:
    LargestAllocation() {
#if defined(__SANITIZE_ADDRESS__)
        static const bool hooked = __sanitizer_install_malloc_and_free_hooks(&OnAllocation, &OnRelease) != 0;
        known_ = hooked;
        g_largest_allocation = 0;
#endif
    }
    bool known() const { return known_; }
    size_t bytes() const {
#if defined(__SANITIZE_ADDRESS__)
        return g_largest_allocation.load();
#else
        return 0;
#endif
    }

private:
    bool known_ = false;
};

// A small JPEG whose header claims 8192 x 8192 must not cost a picture of
// that size: the bytes that can hold pixels are those from the first scan
// on (not a header padded with comments, nor junk after its end at the
// sequential rate), and the picture is made only once the decoder started.
TEST_F(PictureLoadersTest, ASmallJpegClaimingAHugePictureCostsNoPictureOfThatSize) {
    const std::vector<uint32_t> px = Pattern(16, 16, false);
    // Two comment segments of 64 KB after the start marker.
    auto padded_head = [](Bytes f) {
        Bytes comments;
        for (int i = 0; i < 2; ++i) {
            comments.insert(comments.end(), {0xFF, 0xFE, 0xFF, 0xFF});
            comments.insert(comments.end(), 0xFFFD, uint8_t('c'));
        }
        f.insert(f.begin() + 2, comments.begin(), comments.end());
        return f;
    };
    auto padded_tail = [](Bytes f) {
        f.insert(f.end(), size_t(128) << 10, 0x5A);
        return f;
    };
    const Bytes jpg = JpegBytes(px, 16, 16, false), pjpg = JpegBytes(px, 16, 16, true);
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"comments before the frame", padded_head(JpegClaiming(jpg, 8192, 8192))},
        {"progressive, comments before the frame", padded_head(JpegClaiming(pjpg, 8192, 8192))},
        {"junk after the end", padded_tail(JpegClaiming(jpg, 8192, 8192))},
    };
    for (const auto& c : cases) {
        ASSERT_GE(c.file.size(), size_t(128) << 10) << c.what;
        LargestAllocation largest;
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(CLSID_KestBgLoaderJpg, c.file, bg), KEST_E_PICTURE_DAMAGED) << c.what;
        EXPECT_FALSE(bg.get()) << c.what;
        if (largest.known()) {
            EXPECT_LT(largest.bytes(), size_t(32) << 20) << c.what;
        }
    }

    // A flat picture, the most compressed a real one gets, still loads.
    const std::vector<uint32_t> flat(size_t(1024) * 1024, 0xFF204060u);
    for (bool progressive : {false, true}) {
        ref_ptr<IGBg> bg;
        EXPECT_EQ(LoadWith(CLSID_KestBgLoaderJpg, JpegBytes(flat, 1024, 1024, progressive), bg), S_OK)
            << progressive;
    }
}

// The program's way: the module loaded by its ".dll" name joins the
// registry, and the picture manager loads each kind by file name.
TEST(LoaderModule, TheModuleRegistersTheFourLoadersForThePictureManager) {
    KestInterfaceMng registry;
    TempDir dir;
    const std::vector<uint32_t> px = Pattern(6, 3, true);
    std::ofstream(dir.path() / "a.png", std::ios::binary).write(
        reinterpret_cast<const char*>(PngBytes(px, 6, 3, true).data()), PngBytes(px, 6, 3, true).size());
    const Bytes jpg = JpegBytes(px, 6, 3, false), bmp = BmpBytes(), pgx = PgxBytes();
    std::ofstream(dir.path() / "b.JPG", std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()), jpg.size());
    std::ofstream(dir.path() / "c.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), bmp.size());
    std::ofstream(dir.path() / "d.pgx", std::ios::binary).write(reinterpret_cast<const char*>(pgx.data()), pgx.size());
    // A PNG under a ".bmp" name: the BMP loader refuses it.
    std::ofstream(dir.path() / "e.bmp", std::ios::binary)
        .write(reinterpret_cast<const char*>(PngBytes(px, 6, 3, true).data()), PngBytes(px, 6, 3, true).size());

    ref_ptr<IGBgMng> mng;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBgMng, mng.out_ptr()), S_OK);
    mng->SetBaseFolder((dir.path().string() + "/").c_str());
    IGBg* raw = nullptr;
    EXPECT_EQ(mng->Load("a.png", &raw, 0), E_FAIL);  // no loaders before the module
    ASSERT_EQ(GetInterfaceManager()->LoadModule(BRUME_MODULE_DIR "/loader.dll"), S_OK);

    struct Case {
        const char* name;
        int32_t width;
        bool alpha;
    } cases[] = {{"a.png", 6, true}, {"b.JPG", 6, false}, {"c.bmp", 1, false}, {"d.pgx", 2, false}};
    for (const Case& c : cases) {
        ASSERT_EQ(mng->Load(c.name, &raw, 0), S_OK) << c.name;
        ref_ptr<IGBg> bg;
        bg.attach(raw);
        int32_t w = 0, h = 0;
        bg->GetSize(&w, &h);
        EXPECT_EQ(w, c.width) << c.name;
        EXPECT_EQ(bg->HasAlpha(), c.alpha) << c.name;
    }
    std::vector<std::string> messages;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return IDOK;
    });
    EXPECT_EQ(mng->Load("e.bmp", &raw, 0), E_FAIL);
    platform::SetMessageBoxHandler(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("CanLoad (8004a004)"), std::string::npos);
}

}  // namespace
