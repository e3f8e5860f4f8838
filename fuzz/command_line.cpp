// The "$" command-line tokenizer and the comma splitter over any text.
#include <cstdint>
#include <string>

#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16) || !FuzzRegistryReady()) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first zero byte, as a row's cell
    static KestScenario* player = [] {
        auto* p = new KestScenario();
        p->SetMessageOutput(nullptr, false);
        return p;
    }();
    CommandLine out;
    HRESULT hr = player->ParseCommandLine(text.c_str(), out);
    if (SUCCEEDED(hr) && out.name.empty()) __builtin_trap();
    if (out.name.size() > 1023) __builtin_trap();
    for (const std::string& p : out.params)
        if (p.size() > 1023) __builtin_trap();
    size_t total = 0;
    for (const std::string& item : SplitAtCommas(text.c_str())) total += item.size() + 1;
    if (total != text.size() + 1) __builtin_trap();
    return 0;
}
