#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "core/sjis.h"
#include "platform/profile.h"
#include "store/stream.h"
#include "support/failing_writes.h"

namespace {

namespace fs = std::filesystem;

class FileStreams : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("brume_fs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    fs::path dir_;
};

ref_ptr<KestFileStream> NewFile() { return ref_ptr<KestFileStream>(new KestFileStream); }

TEST_F(FileStreams, ClosedStreamAnswersZero) {
    auto f = NewFile();
    EXPECT_FALSE(f->IsOpen());
    EXPECT_STREQ(f->GetFileName(), "");
    char b[4];
    EXPECT_EQ(f->Read(b, 4), 0u);
    EXPECT_EQ(f->Write("abcd", 4), 0u);
    EXPECT_EQ(f->Seek(3), 0u);
    EXPECT_EQ(f->GetSize(), 0u);
    EXPECT_EQ(f->GetPos(), 0u);
    EXPECT_FALSE(f->Open("", "rb"));
    EXPECT_FALSE(f->Open(nullptr, "rb"));
    EXPECT_FALSE(f->Open(Path("missing.bin").c_str(), "rb"));
    EXPECT_FALSE(f->IsOpen());
}

TEST_F(FileStreams, WriteSeekSizeAndReadBack) {
    std::string path = Path("data.bin");
    auto f = NewFile();
    ASSERT_TRUE(f->Open(path.c_str(), "wb"));
    EXPECT_STREQ(f->GetFileName(), path.c_str());
    EXPECT_EQ(f->Write("0123456789", 10), 10u);
    EXPECT_EQ(f->Flush(), 0);
    f->Close();
    EXPECT_STREQ(f->GetFileName(), "");

    ASSERT_TRUE(f->Open(path.c_str(), "rb"));
    EXPECT_EQ(f->Seek(4), 4u);
    EXPECT_EQ(f->GetSize(), 10u);
    EXPECT_EQ(f->GetPos(), 4u);  // the size query leaves the position
    char b[16] = {};
    EXPECT_EQ(f->Read(b, 16), 6u);
    EXPECT_STREQ(b, "456789");
}

TEST_F(FileStreams, SecondOpenClosesTheFirst) {
    std::string a = Path("a.bin"), b = Path("b.bin");
    auto f = NewFile();
    ASSERT_TRUE(f->Open(a.c_str(), "wb"));
    f->Write("AAAA", 4);
    ASSERT_TRUE(f->Open(b.c_str(), "wb"));  // a.bin is flushed and closed
    EXPECT_STREQ(f->GetFileName(), b.c_str());
    EXPECT_EQ(fs::file_size(a), 4u);
    EXPECT_FALSE(f->Open(Path("none/x.bin").c_str(), "rb"));
    EXPECT_FALSE(f->IsOpen());
}

TEST_F(FileStreams, ShiftJisNamesAndBackslashes) {
    // "セーブ\データ.bin" names the UTF-8 folder and file on disk.
    fs::create_directories(dir_ / "セーブ");
    std::string sjis = Path("") + SJIS("セーブ") + "\\" + SJIS("データ.bin");
    auto f = NewFile();
    ASSERT_TRUE(f->Open(sjis.c_str(), "wb"));
    f->Write("x", 1);
    f->Close();
    EXPECT_TRUE(fs::exists(dir_ / "セーブ" / "データ.bin"));
    // ASCII case is ignored when the exact name is missing.
    std::ofstream(dir_ / "Config.TXT") << "hi";
    ASSERT_TRUE(f->Open(Path("config.txt").c_str(), "rb"));
    EXPECT_EQ(f->GetSize(), 2u);
}

// Where the program reads a file of its own (settings, saves, global data,
// the story's files), a pipe or a device in its place is passed over as an
// unreadable file is, and said as what it is, never waited on; a tool's
// IN may still be a pipe. Each read runs in a child, so that one waiting
// for ever is ended and counted.
TEST_F(FileStreams, APipeOrDeviceWhereAFileIsReadIsPassedOverNeverWaitedOn) {
    struct Case {
        const char* what;
        std::function<std::string()> make;  // the path
        std::string reason;
    };
    int writer = -1;
    const std::vector<Case> cases = {
        {"a pipe nobody writes",
         [&] {
             ::mkfifo(Path("lone.pipe").c_str(), 0600);
             return Path("lone.pipe");
         },
         "it is a pipe"},
        {"a pipe held open by a writer",
         [&] {
             ::mkfifo(Path("held.pipe").c_str(), 0600);
             writer = ::open(Path("held.pipe").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
             return Path("held.pipe");
         },
         "it is a pipe"},
        {"a device without end", [] { return std::string("/dev/zero"); }, "it is a character device"},
        {"a link to a device", [&] {
             fs::create_symlink("/dev/null", dir_ / "config.cfg");
             return Path("config.cfg");
         },
         "it is a character device"},
        {"a folder",
         [&] {
             fs::create_directory(dir_ / "folder");
             return Path("folder");
         },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = c.make();
        const std::string result = Path("result.txt");
        const int status = InChild([] { ::alarm(20); }, [&] {
            int bits = 0;
            if (NewFile()->Open(path.c_str(), "rb")) bits |= 1;
            std::string reason;
            if (platform::CheckProfile(path.c_str(), {"window/x"}, &reason) != platform::ProfileState::kUnreadable)
                bits |= 2;
            if (platform::GetProfileString("window", "x", "default", path.c_str()) != "default") bits |= 4;
            std::ofstream(result) << reason;
            return bits;
        });
        std::string reason;
        std::getline(std::ifstream(result), reason);
        EXPECT_EQ(status, 0) << "-1: a read waited for ever; 1: it opened; 2: the settings were read";
        EXPECT_EQ(reason, c.reason);
        if (writer >= 0) ::close(writer);
        writer = -1;
    }

    // Opened to write (a log, a report), a pipe nobody reads fails at once;
    // one with a reader gets the bytes.
    ::mkfifo(Path("out.pipe").c_str(), 0600);
    for (const char* mode : {"wb", "ab"}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(InChild([] { ::alarm(20); }, [&] { return NewFile()->Open(Path("out.pipe").c_str(), mode) ? 1 : 0; }),
                  0)
            << "-1: the open waited for ever";
        const int reader = ::open(Path("out.pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        auto f = NewFile();
        ASSERT_TRUE(f->Open(Path("out.pipe").c_str(), mode));
        EXPECT_EQ(f->Write("line\n", 5), 5u);
        EXPECT_EQ(f->Flush(), 0);
        char got[8] = {};
        EXPECT_EQ(::read(reader, got, sizeof got), 5);
        f->Close();
        ::close(reader);
    }

    // A tool reads the pipe it is given.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "piped", 5), 5);
    ::close(ends[1]);
    auto f = NewFile();
    ASSERT_TRUE(f->OpenResolved("/proc/self/fd/" + std::to_string(ends[0]), "rb", nullptr, true));
    char got[8] = {};
    EXPECT_EQ(f->Read(got, sizeof got), 5u);
    EXPECT_EQ(std::string(got), "piped");
    f->Close();
    ::close(ends[0]);
}

}  // namespace
