// The "shake" command carried out by the real shake: without an id the
// command holds the page for the shake's frames and returns with the view
// put back; list texts that do not read are reported and the shake still
// runs.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/instance_mng.h"
#include "core/sjis.h"
#include "staging/support/shake_stage.h"

namespace {

using namespace director_stage;

class ShakeCommandTest : public ShakeStage {
protected:
    void SetUp() override {
        ShakeStage::SetUp();
        player->errors.clear();
    }
    // Runs one "shake" effect line; the frames it takes and the hand-clock
    // time they cover.
    HRESULT Shake(const Params& params) {
        ref_ptr<IGCDBNode> node = ShakeNode(params);
        const int frames_before = app->frames, ms_before = clock->total_;
        view->views.clear();
        const HRESULT hr = director->ExecEffectCommand(node.get(), player->GetPageCDB(), false);
        frames = app->frames - frames_before;
        ms = clock->total_ - ms_before;
        return hr;
    }
    bool Restored() {
        if (view->views.empty()) return false;
        const RECT& r = view->views.back();
        return r.left == 0 && r.top == 0 && r.right == 800 && r.bottom == 600;
    }
    // Some frame showed the view moved sideways.
    bool Moved() {
        for (const RECT& r : view->views)
            if (r.left != 0) return true;
        return false;
    }

    int frames = 0, ms = 0;
};

TEST_F(ShakeCommandTest, WithoutAnIdTheCommandHoldsForASecondOfFrames) {
    ASSERT_EQ(Shake({{"target", "sc"}, {"x", "8,100,0"}}), S_OK);
    // The first frame starts the shake's clock; it ends on the first frame
    // past 1000 ms and leaves the base sprite at the next.
    EXPECT_GE(ms, 1000);
    EXPECT_LE(ms, 1000 + 3 * 16);
    EXPECT_EQ(frames * 16, ms);
    EXPECT_TRUE(Moved());
    EXPECT_TRUE(Restored());
    EXPECT_TRUE(player->errors.empty());
    // The defaults reach the shake: no target given shakes the screen.
    ASSERT_EQ(Shake({{"x", "8,100,0"}, {"time", "200"}}), S_OK);
    EXPECT_GE(ms, 200);
    EXPECT_LE(ms, 200 + 3 * 16);
    EXPECT_TRUE(Moved());
    EXPECT_TRUE(Restored());
}

TEST_F(ShakeCommandTest, ListsThatDoNotReadAreReportedAndTheShakeStillRuns) {
    const std::string format = SJIS("パラメータの書式が異常です");
    struct Case {
        Params params;
        std::vector<std::string> errors;
        int ms_at_least;
    };
    const std::vector<Case> cases = {
        // Four items: reported, and the first three count (1 ms).
        {{{"target", "sc"}, {"x", "8,100,0"}, {"time", "1,2,3,4"}}, {format + SJIS("。要素が多すぎます(shake=1,2,3,4)")}, 1},
        // An open quote: the list fails, and the text reads as no number.
        {{{"target", "sc"}, {"x", "8,100,0"}, {"time", "\"1,2"}}, {SJIS("書式エラー"), format + "(shake=\"1,2)"}, 1000},
        {{{"target", "sc"}, {"x", "\"8,100"}, {"time", "200"}}, {SJIS("書式エラー"), format + "(shake=\"8,100)"}, 200},
    };
    for (const Case& c : cases) {
        player->errors.clear();
        ASSERT_EQ(Shake(c.params), S_OK);
        EXPECT_EQ(player->errors, c.errors) << c.params.at("time");
        EXPECT_GE(ms, c.ms_at_least) << c.params.at("time");
        EXPECT_LE(ms, c.ms_at_least + 3 * 16) << c.params.at("time");
        EXPECT_TRUE(Restored()) << c.params.at("time");
    }
}

}  // namespace
