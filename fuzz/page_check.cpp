// The director's page check over data tables and a page made from the
// input: numbers with or without files, character ids, clothes and faces
// (as nodes, values of the wrong type, names with separators or broken
// Shift-JIS), voice names and effect lines, with and without a text window.
// No crash; the director's player is always put back.
#include <cstdint>
#include <string>

#include "fuzz_bytes.h"
#include "fuzz_registry.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "staging/director.h"
#include "store/cdb_node.h"

namespace {

// Setters that pass over a path the tree cannot hold.
void SetS(IGCDBNode* node, const char* path, const char* value) {
    if (IGCDBDataString* v = node->GetString(path)) v->SetValue(value);
}
void SetL(IGCDBNode* node, const char* path, int32_t value) {
    if (IGCDBDataLong* v = node->GetLong(path)) v->SetValue(value);
}

// A player without a project whose data tables are the input's.
class TablePlayer final : public KestScenario {
public:
    IGCDBNode* GetTableCDB() override { return tables.get(); }
    ref_ptr<IGCDBNode> tables = NewCDBNode();
};

class FuzzDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
};

// Measures nothing; its fit answers come from the input.
class FuzzTextWindow final : public KestScTextWindow {
public:
    void SetName(const char*, const char*) override {}
    void SetText(const char*) override {}
    void ClearText() override {}
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    bool IsTextFit() override { return fits & 1; }
    bool IsNameFit() override { return fits & 2; }
    int fits = 3;
};

std::string Word(FuzzBytes& r) {
    static const char* const kWords[] = {"misaki", "n", "default", "uniform", "", "a/b", "\x81\x97", "3"};
    const uint8_t pick = r.U8();
    if (pick < 200) return kWords[pick % 8];
    std::string s;
    for (int n = r.U8() % 12; n > 0 && r.n; --n) s += char(r.U8());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096 || !FuzzRegistryReady()) return 0;
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return 1; });
    {
        FuzzBytes r{data, size};
        ref_ptr<TablePlayer> player(new TablePlayer());
        player->SetMessageOutput(nullptr, false);
        IGCDBNode* table = player->GetTableCDB();
        ref_ptr<IGCDBNode> page = NewCDBNode();
        ref_ptr<FuzzDirector> director(new FuzzDirector());
        ref_ptr<FuzzTextWindow> window;
        if (r.U8() & 1) {
            window = ref_ptr<FuzzTextWindow>(new FuzzTextWindow());
            window->fits = r.U8();
            director->SetTextWindow(window.get());
        }
        while (r.n && table) {
            const uint8_t op = r.U8();
            const int32_t number = r.I32Near(16, -2);
            const std::string id = Word(r), cloth = Word(r);
            switch (op % 12) {
                case 0: SetS(table, ("bg/" + std::to_string(number) + "/filename").c_str(), ""); break;
                case 1: SetS(table, ("cg/" + std::to_string(number) + "/filename").c_str(), ""); break;
                case 2: SetS(table, ("stand/" + id + "/stx").c_str(), "x"); break;
                case 3: SetS(table, ("stand/" + id + "/default_cloth").c_str(), cloth.c_str()); break;
                case 4:
                    SetL(table, ("stand/" + id + "/face_map/" + cloth + "/" + std::to_string(number)).c_str(), number);
                    break;
                case 5: SetL(table, ("stand/" + id + "/" + cloth).c_str(), number); break;
                case 6: SetL(page.get(), (op & 0x80) ? "plane/bg/no" : "plane/cg/no", number); break;
                case 7: {
                    const std::string at = "plane/stand/" + std::to_string(number & 15) + "/";
                    SetS(page.get(), (at + "name").c_str(), id.c_str());
                    SetS(page.get(), (at + "cloth").c_str(), cloth.c_str());
                    SetL(page.get(), (at + "face").c_str(), number);
                    break;
                }
                case 8: SetS(page.get(), "text/voice", (id + cloth).c_str()); break;
                case 9:
                    SetS(page.get(), ("effect/line/" + std::to_string(number) + "/command").c_str(), id.c_str());
                    break;
                case 10: SetS(page.get(), (op & 0x80) ? "sequence/command" : "text/name", id.c_str()); break;
                default: page->GetLong(("plane/stand/" + std::to_string(number & 15) + "/name").c_str()); break;
            }
        }
        director->CheckPage(player.get(), page.get(), nullptr);
        if (director->GetPlayer() != nullptr) __builtin_trap();
        director->SetTextWindow(nullptr);
    }
    platform::SetMessageBoxHandler(nullptr);
    return 0;
}
