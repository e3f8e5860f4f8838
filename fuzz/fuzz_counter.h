// The engine clock for fuzz targets whose jobs time themselves: a manual
// platform clock under a published counter, made once per process.
#pragma once
#include "core/class_ids.h"
#include "core/counter.h"
#include "core/interface_mng.h"
#include "platform/clock.h"

inline platform::ManualClock& FuzzClock() {
    static platform::ManualClock clock(0);
    return clock;
}

inline IGCounter* FuzzCounter() {
    FuzzClock();  // before the counter reads it
    static ref_ptr<IGCounter> counter = [] {
        ref_ptr<IGCounter> c(new KestCounter());
        GetInterfaceManager()->SetInterface(KEY_Counter, c.get());
        return c;
    }();
    return counter.get();
}
