#include "core/data_notice.h"

#include <set>

#include "core/diag.h"
#include "platform/device_notice.h"
#include "platform/text_codec.h"

namespace {

bool g_enabled = false;

std::set<std::string>& Told() {
    static std::set<std::string> lines;
    return lines;
}

}  // namespace

void EnableDataProblemNotes(bool on) { g_enabled = on; }

bool NoteDataProblem(const std::string& line) {
    if (!g_enabled || !Told().insert(line).second) return false;
    WriteLog(SystemLog(), "%s", line.c_str());
    platform::PrintNotice(platform::SjisToUtf8(line));
    return true;
}

void ForgetDataProblems() { Told().clear(); }
