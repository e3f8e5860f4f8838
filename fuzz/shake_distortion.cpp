// The shake and the distortion from fuzzed parameter texts ("x", "y",
// "time", "edge", "target", "lx", "ly", "rad_rate", "spd_rate") through
// SetCommand, a refresh and an end, with 20 frames of fuzzed lengths
// updating and drawing into a 64 x 48 frame: no division by zero, no
// float-to-int or signed overflow, no hang.
#include <cstdint>
#include <string>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/creation.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "fuzz_bytes.h"
#include "fuzz_counter.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "sprite/sprite_bg.h"
#include "staging/director.h"
#include "staging/effect_shake_layer.h"
#include "staging/effect_yugami.h"
#include "store/cdb_node.h"
#include "../tests/support/view_display.h"

namespace {

// Builds a small scene for each input: a root job, a display, a checker background and a director
// whose base sprite carries both effects. Their parameters travel as text in CDB nodes, filled by
// Command from strings that Text cuts from the input. Each frame then moves the clock, updates the
// counter and runs the root job, in that order. The root job and the display stay published in the
// interface registry until the teardown at the end.
class FuzzDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
};

// Up to 39 bytes as they come.
std::string Text(FuzzBytes& r) {
    std::string s;
    // The length byte is taken modulo 40, so 45 asks for 5 bytes; the test of r.n ends the text
    // early when the input runs out.
    for (uint8_t n = r.U8() % 40; n && r.n; --n) s.push_back(static_cast<char>(r.U8()));
    return s;
}

ref_ptr<IGCDBNode> Command(const char* name, const char* const* keys, const std::string* values, int count,
                           int lifetime) {
    ref_ptr<IGCDBNode> node = NewCDBNode();
    node->GetString("command")->SetValue(name);
    // keys and values are parallel arrays of at least count entries. Values pass as C strings, so
    // a zero byte in the fuzzed text ends the parameter there.
    for (int i = 0; i < count; ++i) node->GetString((std::string("param/") + keys[i]).c_str())->SetValue(values[i].c_str());
    node->GetLong("sys/lifetime")->SetValue(lifetime);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    FuzzCounter()->Update();
    FuzzBytes r{data, size};
    IGInterfaceMng* reg = GetInterfaceManager();

    ref_ptr<KestRootJob> root(new KestRootJob());
    const SIZE frame = {64, 48};
    if (FAILED(root->InitDrawTarget(&frame))) return 0;
    ref_ptr<ViewDisplay> display(new ViewDisplay(root.get(), 64, 48));
    reg->SetInterface(KEY_RootJob, root.get());
    reg->SetInterface(KEY_Display, display.get());

    // A checker scene with one named layer over it.
    ref_ptr<KestSpriteBg> scene = NewSpriteBg();
    ref_ptr<IGBg> checker = NewBg(64, 48, false, false);
    if (scene && checker) {
        for (int y = 0; y < 48; y += 8)
            for (int x = 0; x < 64; x += 8) {
                const RECT cell{x, y, x + 8, y + 8};
                // The parity of (x + y) / 8 picks the colour: the cell at (8, 0) gives 1 and is
                // white, the one at (8, 8) gives 2 and is dark.
                checker->Fill(((x + y) / 8) % 2 ? 0xFFFFFFFFu : 0xFF203040u, &cell);
            }
        scene->SetBg(checker.get());
        root->AddChild(scene.get(), 0);
    }
    ref_ptr<FuzzDirector> director(new FuzzDirector());
    director->CreateBaseSprite();
    root->AddChild(director->GetBaseSprite(), 1);
    director->CreateLayer("bg", 0);

    const uint8_t flags = r.U8();
    static const char* const kShakeKeys[] = {"x", "y", "time", "edge", "target", "id"};
    static const char* const kYugamiKeys[] = {"lx", "ly", "rad_rate", "spd_rate", "fadein_time", "fadeout_time"};
    std::string shake_values[6], yugami_values[6];
    for (std::string& v : shake_values) v = Text(r);
    static const char* const kTargets[] = {"sc", "st", "bg", ""};
    // Values 1 to 3 of the low two bits swap the fuzzed target for the table entry at that index,
    // so 2 gives "bg", the layer created above; 0 keeps the fuzzed text.
    if (flags & 0x3) shake_values[4] = kTargets[flags & 0x3];
    for (std::string& v : yugami_values) v = Text(r);
    const uint32_t seed = r.U32();

    ref_ptr<Effect_ShakeLayer> shake(new Effect_ShakeLayer());
    shake->Init("shake", director.get());
    ref_ptr<IGCDBNode> shake_node = Command("shake", kShakeKeys, shake_values, 6, 0);
    shake->SetCommand(shake_node.get(), nullptr);
    director->GetBaseSprite()->AddChild(shake.get(), 0);

    ref_ptr<Effect_Yugami> yugami(new Effect_Yugami());
    // The generator owns its state and starts from the input's seed, so the same input replays the
    // same numbers. The unsigned arithmetic wraps without overflow, and the mask keeps results
    // within 0 to 32767.
    yugami->SetRandomSource([state = seed]() mutable {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 16) & 0x7FFF);
    });
    yugami->Init("yugami", director.get());
    ref_ptr<IGCDBNode> yugami_node = Command("yugami", kYugamiKeys, yugami_values, 6, 0);
    yugami->SetCommand(yugami_node.get(), nullptr);
    director->GetBaseSprite()->AddChild(yugami.get(), 0);

    ref_ptr<IGCDBNode> page = NewCDBNode();
    for (int i = 0; i < 20; ++i) {
        FuzzClock().Advance(r.U32() % 3000);
        FuzzCounter()->Update();
        // The second command reuses the same nodes and parameters; what changes is the lifetime,
        // from 0 to 1, and the page node, which was null before.
        if (i == 8) {
            shake_node->GetLong("sys/lifetime")->SetValue(1);
            yugami_node->GetLong("sys/lifetime")->SetValue(1);
            shake->SetCommand(shake_node.get(), page.get());
            yugami->SetCommand(yugami_node.get(), page.get());
        }
        // Depends on a flag bit, so some inputs run their last six frames after a null command and
        // others keep the frame 8 command to the end.
        if (i == 14 && (flags & 0x4)) {
            shake->SetCommand(nullptr, page.get());
            yugami->SetCommand(nullptr, page.get());
        }
        root->RunFrame();
    }

    shake.reset();
    yugami.reset();
    root->DetachAll();
    director.reset();
    // Clears both registry slots while root and display are still alive, so the next input does
    // not start with this one's objects published.
    reg->SetInterface(KEY_Display, nullptr);
    reg->SetInterface(KEY_RootJob, nullptr);
    return 0;
}
