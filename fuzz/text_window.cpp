// Page texts and names from outside (markup, ruby, '%', broken Shift-JIS)
// through the message window's SetName, SetText and SetTextImmediate, then
// ten frames of reveal. No crash, no hang; a '%' is never a format.
#include <cstdint>
#include <string>

#include "app/text_window.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "fuzz_bytes.h"
#include "sprite/text_sprite.h"
#include "text_fonts.h"

namespace {

std::string Text(FuzzBytes& r) {
    std::string s;
    for (int n = r.U8() % 32; n > 0 && r.n; --n) s += char(r.U8());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || !FuzzPageStylesReady()) return 0;
    FuzzBytes r{data, size};
    static ref_ptr<KestRootJob> root(new KestRootJob);
    ref_ptr<AVG_TextWindow> window(new AVG_TextWindow(nullptr));
    root->AddChild(window.get(), 0);
    // No frame picture here: the sizes its layers would give.
    window->GetPageSprite()->SetSize(300, 100);
    window->GetNameSprite()->SetSize(120, 30);
    while (r.n) {
        const uint8_t kind = r.U8();
        const std::string text = Text(r);
        switch (kind % 6) {
        case 0: window->SetName(text.c_str(), ""); break;
        case 1: window->SetText(text.c_str()); break;
        case 2: window->SetTextImmediate(text.c_str()); break;
        case 3: window->ClearText(); break;
        case 4: window->StartEffect((kind & 0x80) ? "text_effect" : "open"); break;
        default: window->IsTextFit(); break;
        }
    }
    for (int i = 0; i < 10; ++i) root->RunFrame();
    window->Detach();
    root->RunFrame();
    return 0;
}
