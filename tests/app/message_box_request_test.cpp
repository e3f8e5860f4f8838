// The message box takes the scenario's pending requests while it waits: a
// request posted while the box is up runs at once, and the box still waits
// out its own time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/message_box.h"
#include "core/callback_proc.h"
#include "core/sjis.h"
#include "support/avg_stage.h"

namespace {

class MessageBoxRequests : public app_test::AvgStage {
protected:
    void SetUp() override {
        AvgStage::SetUp();
        app_test::RegisterPageFonts(maker.get());
        SetScenarioPlayer(player.get());
    }
    void TearDown() override {
        SetScenarioPlayer(nullptr);
        AvgStage::TearDown();
    }
};

TEST_F(MessageBoxRequests, ARequestPostedWhileTheBoxWaitsRunsAndTheBoxStays) {
    player->RegisterRequest("probe", CreateCallBackProc(+[](const char*, const char*, IGScPlayer*) {
                                         return KEST_SC_SEQ_CONTINUE;
                                     }).get());
    int posted_at = -1, ran_at = -1;
    app->before_frame = [&](int frame) {
        if (frame > 2000) throw std::runtime_error("the box never closed");
        if (posted_at < 0 && clock->total_ >= 1000) {
            player->PostRequest("probe", nullptr);
            posted_at = clock->total_;
        }
        if (ran_at < 0 && !player->ran.empty()) ran_at = clock->total_;
    };
    const int start = clock->total_;
    ShowMessageBox(SJIS("ロードに失敗しました。"), 0, 3000, 300);
    app->before_frame = nullptr;
    EXPECT_EQ(player->ran, std::vector<std::string>{"probe"});
    ASSERT_GE(posted_at, 0);
    EXPECT_GE(ran_at, posted_at);
    EXPECT_LE(ran_at - posted_at, 2 * 16) << "taken on the next frame of the wait";
    // 300 ms opening, 3000 ms open, 200 ms closing: the request did not
    // dismiss the box.
    EXPECT_GE(clock->total_ - start, 3500);
    EXPECT_LE(clock->total_ - start, 3600);
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
}

}  // namespace
