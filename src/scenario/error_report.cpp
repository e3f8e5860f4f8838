// Scenario error reports: straight to the message box (or, where the
// reader can do nothing, the log alone), or through the player's
// ReportError with the position of the running row.
#include <cstdarg>

#include "core/diag.h"
#include "scenario/scenario.h"
#include "store/stream.h"

// A row set for reporting takes precedence over the running frame.
std::string KestScenario::PositionPrefix() { return reported_row_ ? *reported_row_ : FramePrefix(); }

std::string KestScenario::FramePrefix() {
    const SequenceFrame* frame = CurrentFrame();
    if (!frame) return std::string();
    if (frame->file) return KestFormat("[%s(%d):%d] ", frame->file->name.c_str(), frame->row, frame->line);
    return KestFormat("[memory(%d):%d] ", frame->row, frame->line);
}

void KestScenario::ReportError(const char* text) {
    std::string message = PositionPrefix();
    message += text ? text : "";
    EmitMessage(message);
}

// The log is written whether or not the box is shown. The message goes to the box through "%s", so
// a percent sign from a script is not read as a format.
void KestScenario::EmitMessage(const std::string& message) {
    if (IGStream* log = error_log_.get()) {
        std::string line = message + "\r\n";
        log->Write(line.data(), static_cast<uint32_t>(line.size()));
    }
    if (show_error_box_) ShowErrorMessage(ErrorBox(), "%s", message.c_str());
}

void KestScenario::ShowScriptMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    ShowErrorMessage(ErrorBox(), "%s", text.c_str());
}

void KestScenario::LogScriptMessage(const std::string& text) {
    SystemLog().WriteLine(text, true);
    TellFaultWatches({text, true});
}

// With no player the message is dropped.
void KestScenario::ReportScriptError(IGScPlayer* player, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KestFormatV(format, args);
    va_end(args);
    if (player) player->ReportError(text.c_str());
}

// The earlier log is let go even when the new one is null, so a null log ends logging.
void KestScenario::SetMessageOutput(IGStream* log, bool show_box) {
    error_log_.reset();
    if (log) error_log_ = ref_ptr<IGStream>(log);
    show_error_box_ = show_box;
}
