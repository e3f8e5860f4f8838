// The debugger output channel.
#include "platform/window_system_state.h"

#include <cstdio>

#include "platform/text_codec.h"

namespace platform {

using namespace windowing;

void SetDebugOutputHandler(DebugOutputHandler handler) { S().debug_handler = std::move(handler); }

void OutputDebugStringA(const char* text) {
    State& s = S();
    if (!text) text = "";
    if (s.debug_handler) {
        DebugOutputHandler handler = s.debug_handler;
        handler(text);
        return;
    }
    std::string utf = SjisToUtf8(text);
    std::fputs(utf.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace platform
