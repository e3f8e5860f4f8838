// Page transition settings from arbitrary bytes (type, time, nonwait, every
// parameter, the reader's screen effect, the change flags) with the rest of
// the input as the rule file, through the selection and the real scene
// fader at 64x48, then five more frames. Times stay below 400 ms so a
// waited transition ends.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "display/display.h"
#include "display/scene_fader.h"
#include "fuzz_bytes.h"
#include "fuzz_folder.h"
#include "fuzz_registry.h"
#include "../tests/support/stage_doubles.h"
#include "staging/frame_helpers.h"
#include "staging/scene_transition.h"
#include "store/cdb_node.h"

namespace {

// A stage built on the first input holds the counter, draw root, display and app, and registers
// them for the staging code to find. Each input then fills a page node and a settings node, writes
// its remaining bytes as the rule file and starts a fade. Time passes only through this app's
// Yield, which moves the counter and runs a frame. The stage outlives the input, so the fade is
// ended before returning.
class FuzzApp final : public KestAppBase {
public:
    FuzzApp(KestRootJob* root, stage::HandCounter* counter) : root_(root), counter_(counter) {}
    void Yield() override {
        // Time advances before the frame is drawn. A wait of 399 is over after 25 yields, which
        // add 400.
        counter_->total_ += 16;
        root_->RunFrame();
    }

private:
    // Both pointers are borrowed from the Stage, which holds the references.
    KestRootJob* root_;
    stage::HandCounter* counter_;
};

struct Stage {
    ref_ptr<stage::HandCounter> counter{new stage::HandCounter};
    ref_ptr<KestRootJob> root{new KestRootJob};
    ref_ptr<stage::FaderDisplay> display;
    ref_ptr<FuzzApp> app;
    std::string dir;
    Stage() {
        GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
        const SIZE size = {64, 48};
        root->InitDrawTarget(&size);
        display = ref_ptr<stage::FaderDisplay>(new stage::FaderDisplay(root.get()));
        GetInterfaceManager()->SetInterface(KEY_Display, display.get());
        app = ref_ptr<FuzzApp>(new FuzzApp(root.get(), counter.get()));
        RegisterCurrentApp(app.get());
        // Rule files are found by relative name: work in a folder of our own.
        dir = FuzzScratchFolder("brume_fuzz_fade");
        // The mkdir fails if the folder already exists, so this needs a fresh directory. The rule
        // file's relative path below depends on the chdir.
        if (::chdir(dir.c_str()) != 0 || ::mkdir("pic", 0700) != 0) std::abort();
    }
};

// The masks and the loop in the entry point count on 8 types, 4 effects and 8 parameters; change
// them together.
const char* const kTypes[] = {"", "cross", "shadeoff", "rotate", "zoom", "panel", "Cross", "x"};
const char* const kEffects[] = {"", "none", "high", "High"};
const char* const kParams[] = {"file", "trans", "range", "type", "zoom", "rotate", "reverce", "round"};
const char* const kWords[] = {"", "-32", "300", "0", "256", "7", "b", "t", "n", "p", "r", "x", " 45.5", "1e308", "-1"};

std::string Text(FuzzBytes& in) {
    const uint8_t pick = in.U8();
    // Half of the picks take a listed word, the others up to 5 raw bytes: 200 gives 2. A raw zero
    // cuts the value short at c_str().
    if (pick < 128) return kWords[pick % (sizeof kWords / sizeof kWords[0])];
    std::string s;
    for (int n = pick % 6; n > 0; --n) s += static_cast<char>(in.U8());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    static Stage stage;
    FuzzBytes in{data, size};
    ref_ptr<IGCDBNode> page = NewCDBNode();
    ref_ptr<IGCDBNode> global = NewCDBNode();
    // Bits 0-2 choose the type, 3-4 the effect, 5 nonwait and 6-7 the flags. 0x6A gives
    // "shadeoff", "none", nonwait 1 and flags 1.
    const uint8_t what = in.U8();
    page->GetString("page_setting/scene_fade/type")->SetValue(kTypes[what & 7]);
    global->GetString("config/screen/screen_effect")->SetValue(kEffects[(what >> 3) & 3]);
    page->GetLong("page_setting/scene_fade/nonwait")->SetValue((what >> 5) & 1);
    const int32_t flags = (what >> 6) & 3;
    // The remainder is made signed before the subtraction, so times run from -400 to 399 and
    // negative ones are covered.
    page->GetLong("page_setting/scene_fade/time")->SetValue(static_cast<int32_t>(in.U32() % 800) - 400);
    const uint8_t present = in.U8();
    for (int i = 0; i < 8; ++i) {
        if (!(present & (1 << i))) continue;
        const std::string key = std::string("page_setting/scene_fade/param/") + kParams[i];
        // Any parameter may be stored as a number or as text, whichever type its reader expects.
        // As text, "file" gets the fixed name of the rule file written below.
        if (in.U8() & 1) page->GetLong(key.c_str())->SetValue(static_cast<int32_t>(in.U32()));
        else page->GetString(key.c_str())->SetValue(i == 0 && (present & 1) ? "fz.amap" : Text(in).c_str());
    }
    // This comes after all settings are drawn, so only the unread bytes go in. Opening with "wb"
    // empties the previous input's file even when none are left.
    if (FILE* f = std::fopen("pic/fz.amap", "wb")) {
        if (in.n) std::fwrite(in.p, 1, in.n, f);
        std::fclose(f);
    }
    FreezeScene();
    StartSceneFade(page.get(), flags, global.get(), SceneFadeSources{});
    for (int i = 0; i < 5; ++i) YieldCurrentApp();
    stage.display->GetSceneFader()->End();
    YieldCurrentApp();
    return 0;
}
