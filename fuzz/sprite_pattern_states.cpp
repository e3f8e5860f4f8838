// A pattern sprite over a sheet whose information is arbitrary: strip keys,
// "%parts" and "%zoom" rectangles with option texts, and cells of any value,
// stepped through every state at two sizes, fixed and stretched, and drawn
// by a root job: nothing may be read outside the sheet or written outside
// the frame, and no size may stall the nine-slice build.
#include <cstdint>
#include <string>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "fuzz_bytes.h"
#include "fuzz_registry.h"
#include "sprite/sprite_pattern.h"
#include "store/cdb_node.h"

namespace {

struct Reader : FuzzBytes {
    int32_t I32() { return I32Near(140, -20); }
    std::string Text() {
        std::string s;
        for (int n = U8() % 24; n > 0; --n) {
            const uint8_t c = U8();
            s += char(c ? c : ';');
        }
        return s;
    }
};

void SetRect(IGCDBNode* node, Reader& r) {
    IGCDBDataLongArray* a = node->GetLongArray("rect");
    if (!a) return;
    for (int i = r.U8() % 5; i > 0; --i) a->SetValue(r.I32(), 4 - i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    Reader r{{data, size}};
    ref_ptr<IGBg> sheet = NewById<IGBg>(CLSID_KestBg);
    if (!sheet) return 0;
    sheet->Create(1 + (r.U8() & 127), 1 + (r.U8() & 63), true, false);
    sheet->Fill(0xFF336699u, nullptr);
    sheet->SetInfo("info", nullptr);
    if (IGCDBNode* info = sheet->GetInfoNode()) {
        const uint8_t keys = r.U8();
        if (keys & 1) info->GetLong("PgxInfo/width")->SetValue(r.I32());
        if (keys & 2) info->GetLong("PgxInfo/height")->SetValue(r.I32());
        if (keys & 4) info->GetLong("PgxInfo/num")->SetValue(r.I32() / 8);
        for (int i = 0, n = r.U8() % 3; i < n; ++i)
            SetRect(info->CreateNode(("LayerInfo/%parts/" + std::to_string(i)).c_str()), r);
        for (int i = 0, n = r.U8() % 4; i < n; ++i) {
            IGCDBNode* z = info->CreateNode(("LayerInfo/%zoom/" + std::to_string(i)).c_str());
            if (!z) continue;
            SetRect(z, r);
            if (IGCDBDataString* option = z->GetString("option")) option->SetValue(r.Text().c_str());
        }
    }
    int32_t cells[6];
    for (int32_t& c : cells) c = static_cast<int32_t>(r.U8() % 12) - 3;
    const int32_t part = r.U8() % 3;
    const bool fixed = r.U8() & 1;

    ref_ptr<KestRootJob> root(new KestRootJob);
    const SIZE frame = {64, 48};
    if (FAILED(root->InitDrawTarget(&frame))) return 0;
    ref_ptr<KestSpritePatternEx> pattern(new KestSpritePatternEx(sheet.get(), part, cells, fixed));
    pattern->SetPosition(r.I32() / 4, r.I32() / 4, 0);
    root->AddChild(pattern.get(), 0);
    static const char* const kStates[] = {"off", "on", "off|focus", "on|focus", "off|disable", "on|disable", "x"};
    for (int pass = 0; pass < 2; ++pass) {
        // Sizes as an owner sets them: small, sometimes negative.
        pattern->SetSize(int32_t(r.U8()) - 20, int32_t(r.U8()) - 20);
        for (const char* state : kStates) {
            pattern->SetState(state);
            root->RunFrame();
        }
    }
    root->DetachAll();
    return 0;
}
