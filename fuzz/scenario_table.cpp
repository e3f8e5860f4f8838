// A scenario table read, checked and indexed, then every label played to its
// end, under bounds: a director that ends the runs after some pages,
// commands and labels entered, and an application that quits a run after
// some frames.
#include <cstdint>

#include "fuzz_player.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        ref_ptr<KestScenario> player = FuzzPlayerWithTable(data, size);
        FuzzPlayEveryLabel(player.get());
        player->RemoveScenario("fuzz");
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
