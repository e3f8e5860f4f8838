// Ogg Vorbis payloads from outside inside a WAVE file: the codec and our
// byte source must end every read, looping or not.
#include <cstdint>
#include <string>
#include <vector>

#include "core/diag.h"
#include "platform/wave_file.h"
#include "sound/pcm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorBox().enabled = false;
    if (size < 1) return 0;
    const bool loop = data[0] & 1;
    std::string fmt = platform::FormatBytes(WAVEFORMATEX{0x674F, 1, 22050, 8000, 1, 16, 0});
    std::string wave = platform::MakeWaveFile(fmt, std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    ref_ptr<KestMemStream> file(new KestMemStream());
    file->Write(wave.data(), static_cast<uint32_t>(wave.size()));
    file->Seek(0);
    ref_ptr<KestPcmDecoder> dec(new KestPcmDecoder());
    if (FAILED(dec->Open(file.get()))) return 0;
    dec->SetLoop(loop);
    std::vector<uint8_t> buf(50000);
    for (int turn = 0; turn < 6; ++turn) {
        if (turn == 3) dec->Seek(1000);
        int got = dec->Read(buf.data(), static_cast<int>(buf.size()));
        if (got < 0 || got > static_cast<int>(buf.size())) __builtin_trap();
        if (got == 0) break;
    }
    return 0;
}
