// The time base and the stopwatches that run on it.
#pragma once
#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "platform/win_types.h"

class IGCounter : public IUnknown {
public:
    virtual HRESULT Reset(int total) = 0;
    virtual int GetTotal() = 0;
    virtual int GetDelta() = 0;
    virtual void SetPause(bool paused) = 0;
    virtual bool IsPaused() = 0;
    // Advances the clock by the time since the last Update; returns now.
    virtual uint32_t Update() = 0;
};

class KestCounter : public kest_unknown<IGCounter> {
public:
    KestCounter() = default;
    virtual ~KestCounter() = default;

    HRESULT Reset(int total) override;
    int GetTotal() override { return total_; }
    int GetDelta() override { return delta_; }
    void SetPause(bool paused) override { paused_ = paused; }
    bool IsPaused() override { return paused_; }
    uint32_t Update() override;

private:
    bool restart_ = true;
    int total_ = 0;
    int delta_ = 0;
    bool paused_ = false;
    uint32_t last_time_ = 0;
};

// A stopwatch of milliseconds of the time base, with a state number kept
// for its owner. It advances only when the time base is updated.
class KestTimeCounter : public KestObject {
public:
    KestTimeCounter();
    ~KestTimeCounter() override = default;

    int Reset(int elapsed, int state);
    void SetState(int state) { state_ = state; }
    int GetTime();
    int GetState() const { return state_; }

private:
    int BaseTotal();

    int state_ = 0;
    int elapsed_ = 0;
    int last_base_total_ = 0;
    IGCounter* base_ = nullptr;
    ref_ptr<IGCounter> base_holder_;
};
