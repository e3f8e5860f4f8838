/*
 * Runs the writer against a memory stream, copies the result out, and only then hands it to the
 * durable write.
 */
#include "store/file_replace.h"

#include <string>

#include "platform/path.h"
#include "store/stream.h"

platform::WriteOutcome ReplaceFileWith(const char* path, const std::function<bool(IGStream*)>& write) {
    platform::WriteOutcome out;
    const std::string target = path && *path ? platform::ResolveLinuxPath(path) : std::string();
    if (target.empty()) {
        out.reason = "no file name";
        return out;
    }
    ref_ptr<KestMemStream> memory(new KestMemStream);
    if (!write(memory.get())) {
        out.reason = "its content could not be made";
        return out;
    }
    std::string bytes(memory->GetSize(), '\0');
    // Reading starts at the stream position, which the writer has moved.
    memory->Seek(0);
    // A short read stops here, so a truncated copy never replaces the file.
    if (memory->Read(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
        out.reason = "its content could not be made";
        return out;
    }
    return platform::WriteFileDurably(target, bytes);
}
