// WAVE files from outside: the chunk walk must end, stay inside the file
// and leave a stream that never reads past its data.
#include <cstdint>
#include <string>
#include <vector>

#include "core/diag.h"
#include "sound/wav_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ErrorBox().enabled = false;
    ref_ptr<KestMemStream> file(new KestMemStream());
    file->Write(data, static_cast<uint32_t>(size));
    file->Seek(0);
    ref_ptr<KestWavStream> wav(new KestWavStream());
    wav->ParseRiff(file.get());
    if (wav->GetSize() > size) __builtin_trap();
    if (wav->Format() && wav->FormatSize() < KestWavStream::kMinFormatBytes) __builtin_trap();
    wav->FindLabel("loop");
    wav->Seek(0);
    std::vector<uint8_t> buf(wav->GetSize() + 1);
    uint32_t got = wav->Read(buf.data(), static_cast<uint32_t>(buf.size()));
    if (got > wav->GetSize() || wav->GetPos() != got) __builtin_trap();
    wav->Seek(0xFFFFFFFFu);
    if (wav->GetPos() != wav->GetSize()) __builtin_trap();
    return 0;
}
