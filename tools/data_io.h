// Helpers the data verbs share: files by their UTF-8 names on disk, and the
// engine's registry for the classes the verbs create by id.
#pragma once
#include <cstdio>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ref_ptr.h"
#include "store/stream.h"

namespace brumetool {

// Keeps the interface registry alive while a verb runs.
class RegistryScope {
public:
    RegistryScope();
    ~RegistryScope();
    RegistryScope(const RegistryScope&) = delete;
    RegistryScope& operator=(const RegistryScope&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// A file stream on a UTF-8 path; empty when it does not open.
ref_ptr<KestFileStream> OpenFile(const std::string& utf8_path, const char* mode);

// OUT replaced whole, through the durable writer: on any failure (a full
// disk among them) the old file, if any, stays as it was and no part of the
// new one is left. False with the reason (the system's own text) when the
// bytes could not be written.
bool WriteOutFile(const std::string& utf8_path, std::string_view bytes, std::string* reason);
// The same with the bytes write puts into a stream; a false from write
// writes nothing (reason is then empty: write reports its own fault).
bool WriteOutFileWith(const std::string& utf8_path, const std::function<bool(IGStream*)>& write,
                      std::string* reason);

// Where a verb says what it wrote into OUT: standard output, or standard
// error when OUT is standard output itself (a link to /proc/self/fd/1, as
// /dev/stdout is), so that the line never lands among the data.
FILE* SummaryStream(const std::string& utf8_out_path);

// Whole file into bytes; false when it cannot be read.
bool ReadWholeFile(const std::string& utf8_path, std::string& bytes);

// A database tree file, CDBD or the lossless text form of `brumetool cdb`,
// as checked CDBD bytes; error names the file and the fault.
bool ReadTreeFile(const std::string& utf8_path, std::vector<uint8_t>& cdbd, std::string& error);

// True for --help / -h among the arguments after the verb name.
bool WantsHelp(int argc, char** argv);

int UsageError(const char* usage, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int DataError(const char* verb, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace brumetool
