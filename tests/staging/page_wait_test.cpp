// The page wait: the page-wait field, the auto-play time, the reader's
// settings that cap skipping, the text window's fade and the wait loop.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "sprite/ui_sprite.h"
#include "staging/support/page_stage.h"
#include "store/cdb_node.h"

using namespace director_stage;

namespace {

// Runs a table of page-wait fields through ApplyPageFlag. A plain page keeps the skip limit it is
// given ("page" with 2 stays 2), and so does a pause unless it says false. "s" brings the limit
// down to 1 and "w" sets it to 0. Upper and lower case read alike, and an unknown kind counts as
// an empty field.
TEST(PageFlag, Kinds) {
    struct Case {
        const char* flag;
        int limit_before;
        PageWaitSpec want;  // skippable, skipLimit, autoAdvance, waitMs, endsPage, acceptsInput
    } cases[] = {
        {"", 6, {true, 6, false, 0, true, true}},
        {"other", 6, {true, 6, false, 0, true, true}},
        {",w", 6, {true, 6, false, 0, true, true}},  // reading stops at the empty kind
        {"page", 2, {true, 2, false, 0, true, true}},
        {"page,auto", 6, {true, 6, true, 0, true, true}},
        {"Page,1200", 6, {true, 6, false, 1200, true, true}},
        {"s", 6, {true, 1, false, 0, true, true}},
        {"STOP,300", 2, {true, 1, false, 300, true, true}},
        {"p", 6, {true, 6, false, 0, false, true}},
        {"p,false", 6, {false, 1, false, 0, false, true}},
        {"pause,true,2000", 6, {true, 6, false, 2000, false, true}},
        {"pause,FALSE,auto", 6, {false, 1, true, 0, false, true}},
        {"w", 6, {false, 0, false, 700, true, false}},
        {"W,1500", 6, {false, 0, false, 1500, true, false}},
        {"wait,auto", 6, {false, 0, true, 0, true, false}},
        // A wait whose time is 0 or no number could never end: such a page
        // waits for a click as if it had no field.
        {"w,abc", 6, {true, 6, false, 0, true, true}},
        {"w,0", 6, {true, 6, false, 0, true, true}},
        {"wait,0", 2, {true, 2, false, 0, true, true}},
        {"w,-abc", 6, {true, 6, false, 0, true, true}},
        // A negative time has passed already: the page ends by itself.
        {"W,-5", 6, {false, 0, false, -5, true, false}},
        {"w,,1500", 6, {false, 0, false, 700, true, false}},
        {"a", 6, {false, 0, true, 0, true, false}},
        {"auto,true", 6, {true, 6, true, 0, true, false}},
    };
    // Only the limit is set before the call, so the other expected values come from the spec's
    // defaults or from the field itself.
    for (const Case& c : cases) {
        PageWaitSpec s;
        s.skipLimit = c.limit_before;
        ApplyPageFlag(c.flag, &s);
        EXPECT_EQ(s, c.want) << c.flag;
    }
    // Fields longer than 127 bytes are cut, not copied whole.
    PageWaitSpec s;
    // The field is 302 bytes long. After the cut it still starts with "w," and digits, so it stays
    // a wait that takes no input; the time is not checked.
    ApplyPageFlag(("w," + std::string(300, '9')).c_str(), &s);
    EXPECT_FALSE(s.acceptsInput);
    ApplyPageFlag(nullptr, &s);
}

// The empty text costs 1700 ms at speed 0, so the other rows at that speed give the cost of one
// character: 1770 - 1700 = 70 for hiragana, 90 for an ASCII letter, 140 for kanji. Speeds 5 and 99
// give the same 3320, so the speed is capped at the top.
TEST(AutoPlayTime, CostsByCharacterKind) {
    struct Case {
        std::string text;
        int speed, want;
    } cases[] = {
        {"", 0, 1700},       {SJIS("あ"), 0, 1770}, {"A", 0, 1790},         {SJIS("漢"), 0, 1840},
        {SJIS("あ"), 5, 3320}, {SJIS("あ"), 99, 3320}, {SJIS("、"), 0, 1750}, {SJIS("Ａ"), 0, 1740},
        {SJIS("α"), 0, 1740}, {SJIS("─"), 0, 1750}, {"", -5, 200},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoPlayWaitAt(c.text.c_str(), c.speed), c.want) << c.text << " " << c.speed;
}

class Focusable final : public KestUISprite {};

class PageWait : public PageStage {
protected:
    // The page's wait record with its text shown; the wait's result, and
    // whether it ended by itself before `limit` frames.
    KEST_SC_SEQ_RESULT Wait(int limit, bool* by_itself, bool* raised = nullptr) {
        // The record must be read before RunPageWait, which works from it. Reading it here lets a
        // test change the page's values and simply call Wait again.
        director->ReadPageWaitMode(Page());
        window->SetText("abc");
        const int start = app->frames;
        // Without this hook a page that waits for a click would never return. It calls EndPageWait
        // on each frame from start + limit on, so a wait that ended by itself shows fewer than
        // limit frames.
        app->before_frame = [&, start](int f) {
            if (f - start >= limit) director->EndPageWait();
        };
        bool lowered = false;
        const KEST_SC_SEQ_RESULT r = director->RunPageWait("abc", raised ? raised : &lowered);
        // The hook holds references to this call's parameters, so it must be gone before they are.
        app->before_frame = nullptr;
        *by_itself = app->frames - start < limit;
        return r;
    }
};

// The limit ends up as the lowest cap that applies: 6 with none, 2 for unread text under
// "readonly", 1 for "s" even then. Auto-play turns on autoAdvance only for a page that takes input
// and has no time of its own.
TEST_F(PageWait, TheReadersSettingsCapSkippingAndTurnOnAutoPlay) {
    struct Case {
        const char* message_skip;  // null: not set
        int readflag;
        const char* flag;
        int autoplay;
        int limit;
        bool auto_advance;
    } cases[] = {
        {nullptr, 0, nullptr, 0, 6, false},
        {"readonly", 0, nullptr, 0, 2, false},  // not read before
        {"readonly", 1, nullptr, 0, 6, false},
        {"Readonly", 0, nullptr, 0, 6, false},  // exactly "readonly"
        {"readonly", 0, "s", 0, 1, false},
        {nullptr, 0, nullptr, 1, 6, true},
        {nullptr, 0, "page,300", 1, 6, false},  // a time of its own
        {nullptr, 0, "w", 1, 0, false},         // takes no input
    };
    // The rows share one stage, so each sets or removes every value it depends on; a leftover from
    // the row before would change its limit.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message_skip ? c.message_skip : "-") + " " + (c.flag ? c.flag : "-"));
        if (c.message_skip)
            Global()->GetString("config/avg/message_skip")->SetValue(c.message_skip);
        else
            Global()->RemoveData("config/avg/message_skip");
        Page()->GetLong("page_setting/page_skip/readflag")->SetValue(c.readflag);
        if (c.flag)
            Page()->GetString("page_setting/page_skip/pageflag")->SetValue(c.flag);
        else
            Page()->RemoveData("page_setting/page_skip/pageflag");
        System()->GetLong("avg/auto_play/state")->SetValue(c.autoplay);
        director->ReadPageWaitMode(Page());
        EXPECT_EQ(director->GetPageWait().skipLimit, c.limit);
        EXPECT_EQ(director->GetPageWait().autoAdvance, c.auto_advance);
        // The level is raised only after the record is read and lowered again before the next row.
        // The effective level is the smaller of the two: a limit of 6 gives 3, a limit of 2 gives
        // 2.
        player->skip_level = 3;
        EXPECT_EQ(director->GetEffectiveSkipLevel(), std::min(c.limit, 3));
        player->skip_level = -1;
    }
}

// The text counts as unread at first, so "readonly" caps skipping at 2, below the requested 3, and
// the page holds until the hook ends it at frame 20.
TEST_F(PageWait, UnreadTextHoldsAgainstAPendingRequestButAPauseDoesNot) {
    Global()->GetString("config/avg/message_skip")->SetValue("readonly");
    player->skip_level = 3;
    bool by_itself = false;
    EXPECT_EQ(Wait(20, &by_itself), KEST_SC_SEQ_CONTINUE);
    EXPECT_FALSE(by_itself) << "a page that ends with a click";
    Page()->GetString("page_setting/page_skip/pageflag")->SetValue("p");
    Wait(20, &by_itself);
    EXPECT_TRUE(by_itself) << "a pause";
    // Marked as read, the page has a limit of 6 again, which lets the request for 3 through. The
    // pause field is removed so that it cannot be what ends the wait.
    Page()->GetLong("page_setting/page_skip/readflag")->SetValue(1);
    Page()->RemoveData("page_setting/page_skip/pageflag");
    Wait(20, &by_itself);
    EXPECT_TRUE(by_itself) << "text read before";
}

TEST_F(PageWait, AClickIsTheFocusedJobsNotThePages) {
    // This input stays set through both waits, so the focus is the only thing that differs between
    // them.
    input->states[0x10000010] = 1;
    ref_ptr<KestUISprite> button(new Focusable());
    root_->AddChild(button.get(), 5);
    Frames(1);
    root_->SetFocus(button.get());
    bool by_itself = false;
    Wait(10, &by_itself);
    EXPECT_FALSE(by_itself);
    root_->SetFocus(nullptr);
    Wait(10, &by_itself);
    EXPECT_TRUE(by_itself);
    EXPECT_TRUE(window->cursor) << "shown while it waited";
}

TEST_F(PageWait, ARequestLowersTheRaisedWindowAndItsResultEndsTheRun) {
    // The unary plus turns the lambda, which captures nothing, into a plain function pointer.
    player->RegisterRequest("end", CreateCallBackProc(+[](const char*, const char*, IGScPlayer*) {
                                       return KEST_SC_SEQ_EXIT;
                                   }).get());
    root_->AddChild(window.get(), 10001);
    player->PostRequest("end", nullptr);
    // Starts as true to match the window's place directly under the root at priority 10001; the
    // wait must set it to false when it lowers the window.
    bool raised = true, by_itself = false;
    EXPECT_EQ(Wait(10, &by_itself, &raised), KEST_SC_SEQ_EXIT);
    EXPECT_TRUE(by_itself);
    EXPECT_FALSE(raised);
    Frames(1);
    EXPECT_EQ(window->GetParent(), director->GetBaseSprite());
    EXPECT_EQ(window->GetPriority(), 100);
    EXPECT_EQ(director->GetPageWait().waitMs, 0);
}

// A request posted while the page already waits for its click: taken by
// the wait at once, the wait cursor hidden while it runs and shown again.
TEST_F(PageWait, ARequestPostedDuringTheClickWaitIsTakenThere) {
    player->RegisterRequest("probe", CreateCallBackProc(+[](const char*, const char*, IGScPlayer*) {
                                         return KEST_SC_SEQ_CONTINUE;
                                     }).get());
    director->ReadPageWaitMode(Page());
    window->SetText("abc");
    const int start = app->frames;
    int ran_after = -1;
    app->before_frame = [&](int f) {
        if (f - start == 10) {
            // A failed ASSERT leaves only this lambda: the request is then never posted, but the
            // wait still ends at frame 30.
            ASSERT_TRUE(window->cursor) << "the page waits for its click";
            player->PostRequest("probe", nullptr);
        }
        // The hook runs before the frame, so a request taken during frame 10 is first seen here at
        // 11. That is why 10 and 11 both pass below.
        if (ran_after < 0 && !player->ran.empty()) ran_after = f - start;
        if (f - start >= 30) director->EndPageWait();
    };
    bool raised = false;
    // Cleared after SetText, so the log holds only what the wait itself does to the window.
    window->log.clear();
    EXPECT_EQ(director->RunPageWait("abc", &raised), KEST_SC_SEQ_CONTINUE);
    app->before_frame = nullptr;
    EXPECT_EQ(player->ran, std::vector<std::string>{"probe"});
    EXPECT_GE(ran_after, 10);
    EXPECT_LE(ran_after, 11);
    EXPECT_EQ(window->log, (std::vector<std::string>{"cursor:on", "cursor:off", "cursor:on"}));
    EXPECT_EQ(player->GetPendingRequest(), nullptr);
}

// With level 1 requested, "page" (limit 6) and "p,false" (limit 1) both allow a level of 1 and cut
// the reveal short. "w" and "a" have limit 0, so their reveal runs its full 1000 ms.
TEST_F(PageWait, SkippingEndsTheRevealAtOnce) {
    window->reveal_ms = 1000;
    player->skip_level = 1;
    struct Case {
        const char* flag;
        bool skipped;
    } cases[] = {{"page", true}, {"p,false", true}, {"w", false}, {"a", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flag);
        Page()->GetString("page_setting/page_skip/pageflag")->SetValue(c.flag);
        window->StartEffect("text_effect");
        const int start = clock->total_;
        bool by_itself = false;
        Wait(20, &by_itself);
        EXPECT_FALSE(window->IsEffectRunning());
        // The wait is ended after 20 frames (320 ms) once the reveal is over.
        EXPECT_EQ(clock->total_ - start < 1000, c.skipped) << clock->total_ - start << " ms";
    }
}

TEST_F(PageWait, TheWindowFadesQuadratically) {
    std::vector<int> alphas;
    // Sampled before each frame, so the first entry predates the fade's first step and entry n
    // belongs to t = 16 x (n - 1).
    app->before_frame = [&](int) { alphas.push_back(window->GetAlpha()); };
    ASSERT_TRUE(window->IsVisible());
    director->FadeTextWindow(false, 160);
    EXPECT_TRUE(alphas.empty()) << "already shown";
    director->FadeTextWindow(true, 160);
    EXPECT_FALSE(window->IsVisible());
    // 255 x ((160 - t) / 160)^2 at t = 0, 16, 32, ...
    ASSERT_GE(alphas.size(), 4u);
    EXPECT_EQ(alphas[1], 255);
    // At t = 16 the factor is (144 / 160)^2 = 0.81, and 206.55 is cut to 206.
    EXPECT_EQ(alphas[2], int(255 * 0.81f));
    EXPECT_EQ(alphas.back(), 0);
    alphas.clear();
    director->FadeTextWindow(false, 160);
    EXPECT_TRUE(window->IsVisible());
    EXPECT_EQ(window->GetAlpha(), 255);
    ASSERT_GE(alphas.size(), 4u);
    EXPECT_LT(alphas[2], alphas[3]);
    // At once: no frames.
    alphas.clear();
    director->FadeTextWindow(true, 0);
    EXPECT_FALSE(window->IsVisible());
    EXPECT_TRUE(alphas.empty());
}

}  // namespace
