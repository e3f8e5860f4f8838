// The director's page check: what staging a page would need, checked
// without showing it. Each problem is one message through the player, which
// adds the scenario position and collects it into the check report.
#include <string>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/define_substitution.h"
#include "scenario/page_values.h"
#include "sprite/text_scanner.h"
#include "staging/director.h"
#include "staging/effect_lines.h"
#include "staging/page_wait.h"
#include "staging/plane_update.h"
#include "store/cdb_node.h"
#include "store/stream_mng.h"

namespace {


// The director's player for the duration of a check, put back on every
// path out.
class PlayerSwap {
public:
    PlayerSwap(ref_ptr<IGScPlayer>& slot, IGScPlayer* player) : slot_(slot), previous_(slot) {
        slot_ = ref_ptr<IGScPlayer>(player);
    }
    ~PlayerSwap() { slot_ = previous_; }
    PlayerSwap(const PlayerSwap&) = delete;
    PlayerSwap& operator=(const PlayerSwap&) = delete;

private:
    ref_ptr<IGScPlayer>& slot_;
    ref_ptr<IGScPlayer> previous_;
};

bool HasString(IGCDBNode* node, const std::string& path) {
    return node && node->FindDataString(path.c_str()) != nullptr;
}

// The file of a picture entry that is there but does not load, or "" (a
// file that is not there is named by the file check of the data tables).
std::string UnreadablePicture(KestScFileProbe& probe, IGCDBNode* table, const char* kind, int32_t number) {
    IGCDBDataString* file = number != 0 && table ? table->FindDataString(KestFormat("%s/%d/filename", kind, number).c_str()) : nullptr;
    if (!file || probe.Picture(std::string("pic/") + file->GetValue()) != KestScFileProbe::Look::kDamaged) return "";
    return file->GetValue();
}

// A file's look as one of its two messages (the name relative to its
// folder); nothing when it loads.
void ReportLook(KestScDirector& director, KestScFileProbe::Look look, const char* missing, const char* unreadable,
                const std::string& name) {
    if (look == KestScFileProbe::Look::kMissing) director.ReportScError(missing, name.c_str());
    if (look == KestScFileProbe::Look::kDamaged) director.ReportScError(unreadable, name.c_str());
}

// A file name made from an argument the row is checked without (a macro's
// body, checked on its own) names no file yet.
bool NamesUnresolvedArgument(const std::string& name) { return name.find(UnresolvedDefineText()) != std::string::npos; }

// True when any clothing node under the face map holds the face number.
bool AnyClothHasFace(IGCDBNode* face_map, int32_t face) {
    const std::string name = std::to_string(face);
    bool found = false;
    KestCDBIter* it = face_map->BeginChildren();
    while (IGCDBNode* cloth = face_map->NextChild(it)) {
        if (cloth->FindDataLong(name.c_str())) {
            found = true;
            break;
        }
    }
    face_map->EndChildren(it);
    return found;
}

// The names of a voice cell: split at each full-width at sign, found by
// whole characters so that a trail byte equal to its lead byte (as in "メ"
// before a kanji starting 0x97) is never taken for it.
std::vector<std::string> SplitVoiceNames(const char* voice) {
    static const int kAt = KestTextScanner::CharCode(SJIS("＠"));
    std::vector<std::string> names;
    std::string current;
    for (KestTextScanner scan(voice); !scan.AtEnd(); scan.Next()) {
        if (scan.Peek() == kAt) {
            names.push_back(current);
            current.clear();
        } else {
            current += scan.GetChar();
        }
    }
    names.push_back(current);
    return names;
}

}  // namespace

HRESULT KestScDirector::CheckMacroBodyPage(IGScPlayer* player, IGCDBNode* page) {
    PlayerSwap swap(player_, player);
    if (!page || !PageString(page, "sequence/command").empty()) return S_OK;
    if (!file_probe_) file_probe_ = std::make_unique<KestScFileProbe>();
    for (const ref_ptr<IGCDBNode>& command : EffectLinesInRowOrder(page)) CheckEffectLineRule(command.get());
    CheckPageOverlap(page);
    return S_OK;
}

HRESULT KestScDirector::CheckPage(IGScPlayer* player, IGCDBNode* page, IGStream* report) {
    (void)report;  // the player collects the messages itself
    PlayerSwap swap(player_, player);
    if (!page || !PageString(page, "sequence/command").empty()) return S_OK;
    if (!file_probe_) file_probe_ = std::make_unique<KestScFileProbe>();

    for (const ref_ptr<IGCDBNode>& command : EffectLinesInRowOrder(page)) ExecEffectCommand(command.get(), page, true);

    CheckPageText(page);
    CheckPagePlanes(page);
    CheckPageOverlap(page);
    CheckPageVoices(page);
    CheckPageMusic(page);
    IGCDBDataString* flag = page->FindDataString("page_setting/page_skip/pageflag");
    if (flag && HasBadPageWaitTime(flag->GetValue()))
        ReportScError(SJIS("ウェイト時間が正の数ではない:%s"), flag->GetValue());
    return S_OK;
}

void KestScDirector::CheckPageText(IGCDBNode* page) {
    // Without a text window nothing can be measured; the rest is checked.
    KestScTextWindow* window = text_window_.get();
    if (!window) return;
    const std::string name = PageString(page, "text/name");
    const std::string text = PageString(page, "text/text");
    window->SetName(name.c_str(), PageString(page, "text/true_name").c_str());
    window->SetText(text.c_str());
    if (!window->IsNameFit()) ReportScError(SJIS("名前がはみ出している:%s"), name.c_str());
    if (!window->IsTextFit()) ReportScError(SJIS("テキストがはみ出している:%s"), text.c_str());
    window->ClearText();
}

void KestScDirector::CheckPagePlanes(IGCDBNode* page) {
    IGCDBNode* table = player_ ? player_->GetTableCDB() : nullptr;
    IGCDBNode* plane = page->FindNode("plane");
    const int32_t bg = PageLong(plane, "bg/no");
    if (bg != 0 && !HasString(table, KestFormat("bg/%d/filename", bg)))
        ReportScError(SJIS("未定義のＢＧが使用されている:%d"), bg);
    else if (const std::string file = UnreadablePicture(*file_probe_, table, "bg", bg); !file.empty())
        ReportScError(SJIS("ＢＧファイルが読み込めない:%s"), file.c_str());
    const int32_t cg = PageLong(plane, "cg/no");
    if (cg != 0 && !HasString(table, KestFormat("cg/%d/filename", cg)))
        ReportScError(SJIS("未定義のＣＧが使用されている:%d"), cg);
    else if (const std::string file = UnreadablePicture(*file_probe_, table, "cg", cg); !file.empty())
        ReportScError(SJIS("ＣＧファイルが読み込めない:%s"), file.c_str());

    for (int slot = 0; slot < kStandSlots; ++slot) {
        const std::string at = KestFormat("stand/%d/", slot);
        const std::string id = PageString(plane, at + "name");
        if (id.empty()) continue;
        std::string cloth = PageString(plane, at + "cloth");
        const int32_t face = PageLong(plane, at + "face");
        const std::string entry = "stand/" + id;
        if (!HasString(table, entry + "/stx")) {
            // "n" stands for nobody in particular and needs no entry.
            if (id != "n") ReportScError(SJIS("未定義のキャラＩＤが使用されている:%s"), id.c_str());
            continue;
        }
        const std::string stx = PageString(table, entry + "/stx");
        if (file_probe_->StandFile("pic/" + stx) == KestScFileProbe::Look::kDamaged)
            ReportScError(SJIS("キャラファイルが読み込めない:%s"), stx.c_str());
        if (!cloth.empty()) {
            // A character defined without clothes has an empty default
            // cloth: its faces stay under "default".
            const std::string default_cloth = PageString(table, entry + "/default_cloth");
            if (cloth == "default" && !default_cloth.empty()) cloth = default_cloth;
            const std::string map = entry + "/face_map/" + cloth;
            if (table->FindNode(map.c_str())) {
                if (IGCDBDataLong* mapped = table->FindDataLong(KestFormat("%s/%d", map.c_str(), face).c_str()))
                    CheckStandFile(stx, cloth, mapped->GetValue());
                else
                    ReportScError(SJIS("未定義の表情番号が使用されている:%d"), face);
            } else {
                ReportScError(SJIS("未定義の服装ＩＤが使用されている:%s"), cloth.c_str());
            }
        } else if (IGCDBNode* face_map = table->FindNode((entry + "/face_map").c_str())) {
            if (!AnyClothHasFace(face_map, face)) ReportScError(SJIS("未定義の表情番号が使用されている:%d"), face);
        } else {
            ReportScError(SJIS("テーブルデータが異常:%s"), id.c_str());
        }
    }
}

void KestScDirector::CheckPageOverlap(IGCDBNode* page) {
    const std::string path = OverlapPicturePath(PageString(page, "plane/overlap/name"));
    if (path.empty() || NamesUnresolvedArgument(path)) return;
    ReportLook(*this, file_probe_->Picture(path), SJIS("オーバーレイファイルが存在しない:%s"),
               SJIS("オーバーレイファイルが読み込めない:%s"), path.substr(4));
}

void KestScDirector::CheckTransitionRule(const std::string& file) {
    if (!file_probe_ || file.empty() || NamesUnresolvedArgument(file)) return;
    ReportLook(*this, file_probe_->Rule("pic/" + file), SJIS("ルールファイルが存在しない:%s"),
               SJIS("ルールファイルが読み込めない:%s"), file);
}

void KestScDirector::CheckStandFile(const std::string& stx, const std::string& cloth, int32_t face) {
    std::string member;
    switch (file_probe_->Stand("pic/" + stx, cloth, face, &member)) {
        case KestScFileProbe::Look::kLoads:
            break;
        case KestScFileProbe::Look::kMissing:
            ReportScError(SJIS("キャラファイルに立ち絵がない:%s:%s:%d"), stx.c_str(), cloth.c_str(), face);
            break;
        case KestScFileProbe::Look::kDamaged:
            ReportScError(SJIS("立ち絵の画像が読み込めない:%s:%s"), stx.c_str(), member.c_str());
            break;
    }
}

void KestScDirector::CheckPageVoices(IGCDBNode* page) {
    const std::string voice = PageString(page, "text/voice");
    if (voice.empty()) return;
    for (const std::string& name : SplitVoiceNames(voice.c_str()))
        ReportLook(*this, file_probe_->Voice("voice/" + name), SJIS("ボイスファイルが存在しない:%s"),
                   SJIS("ボイスファイルが読み込めない:%s"), name);
}

void KestScDirector::CheckPageMusic(IGCDBNode* page) {
    const int32_t no = PageLong(page, "music/no");
    IGCDBNode* table = player_ ? player_->GetTableCDB() : nullptr;
    IGCDBDataString* file =
        no > 0 && table ? table->FindDataString(KestFormat("music/%d/filename", no).c_str()) : nullptr;
    if (file && file_probe_->Sound(std::string("music/") + file->GetValue()) == KestScFileProbe::Look::kDamaged)
        ReportScError(SJIS("ＢＧＭファイルが読み込めない:%s"), file->GetValue());
}

void KestScDirector::CheckSoundEffect(const std::string& file) {
    if (!file_probe_) return;
    ReportLook(*this, file_probe_->Sound("se/" + file), SJIS("効果音ファイルが存在しない:%s"),
               SJIS("効果音ファイルが読み込めない:%s"), file);
}
