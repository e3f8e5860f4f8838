// The table of engine classes registered at start-up. Each subsystem fills
// its row when its class is built (KEST_BUILTIN_FACTORY in the class's source
// file); a row not yet filled is absent, so creating that class id fails.
#pragma once
#include "core/class_ids.h"
#include "core/interface_mng.h"

using KestFactoryMaker = IGFactory* (*)();

struct KestBuiltinFactoryRegistrar {
    KestBuiltinFactoryRegistrar(KestBuiltinClass slot, KestFactoryMaker make);
};

#define KEST_BUILTIN_FACTORY(Class)                                                   \
    static const KestBuiltinFactoryRegistrar kest_builtin_factory_##Class(             \
        kBuiltin_##Class, []() -> IGFactory* { return new KestFactory<Class>(); })

// The maker of a row, or null while its class is not built.
KestFactoryMaker GetBuiltinFactoryMaker(KestBuiltinClass slot);

// Registers the filled rows into the registry in table order.
void RegisterBuiltinFactories(IGInterfaceMng* manager);

// Hooks run right after the picture class is registered (the pixel tables
// hook among them). Each call adds one to the chain, so no caller drops
// another's; adding the same hook twice keeps one.
void SetAfterBgFactoryHook(void (*hook)());
void RemoveAfterBgFactoryHook(void (*hook)());
