// The director's page check: each problem of a page one message through the
// checking player, in the check's order, with the director's own player put
// back afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/sjis.h"
#include "display/alpha_map.h"
#include "platform/wave_file.h"
#include "staging/support/director_stage.h"
#include "store/cdb_node.h"
#include "store/stream.h"
#include "store/stream_mng.h"

using namespace director_stage;

namespace {

// Records the effect commands it is asked to run; "bad" reports as an
// effect check would.
class CheckingDirector final : public StageDirector {
public:
    HRESULT ExecEffectCommand(IGCDBNode* command, IGCDBNode* page, bool checkOnly) override {
        IGCDBDataString* name = command->FindDataString("command");
        const std::string text = name ? name->GetValue() : "";
        effects.push_back(text + (checkOnly ? ":check" : ":run"));
        if (text == "bad") ReportScError("effect:%s", text.c_str());
        // A transition is checked as the director checks it.
        if (text == "s_fade") return KestScDirector::ExecEffectCommand(command, page, checkOnly);
        return S_OK;
    }
    std::vector<std::string> effects;
};

// A text window whose fit answers a test sets.
class FitWindow final : public KestScTextWindow {
public:
    void SetName(const char* n, const char*) override { log.push_back(std::string("name:") + n); }
    void SetText(const char* t) override { log.push_back(std::string("text:") + t); }
    void ClearText() override { log.push_back("clear"); }
    void ShowWaitCursor(bool) override {}
    bool IsWaitCursorShown() override { return false; }
    bool IsTextFit() override { return text_fits; }
    bool IsNameFit() override { return name_fits; }
    bool name_fits = true;
    bool text_fits = true;
    std::vector<std::string> log;
};

class PageCheckTest : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        director = ref_ptr<CheckingDirector>(new CheckingDirector());
        page = NewCDBNode();
        IGCDBNode* table = player->GetTableCDB();
        ASSERT_TRUE(table);
        table->GetString("bg/10/filename")->SetValue("bg10.png");
        table->GetString("cg/1/filename")->SetValue("ev01.png");
        // "misaki": two clothes, faces 1-2 in uniform and 3 in casual,
        // uniform by default. "ken": no default, faces under "default".
        // "ghost": a file but no face map at all.
        table->GetString("stand/misaki/stx")->SetValue("misaki.stx");
        table->GetString("stand/misaki/default_cloth")->SetValue("uniform");
        table->GetLong("stand/misaki/face_map/uniform/1")->SetValue(1);
        table->GetLong("stand/misaki/face_map/uniform/2")->SetValue(2);
        table->GetLong("stand/misaki/face_map/casual/3")->SetValue(3);
        table->GetString("stand/ken/stx")->SetValue("ken.stx");
        table->GetLong("stand/ken/face_map/default/5")->SetValue(5);
        table->GetString("stand/ghost/stx")->SetValue("ghost.stx");
        std::filesystem::create_directories(dir_ / "voice");
        // Half a second of silence, the same cut short, and no WAV at all.
        const WAVEFORMATEX pcm{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
        const std::string wav = platform::MakeWaveFile(platform::FormatBytes(pcm), std::string(22050, '\0'));
        WriteBytes("voice/a", wav);
        WriteBytes("voice/cut", wav.substr(0, 100));
        WriteBytes("voice/junk", "RIFF");
        GetStreamMng()->SetMount("voice", (dir_.string() + "/voice/").c_str());
        GetStreamMng()->SetMount("pic", (dir_.string() + "/pic/").c_str());
    }
    void TearDown() override {
        GetStreamMng()->SetMount("voice", nullptr);
        GetStreamMng()->SetMount("pic", nullptr);
        director.reset();
        DirectorStage::TearDown();
    }
    void Stand(int slot, const char* id, const char* cloth, int face) {
        const std::string at = "plane/stand/" + std::to_string(slot) + "/";
        page->GetString((at + "name").c_str())->SetValue(id);
        page->GetString((at + "cloth").c_str())->SetValue(cloth);
        page->GetLong((at + "face").c_str())->SetValue(face);
    }
    std::vector<std::string> Check() {
        player->errors.clear();
        EXPECT_EQ(director->CheckPage(player.get(), page.get(), nullptr), S_OK);
        return player->errors;
    }

    ref_ptr<CheckingDirector> director;
    ref_ptr<IGCDBNode> page;
};

using Messages = std::vector<std::string>;

TEST_F(PageCheckTest, ACommandRowIsSilentAndTheDirectorsPlayerComesBack) {
    ref_ptr<RecordingPlayer> own(new RecordingPlayer());
    ASSERT_EQ(own->Initialize(Settings().get(), false), S_OK);
    director->SetPlayer(own.get());
    page->GetString("sequence/command")->SetValue("$go");
    page->GetLong("plane/bg/no")->SetValue(12);
    page->GetString("effect/line/0/command")->SetValue("bad");
    EXPECT_EQ(Check(), Messages{});
    EXPECT_TRUE(director->effects.empty());
    EXPECT_EQ(director->GetPlayer(), own.get());

    // A page row: the messages reach the checking player, not the own one.
    page->GetString("sequence/command")->SetValue("");
    EXPECT_EQ(Check(), (Messages{"effect:bad", SJIS("未定義のＢＧが使用されている:12")}));
    EXPECT_EQ(director->GetPlayer(), own.get());
    EXPECT_TRUE(own->errors.empty());
    director->ClearPlayer();
}

TEST_F(PageCheckTest, EffectLinesAreCheckedOnlyInRowOrder) {
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})
        page->GetString(("effect/line/" + std::to_string(i) + "/command").c_str())->SetValue(std::to_string(i).c_str());
    Check();
    Messages expected;
    for (int i = 0; i < 12; ++i) expected.push_back(std::to_string(i) + ":check");
    EXPECT_EQ(director->effects, expected);
}

// Each case starts from an empty page; the table is the fixture's.
TEST_F(PageCheckTest, PlanesAndStandsAgainstTheTables) {
    struct Case {
        const char* what;
        std::function<void()> page;
        Messages expected;
    };
    const Case cases[] = {
        {"known numbers", [this] {
             page->GetLong("plane/bg/no")->SetValue(10);
             page->GetLong("plane/cg/no")->SetValue(1);
         }, {}},
        {"bg 12 without a file", [this] { page->GetLong("plane/bg/no")->SetValue(12); },
         {SJIS("未定義のＢＧが使用されている:12")}},
        {"cg -3 without a file", [this] { page->GetLong("plane/cg/no")->SetValue(-3); },
         {SJIS("未定義のＣＧが使用されている:-3")}},
        {"a file name that is no String",
         [this] {
             player->GetTableCDB()->GetLong("bg/20/filename")->SetValue(1);
             page->GetLong("plane/bg/no")->SetValue(20);
         },
         {SJIS("未定義のＢＧが使用されている:20")}},
        {"id n without an entry", [this] { Stand(0, "n", "", 0); }, {}},
        {"unknown id, next slot still checked",
         [this] {
             Stand(0, "nobody", "uniform", 1);
             Stand(9, "misaki", "uniform", 9);
         },
         {SJIS("未定義のキャラＩＤが使用されている:nobody"), SJIS("未定義の表情番号が使用されている:9")}},
        {"default becomes the default cloth", [this] { Stand(0, "misaki", "default", 2); }, {}},
        {"default cloth's face map lacks the face", [this] { Stand(0, "misaki", "default", 3); },
         {SJIS("未定義の表情番号が使用されている:3")}},
        {"default without default_cloth stays default", [this] { Stand(0, "ken", "default", 5); },
         {}},
        {"an empty default_cloth leaves default",
         [this] {
             player->GetTableCDB()->GetString("stand/ken/default_cloth")->SetValue("");
             Stand(0, "ken", "default", 6);
         },
         {SJIS("未定義の表情番号が使用されている:6")}},
        {"unknown cloth after resolving", [this] { Stand(0, "misaki", "swim", 1); },
         {SJIS("未定義の服装ＩＤが使用されている:swim")}},
        {"empty cloth: any cloth with face 3", [this] { Stand(0, "misaki", "", 3); }, {}},
        {"empty cloth: no cloth has face 4", [this] { Stand(0, "misaki", "", 4); },
         {SJIS("未定義の表情番号が使用されている:4")}},
        {"empty cloth without any face map", [this] { Stand(0, "ghost", "", 0); },
         {SJIS("テーブルデータが異常:ghost")}},
        {"cloth given without any face map", [this] { Stand(0, "ghost", "default", 0); },
         {SJIS("未定義の服装ＩＤが使用されている:default")}},
    };
    for (const Case& c : cases) {
        page = NewCDBNode();
        c.page();
        EXPECT_EQ(Check(), c.expected) << c.what;
    }
}

TEST_F(PageCheckTest, NameAndTextFitAreMeasuredThenCleared) {
    ref_ptr<FitWindow> window(new FitWindow());
    director->SetTextWindow(window.get());
    page->GetString("text/name")->SetValue(SJIS("健"));
    page->GetString("text/text")->SetValue(SJIS("長い"));
    window->name_fits = window->text_fits = false;
    EXPECT_EQ(Check(), (Messages{SJIS("名前がはみ出している:健"), SJIS("テキストがはみ出している:長い")}));
    EXPECT_EQ(window->log, (Messages{std::string("name:") + SJIS("健"), std::string("text:") + SJIS("長い"), "clear"}));
    window->name_fits = true;
    EXPECT_EQ(Check(), (Messages{SJIS("テキストがはみ出している:長い")}));
    director->SetTextWindow(nullptr);
}

// Without a text window nothing is measured, and the rest is still checked.
TEST_F(PageCheckTest, WithoutATextWindowTheRestIsChecked) {
    page->GetString("text/text")->SetValue("x");
    page->GetLong("plane/bg/no")->SetValue(12);
    EXPECT_EQ(Check(), (Messages{SJIS("未定義のＢＧが使用されている:12")}));
}

// A wait page needs a positive time; "auto" and no time at all are fine.
TEST_F(PageCheckTest, AWaitTimeMustBeAPositiveNumber) {
    const struct {
        const char* flag;
        Messages expected;
    } cases[] = {
        {"w,0", {SJIS("ウェイト時間が正の数ではない:w,0")}},
        {"wait,abc", {SJIS("ウェイト時間が正の数ではない:wait,abc")}},
        {"W,-20", {SJIS("ウェイト時間が正の数ではない:W,-20")}},
        {"w,1500", {}},
        {"w", {}},
        {"wait,auto", {}},
        {"page,0", {}},
    };
    for (const auto& c : cases) {
        page->GetString("page_setting/page_skip/pageflag")->SetValue(c.flag);
        EXPECT_EQ(Check(), c.expected) << c.flag;
    }
}

TEST_F(PageCheckTest, EachVoiceNameIsOpenedAndReadOnItsOwn) {
    page->GetString("text/voice")->SetValue(SJIS("a＠b"));
    EXPECT_EQ(Check(), (Messages{SJIS("ボイスファイルが存在しない:b")}));
    page->GetString("text/voice")->SetValue("a");
    EXPECT_EQ(Check(), Messages{});
    // There, but cut short or no WAV: the sound decoder does not take it.
    page->GetString("text/voice")->SetValue(SJIS("cut＠junk＠a"));
    EXPECT_EQ(Check(), (Messages{SJIS("ボイスファイルが読み込めない:cut"), SJIS("ボイスファイルが読み込めない:junk")}));
    // "メ諭" holds the bytes of "＠" across its two characters: one name.
    page->GetString("text/voice")->SetValue(SJIS("メ諭"));
    EXPECT_EQ(Check(), (Messages{SJIS("ボイスファイルが存在しない:メ諭")}));
}

// The overlay a page shows is looked for under pic/: the file its cell
// names, or the tone picture of "#sep" and "#mono"; the letterbox bars
// are drawn and need none, and a name made from an argument the row is
// checked without is no file yet.
TEST_F(PageCheckTest, TheOverlaysFileIsLookedFor) {
    std::filesystem::create_directories(dir_ / "pic" / "ov");
    std::filesystem::create_directories(dir_ / "pic" / "sys");
    WriteBytes("pic/ov/frame.pgx", "there");
    WriteBytes("pic/sys/sep.pgx", "there");
    const struct {
        const char* overlay;
        Messages expected;
    } cases[] = {
        {"ov/frame.pgx,0,0,200", {}},
        {"ov/frame.pgx", {}},
        {"ov/gone.pgx,10,-4", {SJIS("オーバーレイファイルが存在しない:ov/gone.pgx")}},
        {"#sep", {}},
        {"#mono", {SJIS("オーバーレイファイルが存在しない:sys/mono.pgx")}},
        {"#obi", {}},
        {"", {}},
        // A macro's body checked on its own: its argument is not known.
        {SJIS("[置き換えエラー],0,0"), {}},
    };
    for (const auto& c : cases) {
        page = NewCDBNode();
        if (*c.overlay) page->GetString("plane/overlap/name")->SetValue(c.overlay);
        EXPECT_EQ(Check(), c.expected) << c.overlay;
    }
}

// The rule of a "cross" transition is opened as the program opens it: an
// alpha map that reads, else a picture; any other transition reads no
// file, and a parameter text that does not parse is left to the run.
TEST_F(PageCheckTest, ACrossFadesRuleIsOpened) {
    std::filesystem::create_directories(dir_ / "pic" / "rule");
    {
        ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
        ASSERT_TRUE(map);
        map->Create(3, 2);
        ref_ptr<IGStream> out(new KestMemStream());
        ASSERT_EQ(map->Save(out.get()), S_OK);
        std::string bytes(out->GetSize(), '\0');
        out->Seek(0);
        out->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
        WriteBytes("pic/rule/good.amap", bytes);
    }
    WriteBytes("pic/rule/junk.amap", "AMAP but nothing after");
    const struct {
        const char* type;
        const char* param;
        Messages expected;
    } cases[] = {
        {"cross", "file=rule/good.amap&range=-32", {}},
        {nullptr, "file=rule/good.amap", {}},
        {"cross", "file=rule/none.amap", {SJIS("ルールファイルが存在しない:rule/none.amap")}},
        {"cross", "trans=4&file=rule/junk.amap", {SJIS("ルールファイルが読み込めない:rule/junk.amap")}},
        {"cross", "", {}},
        {"rotate", "file=rule/none.amap", {}},
        {"cross", "range=3&file", {}},
    };
    for (const auto& c : cases) {
        page = NewCDBNode();
        page->GetString("effect/line/0/command")->SetValue("s_fade");
        if (c.type) page->GetString("effect/line/0/param/type")->SetValue(c.type);
        page->GetString("effect/line/0/param/param")->SetValue(c.param);
        EXPECT_EQ(Check(), c.expected) << c.param;
    }
}

}  // namespace
