// Decoding WAVE files from outside (PCM and IMA ADPCM), with loops and
// seeks: every read must return, within its request, and never crash.
#include <cstdint>
#include <vector>

#include "core/diag.h"
#include "sound/pcm_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorBox().enabled = false;
    if (size < 4) return 0;
    // Four leading bytes steer: loop, loop start, seek target, read size.
    const bool loop = data[0] & 1;
    const int loop_start = (data[0] & 2) ? -1 : int(data[1]) * 37;
    const uint32_t seek = uint32_t(data[2]) * 101;
    const int chunk = 1 + int(data[3]) * 61;
    ref_ptr<KestMemStream> file(new KestMemStream());
    file->Write(data + 4, static_cast<uint32_t>(size - 4));
    file->Seek(0);
    ref_ptr<KestPcmDecoder> dec(new KestPcmDecoder());
    if (FAILED(dec->Open(file.get()))) return 0;
    if (loop_start < 0) dec->SetLoop(loop);
    else dec->SetLoopAt(loop, loop_start);
    dec->GetLengthMs();
    dec->BytesForSeconds(4);
    std::vector<uint8_t> buf(chunk);
    for (int turn = 0; turn < 40; ++turn) {
        if (turn == 20) dec->Seek(seek);
        int got = dec->Read(buf.data(), chunk);
        if (got < 0 || got > chunk) __builtin_trap();
        if (got == 0 && !loop) break;
    }
    dec->Close();
    return 0;
}
