// Picture filters that fill a target picture from a source picture. The
// focus-out filter makes an out-of-focus copy: every pixel becomes the
// average, over a disk, of brightened colours, so highlights bloom.
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "display/bg.h"

class BgFilter {
public:
    explicit BgFilter(IGBg* source) : source_(source) {}
    virtual ~BgFilter() = default;
    // Fills target from the source; the base filter does nothing.
    virtual void Apply(IGBg* target) { (void)target; }

protected:
    ref_ptr<IGBg> source_;
};

class BgFocusOutFilter : public BgFilter {
public:
    BgFocusOutFilter(IGBg* source, int32_t radius) : BgFilter(source), radius_(radius) {}
    // target becomes a picture of the source's size without alpha. Radius 0
    // copies the source.
    void Apply(IGBg* target) override;

private:
    int32_t radius_;
};

// The brightening curve: T[v] = 105v div 100 + v^3 div 120^3, plus
// (v - 160)^2 div 100 from 160 on; above 255 for bright values.
int32_t FocusOutTone(int32_t v);

// The filter by its definition, one full disk sum per pixel: the oracle of
// the sliding sums. Same contract as BgFocusOutFilter::Apply.
void ApplyFocusOutDirect(IGBg* source, int32_t radius, IGBg* target);
