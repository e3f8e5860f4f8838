// End to end: a project with a start label is loaded from its folder and a
// director that prints every page walks the story to its end as text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/sjis.h"
#include "platform/text_codec.h"
#include "scenario/scenario.h"
#include "support/null_director.h"
#include "support/scenario_fixture.h"

namespace {

// Prints labels, pages as the reader would read them, and the commands the
// player hands on; "$end" ends the story with its code.
class PrintingDirector final : public NullDirector {
public:
    KEST_SC_SEQ_RESULT RunPage() override {
        IGCDBNode* page = player->GetPageCDB();
        std::string name = page->GetString("text/name")->GetValue();
        std::string text = page->GetString("text/text")->GetValue();
        out += name.empty() ? text : name + SJIS("「") + text + SJIS("」");
        out += "\n";
        return KEST_SC_SEQ_CONTINUE;
    }
    HRESULT EnterLabel(const char* key) override {
        out += std::string("[") + key + "]\n";
        return S_OK;
    }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override {
        const std::string name = page->GetString("sequence/command")->GetValue();
        IGCDBDataStringArray* params = page->GetStringArray("sequence/param");
        out += "> " + name;
        for (int i = 0; i < params->GetCount(); ++i) out += std::string(" ") + params->GetValue(i);
        out += "\n";
        if (name == "$end") {
            player->GetSystemCDB()->GetString("exit/code")->SetValue(params->GetValue(0));
            return KEST_SC_SEQ_EXIT;
        }
        return KEST_SC_SEQ_CONTINUE;
    }

    std::string out;  // Shift-JIS
};

using StoryWalk = ScenarioTest;

TEST_F(StoryWalk, StartLabelToTheEndAsText) {
    const std::string folder = std::string(BRUME_TEST_DATA) + "/story";
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(folder).get(), true), S_OK);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(player->Reset("Brume_start"), S_OK);
    ref_ptr<PrintingDirector> director(new PrintingDirector());
    ASSERT_EQ(player->Run(director.get()), S_OK);

    std::ifstream golden(folder + "/transcript.txt", std::ios::binary);
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(platform::SjisToUtf8(director->out), want.str());
    EXPECT_TRUE(player->IsStackEmpty());
    EXPECT_STREQ(player->GetSystemCDB()->GetString("exit/code")->GetValue(), "clear");
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
