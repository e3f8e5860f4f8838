// Sealed data from outside (the global save file, tables): loading never
// reads past the source and never allocates more than the source can fill;
// what loads saves and loads back to the same content.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/seal_stream.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}

std::vector<uint8_t> Content(IGStream* s) {
    s->Seek(0);
    std::vector<uint8_t> b(s->GetSize());
    b.resize(s->Read(b.data(), static_cast<uint32_t>(b.size())));
    return b;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> copy(data, data + size);
    ref_ptr<KestMemStream> source(new KestMemStream(copy.data(), static_cast<uint32_t>(copy.size())));
    ref_ptr<KestSealStream> seal(new KestSealStream);
    bool ok = seal->LoadFrom(source.get());
    Check(seal->GetPos() == 0);
    Check(seal->GetSize() >= KestSealStream::kMinSize);
    Check(source->GetPos() <= copy.size());
    if (!ok) {
        std::vector<uint8_t> content = Content(seal.get());
        Check(content == std::vector<uint8_t>(KestSealStream::kMinSize, 0));
        return 0;
    }
    std::vector<uint8_t> content = Content(seal.get());
    ref_ptr<KestMemStream> out(new KestMemStream);
    uint32_t n = seal->SaveTo(out.get());
    Check(n == out->GetSize());
    out->Seek(0);
    ref_ptr<KestSealStream> again(new KestSealStream);
    Check(again->LoadFrom(out.get()));
    Check(out->GetPos() == n);
    Check(Content(again.get()) == content);
    return 0;
}
