// The debugger output channel.
#include "platform/window_system_state.h"

#include "platform/device_notice.h"
#include "platform/text_codec.h"

namespace platform {

using namespace windowing;

void SetDebugOutputHandler(DebugOutputHandler handler) { S().debug_handler = std::move(handler); }

void OutputDebugStringA(const char* text) {
    State& s = S();
    if (!text) text = "";
    if (s.debug_handler) {
        // Called through a copy, so the handler may replace itself by SetDebugOutputHandler while
        // it runs.
        DebugOutputHandler handler = s.debug_handler;
        handler(text);
        return;
    }
    // The text is converted from Shift-JIS because standard error takes UTF-8.
    WriteStandardError(SjisToUtf8(text));
}

}  // namespace platform
