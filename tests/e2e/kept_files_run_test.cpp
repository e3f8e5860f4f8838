// What the real program keeps for its reader when writing goes wrong: the
// settings file written so that the disk holds the old one or the new one
// (synced before its rename, the folder after it), every failed write named
// once with its file and reason while the files on disk stay as they were,
// and a game folder copied without its empty save folders still keeping
// its global data.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/global_save.h"
#include "e2e/support/program_run.h"
#include "e2e/support/script.h"

namespace {

namespace fs = std::filesystem;

class KeptFilesRun : public e2e::ProgramRun {
protected:
    // From the title into the story (its global data written as it
    // starts), a few pages read, the quick save when asked, then the window
    // closed.
    static std::string PlayAWhile(bool quick_save) {
        e2e::Script s(40);
        s.At(10400).Tap("Return").At(17000).Click(400, 300).At(17200).Click(400, 300);
        if (quick_save) s.At(20600).Request("save_test");
        s.At(26000).Close();
        return s.Text();
    }
};

// With files that cannot grow past 40000 bytes (a save with its thumbnail
// is larger) and nothing able to stand where the temporary files of the
// settings and the global data go, the quick save, its automatic save, the
// global data and the settings all fail: each is named once, and what was
// on disk is kept.
TEST_F(KeptFilesRun, EachFailedWriteIsNamedOnceAndTheFilesOnDiskStay) {
    UseDemoData();
    UseDemoConfig();
    const std::string config = ReadText(dir_ / "config.cfg");
    WriteText(dir_ / "savetest.dat", "an earlier quick save");
    WriteText(dir_ / "save" / "data0000.sav", "earlier global data");
    fs::create_directory(dir_ / "config.cfg.tmp");
    fs::create_directory(dir_ / "save" / "data0000.sav.tmp");
    file_size_limit_ = 40000;
    env_ = {{"BRUME_SOUND_CAPTURE", std::nullopt}};

    ASSERT_EQ(Run(PlayAWhile(true), 180), 0) << ReadText(dir_ / "stderr.txt");
    ExpectToldOnce({"the file \"savetest.dat\" could not be written (File too large); what was on disk is kept",
                    "the file \"savestream/ss",
                    "the file \"save/data0000.sav\" could not be written (its temporary name data0000.sav.tmp is "
                    "taken: it is a folder)",
                    "config.cfg\" could not be written (its temporary name config.cfg.tmp is taken: it is a folder); "
                    "what was on disk is kept"});
    // The automatic save's line gives its reason too.
    EXPECT_EQ(Count(ReadText(dir_ / "stderr.txt"), ".sav\" could not be written (File too large)"), 1);
    EXPECT_EQ(ReadText(dir_ / "savetest.dat"), "an earlier quick save");
    EXPECT_EQ(ReadText(dir_ / "save" / "data0000.sav"), "earlier global data");
    EXPECT_EQ(ReadText(dir_ / "config.cfg"), config);
    EXPECT_TRUE(fs::is_empty(dir_ / "savestream"));
    EXPECT_FALSE(fs::exists(dir_ / "savetest.dat.tmp"));
}

// The folder copied by a tool that drops empty folders: the save folders
// are made, and the global data of the run is there for the next one. The
// settings written at the end were synced before their rename and the
// folder after it.
TEST_F(KeptFilesRun, WithoutTheSaveFoldersTheGlobalDataIsKeptAndTheSettingsAreWrittenDurably) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    UseDemoData();
    UseDemoConfig();
    fs::remove_all(dir_ / "save");
    fs::remove_all(dir_ / "savestream");
    // The leak check cannot run under a tracer.
    env_ = {{"ASAN_OPTIONS", std::string("detect_leaks=0")}};
    // A file per thread (trace.txt.PID): with one file, a call another
    // thread interrupts is split over two lines.
    wrapper_ = {"strace", "-ff", "-y", "--seccomp-bpf", "-o", (dir_ / "trace.txt").string(),
                "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"};

    ASSERT_EQ(Run(PlayAWhile(false), 240), 0) << ReadText(dir_ / "stderr.txt");
    EXPECT_TRUE(fs::is_directory(dir_ / "savestream"));
    ASSERT_TRUE(fs::exists(dir_ / "save" / "data0000.sav"));
    {
        e2e::GlobalSavePlayer g;
        g.Start(dir_ / "save" / "data0000.sav", false);
        ASSERT_TRUE(g.player);
        IGCDBNode* labels = g.player->GetGlobalCDB()->FindNode("labels");
        ASSERT_NE(labels, nullptr) << "no read marks were kept";
        KestCDBIter* it = labels->BeginData();
        EXPECT_NE(labels->NextData(it), nullptr) << "no read marks were kept";
        labels->EndData(it);
        g.player->Terminate();
    }

    // The last write of the settings: its temporary file synced, renamed
    // over the file, then the folder synced.
    const std::string temp = (dir_ / "config.cfg.tmp").string();
    std::vector<std::string> lines;
    std::string traces;  // every thread's, for the messages
    int synced = -1, renamed = -1, folder = -1;
    for (const auto& entry : fs::directory_iterator(dir_)) {
        if (entry.path().filename().string().rfind("trace.txt.", 0) != 0) continue;
        const std::string text = ReadText(entry.path());
        traces += "== " + entry.path().filename().string() + "\n" + text;
        std::vector<std::string> thread;
        std::istringstream trace(text);
        for (std::string line; std::getline(trace, line);) thread.push_back(line);
        for (int i = 0; i < int(thread.size()); ++i) {
            const std::string& l = thread[size_t(i)];
            if (l.find("rename") != std::string::npos && l.find(temp) != std::string::npos &&
                l.find((dir_ / "config.cfg").string() + "\"") != std::string::npos &&
                l.find("= 0") != std::string::npos) {
                renamed = i;
                lines = thread;
            }
        }
    }
    ASSERT_GE(renamed, 0) << traces;
    for (int i = 0; i < renamed; ++i)
        if (lines[size_t(i)].find("fsync(") != std::string::npos &&
            lines[size_t(i)].find("<" + temp + ">") != std::string::npos)
            synced = i;
    for (int i = int(lines.size()) - 1; i > renamed; --i)
        if (lines[size_t(i)].find("fsync(") != std::string::npos &&
            lines[size_t(i)].find("<" + dir_.string() + ">") != std::string::npos)
            folder = i;
    EXPECT_GE(synced, 0) << "config.cfg.tmp was not synced before its rename\n" << traces;
    EXPECT_GT(folder, renamed) << "the folder was not synced after the rename\n" << traces;
}

}  // namespace
