// A scenario table read and walked by the script check: every row
// classified, its command run in check mode or its page built, and the
// unused-entry pass; the report goes nowhere.
#include <cstdint>

#include "fuzz_player.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "scenario/script_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        ref_ptr<KestScenario> player = FuzzPlayerWithTable(data, size);
        ScriptCheckOptions options;
        options.report_path = "/dev/null";
        options.retry_open = false;
        options.wait_for_key = false;
        KestScriptCheck(player.get()).Run(nullptr, options);
        if (!player->IsStackEmpty()) __builtin_trap();
        player->RemoveScenario("fuzz");
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
