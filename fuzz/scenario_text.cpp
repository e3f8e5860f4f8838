// Scenario message text: emotion marks, message markup and define references.
#include <cstdint>
#include <string>

#include "fuzz_registry.h"
#include "scenario/define_substitution.h"
#include "scenario/message_text.h"
#include "sprite/text_sink.h"
#include "store/cdb_node.h"

namespace {

// Sends one text through the emotion mark filter, the message markup with this sink as receiver,
// and the define expansion, each starting from the same unfiltered text.
class CountingSink final : public KestTextSink {
public:
    void AddText(const char* text, const char* ruby) override {
        if (!text) __builtin_trap();
        // Building the strings reads both texts up to their terminators, so a bad pointer shows up
        // here; ruby may be null, text may not.
        bytes += std::string(text).size() + (ruby ? std::string(ruby).size() : 0);
    }
    size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the system's texts end at their first zero

    std::string filtered = text;
    FilterEmotionMarks(filtered);
    if (filtered.size() > text.size()) __builtin_trap();  // every mark shrinks

    CountingSink sink;
    AddMessageText(&sink, text.c_str(), nullptr);

    if (!FuzzRegistryReady()) return 0;
    // Built once and kept for later inputs; the first entry's value contains its own name.
    static ref_ptr<IGCDBNode> table = [] {
        ref_ptr<IGCDBNode> t = NewCDBNode();
        t->GetString("define/a")->SetValue("<!a>");
        t->GetString("define/b")->SetValue("value");
        return t;
    }();
    ExpandDefines(text.c_str(), nullptr, table.get());
    return 0;
}
