// Markup bytes appended to a text sprite under a root job, laid out and
// revealed for a few frames of a clock moved by hand: tags, escapes, lone
// lead bytes and colours of any length must neither crash nor hang.
#include <cstdint>
#include <string>

#include "core/root_job.h"
#include "fuzz_bytes.h"
#include "sprite/text_sprite.h"
#include "text_fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3 || size > 4096 || !FuzzTextFontsReady()) return 0;
    FuzzBytes r{data, size};
    const uint8_t width = r.U8(), fade = r.U8(), delay = r.U8();
    const std::string text(reinterpret_cast<const char*>(r.p), r.n);

    ref_ptr<KestRootJob> root(new KestRootJob);
    const SIZE frame = {96, 64};
    if (FAILED(root->InitDrawTarget(&frame))) return 0;
    ref_ptr<KestTextSprite> s(new KestTextSprite);
    s->SetSize(width, 48);
    s->SetEffector(nullptr, fade);
    s->SetCharDelay(delay);
    root->AddChild(s.get(), 0);
    // Text up to each zero byte is one markup call.
    for (size_t at = 0; at <= text.size();) {
        const size_t end = text.find('\0', at);
        const std::string piece = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        s->AddMarkup(piece.c_str());
        if (end == std::string::npos) break;
        at = end + 1;
        root->RunFrame();
    }
    for (int i = 0; i < 4; ++i) root->RunFrame();
    s->RevealAll();
    root->RunFrame();
    s->Clear();
    root->RunFrame();
    root->DetachAll();
    return 0;
}
