// A page's voice from outside: fuzzed voice and speaker texts, page volume
// and reader settings played through the voice manager on a capture
// device. No crash, no hang, and every volume handed on lies in -10000..0.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "fuzz_folder.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "platform/wave_file.h"
#include "staging/sc_voice_mng.h"
#include "store/cdb_node.h"

namespace {

// Two short voices and their alternative, in a folder of the run's own.
void EnterVoiceFolder() {
    const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    // 4410 bytes at 44100 bytes a second make each voice a tenth of a second long.
    const std::string wav = platform::MakeWaveFile(platform::FormatBytes(f), std::string(2 * 2205, '\x10'));
    EnterFuzzFolder("brume_fuzz_voice", {{"voice/a.wav", wav}, {"voice/b.wav", wav}, {"voice/ab.wav", wav}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady() || size < 7) return 0;
    ErrorBox().enabled = false;
    EnterVoiceFolder();
    int32_t volume;
    // Copied bytewise because the input may be unaligned; the page volume can be any 32-bit value,
    // far outside the range checked below.
    std::memcpy(&volume, data, 4);
    const int8_t voice_k = static_cast<int8_t>(data[4]), other_k = static_cast<int8_t>(data[5]);
    const bool namemod = data[6] & 1;
    const std::string rest(reinterpret_cast<const char*>(data + 7), size - 7);
    // The first zero byte parts voices from speakers. Without one, substr takes the whole rest as
    // voices and the speakers stay empty.
    const size_t cut = rest.find('\0');
    const std::string voices = rest.substr(0, cut);
    const std::string speakers = cut == std::string::npos ? std::string() : rest.substr(cut + 1);

    platform::ManualClock clock(1000);
    platform::StartSoundCapture();
    {
        ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        if (!device || device->Init(nullptr) != 0) std::abort();
        GetInterfaceManager()->SetInterface(KEY_PcmDevice, device.get());
        ref_ptr<IGCDBNode> global = NewCDBNode(), local = NewCDBNode();
        global->GetLong("config/volume/voice")->SetValue(voice_k);
        global->GetLong((std::string("config/volume/name/") + SJIS("その他")).c_str())->SetValue(other_k);
        // The product is an int, so this setting reaches from -384 to 381, beyond what one signed
        // byte could give.
        global->GetLong("config/volume/name/A")->SetValue(voice_k * 3);
        local->GetLong("namemod/enable")->SetValue(namemod);
        {
            // The inner scope destroys the voice manager while the device is still registered and
            // running; the shutdown below relies on that order.
            KestScVoiceMng voice(global.get(), local.get());
            voice.PlayVoice(voices.c_str(), speakers.c_str(), volume);
            for (const ref_ptr<IGPcmStream>& s : voice.PageVoices()) {
                // Read before StartVoice, so this tests the volumes as PlayVoice left them.
                const int v = s->GetVolume();
                if (v < -10000 || v > 0) std::abort();
            }
            voice.StartVoice();
            for (int pass = 0; pass < 4; ++pass) {
                // The clock moves before the frame runs, so each frame sees a new time; the
                // captured sound is then taken out on every pass.
                clock.Advance(50);
                if (KestRootJob* root = device->GetRootJob()) root->RunFrame();
                platform::TakeCapturedSound();
            }
            // No frame runs after this, so the query and the destructor meet the manager just as
            // StopVoice left it.
            voice.StopVoice(100);
            voice.IsVoicePlaying();
        }
        // Unregistered before Term, so that nobody can fetch a device that has already ended.
        GetInterfaceManager()->SetInterface(KEY_PcmDevice, nullptr);
        device->Term();
    }
    platform::StopSoundCapture();
    return 0;
}
