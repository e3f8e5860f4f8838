// The requests of a scripted run: registered only where the input script
// has request lines, posted when the script hands them over, and taken off
// the player after the run.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/scripted_requests.h"
#include "platform/input_script.h"
#include "support/avg_stage.h"

namespace {

class ScriptedRequestsTest : public app_test::AvgStage {
protected:
    bool Registered(const char* name) const { return player->handlers.count(name) != 0; }
};

TEST_F(ScriptedRequestsTest, AScriptWithoutRequestLinesRegistersNothing) {
    OpenDirector();
    platform::InputScript none;  // the reader's run: no script at all
    platform::InputScript keys;
    ASSERT_TRUE(keys.Parse("0 clock hand 20\n10 tap Return\n"));
    for (platform::InputScript* script : {&none, &keys}) {
        EXPECT_FALSE(ScriptedRequests::Attach(director.get(), player.get(), script));
        EXPECT_FALSE(Registered(ScriptedRequests::kSaveRequest));
        EXPECT_FALSE(Registered(ScriptedRequests::kLoadRequest));
    }
    for (const std::string& name : player->registered) {
        EXPECT_EQ(name.find("save"), std::string::npos) << name;
        EXPECT_EQ(name.find("load"), std::string::npos) << name;
    }
}

TEST_F(ScriptedRequestsTest, DueRequestsArePostedAndRunTheDirectorsQuickSave) {
    OpenDirector();
    platform::InputScript script;
    ASSERT_TRUE(script.Parse("0 request save_test\n"));
    ref_ptr<ScriptedRequests> job = ScriptedRequests::Attach(director.get(), player.get(), &script);
    ASSERT_TRUE(job);
    EXPECT_TRUE(Registered(ScriptedRequests::kSaveRequest));
    EXPECT_TRUE(Registered(ScriptedRequests::kLoadRequest));

    Frames(2);
    EXPECT_EQ(player->GetPendingRequest(), nullptr) << "nothing is due before the script hands it over";
    script.InjectDue();
    Frames(2);
    ASSERT_NE(player->GetPendingRequest(), nullptr);
    EXPECT_STREQ(player->GetPendingRequest(), "save_test");
    const std::filesystem::path old_cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    EXPECT_EQ(player->RunPendingRequest(), KEST_SC_SEQ_CONTINUE);
    std::filesystem::current_path(old_cwd);
    EXPECT_EQ(player->saves, (std::vector<std::string>{"file:savetest.dat", "auto:history"}));

    // After the run the director goes: its handlers leave the player.
    job->Unregister();
    Frames(1);
    const auto& r = player->registered;
    ASSERT_GE(r.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(r.end() - 2, r.end()),
              (std::vector<std::string>{ScriptedRequests::kSaveRequest, ScriptedRequests::kLoadRequest}));
    EXPECT_EQ(job->GetParent(), nullptr);
}

}  // namespace
