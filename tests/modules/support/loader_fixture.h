// Pictures for the loader tests, made as files are.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "modules/loader/picture_loaders.h"
#include "store/stream.h"

namespace loader_test {

using Bytes = std::vector<uint8_t>;

// A registry with the loaders registered in-process.
class LoaderTestBase : public ::testing::Test {
protected:
    // registry_ is a member, so it is already built when this body runs, although it is declared
    // below.
    LoaderTestBase() { RegisterPictureLoaders(GetInterfaceManager()); }

    KestInterfaceMng registry_;

    // The filler and the seek past it expose a loader that reads from the start of the stream
    // instead of its current position.
    static ref_ptr<IGStream> StreamOf(const Bytes& bytes, size_t prefix = 0) {
        ref_ptr<IGStream> s(new KestMemStream());
        Bytes all(prefix, 0x5A);
        all.insert(all.end(), bytes.begin(), bytes.end());
        if (!all.empty()) s->Write(all.data(), uint32_t(all.size()));
        s->Seek(uint32_t(prefix));
        return s;
    }
    static ref_ptr<IGBgLoader> Loader(const GUID& id) {
        ref_ptr<IGBgLoader> l;
        EXPECT_EQ(GetInterfaceManager()->CreateInstance(id, l.out_ptr()), S_OK);
        return l;
    }
    // CanLoad then Load, as the manager does; the result of Load.
    static HRESULT LoadWith(const GUID& id, const Bytes& bytes, ref_ptr<IGBg>& out) {
        // Cleared first, so a refusal by CanLoad leaves no picture from an earlier call.
        out.reset();
        ref_ptr<IGBgLoader> l = Loader(id);
        ref_ptr<IGStream> s = StreamOf(bytes);
        HRESULT hr = l->CanLoad(s.get());
        if (FAILED(hr)) return hr;
        IGBg* raw = nullptr;
        // The stream is not rewound: Load starts wherever CanLoad left the position.
        hr = l->Load(s.get(), &raw, 0);
        // A picture returned beside a failure code still reaches the caller.
        if (raw) out.attach(raw);
        return hr;
    }
    static std::vector<uint32_t> Pixels(IGBg* bg) {
        int32_t w = 0, h = 0;
        bg->GetSize(&w, &h);
        // Reads one run of w * h words, so rows must lie end to end without padding.
        return std::vector<uint32_t>(bg->GetBits(), bg->GetBits() + size_t(w) * size_t(h));
    }
};

}  // namespace loader_test
