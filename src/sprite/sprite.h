// The sprite bases as far as the job tree and the root job call them. The
// sprite library gives them their drawing, states and input.
#pragma once
#include "core/job.h"

// The base of every drawn job.
class KestSprite : public KestJob {
public:
    // Marks the drawn area dirty when attached and visible; with reset, both
    // draw states return to their initial values.
    virtual void Invalidate(bool reset) { (void)reset; }
};

// The base of every job that takes input.
class KestUISprite : public KestSprite {
public:
    virtual void OnFocusIn() {}
    virtual void OnFocusOut() {}
};
