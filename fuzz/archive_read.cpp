// Archive header, index and entry reads over arbitrary bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "fuzz_registry.h"
#include "store/archive.h"

namespace {

// Opens the input as an archive, takes its index and tries to open every name gathered from it,
// reading each entry that opens and then trying it as an archive too. Collect walks the index
// tree, data before children, and joins node names with slashes into the paths given to OpenEntry.
// A failed open or index ends the input early, while an entry that won't open is only skipped.
void Collect(IGCDBNode* node, const std::string& prefix, std::vector<std::string>& names) {
    KestCDBIter* it = node->BeginData();
    while (IGCDBData* d = node->NextData(it)) {
        if (names.size() < 64) names.push_back(prefix + d->GetName());
    }
    node->EndData(it);
    it = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(it)) {
        // The cap covers the whole tree, as every level adds to the same list; once it is full, no
        // deeper node is entered.
        if (names.size() < 64) Collect(child, prefix + child->GetName() + "/", names);
    }
    node->EndChildren(it);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady() || size > (1u << 24)) return 0;
    std::vector<uint8_t> bytes(data, data + size);
    ref_ptr<IGStream> stream(new KestMemStream(bytes.data(), uint32_t(bytes.size())));
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    if (!archive || FAILED(archive->Open(stream.get()))) return 0;
    ref_ptr<IGCDBNode> index;
    if (FAILED(archive->GetIndex(index.out_ptr()))) return 0;
    std::vector<std::string> names;
    Collect(index.get(), "", names);
    // Added outside the cap, so the list holds 1 to 65 names and an open is tried even when the
    // index is empty.
    names.push_back("a");
    std::vector<uint8_t> buf(200000);
    for (const std::string& name : names) {
        ref_ptr<IGStream> e;
        if (FAILED(archive->OpenEntry(name.c_str(), e.out_ptr()))) continue;
        const uint32_t n = e->GetSize();
        // Forward, then from the middle back to the start, then past the end.
        while (e->Read(buf.data(), uint32_t(buf.size())) != 0) {
        }
        e->Seek(n / 2);
        e->Read(buf.data(), 7);
        e->Seek(0);
        // Capped at n, and below buf's 200000 bytes in either case.
        e->Read(buf.data(), 131073 < n ? 131073 : n);
        e->Seek(n + 10);
        e->Read(buf.data(), 1);
        // An entry may itself be an archive.
        e->Seek(0);
        ref_ptr<IGArchive> inner = NewById<IGArchive>(CLSID_KestArchive2);
        if (inner && SUCCEEDED(inner->Open(e.get()))) {
            ref_ptr<IGStream> x;
            inner->OpenEntry("a", x.out_ptr());
        }
    }
    return 0;
}
