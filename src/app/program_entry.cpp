#include "app/program_entry.h"

#include <string>

#include "core/app.h"
#include "core/mouse.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/display.h"
#include "display/draw_target.h"
#include "sound/music_mng.h"
#include "sound/se_mng.h"
#include "platform/device_notice.h"
#include "platform/clock.h"
#include "platform/display_probe.h"
#include "platform/instance_lock.h"

namespace {

// Until the title's own application class exists, the program shows a test
// card of colour bars and runs frames until the window is closed. Where the
// demo's sounds lie next to it, it plays them: a voice once, looping music
// that changes between its Vorbis and PCM forms every 20 s with a cross-fade,
// and the text tick on each click.
class FrameLoopApp final : public KestApp {
public:
    int Main() override {
        Yield();
        DrawTestCard();
        StartDemoSounds();
        for (;;) {
            Yield();
            StepDemoSounds();
        }
    }

private:
    static constexpr uint32_t kMusicTurnMs = 20000;
    static constexpr int kCrossFadeMs = 2000;
    static constexpr int kTickId = 0;

    void StartDemoSounds() {
        if (se_mng_) se_mng_->Register(kTickId, "se/text.wav", 4);
        if (pcm_device_) pcm_device_->CreatePcmStream(voice_.out_ptr());
        if (voice_ && voice_->OpenFile("voice/demo.wav", nullptr) >= 0) voice_->Play(false);
        music_turn_ = platform::TimeGetTime();
        PlayDemoMusic();
    }
    void PlayDemoMusic() {
        if (!music_mng_) return;
        music_mng_->PlayFile(vorbis_ ? "music/demo_ogg.wav" : "music/demo_pcm.wav", true, kCrossFadeMs,
                             kCrossFadeMs, 0);
    }
    void StepDemoSounds() {
        if (mouse_ && se_mng_ && (mouse_->GetButton(0) & 0x1)) se_mng_->PlayRegistered(kTickId, false, nullptr);
        const uint32_t now = platform::TimeGetTime();
        if (now - music_turn_ >= kMusicTurnMs) {
            music_turn_ = now;
            vorbis_ = !vorbis_;
            PlayDemoMusic();
        }
    }

    void DrawTestCard() {
        IGDrawTarget* target = display_ ? display_->GetDrawTarget() : nullptr;
        IGBg* bg = target ? target->GetBg() : nullptr;
        if (!bg) return;
        // Nothing draws over the card, so the frame need not be cleared.
        target->SetClearColor(KestColorRGBA{0, 0, 0, 0});
        static const uint32_t kBars[] = {0xFFC0C0C0, 0xFFC0C000, 0xFF00C0C0, 0xFF00C000,
                                         0xFFC000C0, 0xFFC00000, 0xFF0000C0, 0xFF202020};
        const RECT* area = bg->GetRect();
        const int width = area->right - area->left, height = area->bottom - area->top;
        for (int i = 0; i < 8; ++i) {
            RECT bar{width * i / 8, 0, width * (i + 1) / 8, height * 2 / 3};
            bg->Fill(kBars[i], &bar);
        }
        for (int i = 0; i < 16; ++i) {
            const uint32_t v = static_cast<uint32_t>(i * 17);
            RECT step{width * i / 16, height * 2 / 3, width * (i + 1) / 16, height};
            bg->Fill(0xFF000000u | (v << 16) | (v << 8) | v, &step);
        }
        display_->Invalidate(nullptr);
    }

    ref_ptr<IGPcmStream> voice_;
    bool vorbis_ = true;
    uint32_t music_turn_ = 0;
};

}  // namespace

int BrumeMain(int argc, char** argv) {
    // Without a display SDL would play into an off-screen driver unseen:
    // refuse before anything is written, unless a driver was asked for.
    std::string no_display;
    if (!platform::ProbeDisplay(&no_display)) {
        platform::PrintNotice(no_display);
        return 1;
    }

    platform::InstanceLock lock;
    if (!lock.Acquire("BRUME_APP")) return 0;  // another instance runs

    KestInterfaceMng registry;
    KestAppInfo info;
    info.class_name = "BRUME_APP_CLASS";
    info.title = SJIS("brume ビジュアルノベルエンジン 0.1");
    info.ask_before_closing = true;

    ref_ptr<FrameLoopApp> app(new FrameLoopApp());
    app->SetAppInfo(&info, nullptr);
    app->LoadConfig("config.cfg");
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += argv[i];
    }
    app->SetCommandLine(command_line.c_str());
    app->Run();
    app->SaveConfig("config.cfg");
    app.reset();
    lock.Release();
    return 0;
}
