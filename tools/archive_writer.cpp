/*
 * Runs the steps common to making any archive: begin on a stream, let the caller's fill add the
 * entries, then finish. The order matters, as entries can only be added between the two calls, and
 * a step that fails skips the rest.
 */
#include "tools/archive_writer.h"

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "store/archive.h"
#include "tools/data_io.h"

namespace brumetool {

int WriteOutArchive(const char* verb, const std::string& out_path, const ArchiveFill& fill) {
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    if (!archive) return DataError(verb, "the archive class is not available");
    // Made whole in memory, then put in OUT's place: a failure keeps the
    // old OUT.
    std::string failure, why;
    const bool written = WriteOutFileWith(out_path, [&](IGStream* out) {
        if (FAILED(archive->BeginCreateOnStream(out))) {
            failure = "cannot write " + out_path;
            return false;
        }
        if (!fill(archive.get(), failure)) return false;
        if (FAILED(archive->FinishCreate())) {
            failure = "writing " + out_path + " failed";
            return false;
        }
        return true;
    }, &why);
    archive.reset();
    if (!written) {
        // failure is still empty when the steps above went well but the file could not be put in
        // place; the reason is then in why.
        if (failure.empty()) failure = "cannot write " + out_path + ": " + why;
        return DataError(verb, "%s", failure.c_str());
    }
    return 0;
}

}  // namespace brumetool
