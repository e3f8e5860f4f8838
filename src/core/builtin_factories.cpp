#include "core/builtin_factories.h"

namespace {
struct BuiltinTable {
    KestFactoryMaker makers[kBuiltinCount] = {};
    void (*after_bg)() = nullptr;
};
// Function-local so registrars in any library's static init find it built.
BuiltinTable& Table() {
    static BuiltinTable table;
    return table;
}
}  // namespace

KestBuiltinFactoryRegistrar::KestBuiltinFactoryRegistrar(KestBuiltinClass slot, KestFactoryMaker make) {
    if (slot >= 0 && slot < kBuiltinCount && !Table().makers[slot]) Table().makers[slot] = make;
}

KestFactoryMaker GetBuiltinFactoryMaker(KestBuiltinClass slot) {
    if (slot < 0 || slot >= kBuiltinCount) return nullptr;
    return Table().makers[slot];
}

void SetAfterBgFactoryHook(void (*hook)()) { Table().after_bg = hook; }
void (*GetAfterBgFactoryHook())() { return Table().after_bg; }

void RegisterBuiltinFactories(IGInterfaceMng* manager) {
    if (!manager) return;
    for (int i = 0; i < kBuiltinCount; ++i) {
        KestFactoryMaker make = Table().makers[i];
        if (!make) continue;
        // A local holder frees the factory when the id was taken already.
        ref_ptr<IGFactory> factory(make());
        manager->RegisterFactory(kBuiltinClassIds[i], factory.get());
        if (i == kBuiltin_KestBg && Table().after_bg) Table().after_bg();
    }
}
