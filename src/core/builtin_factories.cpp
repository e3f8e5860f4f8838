#include "core/builtin_factories.h"

namespace {
struct BuiltinTable {
    KestFactoryMaker makers[kBuiltinCount] = {};
    // Hooks run in the order they were added.
    static constexpr int kMaxHooks = 8;
    void (*after_bg[kMaxHooks])() = {};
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

void SetAfterBgFactoryHook(void (*hook)()) {
    if (!hook) return;
    for (auto& slot : Table().after_bg) {
        if (slot == hook) return;
        if (!slot) {
            slot = hook;
            return;
        }
    }
}

void RemoveAfterBgFactoryHook(void (*hook)()) {
    auto& hooks = Table().after_bg;
    int n = 0;
    for (auto h : hooks)
        if (h && h != hook) hooks[n++] = h;
    while (n < BuiltinTable::kMaxHooks) hooks[n++] = nullptr;
}

static void RunAfterBgHooks() {
    for (auto h : Table().after_bg)
        if (h) h();
}

void RegisterBuiltinFactories(IGInterfaceMng* manager) {
    if (!manager) return;
    for (int i = 0; i < kBuiltinCount; ++i) {
        KestFactoryMaker make = Table().makers[i];
        if (!make) continue;
        // A local holder frees the factory when the id was taken already.
        ref_ptr<IGFactory> factory(make());
        manager->RegisterFactory(kBuiltinClassIds[i], factory.get());
        if (i == kBuiltin_KestBg) RunAfterBgHooks();
    }
}
