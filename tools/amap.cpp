// brumetool amap: the rule pictures of scene transitions. A grey PNG is
// written as an "AMAP" file by the engine's own alpha map, and a map is
// shown again as a grey PNG.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "display/alpha_map.h"
#include "platform/png_file.h"
#include "store/stream.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

// Goes to stdout with status 0 when help is asked for, and is handed to UsageError when the
// arguments are wrong.
const char kUsage[] =
    "usage: brumetool amap make PICTURE.png OUT.amap\n"
    "       brumetool amap png MAP.amap OUT.png\n"
    "\n"
    "make: an alpha map (\"AMAP\", LZSS-packed) holding each pixel's grey level,\n"
    "the rule of a scene transition: the darkest places change first. The\n"
    "picture must be grey (red, green and blue equal in every pixel); its\n"
    "alpha is not used. Sides are at most 65535 pixels.\n"
    "png: the map read by the engine, written as an opaque grey PNG.\n"
    "\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

// Make tests both sides against this before it sizes its pixel buffer: 65535 passes, 65536 is
// refused.
constexpr int kMaxSide = 65535;

// Needs the registry that RunAmap keeps open. Both callers test the result for null before they
// use it.
ref_ptr<IGAlphaMap> NewMap() { return NewById<IGAlphaMap>(CLSID_KestAlphaMap); }

// Decodes the whole picture, copies one colour channel into the map row by row, and turns to the
// output last. A picture with a coloured pixel is refused before OUT is opened.
int Make(const char* png_path, const char* out_path) {
    std::string png;
    if (!brumetool::ReadWholeFile(png_path, png)) return brumetool::DataError("amap", "%s: cannot be read", png_path);
    // The image is given a bare pointer and a length, so png has to stay alive and unchanged until
    // Read below is done.
    platform::PngImage image(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    if (!image.Ok()) return brumetool::DataError("amap", "%s: not a readable PNG", png_path);
    const int w = image.Width(), h = image.Height();
    if (w > kMaxSide || h > kMaxSide)
        return brumetool::DataError("amap", "%s: %d x %d is over %d pixels a side", png_path, w, h, kMaxSide);
    // Widened before the multiplication: 65535 x 65535 is 4294836225, more than a 32-bit int
    // holds.
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    if (!image.Read(pixels.data(), size_t(w))) return brumetool::DataError("amap", "%s: damaged PNG data", png_path);
    ref_ptr<IGAlphaMap> map = NewMap();
    if (!map || FAILED(map->Create(w, h))) return brumetool::DataError("amap", "cannot make a %d x %d map", w, h);
    for (int y = 0; y < h; ++y) {
        // Rows of the map lie GetPitch() bytes apart, which need not equal w, so the row start
        // comes from the pitch while the pixel buffer is indexed by w.
        uint8_t* row = map->GetBits() + size_t(y) * size_t(map->GetPitch());
        for (int x = 0; x < w; ++x) {
            const uint32_t p = pixels[size_t(y) * size_t(w) + size_t(x)];
            // Red, green and blue sit in bits 16-23, 8-15 and 0-7: 0xFF808080 gives 0x80 three
            // times. The top byte is dropped.
            const uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
            // Two comparisons are enough, as r == g and g == b also make r == b. The first pixel
            // that fails ends the run.
            if (r != g || g != b)
                return brumetool::DataError("amap", "%s: pixel (%d, %d) is #%02X%02X%02X, not grey", png_path, x, y, r,
                                            g, b);
            row[x] = g;
        }
    }
    std::string why;
    if (!brumetool::WriteOutFileWith(out_path, [&](IGStream* out) { return SUCCEEDED(map->Save(out)); }, &why))
        return brumetool::DataError("amap", "%s: cannot be written%s%s", out_path, why.empty() ? "" : ": ",
                                    why.c_str());
    return 0;
}

// The way back from Make: the map loads itself from the file, each of its bytes becomes one pixel,
// and the PNG is encoded in memory before it is written.
int ToPng(const char* map_path, const char* out_path) {
    ref_ptr<KestFileStream> in = brumetool::OpenFile(map_path, "rb");
    if (!in.get()) return brumetool::DataError("amap", "%s: cannot be read", map_path);
    ref_ptr<IGAlphaMap> map = NewMap();
    if (!map || FAILED(map->Load(in.get()))) return brumetool::DataError("amap", "%s: not a valid AMAP file", map_path);
    const int w = map->GetSize()->cx, h = map->GetSize()->cy;
    // Stops zero and negative sides before the size_t product below, where -1 would turn into a
    // huge count.
    if (w < 1 || h < 1) return brumetool::DataError("amap", "%s: the map is empty", map_path);
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y) {
        const uint8_t* row = map->GetBits() + size_t(y) * size_t(map->GetPitch());
        // The product copies the level into all three colours and the OR makes the pixel opaque:
        // 0x80 becomes 0x808080, then 0xFF808080.
        for (int x = 0; x < w; ++x) pixels[size_t(y) * size_t(w) + size_t(x)] = 0xFF000000u | row[x] * 0x010101u;
    }
    std::string png, why;
    // If encoding fails, the || skips the write, so OUT is not touched and why stays empty; the
    // message then ends without a colon and reason.
    if (!platform::EncodePng(w, h, pixels.data(), w, false, png) || !brumetool::WriteOutFile(out_path, png, &why))
        return brumetool::DataError("amap", "%s: cannot be written%s%s", out_path, why.empty() ? "" : ": ",
                                    why.c_str());
    return 0;
}

int RunAmap(int argc, char** argv) {
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // argv[0] is the verb itself, so four arguments are amap, the command and two files.
    if (argc != 4) return brumetool::UsageError(kUsage, "amap takes make or png and two files");
    brumetool::RegistryScope registry;  // the map and its buffers are made by class id
    if (!registry.ok()) return brumetool::DataError("amap", "the interface registry cannot start");
    if (!std::strcmp(argv[1], "make")) return Make(argv[2], argv[3]);
    if (!std::strcmp(argv[1], "png")) return ToPng(argv[2], argv[3]);
    return brumetool::UsageError(kUsage, "unknown amap command '%s'", argv[1]);
}

}  // namespace

BRUMETOOL_VERB(amap, "amap", "rule pictures: a grey PNG to an AMAP alpha map and back", RunAmap);
