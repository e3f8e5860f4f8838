#include "core/data_notice.h"

#include <set>

#include "core/diag.h"
#include "platform/device_notice.h"
#include "platform/path.h"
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
    // A watch hears of it each time, said or not: a check counts what the
    // tool leaves unsaid and what the program said before it began.
    if (!g_enabled || !Told().insert(line).second) {
        TellFaultWatches({line, false});
        return false;
    }
    if (SystemLog().Enabled()) SystemLog().WriteLine(line, true);
    else platform::PrintNotice(platform::SjisToUtf8(line));
    TellFaultWatches({line, true});
    return true;
}

bool NoteWriteFailure(const std::string& file, const std::string& reason) {
    return NoteDataProblem(KestFormat("brume: the file \"%s\" could not be written (%s); what was on disk is kept",
                                      platform::FromLinuxPath(platform::ToLinuxPath(file)).c_str(),
                                      platform::Utf8ToSjis(reason).c_str()));
}

void ForgetDataProblems() { Told().clear(); }
