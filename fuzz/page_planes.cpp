// A page's wait field and text, and the plane update over fuzzed page and
// previous-page nodes (types, numbers, overlay cells, default zooms,
// zooms), with small picture sprites standing in for the table's pictures.
#include <cstdint>
#include <string>

#include "core/class_ids.h"
#include "core/counter.h"
#include "core/creation.h"
#include "fuzz_bytes.h"
#include "fuzz_counter.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "sprite/sprite_bg.h"
#include "staging/director.h"
#include "staging/plane_update.h"
#include "store/cdb_node.h"

namespace {

// One byte reader feeds the entry point, Fill and the director's picture methods, so the order of
// calls decides what each input byte means. The page text helpers and the zoom arithmetic run
// first on their own, with traps on their value ranges. Then the director builds its planes and
// shows a first page that has no predecessor. A copy of that page, altered by a second Fill, is
// compared with it and shown in its turn. Sprites made during an update take further bytes from
// the same reader.
class FuzzDirector final : public KestScDirector {
public:
    // The reader is borrowed, so it has to outlive the director; the entry point declares it first
    // for that reason.
    explicit FuzzDirector(FuzzBytes* r) : r_(r) {}
    HRESULT SetupFonts() override { return S_OK; }
    ref_ptr<KestSprite>& CreatePictureSprite(ref_ptr<KestSprite>& out, int32_t, bool, const char*) override {
        return out = Picture();
    }
    ref_ptr<KestSprite>& CreateBlurredBg(ref_ptr<KestSprite>& out, int32_t, int32_t) override {
        return out = Picture();
    }
    ref_ptr<KestSprite>& CreateStandSprite(ref_ptr<KestSprite>& out, const char*, const char*, int32_t,
                                           int32_t) override {
        return out = Picture();
    }

private:
    // A picture sprite of up to 40 x 30, or a plain sprite.
    ref_ptr<KestSprite> Picture() {
        const uint8_t kind = r_->U8();
        // Odd bytes give a plain sprite, whose sides may be zero: a kind of 41 makes it 0 wide.
        if (kind & 1) {
            ref_ptr<KestSprite> plain(new KestSprite());
            plain->SetSize(kind % 41, r_->U8() % 31);
            return plain;
        }
        ref_ptr<KestSpriteBg> s = NewSpriteBg();
        // The added 1 keeps both sides above zero. Only even kinds get here, so 38 gives a width
        // of 39.
        ref_ptr<IGBg> picture = NewBg(1 + kind % 40, 1 + r_->U8() % 30, false, false);
        if (s && picture) {
            picture->Fill(r_->U32(), nullptr);
            s->SetBg(picture.get());
        }
        return s;
    }
    FuzzBytes* r_;
};

std::string Text(FuzzBytes& r) {
    std::string s(r.U8() % 48, '\0');
    for (char& c : s) {
        // Zero bytes turn into commas, so a reader of c_str() sees the whole drawn length, 0 to
        // 47.
        c = static_cast<char>(r.U8());
        if (c == 0) c = ',';
    }
    return s;
}

// Applies up to 23 random writes. Keys come from short lists, so one key may be written several
// times, even with different types.
void Fill(FuzzBytes& r, IGCDBNode* page) {
    static const char* const kLongs[] = {"plane/bg/no", "plane/cg/no", "plane/zoom/mode", "plane/zoom/time",
                                         "plane/bg/plane_info/alpha", "plane/cg/plane_info/alpha"};
    static const char* const kArrays[] = {"plane/bg/plane_info/pos", "plane/bg/plane_info/zoom",
                                          "plane/cg/plane_info/pos", "plane/cg/plane_info/zoom"};
    for (int ops = r.U8() % 24; ops > 0; --ops) {
        const uint8_t op = r.U8();
        switch (op % 5) {
        case 0:
            page->GetLong(kLongs[r.U8() % 6])->SetValue(r.I32Near(8, -1));
            break;
        case 1: {
            IGCDBDataLongArray* a = page->GetLongArray(kArrays[r.U8() % 4]);
            if (a) a->SetValue(r.I32Near(16384, -4096), r.U8() % 3);
            break;
        }
        case 2:
            page->GetString("plane/overlap/name")->SetValue(Text(r).c_str());
            break;
        case 3: {
            // Slots run from 0 to 10 and share three names and three faces, so repeats are likely.
            // Bytes 12, 1 and 5 write name "b" and face 2 to slot 1.
            const std::string slot = "plane/stand/" + std::to_string(r.U8() % 11) + "/";
            page->GetString((slot + "name").c_str())->SetValue(std::string(1, char('a' + r.U8() % 3)).c_str());
            page->GetLong((slot + "face").c_str())->SetValue(r.U8() % 3);
            break;
        }
        default:
            // A value of the wrong type where a number is read.
            page->GetString(kLongs[r.U8() % 6])->SetValue(Text(r).c_str());
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    FuzzCounter()->Update();
    FuzzBytes r{data, size};
    const std::string flag = Text(r);
    PageWaitSpec spec;
    spec.skipLimit = r.U8() % 8;
    ApplyPageFlag(flag.c_str(), &spec);
    if (spec.skipLimit > 7) __builtin_trap();  // the field only lowers the cap
    AutoPlayWaitAt(flag.c_str(), static_cast<int32_t>(r.U32()));

    ref_ptr<IGCDBNode> table = NewCDBNode();
    table->GetString("bg/3/defzoom")->SetValue(Text(r).c_str());
    const double zoom = ReadDefZoom(table.get(), "bg", 3);
    // Written as a negated comparison so that NaN traps too; a test for zoom <= 0.0 would let it
    // pass.
    if (!(zoom > 0.0)) __builtin_trap();
    const int32_t length = ZoomedLength(static_cast<int32_t>(r.U32()), zoom, static_cast<int32_t>(r.U32()));
    if (length < 0 || length > 16384) __builtin_trap();
    ParseOverlapPicture(flag.c_str());

    ref_ptr<FuzzDirector> director(new FuzzDirector(&r));
    director->CreateBaseSprite();
    director->CreateBasePlanes();
    director->SetPlayer(nullptr);
    ref_ptr<IGCDBNode> previous = NewCDBNode(), page = NewCDBNode();
    Fill(r, previous.get());
    director->UpdatePlanes(previous.get(), nullptr, r.U8() & 1 ? 700 : 0);
    // Copying before the second Fill keeps the untouched cells equal, so the two pages differ only
    // where that Fill wrote something else.
    page->CopyFrom(previous.get());
    Fill(r, page.get());
    director->ComputeSceneChange(page.get(), previous.get());
    director->UpdatePlanes(page.get(), previous.get(), 0);
    director->ClearPlayer();
    director->RemoveBasePlanes();
    return 0;
}
