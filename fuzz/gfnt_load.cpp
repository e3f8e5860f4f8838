// Font files from outside: a damaged file is refused with the font reset,
// never read past its end nor allocated beyond what it holds; every glyph
// of a file that loads comes out at its index's size or fails on its own.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "display/bg.h"
#include "fuzz_registry.h"
#include "sprite/font.h"
#include "store/buffer.h"
#include "store/stream.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = FuzzRegistryReady();
    (void)ready;
    std::vector<uint8_t> copy(data, data + size);
    ref_ptr<KestMemStream> source(new KestMemStream(copy.data(), static_cast<uint32_t>(copy.size())));
    ref_ptr<KestFont> font(new KestFont);
    if (FAILED(font->LoadFontFile(source.get()))) {
        Check(font->UsesGdi());
        return 0;
    }
    Check(!font->UsesGdi());
    for (int code = 0; code < 0x10000; ++code) {
        int16_t m[kGlyphMetricCount] = {};
        ref_ptr<IGBuffer> alpha;
        const HRESULT a = font->GetGlyphAlpha(code, alpha.out_ptr(), m);
        if (SUCCEEDED(a)) {
            Check(code != 0 && alpha);
            Check(alpha->GetSize() == uint32_t(m[kGlyphAdvance]) * uint32_t(m[kGlyphHeight]));
        }
        ref_ptr<IGBg> picture;
        const HRESULT p = font->GetGlyphImage(code, picture.out_ptr(), m);
        Check(SUCCEEDED(p) == SUCCEEDED(a));
        if (SUCCEEDED(p)) Check(picture && picture->GetExtent()->cx == m[kGlyphAdvance]);
    }
    return 0;
}
