// The effect commands of a page: the parameter texts, the command table's
// checks and defaults in both modes, and what each command does to the
// page, the continual nodes, the sounds, the stands and the frames.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/diag.h"
#include "core/sjis.h"
#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "sprite/sprite.h"
#include "staging/effect_params.h"
#include "staging/support/director_stage.h"
#include "staging/support/hand_se_mng.h"
#include "store/cdb_node.h"
#include "store/stream.h"

namespace {

using namespace director_stage;
using Log = std::vector<std::string>;
using Params = std::vector<std::pair<std::string, std::string>>;

// An effect that detaches itself after a number of frames, recording what
// it was given.
class TimedEffect final : public KestScEffect {
public:
    // The count must be at least 1, since the first frame already brings the counter to 1 before
    // it is compared.
    explicit TimedEffect(int frames) : frames_(frames) {}
    void SetCommand(IGCDBNode* node, IGCDBNode*) override {
        // A null node, which is how an effect is told to end, leaves the last parameters in place
        // for the test to read.
        if (node) params = ReadParamMap(node);
    }
    void OnUpdate() override {
        // The counter goes up first, so with 5 the effect detaches during its fifth frame and ran
        // stays at 5.
        if (++ran == frames_) Detach();
    }
    EffectParamMap params;
    int ran = 0;

private:
    int frames_;
};

class CommandDirector final : public StageDirector {
public:
    ref_ptr<KestScEffect> CreateEffect(IGCDBNode* command) override {
        // Either hook, when set, takes the place of the real method; when empty, the call goes on
        // to StageDirector. A test can so replace effect creation and leave the running of pages
        // real, or the reverse.
        if (make_effect) return make_effect(command);
        return StageDirector::CreateEffect(command);
    }
    KEST_SC_SEQ_RESULT RunPage() override {
        if (on_page) return on_page();
        return StageDirector::RunPage();
    }
    std::function<ref_ptr<KestScEffect>(IGCDBNode*)> make_effect;
    std::function<KEST_SC_SEQ_RESULT()> on_page;
};

// Recorded messages are in Shift_JIS and the expected ones in this source are UTF-8, so they are
// converted before they are compared.
std::string Utf8(const std::string& sjis) { return platform::SjisToUtf8(sjis); }

Log Utf8(const Log& sjis) {
    Log out;
    for (const std::string& s : sjis) out.push_back(Utf8(s));
    return out;
}

std::string DumpNode(IGCDBNode* node) {
    ref_ptr<KestMemStream> s(new KestMemStream());
    // The whole tree becomes one text, so comparing two dumps finds a change anywhere in it,
    // including a node that was added.
    node->Dump(s.get(), 0);
    return StreamText(s.get());
}

// "path=value" of a Long or String value, or "path?" when there is none.
std::string ValueAt(IGCDBNode* node, const std::string& path) {
    // Find is used and not Get, because Get makes the value when it is missing and the check
    // itself would then change the page. A Long is looked for first, then a String.
    if (IGCDBDataLong* v = node->FindDataLong(path.c_str())) return path + "=" + std::to_string(v->GetValue());
    if (IGCDBDataString* v = node->FindDataString(path.c_str())) return path + "=" + v->GetValue();
    return path + "?";
}

// The tests hand commands to a real director with a hand-driven sound manager and a system log of
// their own, then look at the page, the recorded errors and the sounds for what the command did.
class EffectCommands : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        se = ref_ptr<HandSeMng>(new HandSeMng(clock.get()));
        // The registry is given a plain pointer, so TearDown clears the entry before the fixture
        // lets go of the manager.
        GetInterfaceManager()->SetInterface(KEY_SeMng, se.get());
        director = ref_ptr<CommandDirector>(new CommandDirector());
        director->Open();
        director->SetPlayer(player.get());
        // The process id in the name keeps test processes that run side by side from writing into
        // one log.
        log_path = ::testing::TempDir() + "effects_log_" + std::to_string(getpid()) + ".txt";
        // A file left over from an earlier run would otherwise be read back as this test's own
        // messages.
        std::remove(log_path.c_str());
        SystemLog().SetFileName(log_path.c_str());
    }
    void TearDown() override {
        // The log is pointed back to its usual name before the file is removed, so a message
        // written during the rest of the teardown does not make the file again.
        SystemLog().SetFileName("log_system.txt");
        std::remove(log_path.c_str());
        // The steps of SetUp are undone in reverse: the player is taken away before the director
        // closes, and both happen while the stage still exists.
        director->ClearPlayer();
        director->Close();
        director.reset();
        GetInterfaceManager()->SetInterface(KEY_SeMng, nullptr);
        se.reset();
        DirectorStage::TearDown();
    }
    IGCDBNode* Page() { return player->GetPageCDB(); }
    void ClearPage() {
        ref_ptr<IGCDBNode> empty = NewCDBNode();
        // The contents are replaced and the page node itself stays, since the player owns it.
        Page()->CopyFrom(empty.get());
    }
    // A command node as the page builder leaves it.
    static ref_ptr<IGCDBNode> Command(const std::string& name, const Params& params) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("command")->SetValue(name.c_str());
        // The node is made even when there are no parameters, so a command without any still has
        // an empty "param".
        IGCDBNode* param = node->CreateNode("param");
        for (const auto& [key, value] : params) param->GetString(key.c_str())->SetValue(value.c_str());
        node->GetLong("sys/lifetime")->SetValue(0);
        return node;
    }
    HRESULT Exec(const std::string& name, const Params& params, bool checkOnly = false) {
        ref_ptr<IGCDBNode> node = Command(name, params);
        // The command node is released when this returns, so what a test finds afterwards was put
        // on the page, the stands or the sounds by the director.
        return director->ExecEffectCommand(node.get(), Page(), checkOnly);
    }
    // The map under a continual node's "param".
    EffectParamMap ContinualParams(const std::string& id) {
        IGCDBNode* node = Page()->FindNode(("effect/continual/" + id).c_str());
        // A missing node is reported and read as an empty map, so the caller's comparison fails
        // instead of following a null pointer.
        EXPECT_NE(node, nullptr) << id;
        return node ? ReadParamMap(node) : EffectParamMap{};
    }
    Log TakeErrors() {
        // The errors are handed over and cleared together, so a check sees what was reported since
        // the one before it.
        Log out = Utf8(player->errors);
        player->errors.clear();
        return out;
    }

    std::string Logged() {
        std::ifstream in(log_path);
        std::stringstream s;
        // If no message was written the file does not exist and the result is an empty text, which
        // tests use to show that nothing was logged.
        s << in.rdbuf();
        return s.str();
    }

    ref_ptr<HandSeMng> se;
    ref_ptr<CommandDirector> director;
    std::string log_path;
};

TEST_F(EffectCommands, ParameterQueryAndList) {
    struct QueryCase {
        const char* text;
        EffectParamMap want;
        bool ok;
    } queries[] = {
        {"a=1&b=x y", {{"a", "1"}, {"b", "x y"}, {"z", "9"}}, true},
        {"=5", {{"", "5"}, {"a", "0"}, {"z", "9"}}, true},
        {"a=1&", {{"a", "1"}, {"z", "9"}}, true},
        {"", {{"a", "0"}, {"z", "9"}}, true},
        {"a=1&a=2=3", {{"a", "2=3"}, {"z", "9"}}, true},
        {"abc", {{"a", "0"}, {"z", "9"}}, false},
        // The pairs before the fault stay.
        {"a=1&b", {{"a", "1"}, {"z", "9"}}, false},
    };
    for (const QueryCase& c : queries) {
        SCOPED_TRACE(c.text);
        // The map starts with a and z filled. A query overwrites the keys it names and leaves the
        // others, so z is 9 in each case. In "a=1&a=2=3" the later pair wins and is split at its
        // first equals sign, which makes a "2=3".
        EffectParamMap out = {{"a", "0"}, {"z", "9"}};
        EXPECT_EQ(SUCCEEDED(ParseParamQuery(director.get(), c.text, out)), c.ok);
        EXPECT_EQ(out, c.want);
        // A query that fails reports exactly one error, and one that succeeds reports none, even
        // with an empty key or a trailing separator.
        EXPECT_EQ(TakeErrors(), c.ok ? Log{} : Log{"パラメータ解析エラー"});
    }
    struct ListCase {
        std::string text;
        std::vector<std::string> want;
        bool ok;
    } lists[] = {
        {"", {""}, true},
        {"1, 2", {"1", "2"}, true},
        {"\"a,b\",c", {"a,b", "c"}, true},
        {"1 ,  \" x \"", {"1 ", " x "}, true},
        {"1,", {"1", ""}, true},
        {"\"a\"b,c", {"a", "b", "c"}, true},
        {"\"open", {}, false},
        // "ソ" ends in the byte of a backslash, "ー" is two bytes: whole
        // characters either way.
        {SJIS("ソ,ー"), {SJIS("ソ"), SJIS("ー")}, true},
    };
    for (const ListCase& c : lists) {
        SCOPED_TRACE(Utf8(c.text));
        // The old item has to be gone after a success: a list replaces the output, where a query
        // adds to it. Spaces after a comma are skipped but those before one are kept, so "1 ,  \"
        // x \"" gives "1 " and " x ". A closing quote ends an item even when no comma follows.
        std::vector<std::string> out = {"old"};
        EXPECT_EQ(SUCCEEDED(ParseParamList(director.get(), c.text.c_str(), out)), c.ok);
        // On failure the contents of the output are left open, so they are not compared.
        if (c.ok) {
            EXPECT_EQ(out, c.want);
        }
        EXPECT_EQ(TakeErrors(), c.ok ? Log{} : Log{"書式エラー"});
    }
    // The parsers report only through a director they are given.
    EffectParamMap out;
    std::vector<std::string> items;
    // With a null director the fault is still told by the return value, and the parser must not
    // reach for the director to report it.
    EXPECT_EQ(ParseParamQuery(nullptr, "x", out), E_FAIL);
    EXPECT_EQ(ParseParamList(nullptr, "\"", items), E_FAIL);

    EXPECT_TRUE(IsNodeName("rain"));
    // The second byte of this character equals a backslash, so a check byte by byte would take the
    // name for a path.
    EXPECT_TRUE(IsNodeName(SJIS("ソ")));
    for (const char* bad : {"", "a/b", "a\\b", "/", "rain/"}) EXPECT_FALSE(IsNodeName(bad)) << bad;
    // The start of the text decides: a digit or a sign passes whatever follows, while an empty
    // text or a leading space does not.
    EXPECT_TRUE(IsNumericParam("-1") && IsNumericParam("+") && IsNumericParam("9x"));
    EXPECT_FALSE(IsNumericParam("") || IsNumericParam(" 1") || IsNumericParam("x"));
    // Reading a number is looser than the check above: it skips the leading space and stops at the
    // x, giving -12. Values past the range are held at its ends, and text without digits is 0.
    EXPECT_EQ(ParamInt(" -12x"), -12);
    EXPECT_EQ(ParamInt("99999999999"), INT32_MAX);
    EXPECT_EQ(ParamInt("-99999999999"), INT32_MIN);
    EXPECT_EQ(ParamInt("abc"), 0);
}

// Every check of the table, in both modes: the check-only run reports the
// same and changes nothing; a failed check does nothing in either mode.
TEST_F(EffectCommands, TableChecksInBothModes) {
    // The messages end in the command and the offending value, so "(se=)" is the se command given
    // an empty text where a number is needed.
    const std::string nonNumeric = "パラメータは、数値である必要があります";
    const std::string format = "パラメータの書式が異常です";
    // One row holds the command, its parameters, the result and the errors in order. Note that a
    // value that is not a number is reported yet still gives S_OK and is acted on as 0, while a
    // missing required parameter or a bad id gives E_FAIL and stops the command.
    struct Case {
        const char* command;
        Params params;
        HRESULT hr;
        Log errors;
        Log page;  // values after acting
    } cases[] = {
        {"se", {}, E_FAIL, {"パラメータfileが指定されていません"}, {}},
        {"se", {{"vol", "1"}}, E_FAIL, {"パラメータfileが指定されていません"}, {}},
        {"se", {{"file", "a.wav"}, {"vol", ""}}, S_OK, {nonNumeric + "(se=)"}, {}},
        {"se_stop", {{"id", "x"}, {"fadeout", "abc"}}, S_OK, {nonNumeric + "(se_stop=abc)"}, {}},
        {"se_stop", {{"id", ""}}, S_OK, {}, {}},
        {"se_auto_mute", {{"target_id", "env_se"}}, E_FAIL, {"パラメータtrue_nameが指定されていません"}, {}},
        {"wait", {}, E_FAIL, {"パラメータtimeが指定されていません"}, {}},
        {"wait", {{"time", "-20"}}, S_OK, {}, {}},
        {"text_speed", {{"time", "x"}}, S_OK, {nonNumeric + "(text_speed=x)"}, {"page_setting/text_speed/time=0"}},
        {"text_speed", {{"time", "+12"}}, S_OK, {}, {"page_setting/text_speed/time=12"}},
        {"text_effect", {}, S_OK, {}, {"page_setting/text_effect/name=fade", "page_setting/text_effect/time=150"}},
        {"m_fade",
         {{"fadeout", "-5"}},
         S_OK,
         {},
         {"page_setting/music_fade/fadein_time=0", "page_setting/music_fade/fadeout_time=-5",
          "page_setting/music_fade/volchange_time=0"}},
        {"voice_volume", {{"vol", "-300"}}, S_OK, {}, {"page_setting/voice_setting/volume=-300"}},
        {"hide", {}, S_OK, {}, {"page_setting/window/hide=1"}},
        {"st_move", {{"char", "a"}, {"pos", "0,0"}}, S_OK, {}, {}},
        {"st_move", {{"char", "a"}, {"pos", "0,0"}, {"time", "t"}}, S_OK, {nonNumeric + "(st_move=t)"}, {}},
        {"st_move", {{"char", "a"}}, E_FAIL, {"パラメータposが指定されていません"}, {}},
        {"st_fade", {}, S_OK, {}, {}},
        {"wait_st_move", {{"level", "x"}}, S_OK, {}, {}},
        {"shake", {{"id", "s"}, {"time", "1,2,3,4"}}, S_OK, {format + "。要素が多すぎます(shake=1,2,3,4)"}, {}},
        {"shake", {{"id", "s"}, {"x", "\"open"}}, S_OK, {"書式エラー", format + "(shake=\"open)"}, {}},
        {"shake", {{"id", "s"}, {"edge", "e"}, {"y", "1,2,3"}}, S_OK, {nonNumeric + "(shake=e)"}, {}},
        {"yugami",
         {{"id", "y"}, {"lx", "x"}, {"fadeout_time", ""}},
         S_OK,
         {nonNumeric + "(yugami=x)", nonNumeric + "(yugami=)"},
         {}},
        {"yugami", {{"lx", "1"}}, E_FAIL, {"パラメータidが指定されていません"}, {}},
        {"s_fade",
         {{"time", "x"}},
         S_OK,
         {nonNumeric + "(s_fade=x)"},
         {"page_setting/scene_fade/type=cross", "page_setting/scene_fade/time=0", "page_setting/scene_fade/reload=1",
          "page_setting/scene_fade/nonwait=1"}},
        {"macro", {{"param", "a"}}, E_FAIL, {"パラメータlabelが指定されていません"}, {}},
        // Ids that cannot name a continual node.
        {"stop", {{"id", ""}}, E_FAIL, {format + "(stop=)"}, {}},
        {"continue", {{"id", "a\\b"}}, E_FAIL, {format + "(continue=a\\b)"}, {}},
        {"se_loop", {{"file", "r"}, {"id", "a/b"}}, E_FAIL, {format + "(se_loop=a/b)"}, {}},
        {"se_loop", {{"file", "r"}, {"id", ""}}, E_FAIL, {format + "(se_loop=)"}, {}},
        {"se", {{"file", "r"}, {"id", "x/"}}, E_FAIL, {format + "(se=x/)"}, {}},
        {"shake", {{"id", "/"}}, E_FAIL, {format + "(shake=/)"}, {}},
        {"se_auto_mute",
         {{"target_id", "t"}, {"true_name", "A"}, {"id", ""}},
         E_FAIL,
         {format + "(se_auto_mute=)"},
         {}},
        // Names match exactly; unknown and empty ones do nothing.
        {"Se", {{"file", "a"}}, S_OK, {}, {}},
        {"", {}, S_OK, {}, {}},
    };
    for (const Case& c : cases) {
        // The row's index comes from its distance to the start of the array; it tells apart the
        // many rows that share a command.
        SCOPED_TRACE(c.command + std::string(" ") + std::to_string(&c - cases));
        Log want;
        for (const std::string& e : c.errors) want.push_back(e);
        // The check runs first, so that if it left something behind on the stands, the tests for
        // emptiness would find it before the acting run has added its own.
        for (bool checkOnly : {true, false}) {
            // The page is emptied for each mode, so a setting written by an earlier row cannot
            // satisfy this one.
            ClearPage();
            se->log.clear();
            // A new node is made for each mode because acting writes the completed parameters into
            // it.
            ref_ptr<IGCDBNode> node = Command(c.command, c.params);
            const std::string page_before = DumpNode(Page()), node_before = DumpNode(node.get());
            EXPECT_EQ(director->ExecEffectCommand(node.get(), Page(), checkOnly), c.hr) << checkOnly;
            EXPECT_EQ(TakeErrors(), want) << checkOnly;
            // The same checks serve both reasons to do nothing: a check-only run, and a command
            // that failed in either mode. The page and the command node must dump exactly as
            // before.
            if (checkOnly || FAILED(c.hr)) {
                EXPECT_EQ(DumpNode(Page()), page_before) << checkOnly;
                EXPECT_EQ(DumpNode(node.get()), node_before) << checkOnly;
                EXPECT_TRUE(se->log.empty()) << checkOnly;
                EXPECT_TRUE(director->GetStandMng()->GetStands().empty());
                // The st_move rows use the character "a", so this is where a move made by a check
                // would show.
                EXPECT_EQ(director->GetStandMng()->FindMove("a"), nullptr);
                continue;
            }
            // The path is the part before the first equals sign. The lookup puts path and value
            // together again, so a missing value reads as "path?" and fails.
            for (const std::string& v : c.page) EXPECT_EQ(ValueAt(Page(), v.substr(0, v.find('='))), v);
        }
        // Moves made by an acting run are kept by the stand manager and not on the page, so
        // clearing the page does not remove them; left there, they would break the check on "a" in
        // the next row.
        director->GetStandMng()->ClearMoves();
    }
}

TEST_F(EffectCommands, OnlyStringParametersCount) {
    ref_ptr<IGCDBNode> node = Command("text_speed", {});
    // A Long at the parameter's path does not count as given, so the command fails just as if time
    // were missing.
    node->GetLong("param/time")->SetValue(5);
    EXPECT_EQ(director->ExecEffectCommand(node.get(), Page(), false), E_FAIL);
    EXPECT_EQ(TakeErrors(), Log{"パラメータtimeが指定されていません"});
    // A String under the same path is then found although the Long is still set, and its 7 is the
    // value used.
    node->GetString("param/time")->SetValue("7");
    EXPECT_EQ(director->ExecEffectCommand(node.get(), Page(), false), S_OK);
    EXPECT_EQ(ValueAt(Page(), "page_setting/text_speed/time"), "page_setting/text_speed/time=7");
}

// The completed parameters go into every node that is handed on, so the
// effects see the table's defaults.
TEST_F(EffectCommands, DefaultsReachTheNodeHandedOn) {
    // No id is given, so the loop goes under its default, env_se, together with a volume of 0, a
    // fade-in of 0 and a fade-out of 700.
    ASSERT_EQ(Exec("se_loop", {{"file", "rain"}}), S_OK);
    EXPECT_EQ(ContinualParams("env_se"),
              (EffectParamMap{{"file", "rain"}, {"vol", "0"}, {"fadein", "0"}, {"fadeout", "700"}, {"id", "env_se"}}));
    // A second loop without an id takes the place of the first.
    ASSERT_EQ(Exec("se_loop", {{"file", "snow"}, {"vol", "-100"}}), S_OK);
    EXPECT_EQ(ContinualParams("env_se").at("file"), "snow");
    EXPECT_EQ(ContinualParams("env_se").at("vol"), "-100");

    // The same command without an id plays once; the id alone is what makes it a continual node.
    ASSERT_EQ(Exec("se", {{"file", "a"}, {"id", "one"}, {"fadein", "100"}}), S_OK);
    EXPECT_EQ(ContinualParams("one"),
              (EffectParamMap{{"file", "a"}, {"vol", "0"}, {"id", "one"}, {"fadein", "100"}, {"fadeout", "700"}}));
    EXPECT_TRUE(se->log.empty()) << "a sound with an id is the continual effect's to play";

    // Here the default id is the command's own name, where se_loop has env_se.
    ASSERT_EQ(Exec("se_auto_mute", {{"target_id", "env_se"}, {"true_name", "A"}}), S_OK);
    EXPECT_EQ(ContinualParams("se_auto_mute"),
              (EffectParamMap{{"target_id", "env_se"}, {"true_name", "A"}, {"id", "se_auto_mute"}}));

    // Parameters that default to an empty text are still written, so an effect finds each key of
    // its command and can tell "not given" by the empty value.
    ASSERT_EQ(Exec("shake", {{"id", "s"}, {"x", "4"}}), S_OK);
    EXPECT_EQ(ContinualParams("s"),
              (EffectParamMap{{"id", "s"}, {"target", "sc"}, {"time", ""}, {"x", "4"}, {"y", ""}, {"edge", "0"}}));

    ASSERT_EQ(Exec("yugami", {{"id", "y"}, {"lx", "50"}}), S_OK);
    EXPECT_EQ(ContinualParams("y"), (EffectParamMap{{"id", "y"},
                                                    {"lx", "50"},
                                                    {"ly", "100"},
                                                    {"rad_rate", "100"},
                                                    {"spd_rate", "100"},
                                                    {"fadein_time", "0"},
                                                    {"fadeout_time", "0"}}));
    // This pointer is into the page and lasts until the node is stopped below; it is not used
    // after that.
    IGCDBNode* y = Page()->FindNode("effect/continual/y");
    EXPECT_EQ(ValueAt(y, "command"), "command=yugami");
    EXPECT_EQ(ValueAt(y, "sys/lifetime"), "sys/lifetime=0");

    // "stop" and "continue" name a node whether or not it exists.
    EXPECT_EQ(Exec("continue", {{"id", "y"}}), S_OK);
    // "continue" marks the existing node and does not make a new one, so the mark is seen through
    // the pointer found earlier.
    EXPECT_EQ(ValueAt(y, "sys/continual"), "sys/continual=1");
    // Stopping an id that no node has is not an error, so a script may stop an effect without
    // knowing whether it runs.
    EXPECT_EQ(Exec("stop", {{"id", "nothing"}}), S_OK);
    EXPECT_EQ(Exec("stop", {{"id", "y"}}), S_OK);
    // The node s was made by shake, yet se_stop removes it: the id decides, not the command that
    // made the node. The node one shows that others are left alone.
    EXPECT_EQ(Exec("se_stop", {{"id", "s"}}), S_OK);
    EXPECT_EQ(Page()->FindNode("effect/continual/y"), nullptr);
    EXPECT_EQ(Page()->FindNode("effect/continual/s"), nullptr);
    EXPECT_NE(Page()->FindNode("effect/continual/one"), nullptr);
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(EffectCommands, OneShotSoundPlaysBelowSkipLevelThree) {
    // Level 2 still plays and level 3 does not. The number after the equals sign is the handle,
    // which goes from 1 to 2 over the two sounds that play.
    struct Case {
        Params params;
        int skip;
        Log log;
        int volume;
    } cases[] = {
        {{{"file", "a.wav"}}, 0, {"play:se/a.wav=1"}, 0},
        {{{"file", "b.wav"}, {"vol", "-500"}, {"fadein", "900"}}, 2, {"play:se/b.wav=2"}, -500},
        {{{"file", "c.wav"}}, 3, {}, 0},
        {{{"file", "bad"}}, 0, {"fail:se/bad"}, 0},
    };
    // The command puts "se/" before the file name, so the name that is to fail has to include it.
    se->fail_file = "se/bad";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params[0].second);
        se->log.clear();
        player->skip_level = c.skip;
        // A skipped sound and one that cannot be played both give S_OK, so neither stops the page.
        EXPECT_EQ(Exec("se", c.params), S_OK);
        EXPECT_EQ(se->log, c.log);
        if (!c.log.empty() && c.log[0].rfind("play:", 0) == 0) {
            // Failed and skipped sounds have no handle to look up, so the volume is checked for
            // entries that begin with "play:".
            const int handle = std::stoi(c.log[0].substr(c.log[0].find('=') + 1));
            // The whole list is compared: the volume has to be set exactly once, to the value of
            // the parameter, also when a fade-in is asked for as in the second case.
            EXPECT_EQ(se->volumes[handle], std::vector<int>{c.volume});
        }
    }
    EXPECT_EQ(Page()->FindNode("effect/continual"), nullptr);
}

TEST_F(EffectCommands, SceneFadeSettings) {
    // The param text is itself a query and is split into single values under the scene fade's own
    // param node. Type, time, reload and nonwait come from the defaults.
    ASSERT_EQ(Exec("s_fade", {{"param", "file=rule01&range=48"}}), S_OK);
    for (const char* v : {"page_setting/scene_fade/type=cross", "page_setting/scene_fade/time=700",
                          "page_setting/scene_fade/reload=1", "page_setting/scene_fade/nonwait=1",
                          "page_setting/scene_fade/param/file=rule01", "page_setting/scene_fade/param/range=48"}) {
        const std::string s = v;
        EXPECT_EQ(ValueAt(Page(), s.substr(0, s.rfind('='))), s);
    }

    // When nw is given it decides alone, so "false" with wa "true" gives 0. Without nw the
    // opposite of wa is taken, so wa "true" gives 0. The word has to be exactly "true": "TRUE" as
    // nw counts as false, and "True" as wa counts as not given.
    struct Flags {
        const char* nw;
        const char* wa;
        int nonwait;
    } flags[] = {{nullptr, nullptr, 1}, {nullptr, "true", 0}, {"true", "true", 1},
                 {"false", "true", 0},  {"TRUE", "true", 0},  {nullptr, "True", 1}};
    // The page is not cleared between the rows, so each run has to overwrite the value left by the
    // one before.
    for (const Flags& f : flags) {
        Params p = {{"type", "rotate"}, {"time", "300"}};
        if (f.nw) p.push_back({"nw", f.nw});
        if (f.wa) p.push_back({"wa", f.wa});
        ASSERT_EQ(Exec("s_fade", p), S_OK);
        EXPECT_EQ(ValueAt(Page(), "page_setting/scene_fade/nonwait"),
                  "page_setting/scene_fade/nonwait=" + std::to_string(f.nonwait))
            << (f.nw ? f.nw : "-") << " " << (f.wa ? f.wa : "-");
        EXPECT_EQ(ValueAt(Page(), "page_setting/scene_fade/type"), "page_setting/scene_fade/type=rotate");
    }

    // A key with a path separator is not written; the others are.
    ClearPage();
    // The command still succeeds: a/b, c\d and the bare slash are passed over and ok is kept.
    ASSERT_EQ(Exec("s_fade", {{"param", "a/b=1&c\\d=2&ok=3&/=4"}}), S_OK);
    IGCDBNode* settings = Page()->FindNode("page_setting/scene_fade/param");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(ReadParamMap(Page()->FindNode("page_setting/scene_fade")), (EffectParamMap{{"ok", "3"}}));
    KestCDBIter* it = settings->BeginChildren();
    EXPECT_EQ(settings->NextChild(it), nullptr) << "no node was made under the settings";
    settings->EndChildren(it);

    // Text that is no query: the box shows both values, the page stays.
    std::vector<std::string> boxes;
    // The handler records the text and answers at once, so no real window waits for a user.
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(Utf8(r.text));
        return IDOK;
    });
    ClearPage();
    const std::string before = DumpNode(Page());
    EXPECT_EQ(Exec("s_fade", {{"param", "file"}, {"name", "n1"}}), E_FAIL);
    // The pair x=1 comes before the fault, yet it must not reach the page: the text is parsed as a
    // whole before a setting is written.
    EXPECT_EQ(Exec("s_fade", {{"param", "x=1&file"}}), E_FAIL);
    EXPECT_EQ(Exec("s_fade", {{"param", "file"}}, true), S_OK) << "the check does not parse it";
    // The handler holds a reference to boxes, so it is removed before that vector goes out of
    // scope.
    platform::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(DumpNode(Page()), before);
    EXPECT_EQ(boxes, (Log{"s_fadeのパラメータが異常です(name=n1 param=file)",
                          "s_fadeのパラメータが異常です(name= param=x=1&file)"}));
    // There are two errors for three runs, because the check-only one does not parse the text and
    // so has nothing to report.
    EXPECT_EQ(TakeErrors(), (Log{"パラメータ解析エラー", "パラメータ解析エラー"}));
}

// How long "wait" lasts, by its skip and level and what happens meanwhile.
TEST_F(EffectCommands, WaitEndsBySkipLevelAsItsParametersSay) {
    // The limits leave room for two frames of 16 ms: a wait of 500 may end from 500 to 532. By
    // default level 3 ends the wait and level 1 does not; with "level" set to text, 1 is enough. A
    // "skip" of false or of no makes the wait run its full time, even at level 4.
    struct Case {
        Params params;
        int level;  // the skip level from 160 ms on
        int min_ms, max_ms;
    } cases[] = {
        {{{"time", "500"}}, 0, 500, 532},
        {{{"time", "500"}}, 1, 500, 532},  // a click does not end it
        {{{"time", "500"}}, 3, 160, 192},  // a pending request does
        {{{"time", "500"}, {"level", "text"}}, 1, 160, 192},
        {{{"time", "500"}, {"skip", "false"}}, 3, 500, 532},
        {{{"time", "500"}, {"skip", "no"}, {"level", "text"}}, 4, 500, 532},
        {{{"time", "-5"}}, 0, 16, 16},  // one frame
        {{{"time", "0"}}, 0, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params.back().first + "=" + c.params.back().second + " level " + std::to_string(c.level));
        player->skip_level = 0;
        // The clock runs on from one case to the next, so times are measured from here and not
        // from 0.
        const int start = clock->total_;
        // Exec does not return until the wait is over, so the skip level has to be raised from
        // inside the frames. It stays 0 for the first 160 ms, which shows that the wait ends by
        // the change and not at its start.
        app->before_frame = [&](int) {
            if (clock->total_ - start >= 160) player->skip_level = c.level;
        };
        EXPECT_EQ(Exec("wait", c.params), S_OK);
        // The hook refers to locals of this round and is removed before they go.
        app->before_frame = nullptr;
        const int took = clock->total_ - start;
        EXPECT_GE(took, c.min_ms);
        EXPECT_LE(took, c.max_ms);
    }
}

// A move of a character that is not on screen is passed over by every
// step; waiting for it would never end.
TEST_F(EffectCommands, WaitForStandMovesCountsOnlyStandsOnScreen) {
    KestStandMng* stands = director->GetStandMng();
    ASSERT_EQ(Exec("st_move", {{"char", "ghost"}, {"pos", "0,0|100,0"}, {"time", "300"}}), S_OK);
    ASSERT_NE(stands->FindMove("ghost"), nullptr);
    // The two positions in "0,0|100,0" make a path from the first to the second. The level is not
    // given, so 2 is the default.
    EXPECT_EQ(stands->FindMove("ghost")->level, 2);
    // These two questions differ: the move exists and is unfinished, but there is no stand for it
    // to move. The wait below has to ask the second one.
    EXPECT_TRUE(stands->IsMoving());
    EXPECT_FALSE(stands->IsAnyStandMoving());
    int start = clock->total_;
    EXPECT_EQ(Exec("wait_st_move", {}), S_OK);
    // Not a single frame passes, since nothing on screen is moving.
    EXPECT_EQ(clock->total_, start);

    ref_ptr<IGCDBNode> stand = NewCDBNode();
    // A move finds its stand by this name, which has to match the char parameter below.
    stand->GetString("name")->SetValue("a");
    ref_ptr<KestSprite> picture(new KestSprite());
    stands->SetStand(picture.get(), 0, 0, stand.get());
    ASSERT_EQ(Exec("st_move", {{"char", "a"}, {"pos", "0,0|100,0"}, {"time", "300"}}), S_OK);
    EXPECT_TRUE(stands->IsAnyStandMoving());
    start = clock->total_;
    EXPECT_EQ(Exec("wait_st_move", {}), S_OK);
    EXPECT_GE(clock->total_ - start, 300);
    // The wait may overrun the move by up to three frames of 16 ms, to allow for the frames in
    // which it starts and is seen to be done.
    EXPECT_LE(clock->total_ - start, 300 + 48);
    EXPECT_FALSE(stands->IsAnyStandMoving());

    // Without "time" the move is immediate; skipping ends the wait at once.
    ASSERT_EQ(Exec("st_move", {{"char", "a"}, {"pos", "0,0|100,0|50,0"}}), S_OK);
    // An entry of the path is read here to show that the missing time has become 0 and not an
    // empty value.
    EXPECT_EQ(stands->FindMove("a")->path->GetLong("move/1/time")->GetValue(), 0);
    ASSERT_EQ(Exec("st_move", {{"char", "a"}, {"pos", "0,0|100,0"}, {"time", "3000"}}), S_OK);
    // The move would take 3000 ms, so a wait that returns without advancing the clock has ended
    // because of the skip level and not because the move was done.
    player->skip_level = 2;
    start = clock->total_;
    EXPECT_EQ(Exec("wait_st_move", {}), S_OK);
    EXPECT_EQ(clock->total_, start);
    player->skip_level = 0;
    EXPECT_TRUE(TakeErrors().empty());
}

TEST_F(EffectCommands, StandFadeModeFromItsType) {
    KestStandMng* stands = director->GetStandMng();
    // A type that is not known falls back to history, while one that is left out takes the
    // default, which is the scene mode. An unknown word and a missing one are therefore not the
    // same.
    struct Case {
        const char* type;
        int32_t mode;
    } cases[] = {{"history", KestStandMng::kModeHistory},
                 {"nonsense", KestStandMng::kModeHistory},
                 {"stmove", KestStandMng::kModeStMove},
                 {nullptr, KestStandMng::kModeScene}};
    for (const Case& c : cases) {
        Params p;
        if (c.type) p.push_back({"type", c.type});
        EXPECT_EQ(Exec("st_fade", p), S_OK);
        EXPECT_EQ(stands->GetMode(), c.mode) << (c.type ? c.type : "default");
    }
}

// Without an id the shake runs before the call returns, on the effect the
// director makes for it, given the completed parameters.
TEST_F(EffectCommands, AShakeWithoutIdRunsUntilItsEffectDetaches) {
    // The test keeps its own reference, so the effect can still be examined after it has detached
    // itself.
    ref_ptr<TimedEffect> made;
    director->make_effect = [&](IGCDBNode* node) -> ref_ptr<KestScEffect> {
        // The hook answers for the shake alone and gives null for another command.
        if (std::string(node->FindDataString("command")->GetValue()) != "shake") return {};
        made = ref_ptr<TimedEffect>(new TimedEffect(5));
        return made;
    };
    const int frames = app->frames;
    ref_ptr<IGCDBNode> node = Command("shake", {{"x", "4,8"}});
    // The call runs frames itself and returns once the effect has left the tree, so the counts
    // below can be read straight away.
    EXPECT_EQ(director->ExecEffectCommand(node.get(), Page(), false), S_OK);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->ran, 5);
    EXPECT_FALSE(made->HasParent());
    EXPECT_EQ(made->GetCommandName(), "shake");
    EXPECT_EQ(made->GetDirector(), director.get());
    // Five frames are the effect's own; up to two more are allowed for putting it in and noticing
    // that it has gone.
    EXPECT_GE(app->frames - frames, 5);
    EXPECT_LE(app->frames - frames, 7);
    // The target was not given in the command, so finding it here shows that the defaults were
    // filled in before the effect got the node.
    EXPECT_EQ(made->params.at("target"), "sc");
    EXPECT_EQ(made->params.at("x"), "4,8");
    EXPECT_EQ(Page()->FindNode("effect/continual"), nullptr);

    // No effect class for it: nothing runs.
    director->make_effect = [](IGCDBNode*) { return ref_ptr<KestScEffect>(); };
    const int before = app->frames;
    // A null effect counts as nothing to run: the command succeeds and no frame passes, where
    // waiting for it would have no end.
    EXPECT_EQ(Exec("shake", {}), S_OK);
    EXPECT_EQ(app->frames, before);
}

// The macro's rows run from the previous page with its arguments; the page
// being run comes back and the macro's last page becomes the previous one.
TEST_F(EffectCommands, MacroRunsFromThePreviousPageAndPutsThePageBack) {
    // The long argument shows that arguments are not cut to a fixed length.
    const std::string long_arg(2000, 'x');
    // Rows 2 to 5 are the calling pages and rows 6 to 8 the macro's. The three calls differ in
    // their arguments: two short ones, a long one followed by an empty item, and a full set of
    // nine with text after a space in the last.
    ASSERT_EQ(player->AppendFile(TableStream({"%line%,%seq%,%effect%,%text%", "1,@A,,", "2,,,before",
                                              "3,,\"<macro label=M param='a,b'><text_speed time=5>\",main",
                                              "4,,\"<macro label=M param='" + long_arg + ",,c'>\",second",
                                              "5,,\"<macro label=M param='1,2,3,4,5,6,7,8,9 10'>\",third", ",,,", "6,&M,,",
                                              "7,,,x1", "8,,,x2", "9,@B,,", "10,,,b1"})
                                     .get(),
                                 "t"),
              S_OK);
    Log log;
    auto arg = [&](int n) {
        // A "?" would mean that the argument is not defined at all. The expected entries have
        // empty fields instead, so arguments a caller leaves out are defined as empty texts.
        IGCDBDataString* s = player->GetLocalCDB()->FindDataString(("define/arg" + std::to_string(n)).c_str());
        return std::string(s ? s->GetValue() : "?");
    };
    auto text = [](IGCDBNode* page) {
        IGCDBDataString* s = page ? page->FindDataString("text/text") : nullptr;
        // A page that is missing or has no text reads as "-", which stands for "no previous page"
        // in the first entry of the log.
        return std::string(s ? s->GetValue() : "-");
    };
    director->on_page = [&]() {
        IGCDBNode* page = player->GetPageCDB();
        // The page and its predecessor are noted before the effects run, because a macro among
        // them changes both while it runs.
        std::string entry = text(page) + " after " + text(player->GetPrevPageCDB());
        if (text(page)[0] == 'x') {
            for (int n = 1; n <= 9; ++n) entry += (n == 1 ? " [" : "|") + (arg(n).size() > 8 ? "long" : arg(n));
            entry += "]";
        }
        log.push_back(entry);
        // This call is re-entered: the macro on "main" runs x1 and x2 through this same hook
        // before it returns, so their entries lie between those of the caller.
        director->RunPageEffects(page);
        // The page is fetched again and the earlier pointer is not trusted to tell, since what is
        // tested is that the caller's page is back. The page before and the macro's own pages have
        // no return to record.
        if (IGCDBNode* now = player->GetPageCDB(); text(now) != "before" && text(now)[0] != 'x') {
            log.push_back(" back " + text(now) + " after " + text(player->GetPrevPageCDB()) + " speed " +
                          ValueAt(now, "page_setting/text_speed/time"));
        }
        return KEST_SC_SEQ_CONTINUE;
    };
    player->Reset("A");
    ASSERT_EQ(player->Run(director.get()), S_OK);
    const std::string speed = "page_setting/text_speed/time";
    // The text_speed after the first macro lands on main as 5, so effects that follow a macro work
    // on the caller's page; the later pages read "?" because the setting does not carry over. In
    // the second call an empty item ends the arguments, so the c after it is not taken as the
    // third. In the last, the ninth argument ends at the space and is 9.
    EXPECT_EQ(log,
              (Log{"before after -", "main after before", "x1 after before [a|b|||||||]", "x2 after x1 [a|b|||||||]",
                   " back main after x2 speed " + speed + "=5", "second after main", "x1 after main [long||||||||]",
                   "x2 after x1 [long||||||||]", " back second after x2 speed " + speed + "?", "third after second",
                   "x1 after second [1|2|3|4|5|6|7|8|9]", "x2 after x1 [1|2|3|4|5|6|7|8|9]",
                   " back third after x2 speed " + speed + "?"}));
    EXPECT_TRUE(TakeErrors().empty());
}

// A macro body's effect made from its arguments runs as its caller fills
// it in: a whole effect given as the argument, or after an effect of the
// body's own; one the caller leaves out is no effect. Nothing is said.
TEST_F(EffectCommands, AMacroBodysEffectMadeFromItsArgumentsRunsAsTheCallerFillsItIn) {
    // The macro M has nothing but its third argument as its effect, and N has a shake of its own
    // before it. The third call gives two arguments, so the third is empty there.
    ASSERT_EQ(player->AppendFile(TableStream({"%line%,%seq%,%effect%,%text%", "1,@A,,",
                                              "2,,\"<macro label=M param='a,b,<shake x=1>'>\",whole",
                                              "3,,\"<macro label=N param='a,b,<shake x=2>'>\",after",
                                              "4,,\"<macro label=M param='a,b'>\",left", ",,,", "5,#macro_begin,,",
                                              "6,&M,,", "7,,<!arg3>,m", "8,@B,,", "9,&N,,",
                                              "10,,\"<shake x=0><!arg3>\",n", "11,#macro_end,,", "12,@C,,"})
                                     .get(),
                                 "t"),
              S_OK);
    Log shakes;
    // Each shake is written down and given no effect object, so no frames are spent on it. None
    // has an id, which is why they reach this hook and not the page's continual nodes.
    director->make_effect = [&](IGCDBNode* node) {
        const EffectParamMap params = ReadParamMap(node);
        shakes.push_back(std::string(node->FindDataString("command")->GetValue()) + " " + params.at("x"));
        return ref_ptr<KestScEffect>();
    };
    director->on_page = [&]() {
        // Pages are reduced to their effects here; a macro's pages come through the same hook, so
        // their effects are recorded in the order in which they run.
        director->RunPageEffects(player->GetPageCDB());
        return KEST_SC_SEQ_CONTINUE;
    };
    player->Reset("A");
    ASSERT_EQ(player->Run(director.get()), S_OK);
    // The first call gives 1, and the second gives N's own 0 followed by the argument's 2. The
    // call with two arguments adds no entry.
    EXPECT_EQ(shakes, (Log{"shake 1", "shake 0", "shake 2"}));
    EXPECT_EQ(TakeErrors(), Log{});
    // An argument left empty must not be taken for an unknown command with an empty name or a bad
    // format, so both the player's errors and the log have to stay empty.
    EXPECT_EQ(Logged(), "");
}

TEST_F(EffectCommands, UnknownCommandsGoToTheSystemLog) {
    // An unknown command gives S_OK, so a script with one goes on running; the log is the one
    // place where it is noted.
    EXPECT_EQ(Exec("flash", {{"color", "white"}}), S_OK);
    // Names are matched by case, so SE is logged as unknown although se exists, and its missing
    // file is not reported.
    EXPECT_EQ(Exec("SE", {}), S_OK);
    EXPECT_EQ(Exec("", {}), S_OK);
    // The check-only run logs as well, which accounts for the second flash line. The empty name
    // adds none, so four calls make three lines.
    EXPECT_EQ(Exec("flash", {}, true), S_OK);
    EXPECT_EQ(Logged(), "[UnknownEffect:flash]\n[UnknownEffect:SE]\n[UnknownEffect:flash]\n");
    EXPECT_TRUE(TakeErrors().empty());
}

}  // namespace
