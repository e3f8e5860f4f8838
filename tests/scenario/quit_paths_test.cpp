// The quit exception thrown from a frame at each place a run waits, and what
// each run leaves behind as it lets the exception through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/input.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "core/window.h"
#include "platform/window_messages.h"
#include "platform/window_system.h"
#include "scenario/scenario.h"
#include "scenario/script_check.h"
#include "support/debug_marks.h"
#include "support/fake_input.h"
#include "support/file_bytes.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"

namespace {

using Log = std::vector<std::string>;

// Frames run the root job and a test's step; once quit is set, every frame
// ends by throwing the quit exception, as a requested quit does.
class QuitApp final : public KestAppBase {
public:
    void Yield() override {
        ++frames;
        if (root) root->RunFrame();
        if (step) step(frames);
        if (quit) throw KestAppQuitException();
        if (frames > 2000) throw std::runtime_error("no quit");
    }
    KestRootJob* root = nullptr;
    int frames = 0;
    bool quit = false;
    std::function<void(int)> step;
};

using scenario_test::kBegin;
using scenario_test::kEnd;

// Public: the table's steps reach the stage through a pointer.
class QuitPaths : public ScenarioTest {
public:
    void SetUp() override {
        ScenarioTest::SetUp();
        // The debug loop listens on a socket of its own, not the user's.
        ::setenv("BRUME_DEBUG_SOCKET", (dir_ / "debug.sock").c_str(), 1);
        PublishRoot();
        input = ref_ptr<FakeInput>(new FakeInput());
        GetInterfaceManager()->SetInterface(KEY_Input, input.get());
        ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestWindow, window.out_ptr()), S_OK);
        window->Create("game", WS_CAPTION, 0, 0, 320, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(window->GetHWND());
        GetInterfaceManager()->SetInterface(KEY_Window, window.get());
        app = ref_ptr<QuitApp>(new QuitApp());
        app->root = root_.get();
        RegisterCurrentApp(app.get());

        WriteTable("_project.csv", {"%filename%", "t"});
        WriteTable("t.csv", {"%line%,%seq%,%text%", "1,@A,", "2,,a1", "3,$nest,", "4,,a2", "5,&S,", "6,,s1", "7,,s2",
                             "8,@B,", "9,,b1"});
        player = NewPlayer();
        ASSERT_EQ(player->Initialize(Settings().get(), true), S_OK);
        global_file = dir_ / "global.dat";
        player->GetSystemCDB()->GetString("global_savedata/filename")->SetValue(global_file.c_str());

        director = ref_ptr<RecordingDirector>(new RecordingDirector());
        // The page numbered quit_page quits from its wait.
        director->on_page = [this](IGCDBNode*) {
            if (++pages == quit_page) {
                std::filesystem::remove(global_file);
                app->quit = true;
                app->Yield();
            }
            return KEST_SC_SEQ_CONTINUE;
        };
    }
    void TearDown() override {
        player.reset();
        RegisterCurrentApp(nullptr);
        GetInterfaceManager()->SetInterface(KEY_Window, nullptr);
        window->Destroy();
        window.reset();
        GetInterfaceManager()->SetInterface(KEY_Input, nullptr);
        ::unsetenv("BRUME_DEBUG_SOCKET");
        ScenarioTest::TearDown();
    }
    // The debug loop with one text (when there is one) delivered once it
    // waits.
    void DebugLoop(const std::string& text) {
        app->step = [this, text](int) {
            if (!text.empty() && !delivered && player->PendingDebugData().empty()) {
                delivered = true;
                COPYDATASTRUCT data{0, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
                KestWindowCallbackInfo info;
                player->OnDebugCopyData(nullptr, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), info);
            }
        };
        player->RunDebugJob(director.get());
    }
    size_t RootChildren() {
        root_->Flush();
        size_t n = 0;
        KestJobEnumHandle* h = root_->BeginEnum();
        while (root_->EnumNext(h)) ++n;
        root_->EndEnum(h);
        return n;
    }

    ref_ptr<FakeInput> input;
    ref_ptr<IGWindow> window;
    ref_ptr<QuitApp> app;
    ref_ptr<KestScenario> player;
    ref_ptr<RecordingDirector> director;
    std::filesystem::path global_file;
    int pages = 0;
    int quit_page = 0;  // 0: quit requested before the call
    bool delivered = false;
};

TEST_F(QuitPaths, EveryRunLetsTheQuitThroughAndLetsGoOfItsDirector) {
    // What the run was given to do, the page whose wait quits, and what the
    // director was asked.
    struct Case {
        const char* what;
        int quit_page;
        std::function<void(QuitPaths*)> run;
        Log log;
        bool saves_global;
    };
    auto run_from = [](const char* label) {
        return [label](QuitPaths* t) {
            t->player->Reset(label);
            t->player->Run(t->director.get());
        };
    };
    // "$nest" runs the block S as a nested run of the held director.
    auto nesting = [](bool memory) {
        return [memory](QuitPaths* t) {
            t->director->on_command = [t, memory](const std::string&, const std::vector<std::string>&) {
                if (memory)
                    t->player->RunMemory(nullptr, "S", true);
                else
                    t->player->RunSubroutine(nullptr, "S", "x", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr);
                return KEST_SC_SEQ_CONTINUE;
            };
            t->player->Reset("A");
            t->player->Run(t->director.get());
        };
    };
    auto nested_alone = [](bool memory) {
        return [memory](QuitPaths* t) {
            t->player->Reset("B");
            if (memory)
                t->player->RunMemory(t->director.get(), "S", false);
            else
                t->player->RunSubroutine(t->director.get(), "S", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr);
        };
    };
    auto debug = [](std::string command) {
        return [command](QuitPaths* t) { t->DebugLoop(command.empty() ? "" : kBegin + command + kEnd); };
    };
    const std::string this_table = "exec_this\r\nbegin\r\n%line%,%seq%,%text%\r\n1,,one\r\n2,,two\r\nend\r\n";
    const Case cases[] = {
        {"run, its first frame", 0, run_from("B"), {}, true},
        {"run, a page", 1, run_from("B"), {"set_player", "label:B", "page:b1@9", "clear_player"}, true},
        {"subroutine in a run, its page", 2, nesting(false),
         {"set_player", "label:A", "page:a1@2", "cmd:$nest", "label:S", "page:s1@6", "clear_player"}, true},
        {"memory run in a run, its page", 2, nesting(true),
         {"set_player", "label:A", "page:a1@2", "cmd:$nest", "label:S", "page:s1@6", "clear_player"}, true},
        {"subroutine alone, its page", 1, nested_alone(false),
         {"set_player", "label:S", "page:s1@6", "clear_player"}, false},
        {"memory run alone, its second page", 2, nested_alone(true),
         {"set_player", "label:S", "page:s1@6", "page:s2@7", "clear_player"}, false},
        {"debug loop, its wait", 0, debug(""), {}, false},
        {"exec_from, the page it prepares", 1, debug("exec_from,t,9\r\n"), {"set_player", "page:", "clear_player"},
         false},
        {"exec_from, a page of its run", 2, debug("exec_from,t,7\r\n"),
         {"set_player", "page:", "page:s1@6", "clear_player"}, false},
        {"exec_this, a page of its run", 2, debug(this_table),
         {"set_player", "page:one@1", "page:two@2", "clear_player"}, true},
    };
    const std::string title = platform::GetWindowTextA(window->GetHWND());
    const size_t hooks = static_cast<KestWindow*>(window.get())->CallbackCount();
    const size_t jobs = RootChildren();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        director->log.clear();
        director->on_command = nullptr;
        pages = 0;
        quit_page = c.quit_page;
        app->quit = c.quit_page == 0;
        delivered = false;
        std::filesystem::remove(global_file);
        EXPECT_THROW(c.run(this), KestAppQuitException);
        app->quit = false;
        // Pages seen in an earlier case come again marked read.
        Log log = director->log;
        for (std::string& entry : log)
            if (entry.size() > 7 && entry.compare(entry.size() - 7, 7, " (read)") == 0) entry.resize(entry.size() - 7);
        EXPECT_EQ(log, c.log);
        EXPECT_EQ(director->player, nullptr);
        EXPECT_EQ(player->GetDirector(), nullptr);
        EXPECT_EQ(player->RunLevel(), 0);
        // The global data go to disk off the frame.
        player->FinishGlobalDataWrites();
        EXPECT_EQ(std::filesystem::exists(global_file), c.saves_global);
        // The debug loop's socket, hook, title and job go with it.
        EXPECT_FALSE(std::filesystem::exists(dir_ / "debug.sock"));
        EXPECT_EQ(platform::GetWindowTextA(window->GetHWND()), title);
        EXPECT_EQ(static_cast<KestWindow*>(window.get())->CallbackCount(), hooks);
        EXPECT_EQ(RootChildren(), jobs);
    }
}

TEST_F(QuitPaths, TheScriptCheckGivesBackTheGamesStackAndPages) {
    player->Reset("B");
    // Held here, so a page the check fails to give back is still there to
    // compare.
    const ref_ptr<IGCDBNode> page(player->GetPageCDB());
    const ref_ptr<IGCDBNode> previous(player->GetPrevPageCDB());
    page->GetString("text/text")->SetValue("the game's page");
    ScriptCheckOptions options;
    const std::string report = (dir_ / "debug.txt").string();
    options.report_path = report.c_str();
    options.retry_open = false;
    options.wait_for_key = false;
    const size_t jobs = RootChildren();
    // The quit comes from the first frame the check runs with a page of its
    // own, when its stack and message output are in place too.
    app->step = [this, page](int) { app->quit = player->GetPageCDB() != page.get(); };
    KestScriptCheck check(player.get());
    EXPECT_THROW(check.Run(director.get(), options), KestAppQuitException);
    app->step = nullptr;
    ASSERT_EQ(player->StackDepth(), 1u);
    EXPECT_EQ(player->CurrentFrame()->label.key, "B");
    EXPECT_EQ(player->GetPageCDB(), page.get());
    EXPECT_EQ(player->GetPrevPageCDB(), previous.get());
    EXPECT_STREQ(page->FindDataString("text/text")->GetValue(), "the game's page");
    // Messages reach the message box again, the report is closed with what
    // was written and the progress sprite is gone.
    player->ReportError("after");
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_NE(FileBytes(report).find(SJIS("§スクリプトエラーチェック")), std::string::npos);
    EXPECT_EQ(RootChildren(), jobs);
}

}  // namespace
