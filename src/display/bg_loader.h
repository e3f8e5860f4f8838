// The contract of a picture-loader component: one class id per file type,
// registered by a module and reached only through the registry.
#pragma once
#include <cstdint>

#include "platform/win_types.h"

class IGBg;
class IGStream;

class IGBgLoader : public IUnknown {
public:
    // >= 0 when this loader can read the stream; the stream is left at the
    // position it had (the manager calls CanLoad, then Load, without seeking).
    virtual HRESULT CanLoad(IGStream* stream) = 0;
    // Not called by the manager.
    virtual HRESULT Reserved() = 0;
    // flags is 0. >= 0: *out holds a new picture with one reference.
    virtual HRESULT Load(IGStream* stream, IGBg** out, int32_t flags) = 0;
    virtual ~IGBgLoader() = default;
};
