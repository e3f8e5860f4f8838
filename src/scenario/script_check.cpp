// The script check's run: the report, the progress view and the passes.
#include "scenario/script_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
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
#include "display/bg_mng.h"
#include "platform/clock.h"
#include "platform/file_kind.h"
#include "platform/path.h"
#include "scenario/check_walk.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "sprite/sprite.h"
#include "sprite/font_maker.h"
#include "sprite/string_helpers.h"
#include "sprite/text_sprite.h"
#include "sprite/text_sink.h"
#include "store/file_replace.h"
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

// The entry a page's cell shows, read as the page reads it: an entry's
// name is its number.
void MarkShown(std::vector<UseMark>& list, const std::string& cell) {
    const std::optional<int32_t> no = PageCellEntry(cell);
    if (!no) return;
    const std::string name = std::to_string(*no);
    for (UseMark& m : list)
        if (m.name == name) {
            m.used = true;
            return;
        }
}

// One frame of the current application; nothing without one.
void RunFrame() {
    if (IGApp* app = GetCurrentApp()) app->Yield();
}

}  // namespace

// The report file, made in memory and written whole at the close.
class ScriptCheckReport {
public:
    explicit ScriptCheckReport(std::function<void(const std::string&)> finding) : finding_(std::move(finding)) {}
    // A quit in the middle of the check leaves the report as far as it got.
    ~ScriptCheckReport() {
        try {
            if (open_) Close();
        } catch (...) {
        }
    }
    ScriptCheckReport(const ScriptCheckReport&) = delete;
    ScriptCheckReport& operator=(const ScriptCheckReport&) = delete;
    // An error's lines: written, and each told to whoever asked.
    void WriteFinding(const std::string& text) {
        Write(text);
        TellLines(text, finding_);
    }
    // Through the durable writer, so that a full disk keeps the old report;
    // the open asks only that the file can be written. A pipe or a device
    // is kept open from here to the close and written into: a reader of
    // the pipe would take a close as the report's end.
    bool Open(const char* path) {
        const std::string linux_path = platform::ResolveLinuxPath(path);
        ref_ptr<KestFileStream> probe(new KestFileStream());
        if (!probe->Open(path, "ab")) {
            fault_ = platform::OpenFailureReason(linux_path, errno);
            return false;
        }
        struct stat st {};
        if (::stat(linux_path.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))) held_ = probe;
        path_ = path;
        open_ = true;
        return true;
    }
    void Write(const std::string& text) {
        if (open_) text_ += text;
    }
    void CopyFrom(IGStream* source) {
        std::vector<uint8_t> piece(kCopyPiece);
        source->Seek(0);
        for (uint32_t left = source->GetSize(); left > 0;) {
            const uint32_t n = source->Read(piece.data(), std::min(left, kCopyPiece));
            if (n == 0) break;
            if (open_) text_.append(reinterpret_cast<const char*>(piece.data()), n);
            left -= n;
        }
    }
    // Writes the file; false when it could not be written whole.
    bool Close() {
        if (!open_) return false;
        open_ = false;
        if (held_) {
            errno = 0;
            bool ok = text_.empty() || held_->Write(text_.data(), uint32_t(text_.size())) == text_.size();
            ok = held_->Flush() == 0 && ok;
            if (!ok) fault_ = std::strerror(errno ? errno : EIO);
            held_.reset();
            return ok;
        }
        const platform::WriteOutcome outcome = ReplaceFileWith(path_.c_str(), [&](IGStream* file) {
            return file->Write(text_.data(), uint32_t(text_.size())) == text_.size();
        });
        if (!outcome.ok) fault_ = outcome.reason;
        return outcome.ok;
    }
    // Why the file could not be opened or written (the system's words).
    const std::string& Fault() const { return fault_; }

private:
    std::function<void(const std::string&)> finding_;
    std::string path_;
    std::string text_;
    std::string fault_;
    bool open_ = false;
    ref_ptr<KestFileStream> held_;  // a pipe or a device, open till the close
};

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

KestScriptCheck::KestScriptCheck(KestScenario* player)
    : player_(player), watch_(std::make_unique<KestFaultWatch>([this](const KestFault& f) { Hear(f); })) {}

KestScriptCheck::~KestScriptCheck() = default;

void KestScriptCheck::Hear(const KestFault& fault) {
    if (row_messages_) {
        // As the player reports for the row, unless the text gives the
        // position itself.
        const std::string prefix = player_->PositionPrefix();
        std::string line = fault.text.rfind(prefix, 0) == 0 ? fault.text : prefix + fault.text;
        if (!row_heard_.insert(line).second) return;
        if (fault.on_stderr) TellLines(line, [this](const std::string& said) { row_said_.insert(said); });
        line += "\r\n";
        row_messages_->Write(line.data(), uint32_t(line.size()));
        return;
    }
    for (const KestFault& known : faults_)
        if (known.text == fault.text) return;
    faults_.push_back(fault);
}

void KestScriptCheck::ReportFaults(ScriptCheckReport* report) {
    if (faults_.empty()) return;
    report->Write(SJIS("\r\n\r\n§チェック中のエラー報告\r\n"));
    for (const KestFault& fault : faults_) {
        const std::string line = SJIS("[エラー報告]:") + fault.text + "\n";
        // A box said itself on standard error.
        if (fault.on_stderr)
            report->Write(line);
        else
            report->WriteFinding(line);
    }
    const int count = int(faults_.size());
    AddProgress(SJIS("チェック中のエラー報告") + KestFormat(SJIS("・・・・エラー件数 %d"), count) + "\n");
    errors_ += count;
    faults_.clear();
}

void KestScriptCheck::AddProgress(const std::string& text) {
    progress_ += text;
    if (view_) view_->Add(text);
}

HRESULT KestScenario::CheckScripts(IGScDirector* director) {
    // A report that did not reach the disk whole is a failure, not a check
    // that found nothing.
    return KestScriptCheck(this).Run(director, ScriptCheckOptions());
}

HRESULT KestScriptCheck::Run(IGScDirector* director, const ScriptCheckOptions& options) {
    progress_.clear();
    errors_ = 0;
    report_fault_.clear();
    ScriptCheckView view;
    struct ViewScope {
        KestScriptCheck* check;
        ~ViewScope() {
            check->view_ = nullptr;
            check->row_messages_ = nullptr;  // a quit may leave a row
        }
    } view_scope{this};
    view_ = &view;
    ScriptCheckReport report(options.finding);
    bool told = false;
    while (!report.Open(options.report_path)) {
        if (!told) AddProgress(SJIS("debug.txtがオープンできません。開いている場合は閉じてください。\n"));
        told = true;
        if (!options.retry_open) {
            report_fault_ = report.Fault();
            return E_FAIL;
        }
        const uint32_t start = platform::TimeGetTime();
        do {
            RunFrame();
            if (!GetCurrentApp()) platform::Sleep(10);
        } while (platform::TimeGetTime() - start < 1000);
    }

    KestScenario* const player = player_.get();
    // The game's stack and pages come back whatever happens below.
    ScenarioCheckWalk walk(player, director);

    AddProgress(SJIS("スクリプトエラーチェック"));
    report.Write(SJIS("§スクリプトエラーチェック\r\n"));
    RunFrame();

    // Tables in file-number order; held here so a table cannot go while
    // its rows are walked.
    std::vector<std::shared_ptr<ScenarioFile>> tables;
    for (const auto& entry : player->Files()) tables.push_back(entry.second);

    int errors = 0;
    int processed = 0;
    for (const std::shared_ptr<ScenarioFile>& file : tables) {
        walk.EnterTable(*file);
        // Between "#macro_begin" and "#macro_end", a macro body, whose rows
        // are checked as a run plays them only where a run outside any
        // macro call steps onto them; but a command takes nothing from the
        // call's arguments, and is checked wherever a run plays it.
        bool in_body = false;
        for (int32_t r = 1; r < file->RowCount(); ++r) {
            ref_ptr<KestMemStream> messages(new KestMemStream());
            player->SetMessageOutput(messages.get(), false);
            const std::string line = file->Text(KEST_SC_COL_LINE, r);
            row_messages_ = messages.get();
            row_heard_.clear();
            row_said_.clear();
            const ScenarioCheckWalk::RowKind kind = walk.Visit(file, r);
            const bool checking = !in_body || walk.PlayedOutsideMacros();
            switch (kind) {
                case ScenarioCheckWalk::kDirective: {
                    const std::string seq = TrimString(file->Text(KEST_SC_COL_SEQ, r));
                    if (seq == "#macro_begin") in_body = true;
                    if (seq == "#macro_end") in_body = false;
                    break;
                }
                case ScenarioCheckWalk::kLabel:
                    walk.EnterLabel();
                    break;
                case ScenarioCheckWalk::kCommand:
                    if (checking || walk.PlayedInMacroCalls()) walk.CheckCommand();
                    break;
                case ScenarioCheckWalk::kPage:
                    // A macro body's page is played as the macro's caller
                    // left it: of its files, those it names by themselves.
                    if (checking)
                        walk.CheckPage(messages.get());
                    else
                        walk.CheckMacroBodyPage(messages.get());
                    break;
            }
            row_messages_ = nullptr;
            if (messages->GetSize() > 0) {
                ++errors;
                report.Write(KestFormat(SJIS("■[エラー発生:%8d行目(%s)]\r\n"), r, line.c_str()));
                report.CopyFrom(messages.get());
                if (options.finding) {
                    std::string text(messages->GetSize(), '\0');
                    messages->Seek(0);
                    messages->Read(text.data(), uint32_t(text.size()));
                    TellLines(text, [&](const std::string& told) {
                        if (!row_said_.count(told)) options.finding(told);
                    });
                }
            }
            player->SetMessageOutput(nullptr, false);
            if (processed % 1000 == 0) RunFrame();
            ++processed;
        }
    }
    AddProgress(ResultText(errors, processed) + "\n");
    errors_ += errors;
    RunFrame();

    player->SetMessageOutput(nullptr, true);
    report.Write(SJIS("\r\n\r\n§ファイル存在チェック\r\n"));
    AddProgress(SJIS("ファイル存在チェック\n"));
    RunFrame();
    CheckDataFiles(&report);

    report.Write(SJIS("\r\n\r\n§ファイル未使用チェック\r\n"));
    AddProgress(SJIS("ファイル未使用チェック\n"));
    RunFrame();
    RunFrame();
    std::vector<UseMark> lists[3];
    const char* const kNodes[3] = {"cg", "bg", "music"};
    for (int i = 0; i < 3; ++i) {
        IGCDBNode* table = player->GetTableCDB();
        IGCDBNode* node = table ? table->CreateNode(kNodes[i]) : nullptr;
        if (!node) continue;
        KestCDBIter* it = node->BeginChildren();
        while (IGCDBNode* child = node->NextChild(it)) {
            lists[i].push_back({child->GetName(), false});
            RunFrame();
        }
        node->EndChildren(it);
    }
    for (const std::shared_ptr<ScenarioFile>& file : tables) {
        walk.EnterTable(*file);
        for (int32_t r = 1; r < file->RowCount(); ++r) {
            ref_ptr<KestMemStream> messages(new KestMemStream());
            player->SetMessageOutput(messages.get(), false);
            if (walk.Visit(file, r) == ScenarioCheckWalk::kPage) {
                MarkShown(lists[0], file->Text(KEST_SC_COL_CG, r));
                MarkShown(lists[1], file->Text(KEST_SC_COL_BG, r));
                MarkShown(lists[2], file->Text(KEST_SC_COL_MUSIC, r));
            }
            if (r % 200 == 0) RunFrame();
        }
    }
    player->SetMessageOutput(nullptr, true);
    const char* const kHeadings[3] = {SJIS("　　ＣＧ"), SJIS("　　ＢＧ"), SJIS("　　ＢＧＭ")};
    const char* const kLines[3] = {SJIS("[ファイル未使用]:CG %s\n"), SJIS("[ファイル未使用]:BG %s\n"),
                                   SJIS("[ファイル未使用]:BGM %s\n")};
    for (int i = 0; i < 3; ++i) {
        AddProgress(kHeadings[i]);
        int unused = 0;
        for (const UseMark& m : lists[i]) {
            if (m.used) continue;
            ++unused;
            report.Write(KestFormat(kLines[i], m.name.c_str()));
        }
        report.Write("\n");
        AddProgress(ResultText(unused, int(lists[i].size())) + "\n");
    }
    ReportFaults(&report);
    if (options.closing) report.Write(options.closing());

    RunFrame();
    const bool written = report.Close();
    if (!written) report_fault_ = report.Fault();
    AddProgress(SJIS("終了\n"));
    RunFrame();

    IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
    if (options.wait_for_key && input && GetCurrentApp()) {
        while (input->IsAnyKeyActive()) RunFrame();
        while (!input->IsAnyKeyPressed()) RunFrame();
    }
    return written ? S_OK : E_FAIL;
}

void KestScriptCheck::CheckDataFiles(ScriptCheckReport* report) {
    struct Look {
        const char* value;
        const char* folder;
        const char* line;
        bool picture = false;  // read by the picture manager, by name
    };
    struct Group {
        const char* heading;
        const char* node;
        std::vector<Look> looks;
        bool numbered;  // only entries whose name reads as a number other than 0
    };
    const Group groups[] = {
        {SJIS("　　ＢＧ"), "bg", {{"filename", "pic/", SJIS("[ファイルが存在しない]:BG %s:%s:%s\n"), true}}, false},
        {SJIS("　　ＣＧ"), "cg",
         {{"filename", "pic/", SJIS("[ファイルが存在しない]:CG %s:%s:%s\n"), true},
          {"thumbnail", "pic/", SJIS("[ファイルが存在しない]:Thumbnail %s:%s:%s\n"), true}},
         false},
        {SJIS("　　ＳＴ"), "stand", {{"stx", "pic/", SJIS("[ファイルが存在しない]:STAND %s:%s:%s\n")}}, false},
        {SJIS("　　音楽"), "music", {{"filename", "music/", SJIS("[ファイルが存在しない]:MUSIC %s:%s:%s\n")}}, true},
    };
    for (const Group& group : groups) {
        AddProgress(group.heading);
        RunFrame();
        int missing = 0;
        int counted = 0;
        IGCDBNode* table = player_->GetTableCDB();
        IGCDBNode* node = table ? table->CreateNode(group.node) : nullptr;
        KestCDBIter* it = node ? node->BeginChildren() : nullptr;
        while (IGCDBNode* entry = node ? node->NextChild(it) : nullptr) {
            if (group.numbered && ReadLeadingInt(entry->GetName()) == 0) continue;
            ++counted;
            for (const Look& look : group.looks) {
                const std::string file = entry->GetString(look.value)->GetValue();
                const std::string path = look.folder + file;
                // Said in the program's words, found or not: a file put
                // under that name would not be shown either.
                if (look.picture) NoteNameReadsNoPicture(path.c_str(), path);
                if (OpenStream(path.c_str())) continue;
                ++missing;
                report->WriteFinding(
                    KestFormat(look.line, entry->GetName(), file.c_str(), entry->GetString("info")->GetValue()));
            }
        }
        if (node) node->EndChildren(it);
        errors_ += missing;
        AddProgress(ResultText(missing, counted) + "\n");
        RunFrame();
    }
}
