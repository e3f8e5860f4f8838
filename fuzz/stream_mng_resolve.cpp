// Stream-manager resolution of a name into a fuzzed archive on disk. The
// input is the name, a line feed, then the archive's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "fuzz_registry.h"
#include "store/stream_mng.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady() || size > (1u << 24)) return 0;
    size_t cut = 0;
    while (cut < size && cut < 256 && data[cut] != '\n') ++cut;
    std::string name(reinterpret_cast<const char*>(data), cut);
    for (char& c : name) {
        if (c == '\0') c = '_';
    }
    const size_t start = cut < size ? cut + 1 : size;
    const std::string path = FuzzScratchFolder("brume_fuzz_mng") + "/arc.dat";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > start) std::fwrite(data + start, 1, size - start, f);
        std::fclose(f);
    }
    // A new manager each time: its archive cache must not outlive the file.
    ref_ptr<IGStreamMng> mng(new KestStreamMng());
    const std::string full = path + "/" + name;
    ref_ptr<IGStream> s;
    HRESULT opened = mng->Open(full.c_str(), s.out_ptr());
    if (SUCCEEDED(opened) && s) {
        std::vector<uint8_t> buf(65536);
        while (s->Read(buf.data(), uint32_t(buf.size())) != 0) {
        }
    }
    mng->Exists((path + "/" + name + "/").c_str());
    mng->Exists(("x|" + full).c_str());
    return 0;
}
