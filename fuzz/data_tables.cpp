// The data-table loader over one table file: the first byte picks which of
// the nine tables the rest of the input is, written as its CSV file.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_folder.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20) || !FuzzRegistryReady()) return 0;
    static const char* const kTables[] = {"_cg", "_bg", "_stand", "_music", "_event",
                                          "_variable", "_define", "_project", "_chapter"};
    static const std::filesystem::path dir = FuzzScratchFolder("brume_fuzz_data_tables");
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    for (const char* name : kTables) std::filesystem::remove(dir / (std::string(name) + ".csv"));
    std::string file = (dir / (std::string(kTables[data[0] % 9]) + ".csv")).string();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    {
        ref_ptr<KestScenario> player(new KestScenario());
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        settings->GetString("folder/scenario")->SetValue(dir.c_str());
        player->Initialize(settings.get(), false);
        player->Terminate();
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
