// Reads arbitrary text as the lossless configuration-database text form;
// whatever builds must turn into text and build again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/interface_mng.h"
#include "store/cdb_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Buffers come by class id; held for the whole run (an object, not a
    // pointer the optimiser may drop and the leak checker then reports).
    static KestInterfaceMng registry;
    (void)registry;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string file, again, back, error;
    if (!CdbTextToFile(text, file, error)) return 0;
    if (!CdbFileToText(file, back, error)) std::abort();
    if (!CdbTextToFile(back, again, error)) std::abort();
    if (again != file) std::abort();
    return 0;
}
