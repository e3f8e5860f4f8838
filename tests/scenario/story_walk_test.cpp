// End to end: a project with a start label is loaded from its folder and a
// director that prints every page walks the story to its end as text.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // A page with an empty name is narration and prints its text alone, while a page with a name
    // prints the name and then the text in corner brackets, so A and B come out as A「B」. The
    // brackets go through SJIS because the page strings and the collected output are Shift-JIS.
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
    // Every command is written out before it is acted on, so "$end" shows up in the transcript
    // too. A line reads "> " and the name, then each parameter after a space.
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override {
        const std::string name = page->GetString("sequence/command")->GetValue();
        IGCDBDataStringArray* params = page->GetStringArray("sequence/param");
        out += "> " + name;
        for (int i = 0; i < params->GetCount(); ++i) out += std::string(" ") + params->GetValue(i);
        out += "\n";
        // The first parameter of "$end" is stored in the system tree because the test reads it
        // there once Run has returned. The EXIT result is what ends the walk; every other command
        // gives CONTINUE.
        if (name == "$end") {
            player->GetSystemCDB()->GetString("exit/code")->SetValue(params->GetValue(0));
            return KEST_SC_SEQ_EXIT;
        }
        return KEST_SC_SEQ_CONTINUE;
    }

    std::string out;  // Shift-JIS
};

// Sums up the page node as the staging reads it: where the row stands, the
// background, stand 0, music, voice and the effect lines.
class PageCheckingDirector final : public NullDirector {
public:
    // Builds one line for each page from sections in a fixed order, parted by " | ". Values that
    // are not found print as "-", so a missing node changes the line instead of stopping the walk.
    KEST_SC_SEQ_RESULT RunPage() override {
        IGCDBNode* page = player->GetPageCDB();
        std::string line = Text(page, "exec_ptr/label") + ":" + Num(page, "exec_ptr/lineno");
        line += " | bg " + Num(page, "plane/bg/no") + " " + Items(page, "plane/bg/plane_info/pos") + " x" +
                Items(page, "plane/bg/plane_info/zoom") + " a" + Num(page, "plane/bg/plane_info/alpha");
        // A stand counts as present as soon as it has a "name" string, even an empty one. That is
        // why chapter1:2 prints "st0 -" but chapter1:3, whose name is empty, prints "st0
        // /default/-.-@0,0:255".
        IGCDBNode* st = page->FindNode("plane/stand/0");
        if (st && st->FindDataString("name")) {
            line += " | st0 " + Text(st, "name") + "/" + Text(st, "cloth") + "/" + Num(st, "face") + "." +
                    Num(st, "manpu") + "@" + Items(st, "plane_info/pos") + ":" + Num(st, "plane_info/alpha");
        } else {
            line += " | st0 -";
        }
        line += " | music " + Num(page, "music/no") + "/" + Num(page, "music/volume") + "/" + Num(page, "music/from");
        line += " | voice " + Text(page, "text/voice") + "/" + Num(page, "page_setting/voice_setting/volume");
        line += " | fx";
        // Effect lines are numbered from 0 without gaps, so the first index that is not found ends
        // the list. The number printed after "#" is the uid, not this index: greet:10 has entries
        // 0 and 1 with the uids 1 and 2.
        for (int i = 0;; ++i) {
            IGCDBNode* fx = page->FindNode(("effect/line/" + std::to_string(i)).c_str());
            if (!fx) break;
            line += " " + Text(fx, "command") + "#" + Num(fx, "uid") + "@" + Text(fx, "sys/label") + "/" +
                    Num(fx, "sys/stack_level");
        }
        // Converted here because the expected lines in the test are UTF-8 literals.
        pages.push_back(platform::SjisToUtf8(line));
        return KEST_SC_SEQ_CONTINUE;
    }
    KEST_SC_SEQ_RESULT ExecCommand(IGCDBNode* page) override {
        if (std::string(page->GetString("sequence/command")->GetValue()) != "$end") return KEST_SC_SEQ_CONTINUE;
        return KEST_SC_SEQ_EXIT;
    }

    std::vector<std::string> pages;  // UTF-8

private:
    // A missing string gives "-" and an empty one gives nothing, which keeps the two apart in the
    // printed line.
    static std::string Text(IGCDBNode* n, const char* path) {
        IGCDBDataString* v = n->FindDataString(path);
        return v ? v->GetValue() : "-";
    }
    static std::string Num(IGCDBNode* n, const char* path) {
        IGCDBDataLong* v = n->FindDataLong(path);
        return v ? std::to_string(v->GetValue()) : "-";
    }
    // The cast gives null for a missing entry as well as for data of another type, and both print
    // "-". The items are joined with commas, so a position of 200 and 0 reads "200,0".
    static std::string Items(IGCDBNode* n, const char* path) {
        auto* a = dynamic_cast<IGCDBDataLongArray*>(n->FindData(path));
        if (!a) return "-";
        std::string out;
        for (int i = 0; i < a->GetCount(); ++i) out += (i ? "," : "") + std::to_string(a->GetValue(i));
        return out;
    }
};

using StoryWalk = ScenarioTest;

// The player has to be initialised on the folder and reset to a label before Run. The director
// keeps its own output, so it is read after Run has ended.
TEST_F(StoryWalk, StartLabelToTheEndAsText) {
    const std::string folder = std::string(BRUME_TEST_DATA) + "/story";
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(folder).get(), true), S_OK);
    EXPECT_TRUE(boxes_.empty());
    ASSERT_EQ(player->Reset("Brume_start"), S_OK);
    ref_ptr<PrintingDirector> director(new PrintingDirector());
    ASSERT_EQ(player->Run(director.get()), S_OK);

    std::ifstream golden(folder + "/transcript.txt", std::ios::binary);
    // Read in binary, so line ends count in the comparison. If the file cannot be opened the
    // expected text stays empty and the comparison fails against any output.
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(platform::SjisToUtf8(director->out), want.str());
    // Ending through "$end" must leave no frame on the call stack, and the code the director
    // stored must still be in the system tree.
    EXPECT_TRUE(player->IsStackEmpty());
    EXPECT_STREQ(player->GetSystemCDB()->GetString("exit/code")->GetValue(), "clear");
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace

namespace {

TEST_F(StoryWalk, EveryPageNodeCarriesItsRow) {
    const std::string folder = std::string(BRUME_TEST_DATA) + "/story";
    ref_ptr<KestScenario> player = NewPlayer();
    ASSERT_EQ(player->Initialize(Settings(folder).get(), true), S_OK);
    ASSERT_EQ(player->Reset("Brume_start"), S_OK);
    ref_ptr<PageCheckingDirector> director(new PageCheckingDirector());
    ASSERT_EQ(player->Run(director.get()), S_OK);
    // In "fade#0@Brume_start/1" the command is fade, its uid 0, its label Brume_start and its
    // stack level 1. The uids run on from page to page (0, then 1 and 2), and the lines from greet
    // stand at level 2. Two entries share Brume_start:4, so one line number can give more than one
    // page.
    const std::vector<std::string> want = {
        "Brume_start:3 | bg 1 0,0 x4096,4096 a255 | st0 - | music 3/0/0 | voice -/- | fx fade#0@Brume_start/1",
        // The costume is recorded from the name cell.
        "Brume_start:4 | bg 1 0,0 x4096,4096 a255 | st0 美咲/制服/1.0@200,0:255 | music 3/0/0 | voice v001/- | fx",
        // "↓": the same face as the page before.
        "Brume_start:4 | bg 1 0,0 x4096,4096 a255 | st0 美咲/制服/1.0@200,0:255 | music 3/0/0 | voice v002/-200 | fx",
        "greet:10 | bg 2 0,0 x6144,6144 a255 | st0 先生/default/3.0@400,10:128 | music 3/0/0 | voice -/- "
        "| fx shake#1@greet/2 flash#2@greet/2",
        "Brume_start.after:7 | bg 2 0,0 x6144,6144 a255 | st0 美咲/制服/2.1@0,0:255 | music 3/-500/0 "
        "| voice v003/- | fx",
        "chapter1:2 | bg 5 0,0 x6144,6144 a255 | st0 - | music 7/0/0 | voice -/- | fx",
        // "↓" after an empty slot empties the stand.
        "chapter1:3 | bg 5 0,0 x6144,6144 a255 | st0 /default/-.-@0,0:255 | music 7/0/0 | voice -/- | fx",
    };
    // Comparing the whole list also checks how many pages were run and in which order.
    EXPECT_EQ(director->pages, want);
    EXPECT_TRUE(boxes_.empty());
}

}  // namespace
