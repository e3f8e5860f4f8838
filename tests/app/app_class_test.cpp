// The application class on a hand clock with scripted input: the logo's
// length and release, the title's guard and new-press rule with the R key,
// the start-up's extra archives, the code table of Main, and the play
// flow's new game, damaged save, exit code and load request.
#include "app/app_class.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/avg_director.h"
#include "app/message_box.h"
#include "core/app_base.h"
#include "core/class_ids.h"
#include "core/diag.h"
#include "core/input.h"
#include "core/interface_mng.h"
#include "core/root_job.h"
#include "display/bg.h"
#include "scenario/scenario.h"
#include "scenario/support/scenario_fixture.h"
#include "sprite/font_maker.h"
#include "sprite/sprite_bg.h"
#include "staging/frame_helpers.h"
#include "staging/support/recording_bg_mng.h"
#include "staging/support/recording_music_mng.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "store/stream_mng.h"
#include "support/app_stage.h"
#include "support/fake_input.h"
#include "support/frame_pictures.h"
#include "support/page_fonts.h"
#include "support/recording_se_mng.h"
#include "support/stage_doubles.h"

namespace {

namespace fs = std::filesystem;
using app_test::Solid;

// The title's director with the committed fonts; two test commands end
// the run with a load request or an exit code.
class TestDirector final : public AvgDirector {
public:
    TestDirector(int mode, IGFontMaker* maker, std::function<void(TestDirector*)> on_bind)
        : AvgDirector(mode), maker_(maker), on_bind_(std::move(on_bind)) {}
    HRESULT SetupFonts() override {
        app_test::RegisterPageFonts(maker_);
        return S_OK;
    }
    HRESULT SetPlayer(IGScPlayer* player) override {
        const HRESULT hr = AvgDirector::SetPlayer(player);
        if (on_bind_) on_bind_(this);
        return hr;
    }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* sequence) override {
        const std::string command = sequence->GetString("sequence/command")->GetValue();
        if (command == "$test_load" && load_stream) {
            GetScenarioPlayer()->SetLoadRequest(load_stream.get());
            return KEST_SC_SEQ_EXIT;
        }
        return AvgDirector::ExecCommand(sequence);
    }
    ref_ptr<IGStream> load_stream;

private:
    IGFontMaker* maker_;
    std::function<void(TestDirector*)> on_bind_;
};

// The application with the stage's frame: the clock moves 16 ms, a hook
// runs, the root job runs a frame. Init and Term leave the services to the
// test; a test may script the title's codes.
class TestApp final : public AppClass {
public:
    TestApp(KestRootJob* root, stage::HandCounter* clock, IGFontMaker* maker)
        : AppClass("config.cfg"), root_(root), clock_(clock), maker_(maker) {}
    int Init() override { return 0; }
    int Term() override { return 0; }
    void Yield() override {
        ++frames;
        clock_->total_ += 16;
        if (frames > kFrameLimit) throw std::runtime_error("the run never ended");
        if (before_frame) before_frame(frames);
        root_->RunFrame();
        KestAppBase::Yield();
    }
    HRESULT SetupFonts() override {
        ++fonts_set_up;
        app_test::RegisterPageFonts(maker_);
        return S_OK;
    }
    void ShowLogo() override {
        ++logos;
        if (show_logo) AppClass::ShowLogo();
    }
    int ShowTitle(int previous) override {
        ++titles;
        if (title_codes.empty()) {
            if (show_title) return AppClass::ShowTitle(previous);
            RequestQuit(0);
            KestAppBase::Yield();
        }
        const int code = title_codes.front();
        title_codes.pop_front();
        return code;
    }
    ref_ptr<AvgDirector> MakeDirector(int mode) override {
        ref_ptr<TestDirector> d(new TestDirector(mode, maker_, on_bind));
        d->load_stream = load_stream;
        directors.push_back(mode);
        return ref_ptr<AvgDirector>(d.get());
    }

    static constexpr int kFrameLimit = 40000;
    int frames = 0;
    int fonts_set_up = 0;
    int logos = 0;
    int titles = 0;
    bool show_logo = false;
    bool show_title = false;
    std::deque<int> title_codes;
    std::vector<int> directors;
    std::function<void(int)> before_frame;
    std::function<void(TestDirector*)> on_bind;
    ref_ptr<IGStream> load_stream;

private:
    KestRootJob* root_;
    stage::HandCounter* clock_;
    IGFontMaker* maker_;
};

class AppClassTest : public ScenarioTest {
protected:
    void SetUp() override {
        ScenarioTest::SetUp();
        old_cwd_ = fs::current_path();
        fs::current_path(dir_);
        // The system log in this test's folder, as the program's is in its
        // own: an earlier test's box may have opened it elsewhere.
        SystemLog().SetFileName("log_system.txt");
        fs::create_directories("scenario");
        fs::create_directories("save");
        fs::create_directories("savestream");
        WriteText("config.cfg", "[archive]\r\nscenario=scenario\r\npic=pic\r\nse=se\r\nmusic=music\r\n");
        WriteText("scenario/_project.csv", "%filename%\r\nstory\r\n");
        WriteText("scenario/_chapter.csv", "%label%,%title%\r\nBrume_start,Prologue\r\n");
        Story({"1,@Brume_start"});

        IGInterfaceMng* reg = GetInterfaceManager();
        clock = ref_ptr<stage::HandCounter>(new stage::HandCounter());
        reg->SetInterface(KEY_Counter, clock.get());
        KestRootJob* root = PublishRoot();
        const SIZE size = {160, 120};
        ASSERT_EQ(root->InitDrawTarget(&size), S_OK);
        input = ref_ptr<FakeInput>(new FakeInput());
        reg->SetInterface(KEY_Input, input.get());
        music = ref_ptr<RecordingMusicMng>(new RecordingMusicMng());
        reg->SetInterface(KEY_MusicMng, music.get());
        se = ref_ptr<RecordingSeMng>(new RecordingSeMng());
        reg->SetInterface(KEY_SeMng, se.get());
        display = ref_ptr<stage::FaderDisplay>(new stage::FaderDisplay(root));
        reg->SetInterface(KEY_Display, display.get());
        pictures = ref_ptr<RecordingBgMng>(new RecordingBgMng());
        app_test::AddTextFramePictures(pictures.get());
        ref_ptr<IGBg> title = Solid(160, 120, 0xFF405060u);
        app_test::SetLayer(title.get(), "%hitanykey", 0, {30, 90, 130, 110});
        pictures->files["pic/parts/title/title.pgx"] = title;
        pictures->files["pic/parts/title/hitanykey.pgx"] = Solid(100, 20, 0xFFFFFFFFu);
        pictures->files["parts/title/rune.pgx"] = Solid(160, 120, 0xFFF0F0E0u);
        pictures->files["pic/caution.pgx"] = Solid(160, 120, 0xFF101418u);
        reg->SetInterface(KEY_BgMng, pictures.get());
        maker = ref_ptr<KestFontMaker>(new KestFontMaker());
        reg->SetInterface(KEY_FontMaker, maker.get());
        reg->SetInterface(KEY_FontMakerText, maker.get());
        app = ref_ptr<TestApp>(new TestApp(root, clock.get(), maker.get()));
        app->before_frame = [this](int frame) { OnFrame(frame); };
        RegisterCurrentApp(app.get());
    }
    void TearDown() override {
        display->GetSceneFader()->End();
        if (app) {
            app->before_frame = nullptr;
            app->on_bind = nullptr;
            app->EndPlay();
        }
        root_->DetachAll();
        RegisterCurrentApp(nullptr);
        app.reset();
        IGInterfaceMng* reg = GetInterfaceManager();
        for (const GUID& key : {KEY_Display, KEY_MusicMng, KEY_SeMng, KEY_Input, KEY_RootJob, KEY_Counter, KEY_BgMng,
                                KEY_FontMaker, KEY_FontMakerText})
            reg->SetInterface(key, nullptr);
        SystemLog().SetFileName("log_system.txt");  // closed before the folder goes
        fs::current_path(old_cwd_);
        ScenarioTest::TearDown();
    }

    void WriteText(const fs::path& file, const std::string& text) {
        fs::create_directories(fs::absolute(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    void Story(const std::vector<std::string>& rows) {
        std::string text = "%line%,%seq%,%text%\r\n";
        for (const std::string& r : rows) text += r + "\r\n";
        WriteText("scenario/story.csv", text);
    }

    // Each frame: the scene fader's runs are counted as they end, and the
    // test's own script runs.
    void OnFrame(int frame) {
        const bool running = display->GetSceneFader()->IsRunning();
        if (running && !fader_running) fade_starts.push_back(clock->total_);
        if (!running && fader_running) fade_ends.push_back(clock->total_);
        fader_running = running;
        for (KestJobEnumHandle* h = root_->BeginEnum(); h;) {
            KestJob* job = root_->EnumNext(h);
            if (!job) {
                root_->EndEnum(h);
                break;
            }
            if (dynamic_cast<AvgCommonMsgBox*>(job) && box_seen_at < 0) box_seen_at = clock->total_;
        }
        if (script) script(frame);
    }

    // The sprites of pictures on the root job.
    int PictureSpritesOnRoot() {
        int n = 0;
        KestJobEnumHandle* h = root_->BeginEnum();
        while (KestJob* job = root_->EnumNext(h))
            if (dynamic_cast<KestSpriteBg*>(job)) ++n;
        root_->EndEnum(h);
        return n;
    }

    IGScPlayer* Player() { return app->GetPlayer(); }
    // Whether the global data are on disk once the writes handed over are
    // (a player that ended has waited for them).
    bool GlobalDataWritten() {
        if (auto* player = dynamic_cast<KestScenario*>(Player())) player->FinishGlobalDataWrites();
        return fs::exists("save/data0000.sav");
    }

    fs::path old_cwd_;
    ref_ptr<stage::HandCounter> clock;
    ref_ptr<FakeInput> input;
    ref_ptr<RecordingMusicMng> music;
    ref_ptr<RecordingSeMng> se;
    ref_ptr<stage::FaderDisplay> display;
    ref_ptr<RecordingBgMng> pictures;
    ref_ptr<KestFontMaker> maker;
    ref_ptr<TestApp> app;
    std::function<void(int)> script;
    bool fader_running = false;
    std::vector<int> fade_starts, fade_ends;
    int box_seen_at = -1;
};

TEST_F(AppClassTest, TheLogoTakesItsTimeWhateverIsPressedAndIsReleased) {
    script = [this](int frame) {
        input->any_pressed = frame % 2 == 0;
        input->any_active = true;
    };
    const int start = clock->total_;
    app->AppClass::ShowLogo();
    // Three 800 ms fades and holds of 2000, 200 and 2000 ms.
    EXPECT_GE(clock->total_ - start, 6600);
    EXPECT_LT(clock->total_ - start, 6600 + 40 * 16);
    // The scene is frozen before each fade and at the end; three fades ran.
    ASSERT_EQ(fade_starts.size(), 4u);
    ASSERT_EQ(fade_ends.size(), 3u);
    EXPECT_GE(fade_starts[1] - fade_starts[0], 2800);
    EXPECT_GE(fade_starts[2] - fade_starts[1], 1000);
    EXPECT_GE(fade_starts[3] - fade_starts[2], 2800);
    ASSERT_GE(pictures->loads.size(), 2u);
    EXPECT_EQ(pictures->loads[0].name, "parts/title/rune.pgx");
    EXPECT_EQ(pictures->loads[0].tag, 5);
    EXPECT_EQ(pictures->loads[1].name, "pic/caution.pgx");
    // The caution screen is what the next change starts from, and the
    // sprite leaves the root job once nothing else holds it.
    app->Yield();
    app->Yield();
    EXPECT_EQ(PictureSpritesOnRoot(), 0);
}

// The title's loop runs from one frame after its second fade has ended.
// A scripted press is a new press for the one frame at or after its time.
struct TitleCase {
    const char* name;
    std::vector<int> presses;  // ms after the second fade ends
    bool held_before;          // a key held down since before the title
    bool romaji;               // the presses are of R
    int ends_after;            // the press that ends the loop (ms)
};

TEST_F(AppClassTest, TheTitleStartsOnlyOnANewPressAfterItsGuard) {
    const TitleCase cases[] = {
        {"a press after the guard", {400}, false, false, 400},
        {"a press in the first 100 ms", {40, 600}, false, false, 600},
        {"a key held from before", {700}, true, false, 700},
        {"R", {300}, false, true, 300},
    };
    for (const TitleCase& c : cases) {
        SCOPED_TRACE(c.name);
        fade_starts.clear();
        fade_ends.clear();
        music->calls.clear();
        se->registered.clear();
        app->EndPlay();
        ASSERT_EQ(app->StartUp(), S_OK);
        se->registered.clear();
        std::vector<int> presses = c.presses;
        // The scene is frozen here, then after the music starts; the loop
        // starts when the fade after that has ended, and has ended when the
        // scene is frozen a third time.
        int loop_start = -1, loop_end = -1;
        script = [&](int) {
            input->states.clear();
            input->any_pressed = false;
            input->any_active = c.held_before;
            if (c.held_before) input->states[0x41] = KEST_BS_HELD;
            if (loop_start < 0 && fade_starts.size() == 2 && !fade_ends.empty() && fade_ends.back() == clock->total_)
                loop_start = clock->total_;
            if (loop_end < 0 && fade_starts.size() == 3) loop_end = fade_starts.back();
            if (loop_start < 0 || presses.empty() || clock->total_ - loop_start < presses.front()) return;
            presses.erase(presses.begin());
            input->any_pressed = input->any_active = true;
            input->states[c.romaji ? 0x52 : 0x20] = KEST_BS_PRESSED | KEST_BS_TRIGGERED | KEST_BS_HELD;
        };
        FreezeScene();  // as the logo leaves it
        EXPECT_EQ(app->AppClass::ShowTitle(0), AppClass::kCodePlay);
        script = nullptr;
        ASSERT_GE(loop_start, 0);
        ASSERT_GE(loop_end, 0);
        // The loop ended at the expected press, within a few frames.
        const int ended = loop_end - loop_start;
        EXPECT_GE(ended, c.ends_after);
        EXPECT_LE(ended, c.ends_after + 4 * 16);
        EXPECT_GE(clock->total_ - loop_end, 3000);
        ASSERT_EQ(music->calls.size(), 2u);
        EXPECT_EQ(music->calls[0], "play:music/m01.wav,loop,0,0,0");
        EXPECT_EQ(music->calls[1], "stop:3000");
        IGCDBDataLong* roman = Player()->GetSystemCDB()->FindDataLong("input_method/roman");
        if (c.romaji) {
            ASSERT_TRUE(roman);
            EXPECT_EQ(roman->GetValue(), 1);
            ASSERT_FALSE(se->registered.empty());
            EXPECT_EQ(se->registered.back().id, 0);
            EXPECT_EQ(se->registered.back().file, "se/text.wav");
            EXPECT_EQ(se->registered.back().voices, 1);
        } else {
            EXPECT_TRUE(!roman || roman->GetValue() == 0);
            EXPECT_TRUE(se->registered.empty());
        }
        app->Yield();
        app->Yield();
        EXPECT_EQ(PictureSpritesOnRoot(), 0);
    }
}

TEST_F(AppClassTest, StartUpBuildsThePlayerSettingsAndRegistersTheSystemSounds) {
    ASSERT_EQ(app->StartUp(), S_OK);
    EXPECT_EQ(app->logos, 1);
    EXPECT_EQ(app->fonts_set_up, 1);
    IGCDBNode* s = Player()->GetSystemCDB();
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->GetString("app/name")->GetValue(), "brume");
    EXPECT_STREQ(s->GetString("global_savedata/filename")->GetValue(), "save/data0000.sav");
    EXPECT_STREQ(s->GetString("savestream/path")->GetValue(), "savestream");
    EXPECT_EQ(s->GetLong("savedata/thumbnail_size_cx")->GetValue(), 128);
    EXPECT_EQ(s->GetLong("savedata/thumbnail_size_cy")->GetValue(), 96);
    EXPECT_STREQ(s->GetString("folder/scenario")->GetValue(), "scenario");
    EXPECT_STREQ(s->GetString("folder/parts")->GetValue(), "pic/parts/");
    EXPECT_EQ(GetScenarioPlayer(), Player());
    ASSERT_EQ(se->registered.size(), 2u);
    EXPECT_EQ(se->registered[0].file, "se/se_select01.wav");
    EXPECT_EQ(se->registered[1].id, 1);
    EXPECT_EQ(se->registered[1].file, "se/se_confirm01.wav");
    // No global data yet: the names last entered are cleared.
    EXPECT_STREQ(Player()->GetGlobalCDB()->GetString("namemod/last_enter/first")->GetValue(), "");
}

TEST_F(AppClassTest, ExtraArchivesAreMountedUnderTheirAliases) {
    WriteText("a.arc/alias", "extra_a");
    WriteText("a.arc/one.txt", "A");
    WriteText("b.arc/alias", "extra_b");
    WriteText("b.arc/two.txt", "B");
    WriteText("c.arc/three.txt", "C");  // no alias: skipped
    struct Case {
        const char* list;
        bool a, b;
    } cases[] = {
        {"a.arc,b.arc", true, true},
        {"a.arc,", true, false},
        {"c.arc,b.arc", false, true},
        {"missing.arc,a.arc", true, false},
        {",a.arc", true, false},  // an empty entry is skipped like a missing one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        WriteText("config.cfg", std::string("[archive]\r\nscenario=scenario\r\nadd=") + c.list + "\r\n");
        ASSERT_TRUE(GetStreamMng());
        GetStreamMng()->SetMount("extra_a", "");
        GetStreamMng()->SetMount("extra_b", "");
        app->EndPlay();
        ASSERT_EQ(app->StartUp(), S_OK);
        EXPECT_EQ(bool(OpenStream("extra_a/one.txt")), c.a);
        EXPECT_EQ(bool(OpenStream("extra_b/two.txt")), c.b);
    }
}

TEST_F(AppClassTest, MainActsOnEachTitleCode) {
    WriteText("scenario/_project.csv", "%filename%\r\nstory\r\n");
    Story({"1,@Brume_start", "2,$exit title"});
    app->show_logo = false;
    // 14 checks the scripts and waits for a key: the script gives one.
    script = [this](int frame) {
        input->any_active = false;
        input->any_pressed = frame % 3 == 0;
    };
    app->title_codes = {AppClass::kCodeScriptCheck, AppClass::kCodeRequests, 7, AppClass::kCodePlay,
                        AppClass::kCodeEnd};
    EXPECT_EQ(app->Main(), 0);
    EXPECT_EQ(app->titles, 5);
    // The script check's director, then one for play.
    EXPECT_EQ(app->directors, (std::vector<int>{1, 0}));
    EXPECT_TRUE(fs::exists("debug.txt"));
    EXPECT_TRUE(Player() == nullptr);  // 13 ended play
    EXPECT_TRUE(GetScenarioPlayer() == nullptr);
}

// Without the logo the start-up is fast: Main waits out 1600 ms from its
// start, unless a key is pressed first.
TEST_F(AppClassTest, MainWaitsOutItsStopwatchUnlessAKeyComes) {
    for (int press_at : {-1, 480}) {
        SCOPED_TRACE(press_at);
        app->EndPlay();
        app->title_codes = {AppClass::kCodeEnd};
        const int start = clock->total_;
        const int titles_before = app->titles;
        int title_at = -1;
        script = [&](int) {
            input->any_pressed = press_at >= 0 && clock->total_ - start >= press_at && clock->total_ - start < press_at + 16;
            if (title_at < 0 && app->titles > titles_before) title_at = clock->total_ - start;
        };
        EXPECT_EQ(app->Main(), 0);
        ASSERT_EQ(app->title_codes.size(), 0u);
        const int waited = title_at < 0 ? clock->total_ - start : title_at;
        if (press_at < 0) {
            EXPECT_GE(waited, AppClass::kStartWaitMs);
            EXPECT_LE(waited, AppClass::kStartWaitMs + 100);
        } else {
            EXPECT_GE(waited, press_at);
            EXPECT_LE(waited, press_at + 100);
        }
    }
}

// A player that cannot start (a data table without its required columns,
// a story table refused or missing, none listed): the rest of the start-up,
// the logo included, runs; no title follows.
TEST_F(AppClassTest, AFailedStartUpEndsMainBeforeTheTitle) {
    const struct {
        const char* file;
        const char* text;  // null: the file is removed
    } cases[] = {
        {"scenario/_bg.csv", "%info%\r\nx\r\n"},
        {"scenario/story.csv", "%line%,%seq%,%text%\r\n1,@Brume_start,\xE3\x81\x82\r\n"},
        {"scenario/story.csv", nullptr},
        {"scenario/_project.csv", "%filename%\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.text ? "" : " removed"));
        const bool existed = fs::exists(c.file);
        std::ostringstream kept;
        if (existed) kept << std::ifstream(c.file, std::ios::binary).rdbuf();
        fs::remove(c.file);
        if (c.text) WriteText(c.file, c.text);
        app->EndPlay();
        const int logos = app->logos, titles = app->titles;
        se->registered.clear();
        app->title_codes = {AppClass::kCodeEnd};
        EXPECT_LT(app->Main(), 0);
        EXPECT_EQ(app->logos, logos + 1);
        EXPECT_EQ(app->titles, titles);
        EXPECT_EQ(se->registered.size(), 2u);
        fs::remove(c.file);
        if (existed) WriteText(c.file, kept.str());
    }
}

// 15 and 16 run the debug job with the check-mode director until the
// program quits; the names are emptied and the settings' "namemod" is the
// local one; 16 asks for the name entry first.
TEST_F(AppClassTest, TheDebugRunsEmptyTheNamesAndRunUntilTheQuit) {
    for (int code : {AppClass::kCodeDebugRun, AppClass::kCodeDebugRunKeepNames}) {
        SCOPED_TRACE(code);
        app->EndPlay();
        app->directors.clear();
        app->title_codes = {code};
        int quit_at = -1;
        script = [&](int frame) {
            if (quit_at < 0 && !app->directors.empty()) quit_at = frame + 30;
            if (frame == quit_at) app->RequestQuit(0);
        };
        RegisterCurrentApp(nullptr);  // Run makes it current itself
        app->Run();
        script = nullptr;
        ASSERT_TRUE(Player());
        EXPECT_EQ(app->directors, std::vector<int>{1});
        IGCDBNode* settings = Player()->GetSystemCDB();
        IGCDBDataString* kept = settings->FindDataString("namemod/default/first");
        ASSERT_TRUE(kept);
        EXPECT_STREQ(kept->GetValue(), "");
        EXPECT_STREQ(Player()->GetGlobalCDB()->GetString("namemod/last_enter/first")->GetValue(), "");
        // Keeping the names asks the director for the name entry, which this
        // title does not have.
        std::ifstream log("log_system.txt");
        const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_EQ(logged.find("[UnknownCommand:$name_entry]") != std::string::npos,
                  code == AppClass::kCodeDebugRunKeepNames)
            << logged;
        // Run left the quit request behind; a new app would start clean.
        app = ref_ptr<TestApp>(new TestApp(root_.get(), clock.get(), maker.get()));
        app->before_frame = [this](int frame) { OnFrame(frame); };
        RegisterCurrentApp(app.get());
    }
}

TEST_F(AppClassTest, ANewGameClearsTheChapterTheLastLoadedRowAndTheNames) {
    ASSERT_EQ(app->StartUp(), S_OK);
    IGCDBNode* local = Player()->GetLocalCDB();
    local->GetString("system/chaptor/title")->SetValue("old");
    local->GetLong("autosave/lastload_lineno")->SetValue(12);
    local->GetLong("namemod/enable")->SetValue(1);
    std::vector<std::string> seen;
    app->on_bind = [&](TestDirector*) {
        IGCDBNode* now = GetScenarioPlayer()->GetLocalCDB();
        IGCDBDataString* title = now->FindDataString("system/chaptor/title");
        IGCDBDataLong* line = now->FindDataLong("autosave/lastload_lineno");
        IGCDBDataLong* names = now->FindDataLong("namemod/enable");
        seen.push_back(std::string(title ? title->GetValue() : "-") + "," +
                       (line ? std::to_string(line->GetValue()) : "-") + "," +
                       (names ? std::to_string(names->GetValue()) : "-"));
    };
    EXPECT_EQ(app->Play(nullptr), S_OK);
    EXPECT_EQ(seen, (std::vector<std::string>{",0,0"}));
    // The label's chapter was entered in the run.
    EXPECT_STREQ(Player()->GetLocalCDB()->GetString("system/chaptor/title")->GetValue(), "Prologue");
    // The title music fades over 2000 ms, then the closing fades: no exit
    // code.
    ASSERT_GE(music->calls.size(), 2u);
    EXPECT_EQ(music->calls[0], "stop:2000");
    EXPECT_EQ(music->calls[1], "stop:1000");
    EXPECT_TRUE(GlobalDataWritten());
}

TEST_F(AppClassTest, AnExitCodeReturnsToTheTitleWithoutTheFades) {
    Story({"1,@Brume_start", "2,$exit title"});
    ASSERT_EQ(app->StartUp(), S_OK);
    fade_starts.clear();
    const int frames_before = app->frames;
    EXPECT_EQ(app->Play(nullptr), S_OK);
    EXPECT_EQ(music->calls, (std::vector<std::string>{"stop:2000"}));
    EXPECT_STREQ(Player()->GetSystemCDB()->GetString("exit/code")->GetValue(), "title");
    // No 1000 ms fade ran: only a few frames passed.
    EXPECT_LT((app->frames - frames_before) * 16, 1000);
}

TEST_F(AppClassTest, ALoadRequestPlaysTheSaveWithoutTheTitle) {
    Story({"1,@Brume_start", "2,$test_load", "3,@Second", "4,$exit done"});
    ASSERT_EQ(app->StartUp(), S_OK);
    // A save taken at the second label.
    Player()->Reset("Second");
    ASSERT_EQ(Player()->TakeSavePoint(), S_OK);
    ref_ptr<KestMemStream> save(new KestMemStream());
    ASSERT_EQ(Player()->WriteSaveData(save.get(), "t"), S_OK);
    save->Seek(0);
    app->load_stream = ref_ptr<IGStream>(save.get());
    int runs = 0;
    app->on_bind = [&](TestDirector* d) {
        ++runs;
        // Only the first run asks for the load.
        if (runs > 1) d->load_stream.reset();
    };
    EXPECT_EQ(app->Play(nullptr), S_OK);
    EXPECT_EQ(runs, 2);
    EXPECT_FALSE(Player()->HasLoadRequest());
    EXPECT_STREQ(Player()->GetSystemCDB()->GetString("exit/code")->GetValue(), "done");
    EXPECT_EQ(app->titles, 0);
}

TEST_F(AppClassTest, ADamagedSaveShowsTheBoxAndGoesBackToTheTitle) {
    Story({"1,@Brume_start", "2,$test_load"});
    ref_ptr<KestMemStream> damaged(new KestMemStream());
    const std::string junk(700, 'x');
    damaged->Write(junk.data(), uint32_t(junk.size()));
    damaged->Seek(0);
    app->load_stream = ref_ptr<IGStream>(damaged.get());
    app->show_logo = false;
    app->title_codes = {AppClass::kCodePlay, AppClass::kCodeEnd};
    EXPECT_EQ(app->Main(), 0);
    EXPECT_EQ(app->titles, 2);  // back to the title after the box
    ASSERT_GE(box_seen_at, 0);
    EXPECT_TRUE(GlobalDataWritten());
}

}  // namespace
