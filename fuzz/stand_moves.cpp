// Stand moves with fuzzed point texts and times in each mode, stepped over
// fuzzed frame lengths: no overflow, no read past a path, no hang.
#include <cstdint>
#include <string>

#include "core/class_ids.h"
#include "core/counter.h"
#include "fuzz_bytes.h"
#include "fuzz_counter.h"
#include "fuzz_registry.h"
#include "platform/clock.h"
#include "staging/sc_layer.h"
#include "staging/stand_mng.h"
#include "store/cdb_node.h"

namespace {

// Two stands, "a" and "b", receive moves built from fuzzed text. Each round sets a mode, adds one
// move and steps up to seven frames, advancing the clock and updating the counter before OnUpdate;
// it may then finish the moves or build automatic ones. Moves carry over between rounds unless the
// manager ends them.
std::string Text(FuzzBytes& r) {
    std::string s;
    for (uint8_t n = r.U8() % 48; n && r.n; --n) {
        const uint8_t c = r.U8();
        // Mostly the characters a path is made of.
        static const char kPath[] = "0123456789,|-+ ";
        // Bytes below 200 fold onto the 15 characters, leaving out the terminator: 27 gives index
        // 12, a minus sign. Higher bytes go in raw.
        s.push_back(c < 200 ? kPath[c % (sizeof(kPath) - 1)] : char(c));
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady()) return 0;
    FuzzCounter()->Update();
    FuzzBytes r{data, size};
    ref_ptr<KestSprite> base(new KestSprite());
    ref_ptr<KestStandMng> mng(new KestStandMng());
    base->AddChild(mng.get(), 0);
    ref_ptr<IGCDBNode> page = NewCDBNode();
    if (!page) return 0;
    for (int i = 0; i < 2; ++i) {
        IGCDBNode* s = page->CreateNode(i ? "b" : "a");
        s->GetString("name")->SetValue(i ? "b" : "a");
        mng->SetStand(nullptr, i, 0, s);
    }
    while (r.n) {
        const uint8_t op = r.U8();
        mng->SetMode(op & 1 ? "history" : (op & 2 ? "scene" : "stmove"));
        const std::string points = Text(r), time = Text(r);
        // The two numbers stay within 0 to 3 and 0 to 2: op 0xC8 gives 3 and 25 % 3 = 1.
        mng->AddMove((op & 4) ? "b" : "a", points.c_str(), time.c_str(), op >> 6, (op >> 3) % 3);
        for (uint8_t frames = r.U8() % 8; frames; --frames) {
            FuzzClock().Advance(r.U32() % 5000);
            FuzzCounter()->Update();
            mng->OnUpdate();
        }
        if (op & 0x20) mng->FinishMoves(3);
        if (op & 0x10) mng->BuildAutoMoves();
    }
    mng->Detach();
    return 0;
}
