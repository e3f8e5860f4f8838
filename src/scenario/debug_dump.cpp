// The debug information dump: the call stack, the pages, a summary of the
// history and the player's trees as readable text.
#include <string>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/scenario.h"
#include "store/cdb_node.h"
#include "store/stream.h"

namespace {

// Writes the player's state to a stream as Shift-JIS text, with one bit of the flags choosing each
// section. Sections come out in the order of the code and not of the bits, so 0x100 falls between
// 0x4 and 0x10. Whole trees go through one helper that leaves out an absent tree together with its
// heading.
void Put(IGStream* stream, const std::string& text) {
    stream->Write(text.data(), static_cast<uint32_t>(text.size()));
}

void PutTree(IGStream* stream, const char* header, IGCDBNode* tree) {
    if (!tree) return;
    Put(stream, header);
    tree->Dump(stream, 0);
}

}  // namespace

HRESULT KestScenario::DumpDebugInfo(IGStream* stream, int flags) {
    if (!stream) return S_OK;
    if (flags & 0x1) {
        Put(stream, SJIS("\n[シーケンス情報]  (scroll lockで消えます)\n"));
        // One title serves all frames below; without a local tree it prints as empty quotes.
        IGCDBDataString* title = local_ ? local_->GetString("system/chaptor/title") : nullptr;
        const std::string chapter = title ? title->GetValue() : "";
        size_t i = 0;
        for (const SequenceFrame& frame : frames_) {
            // The last frame is the top: of three, 02 gets the star. The others get two spaces, as
            // the star takes two bytes in Shift-JIS.
            const bool top = i + 1 == frames_.size();
            std::string block = KestFormat(top ? SJIS("[★%02d] ラベル:") : SJIS("[  %02d] ラベル:"), int(i));
            block += frame.label.key;
            block += KestFormat(SJIS(" 行番号:%d"), frame.line);
            block += SJIS(" （章タイトル:");
            block += "\"" + chapter + "\"";
            block += SJIS("） ");
            block += "\n";
            Put(stream, block);
            ++i;
        }
    }
    if (flags & 0x2) PutTree(stream, SJIS("\n[現在のページ情報]\n"), page_.get());
    if (flags & 0x4) PutTree(stream, SJIS("\n[一つ前のページ情報]\n"), prev_page_.get());
    if (flags & 0x100) {
        Put(stream, SJIS("\n[ヒストリー要約]\n"));
        // Ten entries at most, from index 0: with 25 in the history, 00 to 09 are written.
        for (size_t i = 0; i < history_.size() && i < 10; ++i) {
            IGCDBNode* entry = history_[i].get();
            std::string line = KestFormat("[%02d]", int(i));
            line += entry->GetString("text/name")->GetValue();
            line += SJIS("　");
            line += entry->GetString("text/text")->GetValue();
            line += "\n";
            Put(stream, line);
        }
    }
    if (flags & 0x10) PutTree(stream, SJIS("\n[ローカルCDB]\n"), local_.get());
    if (flags & 0x20) PutTree(stream, SJIS("\n[グローバルCDB]\n"), global_.get());
    if (flags & 0x40) PutTree(stream, SJIS("\n[テーブルCDB]\n"), table_.get());
    if (flags & 0x80) PutTree(stream, SJIS("\n[システムCDB]\n"), system_.get());
    return S_OK;
}

HRESULT KestScenario::DumpDebugInfoToFile(const char* file_name, int flags) {
    ref_ptr<KestFileStream> file(new KestFileStream());
    // With a null name or a file that does not open nothing is dumped, yet S_OK comes back, so the
    // result does not tell a caller.
    if (file_name && file->Open(file_name, "wb")) DumpDebugInfo(file.get(), flags);
    return S_OK;
}
