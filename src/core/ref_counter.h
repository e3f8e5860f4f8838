// The engine interface convention: a plain signed count right after the
// table pointer, QueryInterface failing, Release deleting at exactly zero.
#pragma once
#include "platform/win_types.h"

struct ref_counter {
    int32_t count = 0;
    int32_t increment() { return ++count; }
    int32_t decrement() { return --count; }
};

// Implements the three IUnknown slots for a class deriving from one engine
// interface. The deleting destructor is virtual, so Release frees the most
// derived object.
template <class Iface>
class kest_unknown : public Iface {
public:
    kest_unknown() = default;
    kest_unknown(const kest_unknown&) = delete;
    kest_unknown& operator=(const kest_unknown&) = delete;
    virtual ~kest_unknown() = default;

    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    int32_t AddRef() override { return ref_.increment(); }
    int32_t Release() override {
        int32_t n = ref_.decrement();
        if (n == 0) {
            delete this;
            return 0;
        }
        return n;
    }
    int32_t RefCount() const { return ref_.count; }

private:
    ref_counter ref_;
};
