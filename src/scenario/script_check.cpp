// The script check: every row of every table walked as a run would, with
// what the player and the director report for each row; every picture,
// character file and music file of the data tables looked for; the data
// entries no page uses listed; all of it written to the report file.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/diag.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "platform/clock.h"
#include "scenario/pageless_loops.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "sprite/sprite.h"
#include "sprite/font_maker.h"
#include "sprite/string_helpers.h"
#include "sprite/text_sprite.h"
#include "sprite/text_sink.h"
#include "store/stream_mng.h"

namespace {

// The report is copied out of a row's messages in pieces of this size.
constexpr uint32_t kCopyPiece = 102400;

std::string ResultText(int found, int looked) {
    return found == 0 ? std::string(SJIS("・・・・OK!")) : KestFormat(SJIS("・・・・エラー件数 %d/%d"), found, looked);
}

// Each non-empty line of text (CRLF or LF ended) to tell, when given.
void TellLines(const std::string& text, const std::function<void(const std::string&)>& tell) {
    if (!tell) return;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) tell(line);
        at = end + 1;
    }
}

// A data-table entry name with its used mark.
struct UseMark {
    std::string name;
    bool used = false;
};

void MarkFirst(std::vector<UseMark>& list, const std::string& name) {
    if (name.empty()) return;
    for (UseMark& m : list)
        if (m.name == name) {
            m.used = true;
            return;
        }
}

}  // namespace

// The report file; every write is checked, and the first failure sticks.
class ScriptCheckReport {
public:
    explicit ScriptCheckReport(std::function<void(const std::string&)> finding) : finding_(std::move(finding)) {}
    // An error's lines: written, and each told to whoever asked.
    void WriteFinding(const std::string& text) {
        Write(text);
        TellLines(text, finding_);
    }
    bool Open(const char* path) {
        file_ = ref_ptr<KestFileStream>(new KestFileStream());
        if (file_->Open(path, "wb")) return true;
        file_.reset();
        return false;
    }
    void Write(const std::string& text) {
        if (file_ && !text.empty() && file_->Write(text.data(), uint32_t(text.size())) != text.size()) ok_ = false;
    }
    void CopyFrom(IGStream* source) {
        std::vector<uint8_t> piece(kCopyPiece);
        source->Seek(0);
        for (uint32_t left = source->GetSize(); left > 0;) {
            const uint32_t n = source->Read(piece.data(), std::min(left, kCopyPiece));
            if (n == 0) break;
            if (file_->Write(piece.data(), n) != n) ok_ = false;
            left -= n;
        }
    }
    // Closes the file; false when any byte may not have reached it.
    bool Close() {
        if (!file_) return ok_;
        ok_ = file_->CloseChecked() && ok_;
        file_.reset();
        return ok_;
    }

private:
    std::function<void(const std::string&)> finding_;
    ref_ptr<KestFileStream> file_;
    bool ok_ = true;
};

HRESULT KestScenario::CheckScripts(IGScDirector* director) {
    // A report that did not reach the disk whole is a failure, not a check
    // that found nothing.
    return RunScriptCheck(director, ScriptCheckOptions());
}

// The progress on screen: a 640 by 480 sprite over everything else, made
// only where a root job shows it (there is a display), and released when
// the check ends, also through a quit. It is a text sprite where fonts are
// published; the text is also kept in CheckProgress().
class ScriptCheckView {
public:
    static constexpr int kPriority = 100000;

    ScriptCheckView() {
        KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
        if (!root) return;
        // The progress shows as text where fonts are published; without
        // them the sprite only holds the place over the game.
        if (FindPublished<IGFontMaker>(KEY_FontMakerText))
            sprite_ = ref_ptr<KestSprite>(new KestTextSprite());
        else
            sprite_ = ref_ptr<KestSprite>(new KestSprite());
        text_ = dynamic_cast<KestTextSink*>(sprite_.get());
        sprite_->SetSize(640, 480);
        root->AddChild(sprite_.get(), kPriority);
    }
    ~ScriptCheckView() {
        if (sprite_) sprite_->Detach();
    }
    ScriptCheckView(const ScriptCheckView&) = delete;
    ScriptCheckView& operator=(const ScriptCheckView&) = delete;

    void Add(const std::string& text) {
        if (text_) text_->AddText(text.c_str(), nullptr);
    }

private:
    ref_ptr<KestSprite> sprite_;
    KestTextSink* text_ = nullptr;
};

void KestScenario::AddCheckProgress(const std::string& text) {
    check_progress_ += text;
    if (check_view_) check_view_->Add(text);
}

HRESULT KestScenario::RunScriptCheck(IGScDirector* director, const ScriptCheckOptions& options) {
    check_progress_.clear();
    check_errors_ = 0;
    ScriptCheckView view;
    struct ViewScope {
        KestScenario* player;
        ~ViewScope() {
            player->check_view_ = nullptr;
            player->check_director_ = nullptr;
        }
    } view_scope{this};
    check_view_ = &view;
    check_director_ = director;
    ScriptCheckReport report(options.finding);
    bool told = false;
    while (!report.Open(options.report_path)) {
        if (!told) AddCheckProgress(SJIS("debug.txtがオープンできません。開いている場合は閉じてください。\n"));
        told = true;
        if (!options.retry_open) return E_FAIL;
        const uint32_t start = platform::TimeGetTime();
        do {
            RunFrame();
            if (!GetCurrentApp()) platform::Sleep(10);
        } while (platform::TimeGetTime() - start < 1000);
    }

    // The game's stack and pages come back whatever happens below.
    struct Restore {
        KestScenario* player;
        std::list<SequenceFrame> frames;
        ref_ptr<IGCDBNode> page, prev_page, page_setting_defaults;
        ~Restore() {
            player->frames_ = std::move(frames);
            player->page_ = page;
            player->prev_page_ = prev_page;
            player->page_setting_defaults_ = page_setting_defaults;
            player->SetMessageOutput(nullptr, true);
        }
    } restore{this, frames_, page_, prev_page_, page_setting_defaults_};
    frames_.clear();
    frames_.emplace_back();
    const PagelessLoopScope loops(this);

    AddCheckProgress(SJIS("スクリプトエラーチェック"));
    report.Write(SJIS("§スクリプトエラーチェック\r\n"));
    RunFrame();

    // Tables in file-number order; held here so a table cannot go while
    // its rows are walked.
    std::vector<std::shared_ptr<ScenarioFile>> tables;
    for (const auto& entry : files_) tables.push_back(entry.second);

    // Each row is walked on its own table whatever the row before did: a
    // label or command may have moved the frame elsewhere.
    auto pin = [this](const std::shared_ptr<ScenarioFile>& file, int32_t row) {
        if (frames_.empty()) frames_.emplace_back();
        SequenceFrame* frame = CurrentFrame();
        frame->file = file;
        frame->row = row;
    };

    int errors = 0;
    int processed = 0;
    for (const std::shared_ptr<ScenarioFile>& file : tables) {
        GoEx(KestFormat("__label_%d__", file->number).c_str(), false);
        bool checking = true;
        for (int32_t r = 1; r < file->RowCount(); ++r) {
            pin(file, r);
            ref_ptr<KestMemStream> messages(new KestMemStream());
            SetMessageOutput(messages.get(), false);
            ResetPageTrees();
            const std::string line = file->Text(KEST_SC_COL_LINE, r);
            switch (ClassifyRow()) {
                case 0: {
                    const std::string seq = TrimString(file->Text(KEST_SC_COL_SEQ, r));
                    if (seq == "#macro_begin") checking = false;
                    if (seq == "#macro_end") checking = true;
                    break;
                }
                case 1:
                    EnterLabelRow();
                    UpdateReadMark();
                    break;
                case 2:
                    if (checking) ExecSequenceCommand(true);
                    break;
                default:
                    if (checking) {
                        PreparePage();
                        if (director) director->CheckPage(this, page_.get(), messages.get());
                    }
                    break;
            }
            if (messages->GetSize() > 0) {
                ++errors;
                report.Write(KestFormat(SJIS("■[エラー発生:%8d行目(%s)]\r\n"), r, line.c_str()));
                report.CopyFrom(messages.get());
                if (options.finding) {
                    std::string text(messages->GetSize(), '\0');
                    messages->Seek(0);
                    messages->Read(text.data(), uint32_t(text.size()));
                    TellLines(text, options.finding);
                }
            }
            SetMessageOutput(nullptr, false);
            if (processed % 1000 == 0) RunFrame();
            ++processed;
        }
    }
    AddCheckProgress(ResultText(errors, processed) + "\n");
    check_errors_ += errors;
    RunFrame();

    SetMessageOutput(nullptr, true);
    report.Write(SJIS("\r\n\r\n§ファイル存在チェック\r\n"));
    AddCheckProgress(SJIS("ファイル存在チェック\n"));
    RunFrame();
    CheckDataFiles(&report);

    report.Write(SJIS("\r\n\r\n§ファイル未使用チェック\r\n"));
    AddCheckProgress(SJIS("ファイル未使用チェック\n"));
    RunFrame();
    RunFrame();
    std::vector<UseMark> lists[3];
    const char* const kNodes[3] = {"cg", "bg", "music"};
    for (int i = 0; i < 3; ++i) {
        IGCDBNode* node = table_ ? table_->CreateNode(kNodes[i]) : nullptr;
        if (!node) continue;
        KestCDBIter* it = node->BeginChildren();
        while (IGCDBNode* child = node->NextChild(it)) {
            lists[i].push_back({child->GetName(), false});
            RunFrame();
        }
        node->EndChildren(it);
    }
    for (const std::shared_ptr<ScenarioFile>& file : tables) {
        GoEx(KestFormat("__label_%d__", file->number).c_str(), false);
        for (int32_t r = 1; r < file->RowCount(); ++r) {
            pin(file, r);
            ref_ptr<KestMemStream> messages(new KestMemStream());
            SetMessageOutput(messages.get(), false);
            ResetPageTrees();
            if (ClassifyRow() == 3) {
                MarkFirst(lists[0], file->Text(KEST_SC_COL_CG, r));
                MarkFirst(lists[1], file->Text(KEST_SC_COL_BG, r));
                const std::string music = file->Text(KEST_SC_COL_MUSIC, r);
                MarkFirst(lists[2], music.substr(0, music.find(',')));
            }
            if (r % 200 == 0) RunFrame();
        }
    }
    SetMessageOutput(nullptr, true);
    const char* const kHeadings[3] = {SJIS("　　ＣＧ"), SJIS("　　ＢＧ"), SJIS("　　ＢＧＭ")};
    const char* const kLines[3] = {SJIS("[ファイル未使用]:CG %s\n"), SJIS("[ファイル未使用]:BG %s\n"),
                                   SJIS("[ファイル未使用]:BGM %s\n")};
    for (int i = 0; i < 3; ++i) {
        AddCheckProgress(kHeadings[i]);
        int unused = 0;
        for (const UseMark& m : lists[i]) {
            if (m.used) continue;
            ++unused;
            report.Write(KestFormat(kLines[i], m.name.c_str()));
        }
        report.Write("\n");
        AddCheckProgress(ResultText(unused, int(lists[i].size())) + "\n");
    }

    RunFrame();
    const bool written = report.Close();
    AddCheckProgress(SJIS("終了\n"));
    RunFrame();

    IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
    if (options.wait_for_key && input && GetCurrentApp()) {
        while (input->IsAnyKeyActive()) RunFrame();
        while (!input->IsAnyKeyPressed()) RunFrame();
    }
    return written ? S_OK : E_FAIL;
}

void KestScenario::CheckDataFiles(ScriptCheckReport* report) {
    struct Look {
        const char* value;
        const char* folder;
        const char* line;
    };
    struct Group {
        const char* heading;
        const char* node;
        std::vector<Look> looks;
        bool numbered;  // only entries whose name reads as a number other than 0
    };
    const Group groups[] = {
        {SJIS("　　ＢＧ"), "bg", {{"filename", "pic/", SJIS("[ファイルが存在しない]:BG %s:%s:%s\n")}}, false},
        {SJIS("　　ＣＧ"), "cg",
         {{"filename", "pic/", SJIS("[ファイルが存在しない]:CG %s:%s:%s\n")},
          {"thumbnail", "pic/", SJIS("[ファイルが存在しない]:Thumbnail %s:%s:%s\n")}},
         false},
        {SJIS("　　ＳＴ"), "stand", {{"stx", "pic/", SJIS("[ファイルが存在しない]:STAND %s:%s:%s\n")}}, false},
        {SJIS("　　音楽"), "music", {{"filename", "music/", SJIS("[ファイルが存在しない]:MUSIC %s:%s:%s\n")}}, true},
    };
    for (const Group& group : groups) {
        AddCheckProgress(group.heading);
        RunFrame();
        int missing = 0;
        int counted = 0;
        IGCDBNode* node = table_ ? table_->CreateNode(group.node) : nullptr;
        KestCDBIter* it = node ? node->BeginChildren() : nullptr;
        while (IGCDBNode* entry = node ? node->NextChild(it) : nullptr) {
            if (group.numbered && ReadLeadingInt(entry->GetName()) == 0) continue;
            ++counted;
            for (const Look& look : group.looks) {
                const std::string file = entry->GetString(look.value)->GetValue();
                if (OpenStream((look.folder + file).c_str())) continue;
                ++missing;
                report->WriteFinding(
                    KestFormat(look.line, entry->GetName(), file.c_str(), entry->GetString("info")->GetValue()));
            }
        }
        if (node) node->EndChildren(it);
        check_errors_ += missing;
        AddCheckProgress(ResultText(missing, counted) + "\n");
        RunFrame();
    }
}
