// Effect commands from arbitrary bytes: command nodes (the table's names,
// near misses and junk, parameters from a word list or raw bytes, values of
// the wrong type) through ExecEffectCommand in both modes, and fuzzed
// "effect/continual" sets as an edited save would hold them (lifetimes,
// handles, names with separators) through RunPageEffects page after page,
// with frames of a hand clock between. A frame budget ends long waits the
// way a quit does. Sounds go through the real sound-effect manager on a
// capture device under a fuzzed master volume. No crash, no hang, and every
// level a sound is given lies in -10000..0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/stage_doubles.h"
#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/kest_exception.h"
#include "core/root_job.h"
#include "fuzz_bytes.h"
#include "fuzz_folder.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "platform/wave_file.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "sound/se_mng.h"
#include "staging/director.h"
#include "staging/frame_helpers.h"
#include "store/cdb_node.h"

namespace {

// A skip level the input chooses.
class FuzzPlayer final : public KestScenario {
public:
    int GetSkipLevel() override { return skip; }
    int skip = 0;
};

class FuzzDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
};

// Frames move both clocks 16 ms and run the root and the sound device's
// pass; past the budget a frame quits as the reader closing the window would.
class BudgetApp final : public KestAppBase {
public:
    BudgetApp(KestRootJob* root, stage::HandCounter* clock, platform::ManualClock* sound_clock, IGPcmDevice* device)
        : root_(root), clock_(clock), sound_clock_(sound_clock), device_(device) {}
    void Yield() override {
        if (++frames > 120) throw KestAppQuitException();
        clock_->total_ += 16;
        sound_clock_->Advance(16);
        if (KestRootJob* sound = device_->GetRootJob()) sound->RunFrame();
        platform::TakeCapturedSound();
        root_->RunFrame();
    }
    int frames = 0;

private:
    KestRootJob* root_;
    stage::HandCounter* clock_;
    platform::ManualClock* sound_clock_;
    IGPcmDevice* device_;
};

// The real manager, whose sounds all play one short file: they start
// unless the input says no and play, for the effects, while the input says
// so. Every level given to a sound is checked.
class FuzzSeMng final : public KestSeMng {
public:
    explicit FuzzSeMng(FuzzBytes* r) : r_(r) {}
    int PlayFile(const char*, bool loop, int* handle) override {
        if (handle) *handle = -1;
        if ((r_->U8() & 7) == 0) return -1;
        return KestSeMng::PlayFile("se/fuzz.wav", loop, handle);
    }
    int PlayRegistered(int, bool, int*) override { return -1; }
    bool IsPlaying(int handle) override { return KestSeMng::IsPlaying(handle) && (r_->U8() & 3) != 0; }
    int SetVolume(int handle, int volume) override {
        KestSeMng::SetVolume(handle, volume);
        const int level = GetVolume(handle);
        if (level < -10000 || level > 0) std::abort();
        return 0;
    }

private:
    FuzzBytes* r_;
};

// The one sound every effect plays, in a folder of the run's own.
void EnterSoundFolder() {
    const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    EnterFuzzFolder("brume_fuzz_effect",
                    {{"se/fuzz.wav", platform::MakeWaveFile(platform::FormatBytes(f), std::string(2 * 2205, '\x10'))}});
}

const char* const kCommands[] = {"stop",        "continue",   "se_stop", "se",           "se_loop",      "se_auto_mute",
                                 "shake",       "yugami",     "st_move", "wait_st_move", "s_fade",       "st_fade",
                                 "text_effect", "text_speed", "wait",    "m_fade",       "voice_volume", "hide",
                                 "macro",       "SE",         "",        "flash"};
const char* const kKeys[] = {"id",    "file", "vol",   "fadein", "fadeout", "target_id", "true_name",   "target",
                             "time",  "x",    "y",     "edge",   "lx",      "char",      "pos",         "skip",
                             "level", "type", "param", "nw",     "wa",      "label",     "fadein_time", "fadeout_time",
                             "name",  "a/b",  ""};
const char* const kWords[] = {"",
                              "0",
                              "-1",
                              "+5",
                              "abc",
                              "true",
                              "false",
                              "text",
                              "rain",
                              "a/b",
                              "\\",
                              "1,2,3,4",
                              "\"open",
                              "a=1&b",
                              "x=1&y/z=2",
                              "300",
                              "99999999999",
                              "0,0|100,0",
                              "\x83\x5c",
                              "env_se",
                              "A\x81\x97\x42",
                              "sc"};

std::string Text(FuzzBytes& r) {
    const uint8_t pick = r.U8();
    if (pick < 192) return kWords[pick % (sizeof kWords / sizeof *kWords)];
    std::string s;
    for (int n = r.U8() % 16; n > 0 && r.n; --n) s += char(r.U8() | 1);
    return s;
}

void SetS(IGCDBNode* node, const std::string& path, const std::string& value) {
    if (IGCDBDataString* v = node->GetString(path.c_str())) v->SetValue(value.c_str());
}

// A command node as the page builder or a save leaves it.
void FillCommand(FuzzBytes& r, IGCDBNode* node) {
    SetS(node, "command", kCommands[r.U8() % (sizeof kCommands / sizeof *kCommands)]);
    for (int n = r.U8() % 7; n > 0; --n) {
        const std::string key = std::string("param/") + kKeys[r.U8() % (sizeof kKeys / sizeof *kKeys)];
        if (r.U8() % 8 == 0) {
            if (IGCDBDataLong* v = node->GetLong(key.c_str())) v->SetValue(static_cast<int32_t>(r.U32()));
        } else {
            SetS(node, key, Text(r));
        }
    }
    if (IGCDBDataLong* v = node->GetLong("sys/lifetime")) v->SetValue(r.U8() % 4 == 0 ? 0 : r.I32Near(3, 0));
    if (r.U8() % 4 == 0)
        if (IGCDBDataLong* v = node->GetLong("usr/ctrl_id")) v->SetValue(r.I32Near(4, -1));
}

void Run(FuzzBytes& r, FuzzPlayer* player, FuzzDirector* director, KestRootJob* root) {
    IGCDBNode* page = player->GetPageCDB();
    for (int step = 0; step < 24 && r.n; ++step) {
        const uint8_t op = r.U8();
        switch (op % 5) {
            case 0:
            case 1: {
                ref_ptr<IGCDBNode> node = NewCDBNode();
                FillCommand(r, node.get());
                director->ExecEffectCommand(node.get(), page, op & 0x80);
                break;
            }
            case 2: {
                const std::string id = Text(r);
                IGCDBNode* node = page->CreateNode(("effect/continual/" + id).c_str());
                if (node && node != page) FillCommand(r, node);
                break;
            }
            case 3: {
                if (IGCDBNode* line = page->CreateNode(("effect/line/" + std::to_string(op >> 5)).c_str()))
                    FillCommand(r, line);
                director->RunPageEffects(page);
                page->RemoveNode("effect/line");
                if (IGCDBDataString* v = page->GetString("text/true_name")) v->SetValue(Text(r).c_str());
                player->AgeContinualEffects();
                break;
            }
            default:
                for (int n = op >> 5; n >= 0; --n) YieldCurrentApp();
                if (op & 0x10) root->RunFrame();
                break;
        }
    }
    page->RemoveNode("effect/continual");
    director->RunPageEffects(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || !FuzzRegistryReady()) return 0;
    EnterSoundFolder();
    FuzzBytes r{data, size};
    IGInterfaceMng* mng = GetInterfaceManager();
    ref_ptr<IUnknown> old_clock;
    mng->GetInterface(KEY_Counter, old_clock.out_ptr());
    ref_ptr<stage::HandCounter> clock(new stage::HandCounter());
    mng->SetInterface(KEY_Counter, clock.get());
    platform::ManualClock sound_clock(1000);
    platform::StartSoundCapture();
    ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
    if (!device || device->Init(nullptr) != 0) std::abort();
    ref_ptr<FuzzSeMng> se(new FuzzSeMng(&r));
    se->Init(device.get());
    // The last bytes also choose the master level, often one outside the
    // range, without moving what the commands read.
    int32_t master = 0;
    if (size >= 4) std::memcpy(&master, data + size - 4, 4);
    se->SetMasterVolume(master & 1 ? master : master % 10001);
    mng->SetInterface(KEY_SeMng, se.get());
    ref_ptr<KestRootJob> root(new KestRootJob());
    ref_ptr<IGApp> old_app(GetCurrentApp());
    ref_ptr<BudgetApp> app(new BudgetApp(root.get(), clock.get(), &sound_clock, device.get()));
    RegisterCurrentApp(app.get());
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        ref_ptr<FuzzPlayer> player(new FuzzPlayer());
        player->SetMessageOutput(nullptr, false);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        player->Initialize(settings.get(), false);
        player->SetMessageOutput(nullptr, false);
        ref_ptr<FuzzDirector> director(new FuzzDirector());
        director->CreateBaseSprite();
        root->AddChild(director->GetBaseSprite(), 0);
        director->SetPlayer(player.get());
        player->skip = r.U8() % 5;
        try {
            Run(r, player.get(), director.get(), root.get());
        } catch (const KestAppQuitException&) {
        }
        director->ClearPlayer();
        root->DetachAll();
        root->RunFrame();
    }
    platform::SetMessageBoxHandler(nullptr);
    RegisterCurrentApp(old_app.get());
    mng->SetInterface(KEY_SeMng, nullptr);
    se->Reset();
    se.reset();
    device->Term();
    device.reset();
    platform::StopSoundCapture();
    mng->SetInterface(KEY_Counter, old_clock.get());
    return 0;
}
