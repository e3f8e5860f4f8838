// Key streams from outside through "$input": one key event a frame (any
// key code, pressed, held or let go, with Shift and Caps Lock) in romaji or
// kana mode, typed into the real message window. The input always ends,
// never holds more than five words, and no word grows past its limit by
// more than one addition.
#include <cstdint>
#include <cstdlib>
#include <map>

#include "app/avg_director.h"
#include "core/app_base.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "fuzz_bytes.h"
#include "platform/virtual_key_codes.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "sprite/text_sprite.h"
#include "text_fonts.h"
#include "../tests/support/fake_input.h"
#include "../tests/support/stage_doubles.h"

namespace {

class QuietDirector final : public AvgDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
};

// Each frame moves the clock, sets the next key event from the bytes and
// runs the root. Once the bytes are spent it ends the input: Escape, a
// letter, Enter let go, after a frame with no key.
class KeyApp final : public KestAppBase {
public:
    KeyApp(KestRootJob* root, stage::HandCounter* clock, FakeInput* input, FuzzBytes* bytes)
        : root_(root), clock_(clock), input_(input), bytes_(bytes) {}
    void Yield() override {
        if (++frames > 100000) std::abort();  // the input never ended
        clock_->total_ += 16;
        input_->states.clear();
        input_->any_active = false;
        if (bytes_->n) {
            const uint8_t kind = bytes_->U8();
            const uint8_t key = bytes_->U8();
            static const int kStates[] = {KEST_BS_PRESSED | KEST_BS_TRIGGERED, KEST_BS_RELEASED, KEST_BS_HELD, 0};
            if (kStates[kind & 3]) input_->states[key] = kStates[kind & 3];
            input_->any_active = (kind & 3) == 0 || (kind & 3) == 2;
            platform::SetKeyStateDown(VK_SHIFT, (kind & 4) != 0);
            platform::SetKeyToggled(VK_CAPITAL, (kind & 8) != 0);
        } else {
            // A frame with no key lets the wait for release end.
            static const int kEnd[] = {0, 27, '3', 'A', -1};
            const int key = kEnd[ending_++ % 5];
            if (key) input_->states[key < 0 ? 13 : key] = key < 0 ? KEST_BS_RELEASED : KEST_BS_PRESSED;
            input_->any_active = key > 0;
        }
        root_->RunFrame();
    }
    int frames = 0;

private:
    KestRootJob* root_;
    stage::HandCounter* clock_;
    FakeInput* input_;
    FuzzBytes* bytes_;
    int ending_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2048 || !FuzzPageStylesReady()) return 0;
    FuzzBytes bytes{data, size};
    IGInterfaceMng* mng = GetInterfaceManager();
    // Published before anything looks for it and kept: a service's getter
    // keeps what it found first.
    static ref_ptr<FakeInput> input = [mng] {
        ref_ptr<FakeInput> made(new FakeInput);
        mng->SetInterface(KEY_Input, made.get());
        return made;
    }();
    input->states.clear();
    static ref_ptr<KestScenario> player = [] {
        ref_ptr<KestScenario> p(new KestScenario());
        p->SetMessageOutput(nullptr, false);
        ref_ptr<IGCDBNode> settings = NewCDBNode();
        p->Initialize(settings.get(), false);
        return p;
    }();
    player->GetSystemCDB()->GetLong("input_method/roman")->SetValue(bytes.U8() & 1);

    ref_ptr<KestRootJob> root(new KestRootJob);
    ref_ptr<stage::HandCounter> clock(new stage::HandCounter);
    // The sprites made below time themselves by the published clock.
    ref_ptr<IUnknown> old_clock;
    mng->GetInterface(KEY_Counter, old_clock.out_ptr());
    mng->SetInterface(KEY_Counter, clock.get());
    mng->SetInterface(KEY_RootJob, root.get());
    ref_ptr<KeyApp> app(new KeyApp(root.get(), clock.get(), input.get(), &bytes));
    RegisterCurrentApp(app.get());

    ref_ptr<QuietDirector> director(new QuietDirector);
    director->SetPlayer(player.get());
    director->CreateBaseSprite();
    root->AddChild(director->GetBaseSprite(), 0);
    ref_ptr<AVG_TextWindow> window(new AVG_TextWindow(director.get()));
    window->GetPageSprite()->SetSize(300, 100);
    director->SetTextWindow(window.get());

    director->InputCommand("?");
    const auto& words = director->GetTypedWords();
    if (words.size() > AvgDirector::kMaxWords) std::abort();
    // Romaji adds at most four bytes at once (small tsu and three).
    for (const std::string& w : words)
        if (w.empty() || w.size() > AvgDirector::kMaxWordBytes + 4) std::abort();

    director->SetTextWindow(nullptr);
    director->ClearPlayer();
    root->DetachAll();
    root->RunFrame();
    RegisterCurrentApp(nullptr);
    platform::ClearKeyStates();
    platform::SetKeyToggled(VK_CAPITAL, false);
    mng->SetInterface(KEY_RootJob, nullptr);
    mng->SetInterface(KEY_Counter, old_clock.get());
    return 0;
}
