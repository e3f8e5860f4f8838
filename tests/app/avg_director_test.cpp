// The title's director: its command dispatch and the unknown-command log,
// the "return" request, chapter titles and the save information, and the
// message window it makes with its planes.
#include "app/avg_director.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/diag.h"
#include "core/sjis.h"
#include "scenario/script_check.h"
#include "support/avg_stage.h"

namespace {

using app_test::AvgStage;

class AvgDirectorTest : public AvgStage {
protected:
    void SetUp() override {
        AvgStage::SetUp();
        CaptureSystemLog();
    }
    KEST_SC_SEQ_RESULT Exec(const char* command, std::vector<std::string> params = {}) {
        ref_ptr<IGCDBNode> node = NewCDBNode();
        node->GetString("sequence/command")->SetValue(command);
        IGCDBDataStringArray* array = node->GetStringArray("sequence/param");
        for (size_t i = 0; i < params.size(); ++i) array->SetValue(params[i].c_str(), int32_t(i));
        return director->ExecCommand(node.get());
    }
    // Runs a table of rows from its first label with the director bound.
    void RunTable(const std::vector<std::string>& rows) {
        ASSERT_EQ(player->AppendFile(TableStream(rows).get(), "t"), S_OK);
        player->Reset("A");
        ASSERT_EQ(player->Run(director.get()), S_OK);
    }
    // A script check that writes its report into the scratch folder and
    // ends on its own.
    ScriptCheckOptions HeadlessCheck() {
        report_ = (dir_ / "debug.txt").string();
        ScriptCheckOptions options;
        options.report_path = report_.c_str();
        options.retry_open = false;
        options.wait_for_key = false;
        return options;
    }
    std::string report_;
};

TEST_F(AvgDirectorTest, CommandsAreMatchedExactlyAndNeverStopTheStory) {
    director->SetPlayer(player.get());
    EXPECT_EQ(Exec("$f3_logic_main"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Exec("$regist_wordchain", {"a", "b"}), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Exec("$init_goto_count"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Logged(), "");
    // Capitals make another command; "$name_entry" is not this title's.
    EXPECT_EQ(Exec("$F3_LOGIC_MAIN"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Exec("$name_entry"), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(Exec(""), KEST_SC_SEQ_CONTINUE);
    const std::string log = Logged();
    EXPECT_NE(log.find("[UnknownCommand:$F3_LOGIC_MAIN]"), std::string::npos) << log;
    EXPECT_NE(log.find("[UnknownCommand:$name_entry]"), std::string::npos) << log;
    EXPECT_EQ(log.find("[UnknownCommand:]"), std::string::npos) << log;
    // The synonym was registered by the command.
    EXPECT_TRUE(director->MatchWord("b", "a"));
}

// The script check takes the title's commands as known by the exact names
// the director runs, and still names one it would not run.
TEST_F(AvgDirectorTest, TheScriptCheckKnowsTheTitlesCommandsByTheirExactNames) {
    ASSERT_EQ(player->AppendFile(TableStream({"%line%,%seq%,%text%", "1,@A,", "2,$f3_logic_main,",
                                              "3,$init_goto_count,", "4,\"$regist_wordchain a,b\",", "5,$input ?,",
                                              "6,\"$on_input_goto A,a\",", "7,$F3_LOGIC_MAIN,",
                                              "8,\"$regist_wordchian a,b\","})
                                     .get(),
                                 "t"),
              S_OK);
    const ScriptCheckOptions options = HeadlessCheck();
    // The typed-input game's variables, as the story's variable table
    // defines them.
    player->DefineVariable("%j%", true, 0, true);
    player->DefineVariable("%c%", true, 0, true);
    ASSERT_EQ(KestScriptCheck(player.get()).Run(director.get(), options), S_OK);
    const std::string undefined = SJIS("未定義のシーケンスコマンドかも知れません:");
    EXPECT_EQ(player->errors, (std::vector<std::string>{undefined + "$F3_LOGIC_MAIN", undefined + "$regist_wordchian"}));
}

// The variables the typed-input game reads and writes must be defined by
// the story: the check looks each one up on the row of the command that
// names it, as the game would find it.
TEST_F(AvgDirectorTest, TheScriptCheckLooksUpTheTypedInputVariables) {
    ASSERT_EQ(player->AppendFile(TableStream({"%line%,%seq%,%text%", "1,@A,", "2,$input ?,", "3,\"$on_input_goto A,a\",",
                                              "4,$init_goto_count,"})
                                     .get(),
                                 "t"),
              S_OK);
    const ScriptCheckOptions options = HeadlessCheck();
    const std::string undefined = SJIS("定義されていない変数が参照されました");
    const struct {
        std::vector<const char*> defined;
        std::vector<std::string> said;
    } cases[] = {
        {{}, {undefined + "(%j%)", undefined + "(%j%)", undefined + "(%c%)"}},
        {{"%j%"}, {undefined + "(%c%)"}},
        {{"%j%", "%c%"}, {}},
    };
    for (const auto& c : cases) {
        for (const char* name : c.defined) player->DefineVariable(name, true, 0, true);
        player->errors.clear();
        ASSERT_EQ(KestScriptCheck(player.get()).Run(director.get(), options), S_OK);
        EXPECT_EQ(player->errors, c.said);
    }
}

TEST_F(AvgDirectorTest, UnknownCommandsAreLoggedWithTheirRowUnlessSkipping) {
    RunTable({"%line%,%seq%,%text%", "1,@A,", "2,$mystery,", "3,$quiet,"});
    EXPECT_NE(Logged().find("[t(2):2] [UnknownCommand:$mystery]"), std::string::npos) << Logged();

    // Skipping to the menu, or holding the skip button, keeps the log quiet.
    director->SetPlayer(player.get());
    System()->GetLong(AvgDirector::kSkipToMenuState)->SetValue(1);
    Exec("$by_menu_skip");
    System()->GetLong(AvgDirector::kSkipToMenuState)->SetValue(0);
    input->states[AvgDirector::kSkipAction] = KEST_BS_HELD;
    Exec("$by_held_skip");
    input->states.clear();
    Exec("$after_skip");
    const std::string log = Logged();
    EXPECT_EQ(log.find("by_menu_skip"), std::string::npos) << log;
    EXPECT_EQ(log.find("by_held_skip"), std::string::npos) << log;
    EXPECT_NE(log.find("[UnknownCommand:$after_skip]"), std::string::npos) << log;
}

TEST_F(AvgDirectorTest, ReturnRequestEndsTheRun) {
    RunTable({"%line%,%seq%,%text%", "1,@A,", "2,$request return,", "3,$before_end,", "4,$request_proc,",
              "5,$never,"});
    EXPECT_EQ(director->fonts_set_up, 1);
    const std::string log = Logged();
    EXPECT_NE(log.find("$before_end"), std::string::npos) << log;
    EXPECT_EQ(log.find("$never"), std::string::npos) << log;
    EXPECT_EQ(player->Invoke("return"), KEST_SC_SEQ_EXIT);
    // As the script check is told, with the engine's own.
    EXPECT_TRUE(director->RequestEndsRun("return"));
    EXPECT_TRUE(director->RequestEndsRun("quit"));
    EXPECT_FALSE(director->RequestEndsRun("history"));
}

TEST_F(AvgDirectorTest, ChapterLabelsSetTheTitleWithoutAsciiCase) {
    director->SetPlayer(player.get());
    IGCDBNode* table = player->GetTableCDB();
    IGCDBNode* local = player->GetLocalCDB();
    table->GetString("chapter/CH1/title")->SetValue(SJIS("第一章"));
    table->GetString("chapter/ch2/title")->SetValue("two");
    table->GetString("chapter/Ch2/title")->SetValue("two again");
    // A trail byte that reads as 'A' must not match one that reads as 'a'.
    const std::string kana = SJIS("ア");
    ASSERT_EQ(kana.size(), 2u);
    std::string other = kana;
    other[1] = char(kana[1] + 0x20);
    table->GetString(("chapter/" + kana + "/title").c_str())->SetValue("kana");

    director->EnterLabel("ch1");
    EXPECT_STREQ(local->GetString("system/chaptor/title")->GetValue(), SJIS("第一章"));
    director->EnterLabel("nothing");
    EXPECT_STREQ(local->GetString("system/chaptor/title")->GetValue(), SJIS("第一章"));
    director->EnterLabel("CH2");  // both entries match; the later one wins
    const std::string both = local->GetString("system/chaptor/title")->GetValue();
    EXPECT_TRUE(both == "two" || both == "two again");
    director->EnterLabel(other.c_str());
    EXPECT_EQ(std::string(local->GetString("system/chaptor/title")->GetValue()), both);
    director->EnterLabel(kana.c_str());
    EXPECT_STREQ(local->GetString("system/chaptor/title")->GetValue(), "kana");
}

TEST_F(AvgDirectorTest, LastMatchingChapterWins) {
    director->SetPlayer(player.get());
    IGCDBNode* chapters = player->GetTableCDB()->CreateNode("chapter");
    for (const char* name : {"ab", "AB", "aB"}) chapters->GetString((std::string(name) + "/title").c_str())->SetValue(name);
    std::string last;
    KestCDBIter* it = chapters->BeginChildren();
    while (IGCDBNode* child = chapters->NextChild(it)) last = child->GetName();
    chapters->EndChildren(it);
    director->EnterLabel("Ab");
    EXPECT_EQ(std::string(player->GetLocalCDB()->GetString("system/chaptor/title")->GetValue()), last);
}

TEST_F(AvgDirectorTest, SaveInfoHoldsThePageAndTheChapter) {
    director->SetPlayer(player.get());
    player->GetLocalCDB()->GetString("system/chaptor/title")->SetValue(SJIS("第二章"));
    player->GetPageCDB()->GetString("text/text")->SetValue("page text");
    ref_ptr<IGCDBNode> info = NewCDBNode();
    ASSERT_EQ(director->WriteSaveInfo(info.get()), S_OK);
    EXPECT_STREQ(info->GetString("chaptor/title")->GetValue(), SJIS("第二章"));
    EXPECT_STREQ(info->GetString("page/text/text")->GetValue(), "page text");
}

TEST_F(AvgDirectorTest, PlanesCarryTheHiddenMessageWindow) {
    OpenDirector();
    AVG_TextWindow* window = director->GetAvgTextWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(director->GetTextWindow(), window);
    EXPECT_EQ(window->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(window->GetPriority(), 100);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_NE(director->FindLayer("bg"), nullptr);
    EXPECT_EQ(director->GetMode(), 0);
    EXPECT_EQ(director->OnAutoplayBegin("", "", player.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(director->OnAutoplayEnd("", "", player.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(director->OnExtraRequest("", "", player.get()), KEST_SC_SEQ_CONTINUE);

    director->ClearPlayer();
    director->Close();
    EXPECT_EQ(director->GetTextWindow(), nullptr);
    EXPECT_EQ(director->GetMenuWindow(), nullptr);
    EXPECT_FALSE(window->IsVisible());
}

}  // namespace
