// Whole-file writes that leave the old file or the new one and nothing
// else: a write that fails part-way, a write killed before its rename, a
// folder that is a plain file; the mode a reader gave the file, the
// temporary files of interrupted writes cleared away and those of others
// left, folders made.
#include "platform/durable_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/path.h"
#include "support/failing_writes.h"
#include "support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class DurableFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               (std::string("brume_durable_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                "_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void Put(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
    std::set<std::string> Names(const fs::path& folder) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
        return names;
    }
    // A write in a child killed with the new bytes synced in the temporary
    // file, as by a power cut or SIGKILL between the two steps: -1.
    static int WriteKilledBeforeRename(const fs::path& file, const std::string& bytes) {
        return InChild([] {}, [&] {
            platform::WriteFileDurably(file.string(), bytes, [](std::string*) {
                ::kill(::getpid(), SIGKILL);
                return true;
            });
            return 0;
        });
    }
    fs::path dir_;
};

TEST_F(DurableFile, ReplacesTheFileOrKeepsItWhole) {
    const fs::path file = dir_ / "config.cfg";
    Put(file, "old");
    platform::WriteOutcome done = platform::WriteFileDurably(file.string(), "new text");
    EXPECT_TRUE(done.ok) << done.reason;
    EXPECT_EQ(FileBytes(file), "new text");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"config.cfg"});

    // The bytes are safe in the temporary file, then the caller refuses:
    // the old file stays and the temporary file goes.
    done = platform::WriteFileDurably(file.string(), "newer", [](std::string* why) {
        *why = "refused";
        return false;
    });
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.reason, "refused");
    EXPECT_EQ(FileBytes(file), "new text");
    EXPECT_EQ(Names(dir_), std::set<std::string>{"config.cfg"});
}

TEST_F(DurableFile, AWriteThatFailsPartWayLeavesTheOldFileAndNoTemporaryFile) {
    const fs::path file = dir_ / "data0000.sav";
    const std::string old(3000, 'o');
    Put(file, old);
    // The child's files cannot grow past 4 KB; the new content is 64 KB.
    const int result = WithFileSizeLimit(4096, [&] {
        const platform::WriteOutcome done = platform::WriteFileDurably(file.string(), std::string(65536, 'n'));
        std::ofstream(dir_ / "reason.txt") << done.reason;
        return done.ok ? 0 : 1;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(FileBytes(file), old);
    EXPECT_EQ(FileBytes(dir_ / "reason.txt"), "File too large");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"data0000.sav", "reason.txt"}));
}

TEST_F(DurableFile, AWriteKilledBeforeItsRenameLeavesTheOldFileAndTheNextWriteClearsItsTemporaryFile) {
    fs::create_directories(dir_ / "savestream");
    const fs::path file = dir_ / "savestream" / "ss20260101000000.sav";
    Put(file, "old save");
    EXPECT_EQ(WriteKilledBeforeRename(file, "new save"), -1);
    EXPECT_EQ(FileBytes(file), "old save");
    ASSERT_TRUE(fs::exists(file.string() + ".tmp"));

    // The next write of the file goes over its own temporary file.
    EXPECT_TRUE(platform::WriteFileDurably(file.string(), "new save").ok);
    EXPECT_EQ(FileBytes(file), "new save");
    EXPECT_EQ(Names(dir_ / "savestream"), std::set<std::string>{"ss20260101000000.sav"});
}

// Files ending in ".tmp" that no write of this file made are someone
// else's, whatever their extension: writes beside them, with an extension
// and without, leave them all. Only a writer's own pattern removes its
// stale temporary files, once per folder in a run.
TEST_F(DurableFile, WritesLeaveTheTemporaryFilesOfOthers) {
    const std::set<std::string> others = {"notes.sav.tmp",  "slot-backup.sav.tmp", "game-notes.cfg.tmp",
                                          "photo.dat.tmp",  "notes.tmp",           "ss20250101000000.sav.tmp"};
    for (const std::string& name : others) Put(dir_ / name, "not this write's");
    for (const char* name : {"ss20260101000001.sav", "config.cfg", "data0000.sav", "savetest.dat", "data"})
        EXPECT_TRUE(platform::WriteFileDurably((dir_ / name).string(), "written").ok) << name;
    std::set<std::string> expected = others;
    expected.insert({"ss20260101000001.sav", "config.cfg", "data0000.sav", "savetest.dat", "data"});
    EXPECT_EQ(Names(dir_), expected);
    for (const std::string& name : others) EXPECT_EQ(FileBytes(dir_ / name), "not this write's") << name;

    const auto stale_save = [](const std::string& name) { return name == "ss20250101000000.sav.tmp"; };
    fs::create_directory(dir_ / "ss20240101000000.sav.tmp");  // a folder is never removed
    platform::RemoveStaleTemporaries(dir_.string(), [&](const std::string& name) {
        return stale_save(name) || name == "ss20240101000000.sav.tmp";
    });
    expected.erase("ss20250101000000.sav.tmp");
    expected.insert("ss20240101000000.sav.tmp");
    EXPECT_EQ(Names(dir_), expected);
    // Later temporary files there are the run's own.
    Put(dir_ / "ss20250101000000.sav.tmp", "being written");
    platform::RemoveStaleTemporaries(dir_.string(), stale_save);
    EXPECT_TRUE(fs::exists(dir_ / "ss20250101000000.sav.tmp"));
}

// Beside other writers of the folder (tools of a parallel build), their
// temporary files are left alone: removing one would fail their rename.
TEST_F(DurableFile, AWriteBesideOthersLeavesTheirTemporaryFiles) {
    fs::create_directories(dir_ / "scenario");
    Put(dir_ / "scenario" / "_bg.csv.tmp", "being written by another tool");
    const fs::path file = dir_ / "scenario" / "_cg.csv";
    EXPECT_TRUE(platform::WriteFileDurably(file.string(), "table").ok);
    EXPECT_EQ(Names(dir_ / "scenario"), (std::set<std::string>{"_bg.csv.tmp", "_cg.csv"}));
    EXPECT_EQ(FileBytes(file), "table");
}

// Writers of one file at the same time (two tools given one OUT, or two
// threads) each write through a temporary file of their own: every write
// is made, and the file is one of them whole.
TEST_F(DurableFile, WritersOfOneFileAtOnceEachSucceedAndLeaveItWhole) {
    const fs::path file = dir_ / "out.bin";
    constexpr int kWriters = 6, kWrites = 15;
    std::vector<std::string> contents;
    for (int w = 0; w < kWriters; ++w) contents.push_back(std::string(200000 + w, char('a' + w)));
    std::atomic<int> failed{0};
    std::vector<std::string> reasons(kWriters);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kWrites; ++i) {
                const platform::WriteOutcome done = platform::WriteFileDurably(file.string(), contents[w]);
                if (!done.ok) {
                    ++failed;
                    reasons[w] = done.reason;
                }
            }
        });
    for (std::thread& t : writers) t.join();
    EXPECT_EQ(failed, 0) << reasons[0] << reasons[1] << reasons[2];
    const std::string now = FileBytes(file);
    EXPECT_NE(std::find(contents.begin(), contents.end(), now), contents.end()) << now.size();
    EXPECT_EQ(Names(dir_), std::set<std::string>{"out.bin"});
}

// A writer that finds the temporary file in use by a live writer (which
// holds its lock) takes another of the file's own; one killed there leaves
// it, and a later write clears it away, but never the live writer's.
TEST_F(DurableFile, AWriteBesideALiveWriterOfTheSameFileUsesItsOwnTemporaryFile) {
    const fs::path file = dir_ / "data0000.sav";
    Put(file, "old save");
    const std::string busy = file.string() + ".tmp";
    Put(busy, "being written");
    const int held = ::open(busy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    platform::WriteOutcome done = platform::WriteFileDurably(file.string(), "new save");
    EXPECT_TRUE(done.ok) << done.reason;
    EXPECT_EQ(FileBytes(file), "new save");
    EXPECT_EQ(FileBytes(busy), "being written");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"data0000.sav", "data0000.sav.tmp"}));

    // Killed with the new bytes in its own temporary file.
    EXPECT_EQ(WriteKilledBeforeRename(file, "lost save"), -1);
    EXPECT_EQ(FileBytes(file), "new save");
    std::set<std::string> left = Names(dir_);
    left.erase("data0000.sav");
    left.erase("data0000.sav.tmp");
    ASSERT_EQ(left.size(), 1u);
    const std::string stale = *left.begin();
    EXPECT_EQ(stale.rfind("data0000.sav.", 0), 0u) << stale;
    EXPECT_EQ(FileBytes(dir_ / stale), "lost save");

    // The next write clears the killed one's file and keeps the live one's.
    done = platform::WriteFileDurably(file.string(), "third save");
    EXPECT_TRUE(done.ok) << done.reason;
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"data0000.sav", "data0000.sav.tmp"}));
    EXPECT_EQ(FileBytes(busy), "being written");

    // Once its writer is gone, it is an interrupted write's, written over.
    ::close(held);
    EXPECT_TRUE(platform::WriteFileDurably(file.string(), "fourth save").ok);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"data0000.sav"});
    EXPECT_EQ(FileBytes(file), "fourth save");
}

TEST_F(DurableFile, AFolderThatIsAPlainFileFailsAtTheOpenAndIsNotMadeHere) {
    Put(dir_ / "save", "a file where the folder should be");
    platform::WriteOutcome done = platform::WriteFileDurably((dir_ / "save" / "data0000.sav").string(), "data");
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.reason, "Not a directory");
    EXPECT_EQ(FileBytes(dir_ / "save"), "a file where the folder should be");
    // The writer makes no folder: the caller decides which ones it may.
    done = platform::WriteFileDurably((dir_ / "missing" / "data0000.sav").string(), "data");
    EXPECT_EQ(done.reason, "No such file or directory");
    EXPECT_FALSE(fs::exists(dir_ / "missing"));

    std::string why;
    EXPECT_TRUE(platform::MakeFolder((dir_ / "made" / "deeper").string(), &why));
    EXPECT_TRUE(fs::is_directory(dir_ / "made" / "deeper"));
    EXPECT_TRUE(platform::MakeFolder((dir_ / "made").string(), &why));
    EXPECT_FALSE(platform::MakeFolder((dir_ / "save" / "below").string(), &why));
    EXPECT_EQ(why, "a file stands in its place");
}

TEST_F(DurableFile, TheNewFileKeepsTheModeOfTheOneItReplaces) {
    const fs::path file = dir_ / "savetest.dat";
    for (const fs::perms mode : {fs::perms(0444), fs::perms(0600), fs::perms(0640)}) {
        Put(file, "old");
        fs::permissions(file, mode);
        ASSERT_TRUE(platform::WriteFileDurably(file.string(), "new").ok);
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, mode) << int(mode);
        EXPECT_EQ(FileBytes(file), "new");
        fs::remove(file);
    }
}

// A path that names no plain file but a pipe or a device (an author's
// "/dev/null" or "/dev/stdout" as OUT) is written into, not renamed over:
// the pipe stays a pipe, its reader gets the bytes, and no temporary file
// is made beside it (in /dev that would have replaced the device itself).
TEST_F(DurableFile, APipeOrDeviceIsWrittenIntoNotReplaced) {
    const fs::path pipe = dir_ / "report.pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Held open for reading (and writing, so that nothing blocks).
    const int end = ::open(pipe.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(end, 0);
    const platform::WriteOutcome out = platform::WriteFileDurably(pipe.string(), "through the pipe");
    char got[64] = {};
    const ssize_t n = ::read(end, got, sizeof got);
    ::close(end);
    EXPECT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), "through the pipe");
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(Names(dir_), std::set<std::string>{"report.pipe"});
    // Only where the pipe held: a faulty writer would replace the device.
    if (HasFailure()) return;

    // A character device: the write goes to it, and it stays one.
    ASSERT_TRUE(fs::is_character_file("/dev/null"));
    const platform::WriteOutcome null = platform::WriteFileDurably("/dev/null", "nothing");
    EXPECT_TRUE(null.ok) << null.reason;
    EXPECT_TRUE(fs::is_character_file(fs::symlink_status("/dev/null")));
    EXPECT_FALSE(fs::exists("/dev/null.tmp"));
}

// A path that is a link (relative or absolute, a chain of them, one to a
// name not there yet, one through /proc to a descriptor) is written where
// it leads: the temporary file is made beside the file at the end, and the
// link stays the link it was. A reader keeps config.cfg in a synced folder
// this way; `brumetool unseal A.sealed LINK > out.bin` writes out.bin.
TEST_F(DurableFile, ALinkIsWrittenWhereItLeadsAndStaysALink) {
    fs::create_directories(dir_ / "game");
    fs::create_directories(dir_ / "elsewhere");
    const fs::path target = dir_ / "elsewhere" / "cfg";
    int pipe_ends[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
    const fs::path out = dir_ / "elsewhere" / "out.bin";
    const int out_bin = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(out_bin, 0);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;  // name in game/, what it holds
        std::string file;                                        // the file that gets the bytes, "" for the pipe
        bool old_file;                                           // whether that file is there before
    };
    const std::string proc_out = "/proc/self/fd/" + std::to_string(out_bin);
    const std::string proc_pipe = "/proc/self/fd/" + std::to_string(pipe_ends[1]);
    const std::vector<Case> cases = {
        {"relative", {{"config.cfg", "../elsewhere/cfg"}}, target.string(), true},
        {"absolute", {{"config.cfg", target.string()}}, target.string(), true},
        {"chain", {{"config.cfg", "second"}, {"second", "../elsewhere/third"}, {"../elsewhere/third", "cfg"}},
         target.string(), true},
        {"to a name not there yet", {{"config.cfg", "../elsewhere/cfg"}}, target.string(), false},
        {"to a descriptor of a plain file", {{"config.cfg", proc_out}}, out.string(), true},
        {"to a descriptor of a pipe", {{"config.cfg", proc_pipe}}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        fs::remove(dir_ / "elsewhere" / "third");
        for (const auto& entry : fs::directory_iterator(dir_ / "game")) fs::remove(entry.path());
        if (c.old_file) Put(c.file, "old");
        for (const auto& [name, to] : c.links) fs::create_symlink(to, dir_ / "game" / name);
        const std::string bytes = std::string("written ") + c.what;
        const platform::WriteOutcome done = platform::WriteFileDurably((dir_ / "game" / "config.cfg").string(), bytes);
        EXPECT_TRUE(done.ok) << done.reason;
        for (const auto& [name, to] : c.links) {
            EXPECT_TRUE(fs::is_symlink(dir_ / "game" / name)) << name;
            if (fs::is_symlink(dir_ / "game" / name)) {
                EXPECT_EQ(fs::read_symlink(dir_ / "game" / name).string(), to);
            }
        }
        if (c.file.empty()) {
            char got[256] = {};
            const ssize_t n = ::read(pipe_ends[0], got, sizeof got);
            EXPECT_EQ(std::string(got, size_t(std::max<ssize_t>(n, 0))), bytes);
        } else {
            EXPECT_EQ(FileBytes(c.file), bytes);
        }
        // No temporary file is left anywhere, none was made beside a link.
        for (const char* folder : {"game", "elsewhere"})
            for (const auto& entry : fs::directory_iterator(dir_ / folder))
                EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
    }
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    ::close(out_bin);
}

// What is neither a plain file nor a pipe nor a character device (a
// socket, a block device, a folder, a link to one) is refused, named, and
// left as it was, with no temporary file beside it.
TEST_F(DurableFile, WhatIsNoPlainFilePipeOrCharacterDeviceIsRefusedWithItsCause) {
    struct Case {
        std::string name;
        std::string reason;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
    };
    const std::vector<Case> cases = {
        {"folder", "it is a folder", [](const fs::path& p) { return fs::create_directory(p); }},
        {"folder link", "it is a folder",
         [this](const fs::path& p) {
             fs::create_directory(dir_ / "real_folder");
             fs::create_symlink("real_folder", p);
             return true;
         }},
        {"socket", "it is a socket",
         [](const fs::path& p) {
             // Made under a short name (a socket's name is short), then moved.
             const std::string made_at = "/tmp/brume_socket_" + std::to_string(::getpid());
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un at{};
             at.sun_family = AF_UNIX;
             std::strncpy(at.sun_path, made_at.c_str(), sizeof at.sun_path - 1);
             const bool made = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
             if (s >= 0) ::close(s);
             return made && ::rename(made_at.c_str(), p.c_str()) == 0;
         }},
        {"block device", "it is a block device",
         [](const fs::path& p) { return ::mknod(p.c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir_ / c.name;
        if (!c.make(path)) {
            std::printf("note: a %s cannot be made here; its case is not run\n", c.name.c_str());
            continue;
        }
        const auto before = Names(dir_);
        const platform::WriteOutcome done = platform::WriteFileDurably(path.string(), "bytes");
        EXPECT_FALSE(done.ok);
        EXPECT_EQ(done.reason, c.reason);
        EXPECT_EQ(Names(dir_), before);
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path)));
    }
}

// Whatever stands at a temporary name and is no plain file of an
// interrupted write (a link planted there, one to nowhere, a pipe, a
// folder, a second name of a file elsewhere, which no write of the program
// makes) is neither followed, waited on, written into nor removed: the
// write fails, naming it, and the file keeps its bytes. Each write runs in
// a child so that one waiting for ever is ended and counted.
TEST_F(DurableFile, ALinkOrPipeAtATemporaryNameIsNeitherFollowedNorWaitedOn) {
    fs::create_directories(dir_ / "elsewhere");
    const fs::path notes = dir_ / "elsewhere" / "notes";
    const fs::path file = dir_ / "savetest.dat";
    const std::string temp = file.string() + ".tmp";
    struct Case {
        const char* what;
        std::function<void()> plant;
        std::function<bool()> still_there;
        std::string reason;
    };
    const auto links_to = [&](const std::string& to) {
        return [&, to] { return fs::is_symlink(temp) && fs::read_symlink(temp).string() == to; };
    };
    const std::vector<Case> cases = {
        {"a link to a file elsewhere", [&] { fs::create_symlink("elsewhere/notes", temp); },
         links_to("elsewhere/notes"), "its temporary name savetest.dat.tmp is taken: it is a link"},
        {"a link to nowhere", [&] { fs::create_symlink("elsewhere/none", temp); }, links_to("elsewhere/none"),
         "its temporary name savetest.dat.tmp is taken: it is a link"},
        {"a pipe", [&] { ::mkfifo(temp.c_str(), 0600); }, [&] { return fs::is_fifo(fs::symlink_status(temp)); },
         "its temporary name savetest.dat.tmp is taken: it is a pipe"},
        {"a folder", [&] { fs::create_directory(temp); }, [&] { return fs::is_directory(fs::symlink_status(temp)); },
         "its temporary name savetest.dat.tmp is taken: it is a folder"},
        {"a second name of a file elsewhere", [&] { fs::create_hard_link(notes, temp); },
         [&] { return fs::is_regular_file(fs::symlink_status(temp)) && fs::hard_link_count(notes) == 2; },
         "its temporary name savetest.dat.tmp is taken: it is a second name of another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& entry : fs::directory_iterator(dir_))
            if (entry.path().filename() != "elsewhere") fs::remove(entry.path());
        Put(notes, "the reader's notes");
        Put(file, "old save");
        c.plant();
        const int result = InChild([] { ::alarm(20); }, [&] {
            const platform::WriteOutcome done = platform::WriteFileDurably(file.string(), "quick save");
            std::ofstream(dir_ / "elsewhere" / "reason") << done.reason;
            return done.ok ? 0 : 1;
        });
        EXPECT_EQ(result, 1) << "-1: the write waited for ever";
        EXPECT_EQ(FileBytes(dir_ / "elsewhere" / "reason"), c.reason);
        fs::remove(dir_ / "elsewhere" / "reason");
        EXPECT_EQ(FileBytes(file), "old save");
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(FileBytes(notes), "the reader's notes");
        EXPECT_TRUE(c.still_there());
        EXPECT_EQ(Names(dir_), (std::set<std::string>{"elsewhere", "savetest.dat", "savetest.dat.tmp"}));
    }
}

}  // namespace
