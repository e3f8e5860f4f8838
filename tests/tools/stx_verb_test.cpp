// brumetool's stx verb: character-picture files made from an info tree and
// the pictures beside it, read back and composed.
#include <filesystem>
#include <vector>

#include "platform/png_file.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// The staging tests' data, beside this folder's.
const std::string kFixtures =
    (std::filesystem::path(BRUME_TEST_DATA).parent_path().parent_path() / "staging" / "data").string();

// Two clothes, a still face 0 and a two-frame face 1 on base 0.
const char kDesc[] =
    "+ \"info\"\n"
    "      + \"StxInfo\"\n"
    "            longs \"rect\" 0 0 40 40\n"
    "            + \"face\"\n"
    "                  long \"0\" 0\n"
    "                  long \"1\" 0\n"
    "            + \"base\"\n"
    "                  + \"0\"\n"
    "                        + \"cloth\"\n"
    "                              strings \"a\" \"body\"\n"
    "                              strings \"b\" \"body\"\n"
    "                        + \"face\"\n"
    "                              strings \"0\" \"f0\"\n"
    "                              strings \"1\" \"f0\" \"f1\"\n"
    "      + \"LayerInfo\"\n"
    "            + \"body\"\n"
    "                  + \"0\"\n"
    "                        string \"filename\" \"pic/body.png\"\n"
    "                        longs \"rect\" 5 5 25 35\n"
    "            + \"f0\"\n"
    "                  + \"0\"\n"
    "                        string \"filename\" \"f.png\"\n"
    "                        longs \"rect\" 10 10 14 14\n"
    "                        string \"option\" \"eye\"\n"
    "            + \"f1\"\n"
    "                  + \"0\"\n"
    "                        string \"filename\" \"f.png\"\n"
    "                        longs \"rect\" 10 10 14 14\n";

// Holds what the tests below share: the two pictures that kDesc names, and edited copies of kDesc.
// googletest builds a new fixture for each test, so each test that packs from the scratch folder
// calls Pictures() itself first.
class StxVerb : public DataVerbs {
protected:
    // The sizes follow the rects in kDesc: 5 5 25 35 gives 20 x 30 for the body, and 10 10 14 14
    // gives 4 x 4 for the face. Change one with the other. The small picture reuses the start of
    // the 600-pixel buffer.
    void Pictures() {
        std::vector<uint32_t> px(20 * 30, 0xFF2040C0u);
        std::filesystem::create_directories(dir_ / "pic");
        ASSERT_TRUE(platform::SavePng((dir_ / "pic/body.png").string(), 20, 30, px.data(), 20, true));
        ASSERT_TRUE(platform::SavePng((dir_ / "f.png").string(), 4, 4, px.data(), 4, true));
    }
    // Returns kDesc with the first match of `from` replaced; an empty `to` deletes it, and an
    // empty `from` leaves the text as it is. `from` must occur in kDesc, since replace() throws
    // std::out_of_range when given npos.
    std::string Desc(const std::string& from, const std::string& to) {
        std::string d = kDesc;
        if (!from.empty()) d.replace(d.find(from), from.size(), to);
        return d;
    }
};

TEST_F(StxVerb, MakeThenInfoComposesEveryFace) {
    Pictures();
    Write("x.txt", kDesc);
    ToolRun made = Tool("stx make " + P("x.txt") + " " + P("x.stx"));
    ASSERT_EQ(made.status, 0) << Err();
    // Three layers name only two files: f0 and f1 share f.png, which is counted once.
    EXPECT_NE(made.out.find("2 pictures packed"), std::string::npos) << made.out;
    ToolRun info = Tool("stx info " + P("x.stx"));
    ASSERT_EQ(info.status, 0) << Err();
    // Face 0 lists f0 alone, so its line must end right after the option. Face 1 lists f0 and f1,
    // hence "2 frames"; its option comes from f0, as f1 has none.
    for (const char* line : {"frame 0 0 40 40", "PIC/BODY.PNG", "F.PNG", "INFO",
                             "body/0: pic/body.png, 20 x 30 at 5 5 25 35",
                             "cloth a face 0: base 20 x 30 at 5 5 25 35, option \"eye\"\n",
                             "cloth b face 1: base 20 x 30 at 5 5 25 35, 2 frames, option \"eye\""})
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
    // The archive verb reads it too.
    EXPECT_EQ(Tool("arc list " + P("x.stx")).status, 0);
}

TEST_F(StxVerb, RefusesBadDescriptionsAndFiles) {
    Pictures();
    Write("nostx.txt", Desc("StxInfo", "Other"));
    // Only f0's filename changes, being the first match; f1 still names f.png.
    Write("missing.txt", Desc("\"f.png\"", "\"g.png\""));
    // Drops face 1's frames under base 0 while the "face" list above still declares face 1.
    Write("nolist.txt", Desc("                              strings \"1\" \"f0\" \"f1\"\n", ""));
    // The description here is the unchanged kDesc, so only the picture bytes can cause the
    // refusal.
    Write("notpic/pic/body.png", "not a picture");
    Write("notpic/f.png", "nor this");
    Write("notpic/x.txt", kDesc);
    EXPECT_EQ(Tool("stx make " + P("nostx.txt") + " " + P("o.stx")).status, 1);
    EXPECT_EQ(Tool("stx make " + P("missing.txt") + " " + P("o.stx")).status, 1);
    // Each Tool() run overwrites the captured stderr, so Err() has to be read before the next run.
    EXPECT_NE(Err().find("g.png: cannot be read"), std::string::npos) << Err();
    EXPECT_EQ(Tool("stx make " + P("nolist.txt") + " " + P("o.stx")).status, 1);
    EXPECT_NE(Err().find("cloth a face 1 cannot be composed"), std::string::npos) << Err();
    EXPECT_EQ(Tool("stx make " + P("notpic/x.txt") + " " + P("o.stx")).status, 1);
    EXPECT_NE(Err().find("not a picture"), std::string::npos) << Err();
    // Wrong usage gives 2, where bad input gives 1. x.txt is not written yet, so the missing OUT
    // is reported ahead of the missing file.
    EXPECT_EQ(Tool("stx make " + P("x.txt")).status, 2);
    EXPECT_EQ(Tool("stx frob").status, 2);
    EXPECT_EQ(Tool("stx --help").status, 0);

    Write("x.txt", kDesc);
    ASSERT_EQ(Tool("stx make " + P("x.txt") + " " + P("x.stx")).status, 0) << Err();
    const std::string file = Read("x.stx");
    Write("cut.stx", file.substr(0, file.size() / 2));
    EXPECT_EQ(Tool("stx info " + P("cut.stx")).status, 1);
    Write("junk.stx", "KestArchiveData2.1 and nothing else");
    EXPECT_EQ(Tool("stx info " + P("junk.stx")).status, 1);
    EXPECT_EQ(Tool("stx info " + P("none.stx")).status, 1);
}

// The test data's character files are what the tool makes of their
// descriptions.
TEST_F(StxVerb, CommittedFixturesMatchTheirDescriptions) {
    for (const char* name : {"x", "l_x"}) {
        const std::string out = (dir_ / (std::string(name) + ".stx")).string();
        // Quoted by hand because P() only builds paths inside the scratch folder.
        ASSERT_EQ(Tool("stx make '" + kFixtures + "/stx/" + name + ".txt' '" + out + "'").status, 0) << Err();
        // Compared byte for byte, so a change in what the tool packs means remaking both committed
        // files.
        EXPECT_EQ(ReadPath(out), ReadPath(kFixtures + "/pic/st/" + name + ".stx")) << name;
    }
}

}  // namespace
