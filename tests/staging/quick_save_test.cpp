// The director's quick save and load handlers on "savetest.dat" in the
// current folder, which no request names unless a derived director
// registers them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "staging/support/director_stage.h"

using namespace director_stage;

namespace {

// Runs the director's handlers inside dir_, so the relative name "savetest.dat" lands in the
// test's own folder. The base SetUp goes first because dir_ and player are used right after it;
// TearDown undoes the steps in reverse.
class QuickSave : public DirectorStage {
protected:
    void SetUp() override {
        DirectorStage::SetUp();
        director = ref_ptr<StageDirector>(new StageDirector());
        director->SetPlayer(player.get());
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        // The old folder is restored before the base teardown, so the process no longer stands in
        // dir_ when that runs.
        std::filesystem::current_path(old_cwd);
        director->ClearPlayer();
        director.reset();
        DirectorStage::TearDown();
    }
    ref_ptr<StageDirector> director;
    std::filesystem::path old_cwd;
};

TEST_F(QuickSave, SaveWritesTheFileThenAHistorySave) {
    EXPECT_EQ(director->OnSaveTest("save_test", "", player.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(player->saves, (std::vector<std::string>{"file:savetest.dat", "auto:history"}));
    EXPECT_EQ(director->quick_save_failures, 0);
}

// A save that was not made tells the reader; the history save still follows.
TEST_F(QuickSave, ASaveNotMadeIsToldToTheReader) {
    player->save_fails = true;
    EXPECT_EQ(director->OnSaveTest("save_test", "", player.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_EQ(director->quick_save_failures, 1);
    // The stage player notes both calls even with save_fails set, so this list shows saves that
    // were tried; the failure itself shows in the count above.
    EXPECT_EQ(player->saves, (std::vector<std::string>{"file:savetest.dat", "auto:history"}));
}

TEST_F(QuickSave, LoadWithoutTheFileGoesOnWithItRequestsTheLoad) {
    EXPECT_EQ(director->OnLoadTest("load_test", "", player.get()), KEST_SC_SEQ_CONTINUE);
    EXPECT_FALSE(player->HasLoadRequest());
    // The same call now finds the file, and its result changes from continue to exit, with a load
    // request left on the player.
    WriteBytes("savetest.dat", "SAVE");
    EXPECT_EQ(director->OnLoadTest("load_test", "", player.get()), KEST_SC_SEQ_EXIT);
    ASSERT_TRUE(player->HasLoadRequest());
    ref_ptr<IGStream> stream;
    ASSERT_EQ(player->GetLoadRequest(stream.out_ptr()), S_OK);
    char bytes[4] = {};
    stream->Read(bytes, 4);
    // The buffer has no closing zero, so the length is given.
    EXPECT_EQ(std::string(bytes, 4), "SAVE");
    player->ClearLoadRequest();
}

TEST_F(QuickSave, NeitherHandlerIsRegistered) {
    for (const std::string& name : player->registered) {
        EXPECT_EQ(name.find("save"), std::string::npos) << name;
        EXPECT_EQ(name.find("load"), std::string::npos) << name;
    }
}

}  // namespace
