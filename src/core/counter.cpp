#include "core/counter.h"

#include "core/builtin_factories.h"
#include "core/class_ids.h"
#include "core/diag.h"
#include "core/interface_mng.h"
#include "core/ref_ptr.h"
#include "core/sjis.h"
#include "platform/clock.h"

KEST_BUILTIN_FACTORY(KestCounter);

HRESULT KestCounter::Reset(int total) {
    total_ = total;
    delta_ = 0;
    paused_ = false;
    restart_ = true;
    return S_OK;
}

uint32_t KestCounter::Update() {
    uint32_t now = platform::TimeGetTime();
    if (restart_) {
        delta_ = 0;
        restart_ = false;
    } else {
        // Unsigned difference: right across a wrap of the millisecond clock.
        delta_ = static_cast<int>(now - last_time_);
    }
    if (paused_) delta_ = 0;
    // The total wraps after 2^31 ms like a 32-bit count; no signed overflow.
    total_ = static_cast<int>(static_cast<uint32_t>(total_) + static_cast<uint32_t>(delta_));
    last_time_ = now;
    return now;
}

KestTimeCounter::KestTimeCounter() {
    // Hold the time base: when a second application installs its own clock,
    // the stopwatches made before it must not be left with a freed one.
    if (IGInterfaceMng* mng = GetInterfaceManager()) mng->GetInterface(KEY_Counter, base_holder_.out_ptr());
    base_ = base_holder_.get();
    if (!base_) ShowErrorMessage(ErrorBox(), "%s", SJIS("KestTimeCounter:ベースとなるカウンターがセットされていません"));
    last_base_total_ = BaseTotal();
}

int KestTimeCounter::BaseTotal() { return base_ ? base_->GetTotal() : 0; }

int KestTimeCounter::Reset(int elapsed, int state) {
    state_ = state;
    elapsed_ = elapsed;
    last_base_total_ = BaseTotal();
    return last_base_total_;
}

int KestTimeCounter::GetTime() {
    int t = BaseTotal();
    if (t != last_base_total_) {
        elapsed_ = static_cast<int>(static_cast<uint32_t>(elapsed_) + (static_cast<uint32_t>(t) -
                                                                      static_cast<uint32_t>(last_base_total_)));
        last_base_total_ = t;
    }
    return elapsed_;
}
