// The player's default settings, the global save data that overrides them,
// the start of a settings edit and the page trees a game starts from.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "core/data_notice.h"
#include "core/diag.h"
#include "core/root_job.h"
#include "core/sjis.h"
#include "display/display.h"
#include "platform/window_system.h"
#include "support/display_double.h"
#include "scenario/scenario.h"
#include "store/seal_stream.h"
#include "support/scenario_fixture.h"
#include "support/temp_folder.h"

namespace {

// A display that only reports a mode.
class ModeDisplay final : public DisplayDouble {
public:
    HRESULT GetMode(int* width, int* height, int* bits, bool* full) override {
        if (width) *width = 800;
        if (height) *height = 600;
        if (bits) *bits = bits_per_pixel;
        if (full) *full = full_screen;
        return S_OK;
    }

    int bits_per_pixel = 32;
    bool full_screen = false;
};

class ConfigDefaults : public ScenarioTest {
protected:
    // Settings naming the application and its global data file.
    ref_ptr<IGCDBNode> GlobalSettings(const char* app = "brume") {
        ref_ptr<IGCDBNode> s = Settings();
        s->GetString("app/name")->SetValue(app);
        s->GetString("app/version")->SetValue("1.0");
        s->GetString("global_savedata/filename")->SetValue(GlobalFile().c_str());
        return s;
    }
    std::string GlobalFile() const { return (dir_ / "global.dat").string(); }
    ref_ptr<KestScenario> Started(IGCDBNode* settings) {
        ref_ptr<KestScenario> player = NewPlayer();
        EXPECT_EQ(player->Initialize(settings, false), S_OK);
        return player;
    }
};

TEST_F(ConfigDefaults, FreshGlobalTreeHoldsTheTypedDefaultsAndTheAppNode) {
    ref_ptr<IGCDBNode> settings = GlobalSettings();
    ref_ptr<KestScenario> player = Started(settings.get());
    IGCDBNode* config = player->GetGlobalCDB()->FindNode("config");
    ASSERT_TRUE(config);
    const struct {
        const char* key;
        const char* text;
    } strings[] = {{"system/max_save/history", "100"},  {"system/max_save/autosave", "20"},
                   {"system/cpu_share", "0"},           {"screen/textwindow_alpha", "0"},
                   {"screen/mouse_hide", "disable"},    {"avg/message_skip", "readonly"},
                   {"key_config/right_button", "window_hide"}, {"screen/textwindow", "window1"}};
    for (const auto& c : strings) {
        IGCDBDataString* v = config->FindDataString(c.key);
        ASSERT_TRUE(v) << c.key;
        EXPECT_STREQ(v->GetValue(), c.text) << c.key;
    }
    EXPECT_STREQ(config->FindDataString("screen/textfont")->GetValue(), SJIS("ＭＳ ゴシック"));
    const struct {
        const char* key;
        int32_t value;
    } longs[] = {{"volume/master", 0}, {"volume/bgm", -1}, {"volume/se", -6}, {"volume/voice", 0},
                 {"avg/autoplay_speed", 0}};
    for (const auto& c : longs) {
        IGCDBDataLong* v = config->FindDataLong(c.key);
        ASSERT_TRUE(v) << c.key;
        EXPECT_EQ(v->GetValue(), c.value) << c.key;
    }
    // 29 values, none of them "screen/screen".
    int count = 0;
    std::function<void(IGCDBNode*)> walk = [&](IGCDBNode* n) {
        KestCDBIter* d = n->BeginData();
        while (n->NextData(d)) ++count;
        n->EndData(d);
        KestCDBIter* c = n->BeginChildren();
        while (IGCDBNode* child = n->NextChild(c)) walk(child);
        n->EndChildren(c);
    };
    walk(config);
    EXPECT_EQ(count, 29);
    EXPECT_EQ(config->FindData("screen/screen"), nullptr);

    EXPECT_STREQ(player->GetGlobalCDB()->FindDataString("app/name")->GetValue(), "brume");
    EXPECT_STREQ(player->GetGlobalCDB()->FindDataString("app/version")->GetValue(), "1.0");
    EXPECT_TRUE(player->IsVariableDefined("%memory%"));
}

TEST_F(ConfigDefaults, SavedGlobalDataWinsOverDefaultsAndTableVariables) {
    WriteTable("_variable.csv", {"%name%,%type%,%default%", "seen,global,5"});
    {
        ref_ptr<IGCDBNode> settings = GlobalSettings();
        ref_ptr<KestScenario> player = Started(settings.get());
        IGCDBNode* global = player->GetGlobalCDB();
        global->GetLong("config/volume/bgm")->SetValue(-3);
        global->RemoveData("config/volume/se");  // saved before the setting existed
        player->SetVariable("seen", 8);
        player->Terminate();  // writes the global data
    }
    ASSERT_TRUE(std::filesystem::exists(GlobalFile()));
    ref_ptr<IGCDBNode> settings = GlobalSettings();
    ref_ptr<KestScenario> player = Started(settings.get());
    IGCDBNode* global = player->GetGlobalCDB();
    EXPECT_EQ(global->FindDataLong("config/volume/bgm")->GetValue(), -3);
    // No defaults are merged back into a loaded tree.
    EXPECT_EQ(global->FindData("config/volume/se"), nullptr);
    EXPECT_EQ(player->GetVariable("seen"), 8);

    // Data of another application is ignored: the defaults stay.
    ref_ptr<IGCDBNode> other = GlobalSettings("other");
    player = Started(other.get());
    EXPECT_EQ(player->GetGlobalCDB()->FindDataLong("config/volume/bgm")->GetValue(), -1);
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_STREQ(player->GetGlobalCDB()->FindDataString("app/name")->GetValue(), "other");
}

TEST_F(ConfigDefaults, InitFlagSkipsTheGlobalData) {
    {
        ref_ptr<IGCDBNode> settings = GlobalSettings();
        ref_ptr<KestScenario> player = Started(settings.get());
        player->GetGlobalCDB()->GetLong("config/volume/bgm")->SetValue(-3);
        player->Terminate();
    }
    ref_ptr<IGCDBNode> settings = GlobalSettings();
    settings->GetLong("global_savedata/init")->SetValue(1);
    ref_ptr<KestScenario> player = Started(settings.get());
    EXPECT_EQ(player->GetGlobalCDB()->FindDataLong("config/volume/bgm")->GetValue(), -1);
    EXPECT_EQ(player->LoadGlobalData(), S_OK);
    EXPECT_EQ(player->GetGlobalCDB()->FindDataLong("config/volume/bgm")->GetValue(), -3);
}

TEST_F(ConfigDefaults, BadOrMissingGlobalDataKeepsTheCurrentTree) {
    ref_ptr<IGCDBNode> settings = GlobalSettings("");
    ref_ptr<KestScenario> player = Started(settings.get());
    player->GetGlobalCDB()->GetLong("config/volume/bgm")->SetValue(-9);
    // No file.
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    // Damaged seal.
    WriteBytes("global.dat", std::string(64, 'x'));
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    // A good seal around something that is no tree: an empty tree would pass
    // the check of an empty application name and wipe the settings.
    {
        ref_ptr<KestSealStream> seal(new KestSealStream());
        seal->Write("not a tree at all", 17);
        ASSERT_GT(seal->SaveToFile(GlobalFile().c_str()), 0u);
    }
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_EQ(player->GetGlobalCDB()->FindDataLong("config/volume/bgm")->GetValue(), -9);
    // Without a file name nothing is read or written.
    settings->GetString("global_savedata/filename")->SetValue("");
    std::filesystem::remove(GlobalFile());
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->LoadGlobalData(), E_FAIL);
    EXPECT_FALSE(std::filesystem::exists(GlobalFile()));
}

// Bytes the calling thread has written to files so far (counted when it
// dirties the file's pages).
long WrittenBlocks() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_oublock;
}

// The global data are sealed and written off the thread that saves them,
// in the order handed over: once the writes are finished the file holds
// the last snapshot. A write that cannot be made is told when the writes
// are collected.
TEST_F(ConfigDefaults, GlobalDataAreWrittenOffTheSavingThreadInOrder) {
    {
        ref_ptr<IGCDBNode> settings = GlobalSettings();
        ref_ptr<KestScenario> player = Started(settings.get());
        IGCDBNode* global = player->GetGlobalCDB();
        const long before = WrittenBlocks();
        for (int i = 1; i <= 20; ++i) {
            global->GetLong("config/volume/bgm")->SetValue(-i);
            EXPECT_EQ(player->SaveGlobalData(), S_OK);
        }
        EXPECT_EQ(WrittenBlocks() - before, 0) << "the saving thread wrote the file";
        player->FinishGlobalDataWrites();
        ASSERT_TRUE(std::filesystem::exists(GlobalFile()));
        global->GetLong("config/volume/bgm")->SetValue(-99);
        ASSERT_EQ(player->LoadGlobalData(), S_OK);
        EXPECT_EQ(global->FindDataLong("config/volume/bgm")->GetValue(), -20);
    }

    // A write that fails on the writing thread (a folder stands where its
    // temporary file goes), then one that keeps an unreadable file aside:
    // each is told once when the writes are collected, and the file that
    // could not be replaced keeps its bytes.
    std::ofstream(GlobalFile(), std::ios::binary) << "damaged";
    std::filesystem::create_directory(GlobalFile() + ".tmp");
    ref_ptr<IGCDBNode> settings = GlobalSettings();
    ref_ptr<KestScenario> player = Started(settings.get());
    EnableDataProblemNotes(true);
    ForgetDataProblems();
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    player->FinishGlobalDataWrites();
    std::string damaged;
    std::getline(std::ifstream(GlobalFile(), std::ios::binary), damaged);
    std::filesystem::remove(GlobalFile() + ".tmp");
    EXPECT_EQ(player->SaveGlobalData(), S_OK);
    player->FinishGlobalDataWrites();
    const std::string told = ::testing::internal::GetCapturedStderr();
    EnableDataProblemNotes(false);
    ForgetDataProblems();
    EXPECT_EQ(damaged, "damaged");
    const std::string failed = "global.dat\" could not be written (its temporary name global.dat.tmp is taken: it is a folder)";
    const std::string kept = "brume: sealed file " + GlobalFile() + " could not be read; kept as " + GlobalFile() + ".bak";
    ASSERT_NE(told.find(failed), std::string::npos) << told;
    EXPECT_EQ(told.find(failed), told.rfind(failed)) << told;
    ASSERT_NE(told.find(kept), std::string::npos) << told;
    EXPECT_EQ(told.find(kept), told.rfind(kept)) << told;
    EXPECT_TRUE(std::filesystem::exists(GlobalFile() + ".bak"));
}

// A fatal stop waits for the global data already handed to the writing
// thread (the last read marks), as a normal end does.
TEST_F(ConfigDefaults, AFatalStopWaitsForTheGlobalDataHandedOver) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The re-started test program that runs the statement ends on the fatal
    // path, cleaning up nothing: it works in a folder this one owns and
    // removes, named to it here, which is its temp folder too (its fixture's
    // scratch folder goes there).
    constexpr const char* kShared = "BRUME_TEST_FATAL_FOLDER";
    std::optional<testfs::TempFolder> owned;
    if (!std::getenv(kShared)) {
        owned.emplace("brume_fatal");
        ASSERT_TRUE(owned->Made());
        ::setenv(kShared, owned->string().c_str(), 1);
    }
    const std::string shared = std::getenv(kShared);
    const std::string file = shared + "/global.dat";
    const char* temp = std::getenv("TMPDIR");
    const std::optional<std::string> own_temp = temp ? std::optional<std::string>(temp) : std::nullopt;
    ::setenv("TMPDIR", shared.c_str(), 1);
    EXPECT_EXIT(
        {
            platform::SetMessageBoxHandler([](const platform::MessageBoxRequest&) { return IDOK; });
            ref_ptr<IGCDBNode> settings = GlobalSettings();
            settings->GetString("global_savedata/filename")->SetValue(file.c_str());
            ref_ptr<KestScenario> player = Started(settings.get());
            // Enough read marks that sealing and syncing them takes a while.
            for (int i = 0; i < 20000; ++i) player->GetGlobalCDB()->GetLong(KestFormat("cg/%d", i).c_str())->SetValue(1);
            player->SaveGlobalData();
            FatalError(g_kest_fatal, "stop");
        },
        ::testing::ExitedWithCode(255), "");
    if (own_temp)
        ::setenv("TMPDIR", own_temp->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ::unsetenv(kShared);
    ref_ptr<IGCDBNode> settings = GlobalSettings();
    settings->GetString("global_savedata/filename")->SetValue(file.c_str());
    ref_ptr<KestScenario> player = Started(settings.get());
    ASSERT_EQ(player->LoadGlobalData(), S_OK);
    ASSERT_NE(player->GetGlobalCDB()->FindDataLong("cg/19999"), nullptr);
    EXPECT_EQ(player->GetGlobalCDB()->FindDataLong("cg/19999")->GetValue(), 1);
}

TEST_F(ConfigDefaults, BeginConfigWithoutADisplayMeansAWindow) {
    ref_ptr<KestScenario> player = Started(Settings().get());
    EXPECT_EQ(player->BeginConfig(), S_OK);
    EXPECT_STREQ(player->GetGlobalCDB()->FindDataString("config/screen/screen")->GetValue(), "window");
}

TEST_F(ConfigDefaults, BeginConfigRecordsTheScreenMode) {
    // Published before the player first looks for it.
    ref_ptr<ModeDisplay> display(new ModeDisplay());
    GetInterfaceManager()->SetInterface(KEY_Display, display.get());
    ref_ptr<KestScenario> player = Started(Settings().get());
    IGCDBNode* global = player->GetGlobalCDB();
    const struct {
        int bits;
        bool full;
        const char* screen;
    } cases[] = {{32, true, "full32"}, {24, true, "full32"}, {16, true, "full16"}, {16, false, "window"}};
    for (const auto& c : cases) {
        display->bits_per_pixel = c.bits;
        display->full_screen = c.full;
        EXPECT_EQ(player->BeginConfig(), S_OK);
        EXPECT_STREQ(global->FindDataString("config/screen/screen")->GetValue(), c.screen) << c.bits;
    }
    GetInterfaceManager()->SetInterface(KEY_Display, nullptr);
}

TEST_F(ConfigDefaults, PageTreesStartFromTheResetValues) {
    ref_ptr<KestScenario> player = Started(Settings().get());
    player->GetPageCDB()->GetLong("plane/bg/no")->SetValue(5);
    player->GetPrevPageCDB()->GetLong("x")->SetValue(1);
    ASSERT_EQ(player->Reset(nullptr), S_OK);
    IGCDBNode* page = player->GetPageCDB();
    EXPECT_EQ(page->FindDataLong("plane/bg/no")->GetValue(), 0);
    auto* zoom = dynamic_cast<IGCDBDataLongArray*>(page->FindData("plane/bg/plane_info/zoom"));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->GetCount(), 2);
    EXPECT_EQ(zoom->GetValue(0), 4096);
    EXPECT_EQ(zoom->GetValue(1), 4096);
    auto* pos = dynamic_cast<IGCDBDataLongArray*>(page->FindData("plane/bg/plane_info/pos"));
    ASSERT_TRUE(pos);
    EXPECT_EQ(pos->GetCount(), 2);
    EXPECT_EQ(page->FindDataLong("plane/bg/plane_info/alpha")->GetValue(), 0);
    EXPECT_EQ(page->FindDataLong("music/no")->GetValue(), 0);
    EXPECT_EQ(page->FindDataLong("music/volume")->GetValue(), 0);
    IGCDBNode* prev = player->GetPrevPageCDB();
    KestCDBIter* it = prev->BeginData();
    EXPECT_EQ(prev->NextData(it), nullptr);
    prev->EndData(it);
    // The page-setting defaults arrive with the next page.
    player->CarryOverPage();
    EXPECT_EQ(page->FindDataLong("page_setting/music_fade/fadeout_time")->GetValue(), 700);
    EXPECT_EQ(page->FindDataLong("page_setting/music_fade/fadein_time")->GetValue(), 0);
}

}  // namespace
