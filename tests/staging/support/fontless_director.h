// A director that sets up no fonts, for tests that draw no text.
#pragma once
#include "staging/director.h"

namespace staging_test {

class TestDirector final : public KestScDirector {
public:
    HRESULT SetupFonts() override { return S_OK; }
};

}  // namespace staging_test
