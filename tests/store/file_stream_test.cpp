#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/sjis.h"
#include "store/stream.h"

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

}  // namespace
