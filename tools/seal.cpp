// brumetool seal / unseal: the sealed-file form (inverted, LZSS-packed,
// with a checksum) of the global save data and packed tables.
#include <cerrno>
#include <cstring>
#include <string>

#include "store/seal_stream.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

// argv starts with the verb name, so three arguments mean the verb, IN and OUT.
const char kSealUsage[] =
    "usage: brumetool seal IN OUT\n"
    "\n"
    "Writes the bytes of IN to OUT as a sealed file. Content shorter than 100\n"
    "bytes is stored padded with zero bytes to 100.\n";

const char kUnsealUsage[] =
    "usage: brumetool unseal IN OUT\n"
    "\n"
    "Checks the sealed file IN and writes its content to OUT.\n";

int RunSeal(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kSealUsage, stdout);
        return 0;
    }
    if (argc != 3) return UsageError(kSealUsage, "seal takes IN and OUT");
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) return DataError("seal", "cannot read %s: %s", argv[1], std::strerror(errno));
    // The stream's Write is given a 32-bit count, so the size is bounded before the cast and no
    // length can be cut down by it.
    if (bytes.size() > 0x7FFFFFFFu) return DataError("seal", "%s is too large", argv[1]);
    ref_ptr<KestSealStream> seal(new KestSealStream());
    // A count below the one asked for means the stream could not hold the content, so nothing is
    // saved.
    if (seal->Write(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        return DataError("seal", "%s does not fit in memory", argv[1]);
    std::string why;
    // SaveTo reports failure as 0, turned here into the callback's false. The reason may stay
    // empty, and the message then leaves out the colon.
    if (!WriteOutFileWith(argv[2], [&](IGStream* out) { return seal->SaveTo(out) != 0; }, &why))
        return DataError("seal", "writing %s failed%s%s", argv[2], why.empty() ? "" : ": ", why.c_str());
    return 0;
}

int RunUnseal(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUnsealUsage, stdout);
        return 0;
    }
    if (argc != 3) return UsageError(kUnsealUsage, "unseal takes IN and OUT");
    ref_ptr<KestFileStream> in = OpenFile(argv[1], "rb");
    if (!in) return DataError("unseal", "cannot read %s: %s", argv[1], std::strerror(errno));
    ref_ptr<KestSealStream> seal(new KestSealStream());
    // A load that fails stops the verb here, before OUT is touched, so an existing OUT survives a
    // damaged IN.
    if (!seal->LoadFrom(in.get()))
        return DataError("unseal", "%s is not a sealed file (short, damaged or wrong checksum)", argv[1]);
    std::string bytes(seal->GetSize(), '\0');
    // Reading goes on from the stream's position, so it is set to the start before the whole
    // content is taken.
    seal->Seek(0);
    if (seal->Read(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
        return DataError("unseal", "%s cannot be read back", argv[1]);
    std::string why;
    if (!WriteOutFile(argv[2], bytes, &why)) return DataError("unseal", "writing %s failed: %s", argv[2], why.c_str());
    return 0;
}

}  // namespace

// The first argument becomes part of a variable's name, so two verbs in one source file need
// different ones.
BRUMETOOL_VERB(seal, "seal", "write a file in the sealed form", RunSeal);
BRUMETOOL_VERB(unseal, "unseal", "check a sealed file and write its content", RunUnseal);
