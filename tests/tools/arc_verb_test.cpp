// brumetool's arc verb, run as the program itself on a scratch folder.
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

// Runs the arc verb as a user would and checks exit status, printed text and the files left on
// disk. One test covers help and usage errors, one packs a folder, lists it and extracts it again,
// and one feeds in clashing names, absent paths and damaged archives. Names are stored with their
// ASCII letters in capitals, so the tests write lower case and look for upper case afterwards.
const char* const kVerbs[] = {"arc"};

TEST_F(DataVerbs, HelpAndBadUsage) {
    for (const char* verb : kVerbs) {
        ToolRun r = Tool(std::string(verb) + " --help");
        EXPECT_EQ(r.status, 0) << verb;
        EXPECT_NE(r.out.find("usage: brumetool"), std::string::npos) << verb;
    }
    ToolRun all = Tool("--help");
    for (const char* verb : kVerbs) EXPECT_NE(all.out.find(verb), std::string::npos);

    // Wrong words and wrong argument counts, too few or too many. None of the named paths exists,
    // yet the status must be 2, so usage is judged before any file is opened.
    const char* bad[] = {"arc", "arc frob x", "arc pack onlyone", "arc list", "arc extract a", "arc list a b"};
    for (const char* args : bad) {
        ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_NE(Err().find("usage:"), std::string::npos) << args;
    }
}

TEST_F(DataVerbs, ArchiveRoundTrip) {
    Write("in/scenario/a.csv", "1,2,3\r\n");
    Write("in/b.txt", "");
    // 200003 bytes under a name outside ASCII; the marker at the end shows a copy that stops
    // early.
    Write("in/日本語/名前.txt", std::string(200000, 'x') + "end");
    ToolRun pack = Tool("arc pack " + P("in") + " " + P("out.dat"));
    ASSERT_EQ(pack.status, 0) << Err();
    EXPECT_EQ(Read("out.dat").substr(0, 18), "KestArchiveData2.1");

    ToolRun list = Tool("arc list " + P("out.dat"));
    ASSERT_EQ(list.status, 0) << Err();
    EXPECT_NE(list.out.find("SCENARIO/A.CSV"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find("B.TXT"), std::string::npos);
    EXPECT_NE(list.out.find("日本語/名前.TXT"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("archive_version"), std::string::npos);

    ToolRun ex = Tool("arc extract " + P("out.dat") + " " + P("back"));
    ASSERT_EQ(ex.status, 0) << Err();
    EXPECT_EQ(Read("back/SCENARIO/A.CSV"), "1,2,3\r\n");
    // Existence is checked apart from the contents, so that an empty file is known to have been
    // written out.
    EXPECT_TRUE(fs::exists(dir_ / "back/B.TXT"));
    EXPECT_EQ(Read("back/B.TXT"), "");
    EXPECT_EQ(Read("back/日本語/名前.TXT"), std::string(200000, 'x') + "end");

    // Packing a folder that holds the archive being written leaves it out.
    ToolRun self = Tool("arc pack " + P("in") + " " + P("in/self.dat"));
    ASSERT_EQ(self.status, 0) << Err();
    ToolRun l2 = Tool("arc list " + P("in/self.dat"));
    EXPECT_EQ(l2.out.find("SELF.DAT"), std::string::npos) << l2.out;
}

TEST_F(DataVerbs, ArchiveBadData) {
    Write("case/a.txt", "1");
    // Two files where the file system tells case apart, but both would be stored as A.TXT.
    Write("case/A.TXT", "2");
    ToolRun clash = Tool("arc pack " + P("case") + " " + P("c.dat"));
    EXPECT_EQ(clash.status, 1);
    EXPECT_NE(Err().find("differ only in case"), std::string::npos) << Err();

    EXPECT_EQ(Tool("arc pack " + P("nofolder") + " " + P("x.dat")).status, 1);
    Write("junk.dat", "this is not an archive at all, not even close to ninety-two bytes long");
    EXPECT_EQ(Tool("arc list " + P("junk.dat")).status, 1);
    EXPECT_NE(Err().find("not a readable archive"), std::string::npos) << Err();
    EXPECT_EQ(Tool("arc list " + P("missing.dat")).status, 1);

    // An entry whose record points past the file's end.
    Write("ok/e.txt", "entry bytes");
    ASSERT_EQ(Tool("arc pack " + P("ok") + " " + P("ok.dat")).status, 0);
    std::string arc = Read("ok.dat");
    size_t at = arc.find("E.TXT");
    ASSERT_NE(at, std::string::npos);
    // Its record's offset field is the last 4 of the 16 bytes before the
    // 64 zero bytes at the end of the data block.
    size_t rec = arc.size() - 76;
    // This is the field's last byte, at size - 65. Read as little-endian it is the highest, so the
    // offset becomes at least 0x7F000000, far beyond this small file.
    arc[rec + 8 + 3] = '\x7f';
    Write("bad.dat", arc);
    EXPECT_EQ(Tool("arc extract " + P("bad.dat") + " " + P("bad")).status, 1);
    EXPECT_NE(Err().find("E.TXT"), std::string::npos) << Err();
}

}  // namespace
