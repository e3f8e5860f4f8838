// brumetool gfnt: makes a "GFNT" font file from a face, and describes one.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/path.h"
#include "platform/text_codec.h"
#include "sprite/font.h"
#include "sprite/font_file.h"
#include "store/buffer.h"
#include "store/lzss.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

const char kUsage[] =
    "usage: brumetool gfnt make --face NAME --size N [--supersample S] [--codes RANGES] [--text FILE] OUT\n"
    "       brumetool gfnt info [--list] FILE\n"
    "\n"
    "make renders the glyphs of a face (NAME as the engine names it, e.g. \"ＭＳ ゴシック\",\n"
    "or a fontconfig family) at N pixels with S x S supersampling (default 4) and\n"
    "writes them as a font file. RANGES are Shift-JIS codes in hex, e.g.\n"
    "20-7E,8140-81FC; --text adds every character of a UTF-8 text file. Without\n"
    "either, every printable code is written, as the engine's own writer does.\n"
    "info checks a font file and prints its entry count, data size and codes.\n";

// "20-7E,8140" -> codes; false on a malformed list.
bool ParseRanges(const std::string& text, std::vector<uint16_t>& codes) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t comma = text.find(',', pos);
        std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        pos = comma == std::string::npos ? text.size() : comma + 1;
        if (item.empty()) continue;
        size_t dash = item.find('-');
        std::string lo_text = item.substr(0, dash);
        std::string hi_text = dash == std::string::npos ? lo_text : item.substr(dash + 1);
        char* end = nullptr;
        unsigned long lo = std::strtoul(lo_text.c_str(), &end, 16);
        if (lo_text.empty() || *end) return false;
        unsigned long hi = std::strtoul(hi_text.c_str(), &end, 16);
        if (hi_text.empty() || *end || hi < lo || hi > 0xFFFF) return false;
        for (unsigned long c = lo; c <= hi; ++c) codes.push_back(static_cast<uint16_t>(c));
    }
    return true;
}

// The code of every character of a UTF-8 text, line ends left out.
void AddTextCodes(const std::string& utf8, std::vector<uint16_t>& codes) {
    std::string sjis = platform::Utf8ToSjis(utf8);
    for (size_t i = 0; i < sjis.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(sjis[i]);
        if (platform::IsSjisLead(c) && i + 1 < sjis.size()) {
            codes.push_back(static_cast<uint16_t>(c << 8 | static_cast<unsigned char>(sjis[++i])));
        } else if (c >= 0x20) {
            codes.push_back(c);
        }
    }
}

int Make(int argc, char** argv) {
    std::string face, out, text_file;
    int size = 0, supersample = KestFont::kDefaultSupersampling;
    std::vector<uint16_t> codes;
    bool chosen = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        bool has_value = i + 1 < argc;
        if (a == "--face" && has_value) {
            face = argv[++i];
        } else if (a == "--size" && has_value) {
            size = std::atoi(argv[++i]);
        } else if (a == "--supersample" && has_value) {
            supersample = std::atoi(argv[++i]);
        } else if (a == "--codes" && has_value) {
            chosen = true;
            if (!ParseRanges(argv[++i], codes)) return UsageError(kUsage, "bad code ranges '%s'", argv[i]);
        } else if (a == "--text" && has_value) {
            chosen = true;
            std::string bytes;
            if (!ReadWholeFile(argv[++i], bytes)) return DataError("gfnt", "cannot read %s", argv[i]);
            AddTextCodes(bytes, codes);
        } else if (a.rfind("--", 0) == 0 || !out.empty()) {
            return UsageError(kUsage, "unexpected argument '%s'", a.c_str());
        } else {
            out = a;
        }
    }
    if (face.empty() || size < 1 || out.empty()) return UsageError(kUsage, "gfnt make needs --face, --size and OUT");
    if (supersample < 1 || supersample > KestFont::kMaxSupersampling)
        return UsageError(kUsage, "--supersample must be 1 to %d", KestFont::kMaxSupersampling);
    if (!chosen) codes = KestFont::AllCodes();

    ref_ptr<KestFont> font(new KestFont);
    font->SetFont(size, platform::Utf8ToSjis(face).c_str(), supersample);
    const platform::GlyphFont* glyphs = font->GetGlyphFont();
    if (!glyphs) return DataError("gfnt", "no Japanese face for '%s' at %d pixels", face.c_str(), size);
    std::vector<uint16_t> left_out;
    HRESULT hr = font->WriteGlyphs(platform::FromLinuxPath(out).c_str(), codes, &left_out);
    for (uint16_t code : left_out) std::fprintf(stderr, "brumetool gfnt: glyph %04X left out (its data cannot be stored)\n", code);
    if (hr != 1) return DataError("gfnt", "no glyph written to %s (none rendered, or the file cannot be written)", out.c_str());
    std::fprintf(SummaryStream(out), "%s: %s (%s) at %d pixels, supersampling %d\n", out.c_str(),
                 glyphs->Family().c_str(), glyphs->FilePath().c_str(), size, supersample);
    return 0;
}

int Info(int argc, char** argv) {
    bool list = false;
    std::string path;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--list") {
            list = true;
        } else if (a.rfind("--", 0) == 0 || !path.empty()) {
            return UsageError(kUsage, "unexpected argument '%s'", a.c_str());
        } else {
            path = a;
        }
    }
    if (path.empty()) return UsageError(kUsage, "gfnt info takes FILE");
    ref_ptr<KestFileStream> file = OpenFile(path, "rb");
    if (!file) return DataError("gfnt", "cannot open %s: %s", path.c_str(), std::strerror(errno));
    std::vector<KestFontFileIndex> entries;
    uint32_t data_size = 0;
    if (FAILED(ReadFontFileIndex(file.get(), &entries, &data_size)))
        return DataError("gfnt", "%s is not a readable font file (bad header or index)", path.c_str());
    std::vector<uint8_t> data(data_size);
    if (data_size && file->Read(data.data(), data_size) != data_size)
        return DataError("gfnt", "%s: the glyph data is cut short", path.c_str());

    int packed = 0, damaged = 0, tallest = 0;
    for (const KestFontFileIndex& e : entries) {
        tallest = std::max<int>(tallest, e.height);
        if (!(e.flags & kFontFilePacked)) continue;
        ++packed;
        ref_ptr<IGBuffer> out = DecompressToBuffer(data.data() + e.offset, e.size, uint32_t(e.advance) * uint32_t(e.height));
        if (!out) ++damaged;
    }
    std::printf("%s: %zu glyphs (%d packed), %u data bytes, height up to %d", path.c_str(), entries.size(), packed,
                data_size, tallest);
    if (!entries.empty()) std::printf(", codes %04X-%04X", entries.front().code, entries.back().code);
    std::printf("\n");
    if (list) {
        for (const KestFontFileIndex& e : entries) {
            std::printf("%04X advance %d height %d ascent %d origin %d box %d offset %u size %u%s\n", e.code,
                        e.advance, e.height, e.ascent, e.origin_x, e.black_box, e.offset, e.size,
                        (e.flags & kFontFilePacked) ? " packed" : "");
        }
    }
    if (damaged) return DataError("gfnt", "%d packed glyphs do not unpack to their size", damaged);
    return 0;
}

int RunGfnt(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return UsageError(kUsage, "gfnt needs a sub-command");
    std::string sub = argv[1];
    RegistryScope registry;
    if (!registry.ok()) return DataError("gfnt", "the interface registry cannot start");
    if (sub == "make") return Make(argc, argv);
    if (sub == "info") return Info(argc, argv);
    return UsageError(kUsage, "unknown gfnt sub-command '%s'", sub.c_str());
}

}  // namespace

BRUMETOOL_VERB(gfnt, "gfnt", "make a font file from a face, or describe one", RunGfnt);
