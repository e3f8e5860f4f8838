// Fuzzes the ".bmp" picture loader through its loader entry points.
#include "loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureLoader(CLSID_KestBgLoaderBmp, data, size);
}
