// Fuzzes the parser of end-to-end input scripts.
#include <cstdint>
#include <string>

#include "platform/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::InputScript script;
    script.Parse(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
