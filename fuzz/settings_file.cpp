// Fuzzes the settings-file reader and writer with arbitrary file content.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/config_info.h"
#include "fuzz_folder.h"

// Writes the input to a scratch config.cfg, opens it through ConfigInfo, reads five fixed keys,
// and requires a value then written to setting/pos to come back unchanged.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so the scratch folder is asked for once per process and each input overwrites the
    // same file.
    static const std::string path = FuzzScratchFolder("brume_fuzz_settings") + "/config.cfg";
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    ConfigInfo cfg(path.c_str());
    (void)CheckSettingsFile(cfg);
    for (const char* key : {"system/module", "setting/screen", "setting/pos", "config/use_d3d", "archive/add"})
        (void)cfg.Read(key);
    cfg.Write("setting/pos", "1,2");
    if (cfg.Read("setting/pos") != "1,2") __builtin_trap();  // a write must read back
    std::remove(path.c_str());
    return 0;
}
