// A scenario table read, checked and indexed, then every label played to its
// end, under bounds: a director that ends the run after some pages and
// commands, and an application that quits after some frames.
#include <cstdint>
#include <string>
#include <vector>

#include "core/kest_exception.h"
#include "fuzz_player.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"

namespace {

constexpr int kSteps = 256;
// Two frames belong to the start of a run.
constexpr int kFrames = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20) || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        ref_ptr<KestScenario> player = FuzzPlayerWithTable(data, size);
        std::vector<std::string> keys;
        for (const auto& entry : player->Labels()) keys.push_back(entry.first);
        for (const std::string& key : keys) {
            player->Reset(nullptr);
            if (FAILED(player->GoEx(key.c_str()))) continue;
            ref_ptr<FuzzBoundedDirector> director(new FuzzBoundedDirector(kSteps));
            ref_ptr<FuzzQuitApp> app(new FuzzQuitApp(kFrames));
            RegisterCurrentApp(app.get());
            bool quit = false;
            try {
                player->Run(director.get());
            } catch (const KestAppQuitException&) {
                quit = true;
            }
            RegisterCurrentApp(nullptr);
            if (!quit && !player->IsStackEmpty()) __builtin_trap();
        }
        player->RemoveScenario("fuzz");
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
