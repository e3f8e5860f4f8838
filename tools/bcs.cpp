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
    "writes it to OUT in the packed \"BCS\" form. A table that does not read\n"
    "(a LF alone in its first row, or in a row it makes wider than the first,\n"
    "is where a row ended in a copy with other line ends), or one with a byte\n"
    "that is not Shift-JIS before a comma, CR, LF or quote (read with it as\n"
    "one character, so a cell ends later than meant; named with its row as\n"
    "brumetool check names it), is not written: OUT stays as it was and the\n"
    "exit status is 1.\n";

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
    // Of any table, a LF alone in the first row or in a row it widens
    // stands where a row ended.
    if (!table.Load(source.get()) || !table.AcceptLoneLfs([](int32_t) { return true; }))
        return DataError("bcs", "%s is not a valid table (%s)", argv[1],
                         table.FaultText().empty() ? "damaged?" : ("it " + table.FaultText()).c_str());
    // Read as the program reads it, but a cell has most likely moved: the
    // packed form would keep it moved.
    if (!table.StrayLeads().empty())
        return DataError("bcs", "%s: the table %s; %s was not written", argv[1], table.StrayLeadText().c_str(),
                         argv[2]);
    std::string why;
    if (!WriteOutFileWith(argv[2], [&](IGStream* out) { return table.SaveBcs(out); }, &why))
        return DataError("bcs", "writing %s failed%s%s", argv[2], why.empty() ? "" : ": ", why.c_str());
    std::fprintf(SummaryStream(argv[2]), "%d rows, %d cells written to %s\n", table.GetRowCount(),
                 table.GetCellCount(), argv[2]);
    return 0;
}

}  // namespace

BRUMETOOL_VERB(bcs, "bcs", "pack a CSV table into the BCS form", RunBcs);
