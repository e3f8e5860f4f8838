// The debug window: the WM_COPYDATA hook, the platform's local socket that
// stands in for the message, and the debug loop running exec_this and
// exec_from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/window.h"
#include "platform/copy_data.h"
#include "platform/window_messages.h"
#include "scenario/scenario.h"
#include "sprite/font_maker.h"
#include "sprite/text_sprite.h"
#include "staging/support/recording_music_mng.h"
#include "support/debug_marks.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"
#include "support/fake_input.h"

namespace {

using scenario_test::kBegin;
using scenario_test::kEnd;

// An application whose frames run the root job and a test's step.
class FrameApp final : public KestAppBase {
public:
    void Yield() override {
        ++frames;
        if (root) root->RunFrame();
        if (frames > 2000) throw KestAppQuitException();  // a loop that never ends fails the test
        if (step) step(frames);
    }
    KestRootJob* root = nullptr;
    int frames = 0;
    std::function<void(int)> step;
};

LRESULT Deliver(KestScenario* player, const std::string& text, UINT message = WM_COPYDATA) {
    COPYDATASTRUCT data{0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    KestWindowCallbackInfo info;
    const LRESULT r = player->OnDebugCopyData(nullptr, message, 0, reinterpret_cast<LPARAM>(&data), info);
    EXPECT_FALSE(info.handled);
    return r;
}

using DebugHook = PlayerTest;

TEST_F(DebugHook, TakesOnlyTextWithBothMarkers) {
    EXPECT_EQ(Deliver(player_.get(), kBegin + "exec_from,t,3\r\n"), 0);  // no end marker
    EXPECT_EQ(player_->PendingDebugData(), "");
    EXPECT_EQ(player_->GetPendingRequest(), nullptr);
    Deliver(player_.get(), "x" + kBegin + kEnd);  // not at the first byte
    Deliver(player_.get(), kBegin + kEnd, WM_USER);
    EXPECT_EQ(player_->PendingDebugData(), "");

    const std::string text = kBegin + "exec_from,t,3\r\n" + kEnd;
    Deliver(player_.get(), text + std::string("\0tail", 5));
    EXPECT_EQ(player_->PendingDebugData(), text);  // up to the first zero
    ASSERT_NE(player_->GetPendingRequest(), nullptr);
    EXPECT_STREQ(player_->GetPendingRequest(), "quit");
}

TEST(CopyDataSocket, ClosedConnectionsReachTheWindowAsCopyData) {
    static std::vector<std::string> received;
    received.clear();
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = "CopyDataTest";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
        if (m == WM_COPYDATA) {
            const auto* d = reinterpret_cast<const COPYDATASTRUCT*>(l);
            received.emplace_back(static_cast<const char*>(d->lpData), d->cbData);
            return 0;
        }
        return platform::DefWindowProcA(h, m, w, l);
    };
    platform::RegisterClassExA(&wc);
    HWND hwnd = platform::CreateWindowExA(0, "CopyDataTest", "t", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                          nullptr);
    ASSERT_TRUE(hwnd);
    const std::string path = (std::filesystem::temp_directory_path() / ("brume_copydata_test_" + std::to_string(::getpid()) + ".sock")).string();
    ASSERT_TRUE(platform::ListenForCopyData(hwnd, path.c_str()));
    const std::string big(100000, 'x');
    ASSERT_TRUE(platform::SendCopyData(path.c_str(), "first", 5));
    ASSERT_TRUE(platform::SendCopyData(path.c_str(), big.data(), big.size()));
    for (int i = 0; i < 50 && received.size() < 2; ++i) platform::PollCopyData();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], "first");
    EXPECT_EQ(received[1], big);
    platform::StopCopyData(hwnd);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(platform::SendCopyData(path.c_str(), "late", 4));
    // A file that is not a socket is never replaced.
    { std::ofstream(path) << "keep"; }
    EXPECT_FALSE(platform::ListenForCopyData(hwnd, path.c_str()));
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
    platform::DestroyWindow(hwnd);
}

class DebugLoop : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        PublishRoot();
        input_ = ref_ptr<FakeInput>(new FakeInput());
        GetInterfaceManager()->SetInterface(KEY_Input, input_.get());
        app_ = ref_ptr<FrameApp>(new FrameApp());
        app_->root = root_.get();
        RegisterCurrentApp(app_.get());
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
        director_->on_page = [this](IGCDBNode* page) {
            IGCDBDataLong* bg = page->FindDataLong("plane/bg/no");
            IGCDBDataLong* music = page->FindDataLong("music/no");
            IGCDBDataLong* volume = page->FindDataLong("music/volume");
            director_->log.back() += " bg=" + std::to_string(bg ? bg->GetValue() : -99) + " music=" +
                                     std::to_string(music ? music->GetValue() : -99) + "/" +
                                     std::to_string(volume ? volume->GetValue() : -99);
            return KEST_SC_SEQ_CONTINUE;
        };
    }
    void TearDown() override {
        player_.reset();
        RegisterCurrentApp(nullptr);
        ScenarioTest::TearDown();
    }
    // Starts the player on the scratch project, then runs the debug loop:
    // each text is delivered once the loop waits, and Backspace ends it.
    void RunLoop(const std::vector<std::string>& texts) {
        player_ = NewPlayer();
        ASSERT_EQ(player_->Initialize(Settings().get(), true), S_OK);
        size_t next = 0;
        app_->step = [this, &texts, &next](int) {
            if (!player_->PendingDebugData().empty()) return;
            if (next < texts.size()) {
                Deliver(player_.get(), texts[next++]);
            } else {
                input_->states[8] = 0x2;  // Backspace released
            }
        };
        ASSERT_EQ(player_->RunDebugJob(director_.get()), S_OK);
    }
    std::vector<std::string> Pages() {
        std::vector<std::string> pages;
        for (const std::string& e : director_->log)
            if (e.rfind("page:", 0) == 0) pages.push_back(e);
        return pages;
    }

    ref_ptr<FakeInput> input_;
    ref_ptr<FrameApp> app_;
    ref_ptr<RecordingDirector> director_;
    ref_ptr<KestScenario> player_;
};

TEST_F(DebugLoop, ExecFromStagesTheRowWithThePictureAndMusicAboveIt) {
    std::vector<std::string> rows = {"%line%,%seq%,%bg%,%music%,%text%", "1,@A,,,", "2,,7,8,far", "3,@B,,,"};
    for (int i = 4; i <= 25; ++i) {
        std::string row = std::to_string(i) + ",,,,p" + std::to_string(i);
        if (i == 10) row = "10,,,\"3,-500\",p10";
        if (i == 20) row = "20,*mid,5,9,";  // passed over
        if (i == 22) row = "22,,6,,p22";
        rows.push_back(row);
    }
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", rows);
    RunLoop({kBegin + "exec_from,t,25\r\n" + kEnd, kBegin + "exec_from,nosuch,3\r\n" + kEnd,
             kBegin + "exec_nothing\r\n" + kEnd});
    // The prepared page first, then the run from the row on.
    EXPECT_EQ(Pages(), (std::vector<std::string>{"page: bg=6 music=3/-500", "page:p24@24 bg=6 music=3/-500",
                                                  "page:p25@25 bg=6 music=3/-500"}));
    ASSERT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(boxes_[0], SJIS("異常コマンド"));  // the failed jump
    EXPECT_EQ(boxes_[1], SJIS("異常コマンド"));
    // The loop leaves a reset player on the reloaded project.
    EXPECT_TRUE(player_->IsStackEmpty());
    EXPECT_EQ(player_->GetDirector(), nullptr);
}

// Each run leaves no music behind: the next starts in silence.
TEST_F(DebugLoop, EveryRunStopsTheMusicAtOnce) {
    ref_ptr<RecordingMusicMng> music(new RecordingMusicMng());
    GetInterfaceManager()->SetInterface(KEY_MusicMng, music.get());
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%bg%,%music%,%text%", "1,@A,,,", "2,,4,5,a", "3,,,,b"});
    RunLoop({kBegin + "exec_from,t,3\r\n" + kEnd, kBegin + "exec_from,t,4\r\n" + kEnd});
    GetInterfaceManager()->SetInterface(KEY_MusicMng, nullptr);
    EXPECT_EQ(Pages().size(), 5u);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop:0", "stop:0"}));
}

// What follows "exec_from," as the spreadsheet may send it: the table and
// row reached, or the command refused. A row number past the range of an
// int saturates; a missing comma leaves the table name whole.
TEST_F(DebugLoop, ExecFromReadsTheTableAndRowAsSent) {
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a", "3,,b"});
    struct Case {
        const char* command;
        std::vector<std::string> pages;
        std::vector<std::string> boxes;
    } cases[] = {
        {"t,4", {"page: bg=0 music=0/0", "page:b@3 bg=0 music=0/0"}, {}},
        {"T,3", {"page: bg=0 music=0/0", "page:a@2 bg=0 music=0/0", "page:b@3 bg=0 music=0/0"}, {}},
        {"t,2147483647", {"page: bg=0 music=0/0", "page:b@3 bg=0 music=0/0"}, {}},
        // Rows before the first: the jump looks for line 0, which only a
        // row without a line number has, so the prepared page is all.
        {"t,-2147483648", {"page: bg=0 music=0/0"}, {}},
        {"t,x", {"page: bg=0 music=0/0"}, {}},
        // No comma: no table name, and the row is read where the name is.
        {"t", {}, {SJIS("異常コマンド")}},
        {"t3", {}, {SJIS("異常コマンド")}},
    };
    for (const Case& c : cases) {
        director_->log.clear();
        boxes_.clear();
        input_->states[8] = 0;
        app_->frames = 0;
        RunLoop({kBegin + "exec_from," + c.command + "\r\n" + kEnd});
        EXPECT_EQ(Pages(), c.pages) << c.command;
        EXPECT_EQ(boxes_, c.boxes) << c.command;
    }
}

// Without the socket the spreadsheet's data can never arrive: the loop
// says so and ends instead of waiting.
TEST_F(DebugLoop, ASocketThatCannotListenIsReported) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brume_debug_blocked_" + std::to_string(::getpid()))).string();
    { std::ofstream(path) << "not a socket"; }
    ::setenv("BRUME_DEBUG_SOCKET", path.c_str(), 1);
    ref_ptr<IGWindow> window;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window.out_ptr()), S_OK);
    window->Create("game", WS_CAPTION, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    GetInterfaceManager()->SetInterface(KEY_Window, window.get());
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a"});
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(Settings().get(), true), S_OK);
    const HRESULT hr = player_->RunDebugJob(director_.get());
    const std::string title = platform::GetWindowTextA(window->GetHWND());
    GetInterfaceManager()->SetInterface(KEY_Window, nullptr);
    window->Destroy();
    ::unsetenv("BRUME_DEBUG_SOCKET");
    EXPECT_EQ(hr, S_OK);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(path), std::string::npos) << boxes_[0];
    EXPECT_LT(app_->frames, 10);
    EXPECT_EQ(title, "game");
    EXPECT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
}

TEST_F(DebugLoop, ExecFromWithoutMusicKeepsTheResetPage) {
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%bg%,%music%,%text%", "1,@A,,,", "2,,4,,a", "3,,,,b"});
    RunLoop({kBegin + "exec_from,t,4\r\n" + kEnd});
    EXPECT_EQ(Pages(), (std::vector<std::string>{"page: bg=4 music=0/0", "page:b@3 bg=4 music=0/0"}));
}

TEST_F(DebugLoop, ExecThisRunsTheSentRowsAsATemporaryTable) {
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a"});
    const std::string table = "begin\r\n%line%,%seq%,%text%\r\n\r\n\n1,,one\n2,,two\r\nEnd\r\n";
    RunLoop({kBegin + "exec_this\r\n" + table + kEnd, kBegin + "exec_this\r\nbegun\r\n" + kEnd,
             kBegin + "exec_this\r\nbegin\r\n1,,x\r\n" + kEnd});
    EXPECT_EQ(Pages(), (std::vector<std::string>{"page:one@1 bg=0 music=0/0", "page:two@2 bg=0 music=0/0"}));
    // The temporary table is gone again.
    EXPECT_FALSE(player_->Files().empty());
    for (const auto& [n, f] : player_->Files()) EXPECT_NE(f->name, "tmp");
    EXPECT_EQ(boxes_, (std::vector<std::string>{SJIS("コマンドエラー(0)"), SJIS("コマンドエラー(1)")}));
}

TEST_F(DebugLoop, DataWithoutTheMarkerLineEndsTheLoop) {
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a"});
    // The hook takes it (both markers), but the begin marker lacks its line
    // break.
    RunLoop({"###AVG_DEBUG_EXCEL_DATA_BEGIN###exec_from,t,3" + kEnd, kBegin + "exec_from,t,3\r\n" + kEnd});
    EXPECT_TRUE(Pages().empty());
    EXPECT_EQ(boxes_, (std::vector<std::string>{SJIS("異常データ")}));
}

TEST_F(DebugLoop, MiddleButtonEndsTheWait) {
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a"});
    input_->states[4] = 0x2;  // the middle button released
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(Settings().get(), true), S_OK);
    ASSERT_EQ(player_->RunDebugJob(director_.get()), S_OK);
    EXPECT_LT(app_->frames, 10);
    EXPECT_TRUE(boxes_.empty());
}

// With fonts to draw it, a text at the top of the root tells that the loop
// waits; it goes when the wait ends.
TEST_F(DebugLoop, AWaitingTextShowsWhileTheLoopWaits) {
    ref_ptr<IUnknown> counter;
    GetInterfaceManager()->CreateInstance(CLSID_KestCounter, counter.out_ptr());
    GetInterfaceManager()->SetInterface(KEY_Counter, counter.get());
    ref_ptr<KestFontMaker> maker(new KestFontMaker);
    RegisterDefaultFontSets(maker.get());
    GetInterfaceManager()->SetInterface(KEY_FontMakerText, maker.get());
    WriteTable("_project.csv", {"%filename%", "t"});
    WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a"});
    auto waiting_texts = [this] {
        std::vector<KestTextSprite*> found;
        KestJobEnumHandle* h = root_->BeginEnum();
        while (KestJob* j = root_->EnumNext(h))
            if (auto* t = dynamic_cast<KestTextSprite*>(j); t && j->GetPriority() == 10000) found.push_back(t);
        root_->EndEnum(h);
        return found;
    };
    player_ = NewPlayer();
    ASSERT_EQ(player_->Initialize(Settings().get(), true), S_OK);
    std::string first_line;
    app_->step = [&](int frame) {
        if (frame < 4) return;
        const std::vector<KestTextSprite*> texts = waiting_texts();
        if (texts.size() == 1 && first_line.empty()) {
            for (const KestTextGlyph& g : texts[0]->GetGlyphs()) {
                if (g.flags & kGlyphLineBreak) break;
                if (g.code > 0xFF) first_line += char(g.code >> 8);
                first_line += char(g.code & 0xFF);
            }
            EXPECT_GT(texts[0]->GetSizePtr()[0], 0);  // grown with its text
        }
        input_->states[8] = 0x2;
    };
    ASSERT_EQ(player_->RunDebugJob(director_.get()), S_OK);
    EXPECT_EQ(first_line, SJIS("デバグ情報待ちうけ中です。"));
    EXPECT_TRUE(waiting_texts().empty());
    EXPECT_TRUE(boxes_.empty());
    GetInterfaceManager()->SetInterface(KEY_FontMakerText, nullptr);
    GetInterfaceManager()->SetInterface(KEY_Counter, nullptr);
}

}  // namespace
