// Fuzzes the PNG reader with arbitrary file content.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "platform/png_file.h"

// Writes the input to a scratch file, since LoadPng takes a path, and traps if a load that reports
// success gives a pixel count other than width times height.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = FuzzScratchFolder("brume_fuzz_png") + "/input.png";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    if (platform::LoadPng(path, w, h, px) && px.size() != size_t(w) * size_t(h)) __builtin_trap();
    std::remove(path.c_str());
    return 0;
}
