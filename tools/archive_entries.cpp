/*
 * Flattens an archive's index tree into one list sorted by path. ListEntries fetches the index and
 * passes its root to CollectEntries, which reads a node's own records and then calls itself for
 * each child with the path so far. A record that is too short is left out and raises the shared
 * damaged flag, and the walk goes on.
 */
#include "tools/archive_entries.h"

#include <algorithm>

#include "store/archive.h"
#include "store/cdb_node.h"

namespace brumetool {

namespace {

void CollectEntries(IGCDBNode* node, const std::string& prefix, std::vector<ArchiveEntry>& out, bool& damaged) {
    KestCDBIter* it = node->BeginData();
    while (IGCDBData* data = node->NextData(it)) {
        if (data->GetType() != KEST_CDB_TYPE_BINARY) continue;
        auto* binary = dynamic_cast<IGCDBDataBinary*>(data);
        const uint8_t* record = binary ? static_cast<const uint8_t*>(binary->GetDataPtr()) : nullptr;
        ArchiveEntry e;
        e.name = prefix + data->GetName();
        if (!record || binary->GetSize() < 12) {
            damaged = true;
            continue;
        }
        // The size is in bytes 4-7 and the offset in bytes 8-11, hence the minimum of 12.
        e.size = KestLoadU32(record + 4);
        e.offset = KestLoadU32(record + 8);
        out.push_back(e);
    }
    node->EndData(it);
    it = node->BeginChildren();
    while (IGCDBNode* child = node->NextChild(it)) {
        // A child bg of the root passes on "bg/", so its a.png is listed as bg/a.png.
        CollectEntries(child, prefix + child->GetName() + "/", out, damaged);
    }
    node->EndChildren(it);
}

}  // namespace

bool ListEntries(IGArchive* archive, std::vector<ArchiveEntry>& entries, bool& damaged) {
    ref_ptr<IGCDBNode> index;
    if (FAILED(archive->GetIndex(index.out_ptr()))) return false;
    if (!index) return false;
    damaged = false;
    CollectEntries(index.get(), "", entries, damaged);
    std::sort(entries.begin(), entries.end(), [](const ArchiveEntry& a, const ArchiveEntry& b) { return a.name < b.name; });
    return true;
}

}  // namespace brumetool
