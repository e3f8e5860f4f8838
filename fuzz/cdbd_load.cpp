// Loads arbitrary bytes as a "CDBD" subtree; what loads must save, load and
// save again to the same bytes, and dump.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/interface_mng.h"
#include "store/cdb_node.h"
#include "store/stream.h"

namespace {

std::string Saved(IGCDBNode* n) {
    ref_ptr<KestMemStream> m(new KestMemStream());
    const int r = n->Save(m.get());
    std::string out(m->GetSize(), '\0');
    m->Seek(0);
    m->Read(out.data(), uint32_t(out.size()));
    if (r < 0 || size_t(r) != out.size()) std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Buffers come by class id; held for the whole run (an object, not a
    // pointer the optimiser may drop and the leak checker then reports).
    static KestInterfaceMng registry;
    (void)registry;
    if (size > 0xFFFFFFFFu) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    ref_ptr<IGCDBNode> node = NewCDBNode();
    ref_ptr<KestMemStream> in(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
    const int loaded = node->Load(in.get());
    if (loaded < 0 || size_t(loaded) > size) std::abort();
    if (loaded == 0) return 0;

    const std::string first = Saved(node.get());
    ref_ptr<IGCDBNode> again = NewCDBNode();
    ref_ptr<KestMemStream> in2(new KestMemStream(const_cast<char*>(first.data()), uint32_t(first.size())));
    if (again->Load(in2.get()) != int(first.size())) std::abort();
    if (Saved(again.get()) != first) std::abort();

    ref_ptr<KestMemStream> dump(new KestMemStream());
    node->Dump(dump.get(), 0);
    return 0;
}
