// Every verb that writes a file, on a disk that fills up on the way (a
// file-size limit makes the writes fail as a full disk does, unprivileged):
// the old OUT is kept whole, no part of the new one is left, and the
// failure is told with its file and exit status 1.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/failing_writes.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

class FullDisk : public DataVerbs {
protected:
    // Bytes no packing shrinks, so that every OUT made of them is larger
    // than the limit.
    static std::string Noise(size_t n) {
        std::string s(n, '\0');
        uint32_t x = 2463534242u;
        for (char& c : s) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        return s;
    }
    // The files of the folder whose names end with ".tmp".
    std::vector<std::string> Leftovers(const fs::path& folder) {
        std::vector<std::string> found;
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.path().extension() == ".tmp") found.push_back(e.path().string());
        return found;
    }
};

TEST_F(FullDisk, NoVerbLeavesAPartOfItsOutOrLosesTheOldOne) {
    constexpr rlim_t kLimit = 2048;
    constexpr size_t kBig = 16 * 1024;
    // What the cases read, made before any limit.
    Write("src/noise.bin", Noise(kBig));
    std::string text = "x";
    for (size_t i = 0; i < kBig / 8; ++i) text += ",cell" + std::to_string(i);
    text += "\r\n";
    Write("big.csv", text);
    Write("big.txt", text);
    std::string tree = "+ \"\"\n      strings \"s\"";
    for (size_t i = 0; i < kBig / 8; ++i) tree += " \"item" + std::to_string(i) + "\"";
    tree += "\n";
    Write("tree.txt", tree);
    Write("noise.recipe", "canvas 96 96 #808080\nnoise 1 120\n");
    Write("grey.recipe", "canvas 96 96 #808080\nnoise 2 120\n");
    ASSERT_EQ(Tool("arc pack " + P("src") + " " + P("made.arc")).status, 0) << Err();
    ASSERT_EQ(Tool("paint " + P("noise.recipe") + " " + P("noise.png")).status, 0) << Err();
    ASSERT_EQ(Tool("seal " + P("src/noise.bin") + " " + P("sealed")).status, 0) << Err();
    ASSERT_EQ(Tool("wav tone " + P("tone.wav") + " --kind noise --ms 500").status, 0) << Err();
    ASSERT_EQ(Tool("cdb build " + P("tree.txt") + " " + P("tree.cdbd")).status, 0) << Err();
    ASSERT_EQ(Tool("amap make " + P("noise.png") + " " + P("noise.amap")).status, 0) << Err();
    // A character picture of one cloth and one face, both the noise.
    Write("stand.txt",
          "+ \"info\"\n"
          "      + \"StxInfo\"\n"
          "            longs \"rect\" 0 0 96 96\n"
          "            + \"face\"\n"
          "                  long \"0\" 0\n"
          "            + \"base\"\n"
          "                  + \"0\"\n"
          "                        + \"cloth\"\n"
          "                              strings \"a\" \"body\"\n"
          "                        + \"face\"\n"
          "                              strings \"0\" \"f0\"\n"
          "      + \"LayerInfo\"\n"
          "            + \"body\"\n"
          "                  + \"0\"\n"
          "                        string \"filename\" \"noise.png\"\n"
          "                        longs \"rect\" 0 0 96 96\n"
          "            + \"f0\"\n"
          "                  + \"0\"\n"
          "                        string \"filename\" \"noise.png\"\n"
          "                        longs \"rect\" 0 0 96 96\n");
    // A project of one long story table.
    std::string story = "%line%,%seq%,%text%\r\n1,@A,\r\n";
    for (int line = 2; line < 1000; ++line) story += std::to_string(line) + ",,page" + std::to_string(line) + "\r\n";
    Write("project/scenario/_project.csv", "%filename%\r\nstory\r\n");
    Write("project/scenario/story.csv", story);

    const struct {
        std::string args;
        const char* out;  // relative to the scratch folder
    } cases[] = {
        {"arc pack " + P("src") + " " + P("out/a.arc"), "out/a.arc"},
        // The archive keeps its names upper-cased.
        {"arc extract " + P("made.arc") + " " + P("out"), "out/NOISE.BIN"},
        {"paint " + P("noise.recipe") + " " + P("out/a.png"), "out/a.png"},
        {"pgx make --plain " + P("noise.png") + " - " + P("out/a.pgx"), "out/a.pgx"},
        {"seal " + P("src/noise.bin") + " " + P("out/a.sealed"), "out/a.sealed"},
        {"unseal " + P("sealed") + " " + P("out/a.bin"), "out/a.bin"},
        {"wav tone " + P("out/a.wav") + " --kind noise --ms 500", "out/a.wav"},
        {"wav encode " + P("tone.wav") + " " + P("out/a.wav") + " --format ima", "out/a.wav"},
        {"wav decode " + P("tone.wav") + " " + P("out/a.wav"), "out/a.wav"},
        {"gaiji 'ＭＳ ゴシック' " + P("out"), "out/g.pgx"},
        {"cdb build " + P("tree.txt") + " " + P("out/a.cdbd"), "out/a.cdbd"},
        {"cdb text " + P("tree.cdbd") + " " + P("out/a.txt"), "out/a.txt"},
        {"bcs " + P("big.csv") + " " + P("out/a.bcs"), "out/a.bcs"},
        {"sjis " + P("big.txt") + " " + P("out/a.txt"), "out/a.txt"},
        {"amap make " + P("noise.png") + " " + P("out/a.amap"), "out/a.amap"},
        {"amap png " + P("noise.amap") + " " + P("out/a.png"), "out/a.png"},
        {"stx make " + P("stand.txt") + " " + P("out/a.stx"), "out/a.stx"},
        {"gfnt make --face IPAGothic --size 32 --codes 8140-81FF " + P("out/a.gfnt"), "out/a.gfnt"},
        {"tables " + P("project") + " " + P("out/a.arc"), "out/a.arc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove_all(dir_ / "out");
        const std::string old = "the old file, kept";
        Write(c.out, old);
        EXPECT_EQ(WithFileSizeLimit(kLimit, [&] { return Tool(c.args).status; }), 1) << Err();
        EXPECT_NE(Err().find((dir_ / c.out).filename().string()), std::string::npos) << Err();
        EXPECT_EQ(Read(c.out), old);
        EXPECT_EQ(Leftovers(dir_ / "out"), std::vector<std::string>{});
        // With room, the same verb writes an OUT the limit would have cut.
        ASSERT_EQ(Tool(c.args).status, 0) << Err();
        EXPECT_GT(fs::file_size(dir_ / c.out), kLimit);
    }

    // The check's report, debug.txt in the project's folder: a project of
    // many backgrounds no page shows, so the report (which lists them, and
    // standard error does not) is larger than the limit.
    std::string backgrounds = "%no%,%filename%\r\n";
    for (int no = 1; no <= 300; ++no) backgrounds += std::to_string(no) + ",bg.png\r\n";
    Write("checked/scenario/_project.csv", "%filename%\r\nstory\r\n");
    Write("checked/scenario/_bg.csv", backgrounds);
    Write("checked/scenario/story.csv", "%line%,%seq%,%text%\r\n1,@A,\r\n2,,page\r\n");
    Write("checked/pic/bg.png", "x");
    const std::string old = "the old report, kept";
    Write("checked/debug.txt", old);
    EXPECT_EQ(WithFileSizeLimit(kLimit, [&] { return Tool("check " + P("checked")).status; }), 1) << Err();
    // With the cause, as every other verb gives it.
    EXPECT_NE(Err().find("cannot write " + (dir_ / "checked" / "debug.txt").string() + ": " + std::strerror(EFBIG) +
                         "\n"),
              std::string::npos)
        << Err();
    EXPECT_EQ(Read("checked/debug.txt"), old);
    EXPECT_EQ(Leftovers(dir_ / "checked"), std::vector<std::string>{});
    // With room the report is written.
    Tool("check " + P("checked"));
    EXPECT_EQ(Err().find("cannot write"), std::string::npos) << Err();
    EXPECT_GT(fs::file_size(dir_ / "checked" / "debug.txt"), kLimit);
}

}  // namespace
