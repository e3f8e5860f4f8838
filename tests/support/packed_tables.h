// Reading back the archive of packed tables the table compiler writes: its
// "tabledata" tree and its BCS tables.
#pragma once
#include <filesystem>
#include <string>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "store/archive.h"
#include "store/cdb_node.h"
#include "store/csv_read.h"
#include "store/stream.h"
#include "support/file_bytes.h"

// An archive the table compiler wrote, opened through the interface
// registry (which must outlive it).
class PackedTables {
public:
    explicit PackedTables(const std::filesystem::path& linux_path) {
        file_ = ref_ptr<KestFileStream>(new KestFileStream());
        if (!file_->OpenResolved(linux_path.string(), "rb")) return;
        archive_ = NewById<IGArchive>(CLSID_KestArchive2);
        if (archive_ && FAILED(archive_->Open(file_.get()))) archive_.reset();
    }
    bool IsOpen() const { return archive_.get() != nullptr; }
    // The "tabledata" tree; null when missing or unreadable.
    ref_ptr<IGCDBNode> Tree() {
        ref_ptr<IGStream> entry;
        if (!archive_ || FAILED(archive_->OpenEntry("tabledata", entry.out_ptr()))) return ref_ptr<IGCDBNode>();
        ref_ptr<IGCDBNode> tree = NewCDBNode();
        if (tree->Load(entry.get()) <= 0) return ref_ptr<IGCDBNode>();
        return tree;
    }
    // The table stored under name; false when missing or unreadable.
    bool Table(const char* name, KestCsvRead& out) {
        ref_ptr<IGStream> entry;
        // The entry arrives when OpenEntry's full expression ends.
        if (!archive_ || FAILED(archive_->OpenEntry(name, entry.out_ptr()))) return false;
        return out.Load(entry.get());
    }

private:
    ref_ptr<KestFileStream> file_;  // read by the archive, which does not hold it
    ref_ptr<IGArchive> archive_;
};
