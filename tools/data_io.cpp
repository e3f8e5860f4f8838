#include "tools/data_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>

#include "core/interface_mng.h"
#include "platform/durable_file.h"
#include "store/cdb_text.h"

namespace brumetool {

RegistryScope::RegistryScope() { ok_ = SUCCEEDED(CreateInterfaceManager()); }

RegistryScope::~RegistryScope() {
    if (ok_) ReleaseInterfaceManager();
}

ref_ptr<KestFileStream> OpenFile(const std::string& utf8_path, const char* mode) {
    ref_ptr<KestFileStream> file(new KestFileStream());
    // An IN may be a pipe ("<(...)", /dev/stdin).
    if (!file->OpenResolved(utf8_path, mode, nullptr, true)) return ref_ptr<KestFileStream>();
    return file;
}

bool WriteOutFile(const std::string& utf8_path, std::string_view bytes, std::string* reason) {
    // Other tools of a parallel build may be writing into the same folder,
    // or the same OUT.
    const platform::WriteOutcome outcome = platform::WriteFileDurably(utf8_path, bytes);
    if (reason) *reason = outcome.reason;
    return outcome.ok;
}

bool WriteOutFileWith(const std::string& utf8_path, const std::function<bool(IGStream*)>& write,
                      std::string* reason) {
    if (reason) reason->clear();
    ref_ptr<KestMemStream> memory(new KestMemStream);
    if (!write(memory.get())) return false;
    std::string bytes(memory->GetSize(), '\0');
    memory->Seek(0);
    if (memory->Read(bytes.data(), uint32_t(bytes.size())) != bytes.size()) {
        if (reason) *reason = "its content could not be made";
        return false;
    }
    return WriteOutFile(utf8_path, bytes, reason);
}

FILE* SummaryStream(const std::string& utf8_out_path) {
    struct stat out {}, standard {};
    const bool same = ::stat(utf8_out_path.c_str(), &out) == 0 && ::fstat(STDOUT_FILENO, &standard) == 0 &&
                      out.st_dev == standard.st_dev && out.st_ino == standard.st_ino;
    return same ? stderr : stdout;
}

bool ReadWholeFile(const std::string& utf8_path, std::string& bytes) {
    FILE* f = std::fopen(utf8_path.c_str(), "rb");
    if (!f) return false;
    bytes.clear();
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool ReadTreeFile(const std::string& utf8_path, std::vector<uint8_t>& cdbd, std::string& error) {
    std::string bytes;
    if (!ReadWholeFile(utf8_path, bytes)) {
        error = utf8_path + ": cannot be read";
        return false;
    }
    std::string file = bytes;
    if (bytes.compare(0, 4, "CDBD") != 0 && !CdbTextToFile(bytes, file, error)) {
        error = utf8_path + ": " + error;
        return false;
    }
    std::string dump;
    if (!CdbFileToDump(file, dump, error)) {
        error = utf8_path + ": " + error;
        return false;
    }
    cdbd.assign(file.begin(), file.end());
    return true;
}

bool WantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
    }
    return false;
}

int UsageError(const char* usage, const char* fmt, ...) {
    std::fprintf(stderr, "brumetool: ");
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n%s", usage);
    return 2;
}

int DataError(const char* verb, const char* fmt, ...) {
    std::fprintf(stderr, "brumetool %s: ", verb);
    va_list ap;
    va_start(ap, fmt);
    std::vfprintf(stderr, fmt, ap);
    va_end(ap);
    std::fprintf(stderr, "\n");
    return 1;
}

}  // namespace brumetool
