// Bookkeeping of resources by 32-bit id: warns on double creation and on a
// release of something not alive, and lists the ids still alive at the end.
#pragma once
#include <map>

#include "core/ref_counter.h"

class IGIfDebug : public IUnknown {
public:
    virtual void OnCreate(unsigned id) = 0;
    virtual void OnRelease(unsigned id) = 0;
    virtual void SetWatchList(const unsigned* ids) = 0;
};

class KestIfDebug final : public kest_unknown<IGIfDebug> {
public:
    ~KestIfDebug() override;
    void OnCreate(unsigned id) override;
    void OnRelease(unsigned id) override;
    void SetWatchList(const unsigned* ids) override;
    int LiveCount() const { return live_; }

private:
    int live_ = 0;
    std::map<unsigned, int> states_;
    std::map<unsigned, int> watch_;
};
