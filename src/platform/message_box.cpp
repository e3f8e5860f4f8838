// Modal message boxes, shown in a window of the program's own
// (message_box_window.cpp). Without a display, or once a quit signal has
// come, the default button is answered at once. (The engine's one entry,
// ShowLoggedMessageBox, has already put the caption and text on standard
// error and in the system log.)
#include "platform/window_system_state.h"

#include "platform/message_box_picture.h"
#include "platform/quit_signals.h"
#include "platform/sound_output.h"
#include "platform/text_codec.h"

namespace platform {

using namespace windowing;

namespace message_box {

std::vector<int> ButtonIds(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

size_t DefaultIndex(UINT type, size_t count) {
    const size_t def = (type >> 8) & 0xF;
    return def < count ? def : 0;
}

// Escape and the close button answer Cancel, or the only button; a box
// without either (Yes/No) waits for a button.
int EscapeIndex(const std::vector<int>& ids) {
    if (ids.size() == 1) return 0;
    for (size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == IDCANCEL) return static_cast<int>(i);
    return -1;
}

}  // namespace message_box

using namespace message_box;

int DefaultMessageBoxAnswer(UINT type) {
    const std::vector<int> ids = ButtonIds(type);
    return ids[DefaultIndex(type, ids.size())];
}

void SetMessageBoxHandler(MessageBoxHandler handler) { S().box_handler = std::move(handler); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type) {
    State& s = S();
    MessageBoxRequest req{owner, text ? text : "", caption ? caption : "", type};
    if (s.box_handler) {
        // Copy: the handler may replace itself.
        MessageBoxHandler handler = s.box_handler;
        return handler(req);
    }
    if (QuitSignalCount() > 0 || IsHeadless()) return DefaultMessageBoxAnswer(type);
    const std::vector<int> ids = ButtonIds(type);
    const MessageBoxPicture picture(req.text, ids);
    // The box holds the thread that refills streamed sound.
    PauseSoundOutput(true);
    const int chosen = RunMessageBoxWindow(Live(owner), SjisToUtf8(req.caption), picture,
                                           static_cast<int>(DefaultIndex(type, ids.size())), EscapeIndex(ids));
    PauseSoundOutput(false);
    return chosen > 0 ? chosen : DefaultMessageBoxAnswer(type);
}

}  // namespace platform
