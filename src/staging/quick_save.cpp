// The quick save and load handlers: the running game to and from the fixed
// file "savetest.dat" in the current folder. No request names them; a
// derived director or the application registers them.
#include "core/diag.h"
#include "core/sjis.h"
#include "staging/director.h"
#include "store/stream.h"

namespace {

constexpr const char kQuickSaveFile[] = "savetest.dat";

}  // namespace

KEST_SC_SEQ_RESULT KestScDirector::OnSaveTest(const char*, const char*, IGScPlayer* player) {
    if (!player) player = player_.get();
    if (!player) return KEST_SC_SEQ_CONTINUE;
    if (FAILED(player->SaveToFile(kQuickSaveFile, nullptr))) OnQuickSaveFailed();
    player->AutoSave("history");
    return KEST_SC_SEQ_CONTINUE;
}

void KestScDirector::OnQuickSaveFailed() { ShowErrorMessage(ErrorBox(), "%s", SJIS(kQuickSaveFailedText)); }

KEST_SC_SEQ_RESULT KestScDirector::OnLoadTest(const char*, const char*, IGScPlayer* player) {
    if (!player) player = player_.get();
    if (!player) return KEST_SC_SEQ_CONTINUE;
    ref_ptr<KestFileStream> stream(new KestFileStream());
    if (!stream->Open(kQuickSaveFile, "rb")) return KEST_SC_SEQ_CONTINUE;
    // The run ends and the application loads the stream.
    player->SetLoadRequest(stream.get());
    return KEST_SC_SEQ_EXIT;
}
