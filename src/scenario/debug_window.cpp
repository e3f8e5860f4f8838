// The debug window: the authors' spreadsheet sends rows or a table and row
// to the running program (WM_COPYDATA, delivered by the platform layer from
// a local socket), and the player runs them, then waits for the next.
#include <climits>
#include <cstring>
#include <string>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/instance_mng.h"
#include "core/kest_exception.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/window.h"
#include "platform/copy_data.h"
#include "platform/window_messages.h"
#include "scenario/scenario.h"
#include "scenario/sjis_text.h"
#include "sound/music_mng.h"
#include "sprite/font_maker.h"
#include "sprite/text_scanner.h"
#include "sprite/text_sprite.h"
#include "store/cdb_node.h"
#include "store/stream.h"

namespace {

constexpr char kBeginMarker[] = "###AVG_DEBUG_EXCEL_DATA_BEGIN###";
constexpr char kEndMarker[] = "###AVG_DEBUG_EXCEL_DATA_END###";
constexpr int kBackspaceButton = 8;
constexpr int kMiddleButton = 4;
constexpr int kReleased = 0x2;

bool StartsWith(const std::string& text, size_t at, const char* prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return text.size() >= at + n && SjisEqualsNoCase(std::string_view(text).substr(at, n), prefix);
}

// The program's window while the spreadsheet runs something: on top and in
// front, then the window that was in front before.
class TopmostScope {
public:
    TopmostScope() {
        IGWindow* window = KestIfSingleton<IGWindow>::GetSingleton(KEY_Window);
        hwnd_ = window ? window->GetHWND() : nullptr;
        if (!hwnd_) return;
        previous_ = platform::GetForegroundWindow();
        platform::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        platform::SetForegroundWindow(hwnd_);
    }
    ~TopmostScope() {
        if (!hwnd_) return;
        platform::SetWindowPos(hwnd_, HWND_NOTOPMOST, 0, 0, 0, 0,
                               SWP_NOMOVE | SWP_NOSIZE);
        if (previous_) platform::SetForegroundWindow(previous_);
    }
    TopmostScope(const TopmostScope&) = delete;
    TopmostScope& operator=(const TopmostScope&) = delete;

private:
    HWND hwnd_ = nullptr;
    HWND previous_ = nullptr;
};

}  // namespace

// Ends the debug loop when Backspace or the middle button is released.
class KestScenario::DebugJob : public KestJob {
public:
    explicit DebugJob(KestScenario* player) : player_(player) {}
    void OnUpdate() override {
        IGInput* input = KestIfSingleton<IGInput>::GetSingleton(KEY_Input);
        if (!input) return;
        const bool backspace = (input->GetState(kBackspaceButton) & kReleased) != 0;
        const bool middle = (input->GetState(kMiddleButton) & kReleased) != 0;
        if (backspace || middle) {
            player_->PostRequest("quit", nullptr);
            quit = true;
        }
    }
    bool quit = false;

private:
    KestScenario* player_;
};

LRESULT KestScenario::OnDebugCopyData(HWND, UINT message, WPARAM, LPARAM lparam, KestWindowCallbackInfo&) {
    if (message != WM_COPYDATA || !lparam) return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!data->lpData) return 0;
    // The text ends at its first zero, as the sender's string does.
    const std::string copy(static_cast<const char*>(data->lpData),
                           strnlen(static_cast<const char*>(data->lpData), data->cbData));
    const size_t begin = std::strlen(kBeginMarker);
    if (!StartsWith(copy, 0, kBeginMarker) || copy.size() == begin) return 0;
    // '#' is never the second byte of a Shift-JIS character: a byte search
    // finds only whole characters.
    if (copy.find(kEndMarker, begin) == std::string::npos) return 0;
    pending_debug_data_ = copy;
    PostRequest("quit", nullptr);
    return 0;
}

void KestScenario::DebugExecThis(IGScDirector* director, const std::string& data, size_t at) {
    if (!StartsWith(data, at, "begin\r\n")) {
        ShowScriptMessage("%s", SJIS("コマンドエラー(0)"));
        return;
    }
    at += 7;
    std::string table;
    while (true) {
        if (at >= data.size()) {
            ShowScriptMessage("%s", SJIS("コマンドエラー(1)"));
            return;
        }
        if (StartsWithNoCase(data, at, "end\r\n")) break;
        // One line; a run of line breaks becomes one, so empty lines vanish.
        while (at < data.size() && data[at] != '\r' && data[at] != '\n') {
            const size_t n = platform::IsSjisLead(static_cast<unsigned char>(data[at])) && at + 1 < data.size() ? 2 : 1;
            table.append(data, at, n);
            at += n;
        }
        if (at >= data.size()) continue;  // ends inside a line: reported above
        while (at < data.size() && (data[at] == '\r' || data[at] == '\n')) ++at;
        table += "\r\n";
    }

    TopmostScope topmost;
    ref_ptr<KestMemStream> stream(new KestMemStream());
    stream->Write(table.data(), static_cast<uint32_t>(table.size()));
    stream->Seek(0);
    LoadDataTables();
    ClearScenarioFiles();
    LoadScenarioFiles(true);
    AppendFile(stream.get(), "tmp");
    Reset(nullptr);
    JumpToLine("tmp", 1);
    CopyNameReplacements();
    Run(director);
    RemoveScenario("tmp");
}

void KestScenario::DebugExecFrom(IGScDirector* director, const std::string& data, size_t at) {
    KestTextScanner s(data.c_str() + at);
    std::string table;
    // Without a comma there is no name, and nothing to step over.
    if (SUCCEEDED(s.ReadUntil(",", &table, true))) s.Next();
    int row = 0;
    if (FAILED(s.ReadInt(&row))) row = 0;
    // The spreadsheet counts the header as row 1; the lowest row stays
    // where it is rather than wrap round.
    const int index = row == INT_MIN ? row : row - 1;

    TopmostScope topmost;
    LoadDataTables();
    LoadScenarioFiles(false);
    Reset(nullptr);
    CopyNameReplacements();
    // The search below needs the frame a successful jump gives.
    if (FAILED(JumpToLine(table.c_str(), index)) || !CurrentFrame() || !CurrentFrame()->file) {
        ShowScriptMessage("%s", SJIS("異常コマンド"));
        return;
    }

    // The picture and music in effect at the row: the nearest cells at or
    // above it inside its label's block.
    const SequenceFrame& frame = *CurrentFrame();
    const ScenarioFile& file = *frame.file;
    int32_t music = -1, volume = 0, bg = -1;
    for (int32_t r = frame.row; r >= 1; --r) {
        const std::string seq = file.Text(KEST_SC_COL_SEQ, r);
        if (!seq.empty() && (seq[0] == '@' || seq[0] == '&')) break;
        if (!seq.empty() && (seq[0] == '*' || seq[0] == '#')) continue;
        const std::string music_cell = file.Text(KEST_SC_COL_MUSIC, r);
        if (music == -1 && !music_cell.empty()) {
            const std::list<std::string> items = SplitAtCommas(SubstituteDefines(music_cell.c_str()).c_str());
            if (!items.empty()) {
                music = ReadLeadingInt(items.front());
                if (items.size() > 1) volume = ReadLeadingInt(*std::next(items.begin()));
            }
        }
        const std::string bg_cell = file.Text(KEST_SC_COL_BG, r);
        if (bg == -1 && !bg_cell.empty()) bg = ReadLeadingInt(SubstituteDefines(bg_cell.c_str()));
        if (music != -1 && bg != -1) break;
    }
    if (bg != -1) {
        page_->GetLong("plane/bg/no")->SetValue(bg);
        page_->GetLong("plane/bg/plane_info/alpha")->SetValue(255);
    }
    if (music != -1) {
        page_->GetLong("music/no")->SetValue(music);
        page_->GetLong("music/volume")->SetValue(volume);
    }

    RunFrame();
    director_ = ref_ptr<IGScDirector>(director);
    if (!director) return;
    director->SetPlayer(this);
    const int32_t level = run_level_;
    try {
        RunFrame();
        director->RunPage();
        RunFrame();
        ++run_level_;
        RunLoop();
        --run_level_;
        RunFrame();
    } catch (const KestAppQuitException&) {
        // As a run left by a quit: back at the level it started from.
        run_level_ = level;
        director->ClearPlayer();
        director_.reset();
        throw;
    }
    director->ClearPlayer();
    director_.reset();
}

void KestScenario::CopyNameReplacements() {
    if (!local_ || !system_) return;
    IGCDBNode* from = system_->CreateNode("namemod");
    local_->CreateNode("namemod")->CopyFrom(from);
}

namespace {

// The text that tells the authors the loop waits for their data, at the
// top of the root job; none while no fonts are published to draw it.
ref_ptr<KestTextSprite> ShowDebugWaitingText() {
    KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob);
    if (!root || !FindPublished<IGFontMaker>(KEY_FontMakerText)) return {};
    ref_ptr<KestTextSprite> text(new KestTextSprite);
    text->SetAutoSize(true, true);
    text->AddMarkupFormat(
        "%s", SJIS("デバグ情報待ちうけ中です。\nESCで終了します。\n \n中ボタンで、待ち受け画面に戻ります"));
    root->AddChild(text.get(), 10000);
    return text;
}

}  // namespace

HRESULT KestScenario::RunDebugJob(IGScDirector* director) {
    IGWindow* window = KestIfSingleton<IGWindow>::GetSingleton(KEY_Window);
    const HWND hwnd = window ? window->GetHWND() : nullptr;
    std::string title = hwnd ? platform::GetWindowTextA(hwnd) : std::string();
    if (title.size() > 1023) title.resize(1023);
    if (window) window->SetTitle("KestScenarioTest");
    ref_ptr<IGWindowCallback> hook = MakeWindowCallback(this, &KestScenario::OnDebugCopyData);
    if (window) window->AddCallback(hook.get());
    // The spreadsheet's data comes through the socket; without it there
    // is nothing to wait for.
    bool listening = true;
    if (hwnd) {
        const std::string socket = platform::CopyDataSocketPath();
        listening = platform::ListenForCopyData(hwnd, socket.c_str());
        if (!listening) ShowScriptMessage(SJIS("デバグ情報の受け口が開けません(%s)"), socket.c_str());
    }
    ref_ptr<DebugJob> job(new DebugJob(this));
    if (KestRootJob* root = KestIfSingleton<KestRootJob>::GetSingleton(KEY_RootJob)) root->AddChild(job.get(), 0);

    // Whatever way the loop ends, a quit included, the window loses the
    // hook that points at this player.
    struct Cleanup {
        IGWindow* window;
        HWND hwnd;
        IGWindowCallback* hook;
        DebugJob* job;
        const std::string& title;
        ~Cleanup() {
            job->Detach();
            if (hwnd) platform::StopCopyData(hwnd);
            if (window) {
                window->RemoveCallback(hook);
                window->SetTitle(title.c_str());
            }
        }
    } cleanup{window, hwnd, hook.get(), job.get(), title};

    RunFrame();
    while (listening) {
        ref_ptr<KestTextSprite> waiting = ShowDebugWaitingText();
        while (!job->quit && pending_debug_data_.empty()) {
            if (!GetCurrentApp()) break;  // no frames to wait in
            RunFrame();
        }
        if (waiting) waiting->Detach();
        RunFrame();
        if (job->quit || pending_debug_data_.empty()) break;

        ResetPageTrees();
        ClearPendingRequest();
        const std::string data = std::move(pending_debug_data_);
        pending_debug_data_.clear();
        const std::string begin_line = std::string(kBeginMarker) + "\r\n";
        if (!StartsWith(data, 0, begin_line.c_str())) {
            ShowScriptMessage("%s", SJIS("異常データ"));
            break;
        }
        const size_t at = begin_line.size();
        if (StartsWith(data, at, "exec_this\r\n"))
            DebugExecThis(director, data, at + 11);
        else if (StartsWith(data, at, "exec_from,"))
            DebugExecFrom(director, data, at + 10);
        else
            ShowScriptMessage("%s", SJIS("異常コマンド"));
        // Whatever the run started stops with it.
        if (ref_ptr<IGMusicMng> music = FindPublished<IGMusicMng>(KEY_MusicMng)) music->Stop(0);
        RunFrame();
    }

    job->Detach();
    RunFrame();
    LoadDataTables();
    LoadScenarioFiles(false);
    Reset(nullptr);
    return S_OK;
}
