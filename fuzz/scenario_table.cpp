// A scenario table read, checked and indexed, then every label played to its
// end without a director.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_player.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        ref_ptr<KestScenario> player = FuzzPlayerWithTable(data, size);
        std::vector<std::string> keys;
        for (const auto& entry : player->Labels()) keys.push_back(entry.first);
        for (const std::string& key : keys) {
            player->Reset(nullptr);
            if (SUCCEEDED(player->GoEx(key.c_str()))) player->RunLoop();
            if (!player->IsStackEmpty()) __builtin_trap();
        }
        player->RemoveScenario("fuzz");
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
