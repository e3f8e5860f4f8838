/*
 * Checks a resource tracker that counts creations and releases by id and, when its last reference
 * goes, writes the ids still live as an array text to the debug output and their number to a
 * message box. The fixture swaps in its own hooks, so both the final report and the faults of
 * single creations and releases land in one list of boxes, in order of arrival. The count follows
 * the calls and the array follows the distinct ids, so the two can differ. A test ends the tracker
 * with Release and then compares the captured texts.
 */
#include "core/if_debug.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diag.h"
#include "core/diag_hooks.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "platform/window_system.h"

namespace {

// Shift-JIS texts of the tracker's reports.
const std::string kCaptionAbnormal = "\x88\xd9\x8f\xed";  // 異常
const std::string kCaptionError = "\x83\x47\x83\x89\x81\x5b";  // エラー
const std::string kDoubleCreate =
    "\x83\x8a\x83\x5c\x81\x5b\x83\x58\x8e\xe6\x82\xe8\x88\xb5\x82\xa2\x88\xd9\x8f\xed"
    "\x81\x69\x90\xb6\x90\xac\x8e\x9e\x81\x6a";  // リソース取り扱い異常（生成時）
const std::string kBadRelease =
    "\x83\x8a\x83\x5c\x81\x5b\x83\x58\x8e\xe6\x82\xe8\x88\xb5\x82\xa2\x88\xd9\x8f\xed"
    "\x81\x69\x8a\x4a\x95\xfa\x8e\x9e\x81\x6a";  // リソース取り扱い異常（開放時）

// Holds copies, so the texts can be compared after the callback that delivered them has returned.
struct Box {
    std::string text, caption;
    unsigned flags;
};

struct Capture {
    // Filled by two sources, the diagnostic hook (final report) and the platform's handler
    // (faults), so a test that wants only one must clear or silence the other.
    std::vector<Box> boxes;
    std::string debug;
    // The hook lambdas capture nothing and find the running test's record through this pointer,
    // which is set only between SetUp and TearDown.
    static inline Capture* current = nullptr;
};

class IfDebugTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hooks are global; the copy is taken before the first change so that TearDown can put
        // them back for the next test.
        saved_ = GetDiagHooks();
        Capture::current = &cap_;
        GetDiagHooks().message_box = [](const char* text, const char* caption, unsigned flags) {
            Capture::current->boxes.push_back({text, caption, flags});
            return 1;
        };
        GetDiagHooks().debug_output = [](const char* text) { Capture::current->debug += text; };
        // The faults of creation and release go through the error channel.
        platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
            Capture::current->boxes.push_back({r.text, r.caption, r.type});
            return IDOK;
        });
    }
    void TearDown() override {
        platform::SetMessageBoxHandler(nullptr);
        GetDiagHooks() = saved_;
        // Cleared last, once no hook of this fixture is installed that would still follow the
        // pointer.
        Capture::current = nullptr;
    }
    // A tracker that reports when the test lets it go.
    static KestIfDebug* NewTracker() {
        auto* t = new KestIfDebug();
        // The one reference the test owns. Its Release triggers the report, so t must not be used
        // afterwards.
        t->AddRef();
        return t;
    }
    Capture cap_;
    KestDiagHooks saved_;
};

TEST_F(IfDebugTest, LeakReportListsLiveIdsAsAnArray) {
    KestIfDebug* t = NewTracker();
    t->OnCreate(300);
    t->OnCreate(5);
    t->OnCreate(77);
    t->OnRelease(77);
    EXPECT_TRUE(cap_.boxes.empty());
    t->Release();
    // 300 is 0x12c. The ids come out in ascending order although 300 was created before 5, and 77
    // is gone with its release.
    EXPECT_EQ(cap_.debug, "DWORD breakpoint[]={\n0x00000005,0x0000012c,0 };\n");
    ASSERT_EQ(cap_.boxes.size(), 1u);
    EXPECT_EQ(cap_.boxes[0].text, "InterfaceResource Left:( 2 )");
    EXPECT_EQ(cap_.boxes[0].caption, kCaptionAbnormal);
    EXPECT_EQ(cap_.boxes[0].flags, 0u);  // OK button only
}

TEST_F(IfDebugTest, OneLiveResourceIsNotReported) {
    KestIfDebug* t = NewTracker();
    t->OnCreate(1);
    t->OnCreate(2);
    t->OnRelease(2);
    // Two creations less one release leave a count of 1, which stays silent; the test above shows
    // that 2 is reported.
    t->Release();
    EXPECT_EQ(cap_.debug, "");
    EXPECT_TRUE(cap_.boxes.empty());
}

TEST_F(IfDebugTest, LineBreakAfterEveryTenthId) {
    struct Case {
        unsigned count;
        std::string tail;
    } cases[] = {
        {10, "0x0000000a,\n0 };\n"},
        {11, "0x0000000a,\n0x0000000b,0 };\n"},
        {20, "0x00000014,\n0 };\n"},
    };
    for (const Case& c : cases) {
        // The assignment empties the record between cases, and Capture::current still points at
        // the same object.
        cap_ = Capture();
        KestIfDebug* t = NewTracker();
        for (unsigned id = 1; id <= c.count; ++id) t->OnCreate(id);
        t->Release();
        size_t breaks = 0;
        for (char ch : cap_.debug) breaks += ch == '\n';
        // One break follows the opening brace and one the closing line, plus one per full ten ids:
        // 11 ids give 3, 20 ids give 4.
        EXPECT_EQ(breaks, 2 + c.count / 10) << c.count;
        EXPECT_EQ(cap_.debug.substr(cap_.debug.size() - c.tail.size()), c.tail) << c.count;
        EXPECT_NE(cap_.debug.find("0x00000009,0x0000000a,\n"), std::string::npos) << c.count;
    }
}

TEST_F(IfDebugTest, IdZeroIsListedLikeAnyOther) {
    KestIfDebug* t = NewTracker();
    t->OnCreate(0);
    // The two ends of the unsigned range: 0 is not taken for an empty entry, and 0xffffffff sorts
    // last, not as a negative number.
    t->OnCreate(0xFFFFFFFFu);
    t->Release();
    EXPECT_EQ(cap_.debug, "DWORD breakpoint[]={\n0x00000000,0xffffffff,0 };\n");
}

TEST_F(IfDebugTest, DoubleCreateAndUnknownReleaseAreReportedAndStillCounted) {
    KestIfDebug* t = NewTracker();
    t->OnCreate(7);
    t->OnCreate(7);
    ASSERT_EQ(cap_.boxes.size(), 1u);
    EXPECT_EQ(cap_.boxes[0].text, kDoubleCreate);
    EXPECT_EQ(cap_.boxes[0].caption, kCaptionError);
    // Two creations of the same id count as 2, so the three releases below bring the count to -1.
    EXPECT_EQ(t->LiveCount(), 2);

    t->OnRelease(9);  // never created
    t->OnRelease(7);
    t->OnRelease(7);  // released already
    ASSERT_EQ(cap_.boxes.size(), 3u);
    EXPECT_EQ(cap_.boxes[1].text, kBadRelease);
    EXPECT_EQ(cap_.boxes[2].text, kBadRelease);
    EXPECT_EQ(cap_.boxes[2].caption, kCaptionError);
    EXPECT_EQ(t->LiveCount(), -1);

    // Created again after its release: fine.
    t->OnCreate(7);
    EXPECT_EQ(cap_.boxes.size(), 3u);
    // The last creation raised the count from -1 to 0, so the end of the tracker adds neither text
    // nor box.
    t->Release();
    EXPECT_EQ(cap_.debug, "");
    EXPECT_EQ(cap_.boxes.size(), 3u);
}

TEST_F(IfDebugTest, FaultReportsFollowTheErrorChannelsSwitch) {
    KestIfDebug* t = NewTracker();
    // The switch is global and must be on again before the test ends. Only the boxes stop: two
    // creations and one release still give a count of 1.
    ErrorBox().enabled = false;
    t->OnCreate(7);
    t->OnCreate(7);
    t->OnRelease(8);
    ErrorBox().enabled = true;
    EXPECT_TRUE(cap_.boxes.empty());
    EXPECT_EQ(t->LiveCount(), 1);
    t->OnRelease(8);
    ASSERT_EQ(cap_.boxes.size(), 1u);
    EXPECT_EQ(cap_.boxes[0].caption, ErrorBox().caption);
    t->Release();
}

TEST_F(IfDebugTest, BoxShowsTheLiveCountNotTheListedIds) {
    KestIfDebug* t = NewTracker();
    for (int i = 0; i < 3; ++i) t->OnCreate(4);
    t->OnCreate(6);
    // Drops the boxes of the two repeated creations of 4, leaving the final report alone in the
    // list.
    cap_.boxes.clear();
    t->Release();
    EXPECT_EQ(cap_.debug, "DWORD breakpoint[]={\n0x00000004,0x00000006,0 };\n");
    ASSERT_EQ(cap_.boxes.size(), 1u);
    // 3 + 1 creations make 4, while the array above names each id once.
    EXPECT_EQ(cap_.boxes[0].text, "InterfaceResource Left:( 4 )");
}

TEST_F(IfDebugTest, LargeLiveCountReachesTheBoxWhole) {
    GetDiagHooks().message_box = [](const char* text, const char* caption, unsigned flags) {
        // Only the final report matters here; skip the double-creation boxes.
        if (std::string(text).rfind("InterfaceResource", 0) == 0) Capture::current->boxes.push_back({text, caption, flags});
        return 1;
    };
    KestIfDebug* t = NewTracker();
    ErrorBox().enabled = false;  // the double-creation boxes
    // The first creation is in order; the other 99,999 are faults that would each ask for a box.
    for (int i = 0; i < 100000; ++i) t->OnCreate(42);
    ErrorBox().enabled = true;
    t->Release();
    ASSERT_EQ(cap_.boxes.size(), 1u);
    EXPECT_EQ(cap_.boxes[0].text, "InterfaceResource Left:( 100000 )");
}

TEST_F(IfDebugTest, WatchedIdsAreTracedOnly) {
    KestIfDebug* t = NewTracker();
    const unsigned watch[] = {3, 5, 0, 8};
    t->SetWatchList(watch);
    t->OnCreate(5);  // trace channel: dropped
    t->OnCreate(8);
    t->SetWatchList(nullptr);
    EXPECT_TRUE(cap_.boxes.empty());
    // Watched ids are counted and listed like others; watching only adds a trace, not a box.
    EXPECT_EQ(t->LiveCount(), 2);
    t->Release();
    EXPECT_EQ(cap_.debug, "DWORD breakpoint[]={\n0x00000005,0x00000008,0 };\n");
}

// Published object whose death is logged next to the report.
std::vector<std::string>* g_order = nullptr;
// The destructor writes through g_order, so the pointer must be set for as long as such an object
// lives.
class Noted final : public kest_unknown<IUnknown> {
public:
    ~Noted() override { g_order->push_back("published gone"); }
};

TEST_F(IfDebugTest, RegistryTrackerReportsAfterPublishedObjectsAreGone) {
    std::vector<std::string> order;
    g_order = &order;
    GetDiagHooks().message_box = [](const char* text, const char*, unsigned) {
        g_order->push_back(text);
        return 1;
    };
    ASSERT_EQ(CreateInterfaceManager(), S_OK);
    IGInterfaceMng* m = GetInterfaceManager();
    IGIfDebug* t = m->GetIfDebug();
    ASSERT_NE(t, nullptr);
    // The same tracker through the key and through the singleton.
    ref_ptr<IUnknown> by_key;
    ASSERT_EQ(m->GetInterface(KEY_IfDebug, by_key.out_ptr()), S_OK);
    EXPECT_EQ(by_key.get(), static_cast<IUnknown*>(t));
    EXPECT_EQ(KestIfSingleton<IGIfDebug>::GetSingleton(KEY_IfDebug), t);
    // A reference kept here would hold the tracker beyond the manager's end, and its report would
    // come too late for the checks.
    by_key.reset();
    // The test keeps no reference of its own, so the object dies when the registry lets go of it.
    m->SetInterface(MakeGUID("{3D3D3D3D-0000-0000-0000-000000000001}"), new Noted());
    t->OnCreate(1);
    t->OnCreate(2);
    ReleaseInterfaceManager();
    g_order = nullptr;
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "published gone");
    EXPECT_EQ(order[1], "InterfaceResource Left:( 2 )");
}

}  // namespace
