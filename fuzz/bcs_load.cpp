// The packed "BCS" table form over arbitrary bytes; a table that loads must
// write and read back unchanged.
#include <cstdint>
#include <vector>

#include "fuzz_registry.h"
#include "store/csv_read.h"
#include "store/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!FuzzRegistryReady() || size > (1u << 22)) return 0;
    KestCsvRead t;
    if (!t.LoadBcs(data, uint32_t(size))) {
        // Load falls back to text; it must not crash either.
        std::vector<uint8_t> copy(data, data + size);
        ref_ptr<IGStream> s(new KestMemStream(copy.data(), uint32_t(copy.size())));
        t.Load(s.get());
        return 0;
    }
    for (int32_t r = 0; r < t.GetRowCount(); ++r) {
        for (int32_t c = 0; c < t.GetRowWidth(r); ++c) {
            t.GetCellString(c, r);
            t.GetCellInt(c, r);
            t.GetCellReal(c, r);
        }
    }
    ref_ptr<KestMemStream> out(new KestMemStream());
    if (!t.SaveBcs(out.get())) __builtin_trap();
    std::vector<uint8_t> saved(out->GetSize());
    out->Seek(0);
    out->Read(saved.data(), uint32_t(saved.size()));
    KestCsvRead back;
    if (!back.LoadBcs(saved.data(), uint32_t(saved.size()))) __builtin_trap();
    if (back.GetRowCount() != t.GetRowCount() || back.GetCellCount() != t.GetCellCount() ||
        back.Pool() != t.Pool() || back.GetWidestRow() != t.GetWidestRow())
        __builtin_trap();
    return 0;
}
