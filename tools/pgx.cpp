// brumetool pgx: the engine's own picture container, made from a PNG and
// an info tree, and shown.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/loader/loader_common.h"
#include "modules/loader/pgx_format.h"
#include "platform/png_file.h"
#include "platform/text_codec.h"
#include "store/cdb_text.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

// RunPgx picks Make or Info by its first argument and keeps one RegistryScope alive around either.
// Make turns the PNG into 32-bit pixels, takes the optional tree as a block of bytes, has WritePgx
// build the whole file in memory and only then writes it out. Info goes the other way: it parses
// the container, decodes the pixels and prints a summary with the blocks. Bad data ends in
// DataError, a bad command line in Usage, and their result becomes the exit status.
const char kHelp[] =
    "usage: brumetool pgx make [--plain] PICTURE.png INFO OUT.pgx\n"
    "       brumetool pgx info FILE.pgx\n"
    "\n"
    "make: a PGX file of the PNG's pixels (with alpha when the PNG has an alpha\n"
    "channel or a transparent colour), LZSS-packed unless --plain or unless\n"
    "packing does not shrink them, with the block \"info\" holding the INFO\n"
    "tree: a CDBD file or the lossless text form of `brumetool cdb`; '-' for\n"
    "no info block. The tree's \"PgxInfo/num\", \"PgxInfo/width\" and\n"
    "\"PgxInfo/height\" describe a strip of frames, \"LayerInfo/<name>/<n>/rect\"\n"
    "and \"option\" its layers.\n"
    "info: the size, alpha, packing and blocks of a PGX file, the \"info\"\n"
    "block as the engine's dump; fails when any part of the file is damaged.\n"
    "\n"
    "The format is described in docs/picture-files.md.\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

// Returns the status for bad usage, so a caller can end with it in one statement.
int Usage() {
    std::fputs(kHelp, stderr);
    return 2;
}

int Make(int argc, char** argv) {
    // argv[1] is the word "make", so operands start at 2. With "make --plain a.png - b.pgx" argc
    // is 6 and at becomes 3, which leaves the three paths the count below asks for.
    int at = 2;
    bool pack = true;
    // Accepted only straight after "make"; anywhere later it counts as a path.
    if (at < argc && !std::strcmp(argv[at], "--plain")) {
        pack = false;
        ++at;
    }
    if (argc - at != 3) return Usage();
    const std::string png_path = argv[at], info_path = argv[at + 1], out_path = argv[at + 2];
    std::string png;
    if (!brumetool::ReadWholeFile(png_path, png)) return brumetool::DataError("pgx", "%s: cannot be read", png_path.c_str());
    platform::PngImage image(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    if (!image.Ok()) return brumetool::DataError("pgx", "%s: not a readable PNG", png_path.c_str());
    // Checked before the pixel buffer is allocated, so the size a PNG claims cannot ask for more
    // than the limit allows.
    if (!PictureSizeFits(image.Width(), image.Height()))
        return brumetool::DataError("pgx", "%s: %d x %d is over %d pixels a side", png_path.c_str(), image.Width(),
                                    image.Height(), kMaxBgSide);
    // Both sides are widened before multiplying, so the product is not formed in int.
    std::vector<uint32_t> pixels(size_t(image.Width()) * size_t(image.Height()));
    if (!image.Read(pixels.data(), size_t(image.Width())))
        return brumetool::DataError("pgx", "%s: damaged PNG data", png_path.c_str());
    std::vector<PgxBlockData> blocks;
    std::string error;
    // With "-" the list stays empty and WritePgx gets no block at all, rather than an empty
    // "info".
    if (info_path != "-") {
        blocks.push_back({"info", {}});
        if (!brumetool::ReadTreeFile(info_path, blocks.back().bytes, error)) return brumetool::DataError("pgx", "%s", error.c_str());
    }
    std::vector<uint8_t> file;
    if (!WritePgx(uint32_t(image.Width()), uint32_t(image.Height()), image.HasAlpha(), pixels.data(), blocks, pack,
                  file, error))
        return brumetool::DataError("pgx", "%s", error.c_str());
    std::string why;
    // OUT is first touched here, so a failure in any step above leaves an existing file as it was.
    if (!brumetool::WriteOutFile(out_path, std::string_view(reinterpret_cast<const char*>(file.data()), file.size()),
                                 &why))
        return brumetool::DataError("pgx", "%s: cannot be written: %s", out_path.c_str(), why.c_str());
    return 0;
}

int Info(int argc, char** argv) {
    if (argc != 3) return Usage();
    std::string bytes;
    if (!brumetool::ReadWholeFile(argv[2], bytes)) return brumetool::DataError("pgx", "%s: cannot be read", argv[2]);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    PgxFile file;
    HRESULT hr = ParsePgx(data, bytes.size(), file);
    if (FAILED(hr)) return brumetool::DataError("pgx", "%s: not a valid PGX file (%08x)", argv[2], unsigned(hr));
    std::vector<uint32_t> pixels(size_t(file.width) * file.height);
    // Nothing below reads these pixels: decoding is the test that finds damage ParsePgx did not
    // report.
    hr = DecodePgxPixels(file, pixels.data());
    if (FAILED(hr)) return brumetool::DataError("pgx", "%s: damaged pixel data (%08x)", argv[2], unsigned(hr));
    std::printf("%u x %u, %s, %s (%u bytes of pixels)\n", file.width, file.height,
                (file.flags & kPgxAlpha) ? "alpha" : "no alpha", (file.flags & kPgxPacked) ? "packed" : "plain",
                file.pixel_bytes);
    for (const PgxBlock& block : file.blocks) {
        std::printf("block \"%s\": %u bytes\n", platform::SjisToUtf8(block.name).c_str(), block.size);
        // Other blocks are listed by name and size only. The summary is already printed by now, so
        // a damaged tree still fails after partial output.
        if (block.name != "info") continue;
        std::string dump, error;
        if (!CdbFileToDump(std::string(reinterpret_cast<const char*>(block.data), block.size), dump, error))
            return brumetool::DataError("pgx", "%s: the info block is damaged: %s", argv[2], error.c_str());
        const std::string text = platform::SjisToUtf8(dump);
        // Written by length, so the text is never taken as a format string.
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    return 0;
}

int RunPgx(int argc, char** argv) {
    // Asked before the argument count, so requested help goes to standard output with status 0,
    // while a bare "pgx" gets the same text on standard error with status 2.
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (argc < 2) return Usage();
    brumetool::RegistryScope registry;  // buffers and nodes are made by class id
    if (!std::strcmp(argv[1], "make")) return Make(argc, argv);
    if (!std::strcmp(argv[1], "info")) return Info(argc, argv);
    return Usage();
}

}  // namespace

BRUMETOOL_VERB(pgx, "pgx", "the engine's PGX pictures: make from a PNG and an info tree, show", RunPgx);
