// What the real program keeps for its reader when writing goes wrong: the
// settings file written so that the disk holds the old one or the new one
// (synced before its rename, the folder after it), every failed write named
// once with its file and reason while the files on disk stay as they were,
// and a game folder copied without its empty save folders still keeping
// its global data.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/support/global_save.h"
#include "e2e/support/program_run.h"
#include "e2e/support/script.h"
#include "support/socket_file.h"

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

// The settings, the global data and the quick save kept as links to files
// elsewhere (in a synced folder, say): after a play each is still that
// link, and the file it names holds the program's write. Nothing is left
// beside a link or its file.
TEST_F(KeptFilesRun, FilesThatAreLinksAreWrittenWhereTheyLead) {
    UseDemoData();
    UseDemoConfig();
    fs::create_directories(dir_ / "elsewhere");
    fs::rename(dir_ / "config.cfg", dir_ / "elsewhere" / "cfg");
    const std::string config = ReadText(dir_ / "elsewhere" / "cfg");
    WriteText(dir_ / "elsewhere" / "quick", "an earlier quick save");
    const struct {
        fs::path link;
        std::string to;
        fs::path file;
    } links[] = {
        {dir_ / "config.cfg", "elsewhere/cfg", dir_ / "elsewhere" / "cfg"},
        {dir_ / "save" / "data0000.sav", (dir_ / "elsewhere" / "data").string(), dir_ / "elsewhere" / "data"},
        {dir_ / "savetest.dat", "elsewhere/quick", dir_ / "elsewhere" / "quick"},
    };
    for (const auto& l : links) fs::create_symlink(l.to, l.link);
    env_ = {{"BRUME_SOUND_CAPTURE", std::nullopt}};

    ASSERT_EQ(Run(PlayAWhile(true), 180), 0) << ReadText(dir_ / "stderr.txt");
    for (const auto& l : links) {
        SCOPED_TRACE(l.link.string());
        ASSERT_TRUE(fs::is_symlink(l.link));
        EXPECT_EQ(fs::read_symlink(l.link).string(), l.to);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(l.file)));
    }
    // The window's place and mode written into the settings, the rest kept.
    const std::string written = ReadText(dir_ / "elsewhere" / "cfg");
    EXPECT_NE(written, config);
    EXPECT_NE(written.find("[archive]"), std::string::npos) << written;
    EXPECT_NE(ReadText(dir_ / "elsewhere" / "quick"), "an earlier quick save");
    {
        e2e::GlobalSavePlayer g;
        g.Start(dir_ / "save" / "data0000.sav", false);
        ASSERT_TRUE(g.player);
        EXPECT_NE(g.player->GetGlobalCDB()->FindNode("labels"), nullptr) << "no read marks were kept";
        g.player->Terminate();
    }
    std::set<std::string> there;
    for (const auto& e : fs::directory_iterator(dir_ / "elsewhere")) there.insert(e.path().filename().string());
    EXPECT_EQ(there, (std::set<std::string>{"cfg", "data", "quick"}));
    std::set<std::string> saves;
    for (const auto& e : fs::directory_iterator(dir_ / "save")) saves.insert(e.path().filename().string());
    EXPECT_EQ(saves, std::set<std::string>{"data0000.sav"});
}

// The global data a pipe nobody writes, or a device: the start reads it as
// an unreadable file, saying what it is, and never waits on it; at the end
// it is written into, never moved aside, and a pipe nobody reads fails the
// write, named once. The run's own time bound ends a program that waits.
TEST_F(KeptFilesRun, GlobalDataThatIsAPipeOrADeviceIsNeitherMovedNorWaitedOn) {
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        std::string said_at_start;
        std::string said_at_end;  // "" for nothing
        fs::file_type kind;
    } cases[] = {
        {"a pipe", [](const fs::path& p) { ::mkfifo(p.c_str(), 0600); }, "could not be read: it is a pipe",
         "the file \"save/data0000.sav\" could not be written (nothing reads from it)", fs::file_type::fifo},
        {"a link to a device", [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
         "could not be read: it is a character device", "", fs::file_type::character},
    };
    UseDemoData();
    UseDemoConfig();
    env_ = {{"BRUME_SOUND_CAPTURE", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path global = dir_ / "save" / "data0000.sav";
        fs::remove(global);
        c.make(global);
        ASSERT_EQ(Run(PlayAWhile(false), 120), 0) << ReadText(dir_ / "stderr.txt");
        const std::string err = ReadText(dir_ / "stderr.txt");
        EXPECT_EQ(Count(err, "save/data0000.sav could not be read"), 1) << err;
        EXPECT_EQ(Count(err, c.said_at_start), 1) << err;
        if (!c.said_at_end.empty()) ExpectToldOnce({c.said_at_end});
        EXPECT_EQ(fs::status(global).type(), c.kind);
        std::set<std::string> saves;
        for (const auto& e : fs::directory_iterator(dir_ / "save")) saves.insert(e.path().filename().string());
        EXPECT_EQ(saves, std::set<std::string>{"data0000.sav"});
    }
}

// The sound capture named as a pipe or a socket: a pipe nobody reads, or
// a socket, is named once and never holds the way out; a pipe whose reader
// reads gets the whole file. A quit signal is the test's, should the way
// out wait all the same; the run's bound is a hang guard.
TEST_F(KeptFilesRun, ASoundCaptureNobodyTakesDoesNotHoldTheExit) {
    UseDemoData();
    UseDemoConfig();
    const fs::path capture = dir_ / "capture";
    const struct {
        const char* what;
        bool socket;
        bool reader;
        std::string said;  // "" for nothing
    } cases[] = {
        {"a pipe nobody reads", false, false, "could not be written (nothing reads from it)"},
        {"a socket", true, false, "could not be written (it is a socket)"},
        {"a pipe that is read", false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(capture);
        if (c.socket) ASSERT_TRUE(testfs::MakeSocketFile(capture));
        else ASSERT_EQ(::mkfifo(capture.c_str(), 0600), 0);
        env_ = {{"BRUME_SOUND_CAPTURE", capture.string()}};
        std::string heard;
        std::thread reader;
        // Held from the start, so that the program finds a reader however
        // late the reading thread comes to its open.
        const int held = c.reader ? ::open(capture.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        if (c.reader)
            reader = std::thread([&] {
                const int fd = ::open(capture.c_str(), O_RDONLY | O_CLOEXEC);
                char block[65536];
                for (ssize_t n; fd >= 0 && (n = ::read(fd, block, sizeof block)) > 0;) heard.append(block, size_t(n));
                if (fd >= 0) ::close(fd);
            });
        const pid_t pid = Start("0 clock hand 20\n60 close\n");
        EXPECT_GT(pid, 0);
        const int status = Wait(pid, 60);
        if (reader.joinable()) {
            // Ends the reader, should it still wait for a writer.
            const int fd = ::open(capture.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
            reader.join();
            ::close(held);
        }
        EXPECT_EQ(status, 0) << ReadText(dir_ / "stderr.txt");
        if (!c.said.empty()) {
            ExpectToldOnce({"brume: the sound capture \"" + capture.string() + "\" " + c.said});
        } else {
            EXPECT_EQ(ReadText(dir_ / "stderr.txt").find("sound capture"), std::string::npos);
        }
        if (c.reader) {
            EXPECT_EQ(heard.substr(0, 4), "RIFF");
        }
        EXPECT_EQ(fs::symlink_status(capture).type(), c.socket ? fs::file_type::socket : fs::file_type::fifo);
    }
}

}  // namespace
