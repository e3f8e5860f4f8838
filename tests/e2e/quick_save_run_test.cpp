// The quick save and load of the demo story in the real program, posted
// as requests by the replay script (a scripted run registers the
// director's quick save and load under "save_test" and "load_test"): a
// game saved on a page and read on is loaded back onto that page; a
// damaged quick save shows the load-failure box for its three seconds,
// then the title, and neither the damaged file nor the read marks of the
// global save are lost.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/app_class.h"
#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "e2e/support/global_save.h"
#include "e2e/support/replay.h"
#include "scenario/sc_player.h"
#include "store/cdb_node.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrame = 40;  // nothing here is timed finer

class QuickSaveRun : public e2e::Replay {
protected:
    // Not black: some channel above the faintest grey.
    static bool Lit(uint32_t p) { return (p & 0xFF) > 12 || ((p >> 8) & 0xFF) > 12 || ((p >> 16) & 0xFF) > 12; }
    // The message box is up: its area in the middle of the screen is drawn
    // while the corner of the screen is black.
    bool BoxShown(const std::string& shot) {
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        if (!Frame(shot, w, h, px) || w != 800 || h != 600) return false;
        if (Lit(px[50 * 800 + 50])) return false;
        int lit = 0;
        for (int y = 215; y < 305; y += 3)
            for (int x = 200; x < 600; x += 3) lit += Lit(px[size_t(y) * 800 + size_t(x)]);
        return lit > 1000;
    }
    // The global save as the program reads it at start-up, through the
    // scenario player's own reader: the furthest line read under each
    // label, and the application's name.
    void ReadGlobalSave(std::map<std::string, int>* marks, std::string* app_name) {
        e2e::GlobalSavePlayer g;
        g.Start(dir_ / "save" / "data0000.sav", false);
        if (!g.player) return;
        IGScPlayer* player = g.player.get();
        IGCDBNode* global = player->GetGlobalCDB();
        IGCDBNode* labels = global ? global->FindNode("labels") : nullptr;
        if (labels) {
            KestCDBIter* it = labels->BeginData();
            while (IGCDBData* d = labels->NextData(it))
                if (auto* mark = dynamic_cast<IGCDBDataLong*>(d)) (*marks)[mark->GetName()] = mark->GetValue();
            labels->EndData(it);
        }
        IGCDBDataString* name = global ? global->FindDataString("app/name") : nullptr;
        *app_name = name ? name->GetValue() : "";
        player->Terminate();
    }
    // From the title (up by 10 s) into the story's second row: its text
    // shown in full by 17 s, two clicks read on to the third row, Nagi's
    // first line, whose text is all shown by 20 s.
    static void StartAndReadToTheSecondPage(e2e::Script& s) {
        s.At(10000).Shot("title").At(10400).Tap("Return");
        s.At(17000).Click(400, 300).At(17200).Click(400, 300);
    }
};

TEST_F(QuickSaveRun, TheLoadBringsBackTheSavedPage) {
    UseDemoData();
    UseDemoConfig();
    e2e::Script s(kFrame);
    StartAndReadToTheSecondPage(s);
    s.At(20400).Shot("saved").At(20600).Request("save_test");
    // A click reads on: the rule fade to the slope, whose text is up by 24 s.
    s.At(21400).Click(400, 300).At(24400).Shot("read_on");
    // The load ends the run, the scene fades out over a second and the
    // saved page is set up again with its transition, stand and text.
    s.At(24600).Request("load_test").At(30400).Shot("loaded").At(30500).Close();

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    ASSERT_TRUE(fs::exists(dir_ / "savetest.dat"));
    EXPECT_EQ(ReadText(dir_ / "savetest.dat").compare(0, 17, "SAVEDATA_Ver_2.00"), 0);
    // The page read on to is another scene: a different background.
    EXPECT_GT(Differing("saved", "read_on", 8), 100000);
    // The loaded page is the saved one; only the blinking wait cursor may
    // differ.
    EXPECT_LT(Differing("saved", "loaded", 8), 200);
}

TEST_F(QuickSaveRun, ADamagedSaveShowsTheBoxThenTheTitleAndLosesNothing) {
    UseDemoData();
    UseDemoConfig();
    // The header of a quick save, then nothing that reads as one.
    const std::string damaged =
        std::string("SAVEDATA_Ver_2.00 \r\nbrume") + std::string(40, '\0') + std::string(200, '\xA5');
    WriteText(dir_ / "savetest.dat", damaged);
    e2e::Script s(kFrame);
    StartAndReadToTheSecondPage(s);
    s.At(20600).Request("load_test");
    // The scene fades out over a second, then the box opens (300 ms),
    // stays 3000 ms and closes (200 ms); the title comes back after it.
    constexpr int kFrom = 21000, kTo = 27000, kStep = 200;
    for (int t = kFrom; t < kTo; t += kStep) s.At(t).Shot("b" + std::to_string(t));
    s.At(28000).Shot("title_again").At(28100).Close();

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    int first = -1, last = -1;
    for (int t = kFrom; t < kTo; t += kStep) {
        if (!BoxShown("b" + std::to_string(t))) continue;
        if (first < 0) first = t;
        EXPECT_TRUE(last < 0 || last == t - kStep) << "the box went and came back at " << t;
        last = t;
    }
    ASSERT_GE(first, 0) << "no load-failure box";
    EXPECT_GE(last - first, 3500 - 2 * kStep);
    EXPECT_LE(last - first, 3500);
    EXPECT_LT(Differing("title", "title_again", 8), 100) << "the title came back";

    EXPECT_EQ(ReadText(dir_ / "savetest.dat"), damaged) << "the damaged file is left as it was";
    std::map<std::string, int> marks;
    std::string app_name;
    ReadGlobalSave(&marks, &app_name);
    EXPECT_EQ(app_name, AppClass::kAppName) << "the global save still loads";
    // The story's first two pages (rows 2 and 3 under the start label)
    // were read before the load.
    ASSERT_EQ(marks.count("Brume_start"), 1u);
    EXPECT_GE(marks.at("Brume_start"), 3);
}

// A quick save that cannot be written (nothing can stand where its
// temporary file goes) tells the reader with the same box as a failed
// load, and the earlier quick save is kept.
TEST_F(QuickSaveRun, AQuickSaveNotMadeShowsTheBoxAndKeepsTheEarlierOne) {
    UseDemoData();
    UseDemoConfig();
    WriteText(dir_ / "savetest.dat", "an earlier quick save");
    fs::create_directory(dir_ / "savetest.dat.tmp");
    e2e::Script s(kFrame);
    StartAndReadToTheSecondPage(s);
    s.At(20400).Shot("page").At(20600).Request("save_test");
    constexpr int kFrom = 20800, kTo = 25200, kStep = 400;
    for (int t = kFrom; t < kTo; t += kStep) s.At(t).Shot("b" + std::to_string(t));
    s.At(26000).Close();

    ASSERT_EQ(Run(s.Text(), 120), 0) << ReadText(dir_ / "stderr.txt");
    int shown = 0;
    // The box covers the middle of the page.
    for (int t = kFrom; t < kTo; t += kStep)
        shown += Differing("page", "b" + std::to_string(t), 8, 200, 215, 600, 305) > 5000;
    EXPECT_GE(shown, 7) << "no box told that the quick save was not made";
    EXPECT_EQ(ReadText(dir_ / "savetest.dat"), "an earlier quick save");
    const std::string err = ReadText(dir_ / "stderr.txt");
    EXPECT_NE(err.find("the file \"savetest.dat\" could not be written (its temporary name savetest.dat.tmp is taken: "
                       "it is a folder)"),
              std::string::npos)
        << err;
}

}  // namespace
