// Modal message boxes; without a display the text goes to standard error.
#include "platform/window_system_state.h"

#include <cstdio>

#include "platform/sound_output.h"
#include "platform/text_codec.h"

namespace platform {

using namespace windowing;

namespace {

std::string ButtonLabel(int id) {
    switch (id) {
        case IDOK: return "OK";
        case IDCANCEL: return "Cancel";
        case IDABORT: return "Abort";
        case IDRETRY: return "Retry";
        case IDIGNORE: return "Ignore";
        case IDYES: return "Yes";
        case IDNO: return "No";
        default: return "?";
    }
}

std::vector<int> Buttons(UINT type) {
    switch (type & 0xF) {
        case MB_OKCANCEL: return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO: return {IDYES, IDNO};
        case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
        default: return {IDOK};
    }
}

}  // namespace

int DefaultMessageBoxAnswer(UINT type) {
    std::vector<int> buttons = Buttons(type);
    size_t def = (type >> 8) & 0xF;
    return def < buttons.size() ? buttons[def] : buttons[0];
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
    std::string utf_text = SjisToUtf8(req.text);
    std::string utf_caption = SjisToUtf8(req.caption);
    if (!IsHeadless()) {
        std::vector<int> ids = Buttons(type);
        std::vector<std::string> labels;
        std::vector<SDL_MessageBoxButtonData> buttons;
        size_t def = (type >> 8) & 0xF;
        if (def >= ids.size()) def = 0;
        for (int id : ids) labels.push_back(ButtonLabel(id));
        for (size_t i = 0; i < ids.size(); ++i) {
            SDL_MessageBoxButtonData b{};
            b.buttonid = ids[i];
            b.text = labels[i].c_str();
            if (i == def) b.flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (ids[i] == IDCANCEL || (ids.size() == 1)) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            buttons.push_back(b);
        }
        SDL_MessageBoxData data{};
        UINT icon = type & 0xF0;
        data.flags = icon == MB_ICONERROR ? SDL_MESSAGEBOX_ERROR
                   : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                            : SDL_MESSAGEBOX_INFORMATION;
        Window* w = Live(owner);
        data.window = w ? w->sdl : nullptr;
        data.title = utf_caption.c_str();
        data.message = utf_text.c_str();
        data.numbuttons = static_cast<int>(buttons.size());
        data.buttons = buttons.data();
        int chosen = 0;
        // The box blocks the thread that refills streamed sound.
        PauseSoundOutput(true);
        int shown = SDL_ShowMessageBox(&data, &chosen);
        PauseSoundOutput(false);
        if (shown == 0) return chosen > 0 ? chosen : DefaultMessageBoxAnswer(type);
    }
    std::fprintf(stderr, "[%s] %s\n", utf_caption.c_str(), utf_text.c_str());
    std::fflush(stderr);
    return DefaultMessageBoxAnswer(type);
}

}  // namespace platform
