// A WAVE file from outside opened as a static sound and as a stream on a
// capture device and played for 2 s of the clock: no crash, no hang.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/class_ids.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/window.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "platform/sound_output.h"
#include "sound/pcm_device.h"
#include "store/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    ErrorBox().enabled = false;
    platform::ManualClock clock(1000);
    platform::StartSoundCapture();
    {
        ref_ptr<IGPcmDevice> device = NewById<IGPcmDevice>(CLSID_KestPcmDevice);
        if (!device || device->Init(nullptr) != 0) std::abort();
        std::string bytes(reinterpret_cast<const char*>(data), size);
        ref_ptr<KestMemStream> file(new KestMemStream());
        file->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ref_ptr<IGPcmMem> mem;
        ref_ptr<IGPcmStream> stream;
        device->CreatePcmMem(mem.out_ptr());
        device->CreatePcmStream(stream.out_ptr());
        file->Seek(0);
        if (mem->Open(file.get(), nullptr) == 0) mem->Play(size & 1);
        file->Seek(0);
        if (stream->Open(file.get(), nullptr) == 0) stream->PlayFrom(size & 2, -1);
        // No window: the passes are run by hand, one per 50 ms.
        for (int pass = 0; pass < 40; ++pass) {
            clock.Advance(50);
            if (KestRootJob* root = device->GetRootJob()) root->RunFrame();
            platform::TakeCapturedSound();
        }
        stream->Close();
        device->Term();
    }
    platform::StopSoundCapture();
    return 0;
}
