/*
 * Records each id in states_ as 1 while alive and 2 once released, with live_ holding creations
 * minus releases. OnCreate and OnRelease test the old state before overwriting it, so a mismatch
 * is reported and the new state is recorded all the same. The destructor lists the ids still at 1.
 */
#include "core/if_debug.h"

#include <cstdio>
#include <string>

#include "core/diag.h"
#include "core/diag_hooks.h"
#include "core/sjis.h"

KestIfDebug::~KestIfDebug() {
    // One live resource is tolerated; the report starts at two.
    if (live_ > 1) {
        int i = 0;
        // Room for any int: a fixed small buffer would cut large counts.
        char buf[64];
        for (const auto& [id, state] : states_) {
            if (state != 1) continue;
            if (i == 0) KestDebugOutput("DWORD breakpoint[]={\n");
            std::snprintf(buf, sizeof buf, "0x%08x,", id);
            KestDebugOutput(buf);
            if (i % 10 == 9) KestDebugOutput("\n");
            ++i;
        }
        // The closing 0 gives the printed array the terminator at which SetWatchList stops
        // reading.
        if (i != 0) KestDebugOutput("0 };\n");
        std::snprintf(buf, sizeof buf, "InterfaceResource Left:( %d )", live_);
        KestShowMessageBox(buf, SJIS("異常"), 0);
    }
    watch_.clear();
    states_.clear();
}

void KestIfDebug::OnCreate(unsigned id) {
    if (watch_.count(id)) KestTrace(SJIS("リソースリークポイント"));
    auto it = states_.find(id);
    if (it != states_.end() && it->second == 1)
        ShowErrorMessage(ErrorBox(), "%s", SJIS("リソース取り扱い異常（生成時）"));
    states_[id] = 1;
    ++live_;
}

void KestIfDebug::OnRelease(unsigned id) {
    // Indexing inserts 0 for an id never seen, so its release is reported just like a double one.
    if (states_[id] != 1) ShowErrorMessage(ErrorBox(), "%s", SJIS("リソース取り扱い異常（開放時）"));
    states_[id] = 2;
    --live_;
}

void KestIfDebug::SetWatchList(const unsigned* ids) {
    watch_.clear();
    if (!ids) return;
    for (; *ids != 0; ++ids) watch_[*ids] = 1;
}
