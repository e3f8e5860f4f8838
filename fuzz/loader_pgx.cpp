// Fuzzes the ".pgx" picture loader through its loader entry points.
#include "loader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return FuzzPictureLoader(CLSID_KestBgLoaderPgx, data, size);
}
