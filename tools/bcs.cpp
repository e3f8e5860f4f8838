// brumetool bcs: turns a CSV table into its packed "BCS" form.
#include <cerrno>
#include <cstring>
#include <string>

#include "store/csv_read.h"
#include "store/stream.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

const char kUsage[] =
    "usage: brumetool bcs CSV OUT\n"
    "\n"
    "Reads the table CSV (Shift-JIS text, CRLF rows, or a \"BCS\" table) and\n"
    "writes it to OUT in the packed \"BCS\" form.\n";

int RunBcs(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return UsageError(kUsage, "bcs takes CSV and OUT");
    RegistryScope registry;
    if (!registry.ok()) return DataError("bcs", "the interface registry cannot start");
    std::string bytes;
    if (!ReadWholeFile(argv[1], bytes)) return DataError("bcs", "cannot read %s: %s", argv[1], std::strerror(errno));
    if (bytes.size() > 0xFFFFFFF0u) return DataError("bcs", "%s is too large for a table", argv[1]);
    ref_ptr<KestMemStream> source(new KestMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    KestCsvRead table;
    if (!table.Load(source.get()))
        return DataError("bcs", "%s is not a valid table (an unclosed or misplaced quote)", argv[1]);
    std::string why;
    if (!WriteOutFileWith(argv[2], [&](IGStream* out) { return table.SaveBcs(out); }, &why))
        return DataError("bcs", "writing %s failed%s%s", argv[2], why.empty() ? "" : ": ", why.c_str());
    std::printf("%d rows, %d cells written to %s\n", table.GetRowCount(), table.GetCellCount(), argv[2]);
    return 0;
}

}  // namespace

BRUMETOOL_VERB(bcs, "bcs", "pack a CSV table into the BCS form", RunBcs);
