/*
 * Checks the sealed stream, whose content is saved as a 16-byte header followed by packed data and
 * is verified by a checksum on loading. The first tests stay in memory: SaveToBytes seals a
 * stream, LoadSealed loads the bytes into another, and ReadAll fetches the content to compare. The
 * SealFiles tests work in a folder of their own and cover binding: Open ties a stream to a file,
 * and the stream saves itself there when it is destroyed or opened on another file. The rest check
 * what a save does to an older file, a link, a pipe or a device in its place.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/diag_hooks.h"
#include "store/lzss.h"
#include "store/seal_stream.h"
#include "support/failing_writes.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Rewinds first and leaves the position at the end of what was read. The resize drops bytes that a
// short read did not deliver.
Bytes ReadAll(IGStream* s) {
    s->Seek(0);
    Bytes b(s->GetSize());
    b.resize(s->Read(b.data(), static_cast<uint32_t>(b.size())));
    return b;
}

Bytes SaveToBytes(KestSealStream* seal) {
    ref_ptr<KestMemStream> out(new KestMemStream);
    uint32_t n = seal->SaveTo(out.get());
    Bytes b = ReadAll(out.get());
    EXPECT_EQ(n, b.size());
    return b;
}

// The stream is laid over the memory of bytes and needs a writable pointer. Taking bytes by value
// gives it a copy that outlives the stream and leaves the caller's data alone.
bool LoadSealed(KestSealStream* seal, Bytes bytes) {
    ref_ptr<KestMemStream> in(new KestMemStream(bytes.data(), static_cast<uint32_t>(bytes.size())));
    return seal->LoadFrom(in.get());
}

ref_ptr<KestSealStream> NewSeal() { return ref_ptr<KestSealStream>(new KestSealStream); }

Bytes FileBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A fresh folder per test, also silencing the debug channel.
class SealFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time in separate
        // processes out of each other's files. remove_all clears what an earlier run with the same
        // id may have left.
        dir_ = fs::temp_directory_path() /
               ("brume_seal_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_ = GetDiagHooks().debug_output;
        // The hook is a plain function pointer, so the lambda cannot capture the fixture. It
        // stores the text through the static Notes(), which outlives a test and is therefore
        // emptied here.
        GetDiagHooks().debug_output = [](const char* text) { Notes().push_back(text); };
        Notes().clear();
    }
    // Runs after the locals of the test body are gone, so a bound stream that saves in its
    // destructor still finds the folder and the replaced hook.
    void TearDown() override {
        GetDiagHooks().debug_output = saved_;
        fs::remove_all(dir_);
    }
    static std::vector<std::string>& Notes() {
        static std::vector<std::string> notes;
        return notes;
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    std::vector<std::string> Listing() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir_;
    void (*saved_)(const char*) = nullptr;
};

TEST(SealChecksum, KnownSums) {
    // Each byte adds its value and its index: 97 + 98 + 99 is 294, and 0 + 1 + 2 brings it to 297.
    // For zeros only the indexes count, so 100 of them give 4950.
    EXPECT_EQ(ComputeSealChecksum("abc", 3), 297u);
    Bytes zeros(100, 0);
    EXPECT_EQ(ComputeSealChecksum(zeros.data(), 100), 4950u);
    // The index term restarts every 253 bytes.
    Bytes z254(254, 0);
    // Indexes 0 to 252 add up to 31878; the last byte, at index 253, adds 0 again.
    EXPECT_EQ(ComputeSealChecksum(z254.data(), 254), 252u * 253u / 2);
    Bytes ff(1000, 0xFF);
    uint32_t expect = 0;
    for (uint32_t i = 0; i < 1000; ++i) expect += 0xFF + i % 253;
    EXPECT_EQ(ComputeSealChecksum(ff.data(), 1000), expect);
}

TEST(KestSealStream, NewStreamHolds100Zeros) {
    auto s = NewSeal();
    EXPECT_EQ(s->GetSize(), 100u);
    EXPECT_EQ(s->GetPos(), 0u);
    EXPECT_EQ(ReadAll(s.get()), Bytes(100, 0));
}

TEST(KestSealStream, FreshStreamSealsTo30Bytes) {
    auto s = NewSeal();
    Bytes b = SaveToBytes(s.get());
    ASSERT_EQ(b.size(), 30u);
    EXPECT_EQ(b[0], 'K');
    EXPECT_EQ(b[3], 0);
    // Checksum 4950 = 0x1356 at 8, 5, 10, 7; size 100 = 0x64 at 12, 9, 14, 11.
    EXPECT_EQ(b[8], 0x56);
    EXPECT_EQ(b[5], 0x13);
    EXPECT_EQ(b[10], 0x00);
    EXPECT_EQ(b[7], 0x00);
    EXPECT_EQ(b[12], 0x64);
    EXPECT_EQ(b[9], 0x00);
    EXPECT_EQ(b[14], 0x00);
    EXPECT_EQ(b[11], 0x00);
    // Random value bytes 4, 13, 6, 15: a value 0..32767 leaves the top byte 0.
    EXPECT_EQ(b[15], 0x00);
    EXPECT_EQ(b[6], 0x00);
    // Each of the three header values takes four bytes, low byte first, scattered over 4 to 15.
    // The low half of the random value is therefore at 4 and 13.
    uint32_t rnd = b[4] | b[13] << 8;
    EXPECT_LE(rnd, 32767u);
    Bytes packed(b.begin() + 16, b.end());
    // Pins the packed form byte for byte. A packer that chose other matches could still pass the
    // round trips but would fail here.
    EXPECT_EQ(packed, (Bytes{0x01, 0xFF, 0xEE, 0xF0, 0x00, 0x00, 0x12, 0x00, 0x24, 0x00, 0x36, 0x00, 0x40, 0x09}));
}

TEST(KestSealStream, SavesDifferOnlyInRandomBytes) {
    auto s = NewSeal();
    s->Write("content", 7);
    Bytes a = SaveToBytes(s.get());
    Bytes b = SaveToBytes(s.get());
    ASSERT_EQ(a.size(), b.size());
    // These four positions hold the random value. With them cleared in both copies, the checksum,
    // the size and the packed data must agree, which also shows that the first save left the
    // content unchanged.
    for (size_t i : {4u, 6u, 13u, 15u}) a[i] = b[i] = 0;
    EXPECT_EQ(a, b);
}

TEST(KestSealStream, ShortContentIsPaddedTo100) {
    auto s = NewSeal();
    // Overwrites the first three of the 100 zeros a new stream starts with, so the size stays 100
    // and all 100 bytes are sealed.
    ASSERT_EQ(s->Write("abc", 3), 3u);
    Bytes sealed = SaveToBytes(s.get());
    EXPECT_EQ(sealed[12], 100);
    auto back = NewSeal();
    ASSERT_TRUE(LoadSealed(back.get(), sealed));
    Bytes expect(100, 0);
    std::memcpy(expect.data(), "abc", 3);
    EXPECT_EQ(ReadAll(back.get()), expect);
}

TEST(KestSealStream, RoundTripsLargeContentAndLeavesSourceAfterIt) {
    auto s = NewSeal();
    Bytes content(50000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>((i * 31) ^ (i >> 7));
    s->Write(content.data(), static_cast<uint32_t>(content.size()));
    ref_ptr<KestMemStream> file(new KestMemStream);
    file->Write("lead", 4);
    uint32_t n = s->SaveTo(file.get());
    file->Write("tail", 4);

    auto back = NewSeal();
    file->Seek(4);
    ASSERT_TRUE(back->LoadFrom(file.get()));
    EXPECT_EQ(back->GetPos(), 0u);
    EXPECT_EQ(ReadAll(back.get()), content);
    // n counts the sealed bytes alone, so a load that starts at 4 must end at 4 + n, where "tail"
    // begins. If the loader reads ahead, it must set the position back.
    EXPECT_EQ(file->GetPos(), 4 + n);
    char tail[4];
    ASSERT_EQ(file->Read(tail, 4), 4u);
    EXPECT_EQ(0, std::memcmp(tail, "tail", 4));
}

TEST(KestSealStream, DamagedDataFailsAndLeaves100Zeros) {
    auto s = NewSeal();
    s->Write("precious", 8);
    const Bytes good = SaveToBytes(s.get());

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    Bytes b = good;
    b[8] ^= 1;  // checksum byte 0
    cases.push_back({"checksum byte", b});
    cases.push_back({"short header", Bytes(good.begin(), good.begin() + 15)});
    cases.push_back({"header only", Bytes(good.begin(), good.begin() + 16)});
    cases.push_back({"cut packed data", Bytes(good.begin(), good.end() - 3)});
    b = good;
    // Byte 11, the top byte of the size, is 0 already in good, so clearing the other three makes
    // the size 0.
    b[12] = b[9] = b[14] = 0;  // size 0
    cases.push_back({"size 0", b});
    b = good;
    // The size becomes 0xFF000064, far more than the few packed bytes can yield, so the load must
    // fail.
    b[11] = 0xFF;  // a size of about 4 GiB from a few packed bytes
    cases.push_back({"huge size", b});
    b = good;
    b[12] = 101;  // one more byte than the data hold
    cases.push_back({"size beyond data", b});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = NewSeal();
        // The old content and the position 50 make the reset visible: a load that gave up early
        // and left the stream alone would keep both.
        t->Write("old", 3);
        t->Seek(50);
        EXPECT_FALSE(LoadSealed(t.get(), c.bytes));
        EXPECT_EQ(t->GetPos(), 0u);
        EXPECT_EQ(ReadAll(t.get()), Bytes(100, 0));
    }
}

TEST(KestSealStream, EmptyStreamSavesNothing) {
    auto s = NewSeal();
    s->Clear();
    ref_ptr<KestMemStream> out(new KestMemStream);
    EXPECT_EQ(s->SaveTo(out.get()), 0u);
    EXPECT_EQ(out->GetSize(), 0u);
}

TEST(KestSealStream, TinyContentAfterClearStillSeals) {
    // One byte packs to two; the seal must still be complete and loadable.
    auto s = NewSeal();
    s->Clear();
    s->Write("Z", 1);
    Bytes sealed = SaveToBytes(s.get());
    // 16 header bytes and the two packed ones. The loaded stream has 99 zeros after the one byte,
    // so it reaches the minimum of 100 although the saved stream was shorter.
    ASSERT_EQ(sealed.size(), 18u);
    auto back = NewSeal();
    ASSERT_TRUE(LoadSealed(back.get(), sealed));
    Bytes expect(100, 0);
    expect[0] = 'Z';
    EXPECT_EQ(ReadAll(back.get()), expect);
}

TEST_F(SealFiles, OpenMissingFile) {
    auto s = NewSeal();
    // The second argument decides whether a missing file is a failure. With false, Open succeeds
    // but binds nothing, so the destructor has no file to create.
    EXPECT_FALSE(s->Open(Path("none.dat").c_str(), true));
    EXPECT_TRUE(s->Open(Path("none.dat").c_str(), false));
    EXPECT_STREQ(s->GetBoundName(), "");
    s.reset();
    EXPECT_TRUE(Listing().empty());  // an unbound stream writes nothing
}

TEST_F(SealFiles, BoundStreamSavesOnDestruction) {
    std::string path = Path("global.dat");
    {
        auto s = NewSeal();
        s->Write("one", 3);
        ASSERT_GT(s->SaveToFile(path.c_str()), 16u);
    }
    {
        auto s = NewSeal();
        // Open binds the stream to the file. The save comes when this block ends and s gives up
        // the last reference, so "two" is on disk before the file is opened again.
        ASSERT_TRUE(s->Open(path.c_str(), false));
        EXPECT_STREQ(s->GetBoundName(), path.c_str());
        s->Seek(0);
        s->Write("two", 3);
    }
    auto s = NewSeal();
    ASSERT_TRUE(s->Open(path.c_str(), true));
    char text[3];
    // Reads without a Seek, because a successful Open leaves the position at 0.
    ASSERT_EQ(s->Read(text, 3), 3u);
    EXPECT_EQ(0, std::memcmp(text, "two", 3));
    EXPECT_EQ(Listing(), std::vector<std::string>{"global.dat"});  // no temporary left
}

TEST_F(SealFiles, ReopenSavesTheFirstFileOnce) {
    std::string a = Path("a.dat"), b = Path("b.dat");
    {
        auto s = NewSeal();
        s->Write("AAA", 3);
        s->SaveToFile(a.c_str());
        s->SaveToFile(b.c_str());
    }
    auto s = NewSeal();
    ASSERT_TRUE(s->Open(a.c_str(), false));
    s->Seek(0);
    s->Write("xyz", 3);
    ASSERT_TRUE(s->Open(b.c_str(), false));  // writes a.dat, then binds b.dat
    // s is still alive here, so "xyz" in a.dat can only come from the second Open and not from a
    // destructor.
    auto check = NewSeal();
    ASSERT_TRUE(check->Open(a.c_str(), true));
    char text[3];
    check->Read(text, 3);
    EXPECT_EQ(0, std::memcmp(text, "xyz", 3));
    // An explicit save unbinds, so the destructor does not write again.
    ref_ptr<KestMemStream> sink(new KestMemStream);
    s->SaveTo(sink.get());
    EXPECT_STREQ(s->GetBoundName(), "");
}

TEST_F(SealFiles, DamagedFileIsKeptAsideBeforeBeingReplaced) {
    std::string path = Path("global.dat");
    // These 19 bytes are longer than a header, so length alone does not make the load fail. The
    // three-byte file further down covers the short case.
    const Bytes garbage = {'n', 'o', 't', ' ', 's', 'e', 'a', 'l', 'e', 'd', ' ', 'd', 'a', 't', 'a', '!', 1, 2, 3};
    WriteFile(path, garbage);
    {
        auto s = NewSeal();
        EXPECT_FALSE(s->Open(path.c_str(), false));  // the failure is reported
        EXPECT_EQ(ReadAll(s.get()), Bytes(100, 0));
        // The stream is bound in spite of the failure, so its destructor will replace the file.
        // Moving the damaged one to .bak first is what preserves its bytes.
        EXPECT_STREQ(s->GetBoundName(), path.c_str());
        EXPECT_FALSE(Notes().empty());
    }  // the destructor writes the reset content
    EXPECT_EQ(Listing(), (std::vector<std::string>{"global.dat", "global.dat.bak"}));
    EXPECT_EQ(FileBytes(path + ".bak"), garbage);
    auto s = NewSeal();
    EXPECT_TRUE(s->Open(path.c_str(), true));

    // A second damaged file does not overwrite the first backup.
    WriteFile(path, {9, 9, 9});
    auto t = NewSeal();
    EXPECT_FALSE(t->Open(path.c_str(), true));
    // The failed Open left 100 zeros, which seal to 30 bytes. Since .bak is taken, the damaged
    // file moves to .bak2.
    EXPECT_EQ(t->SaveToFile(path.c_str()), 30u);
    EXPECT_EQ(FileBytes(path + ".bak"), garbage);
    EXPECT_EQ(FileBytes(path + ".bak2"), (Bytes{9, 9, 9}));
}

TEST_F(SealFiles, GoodFileIsReplacedWithoutBackup) {
    std::string path = Path("save.dat");
    auto s = NewSeal();
    s->Write("v1", 2);
    ASSERT_NE(s->SaveToFile(path.c_str()), 0u);
    s->Seek(0);
    s->Write("v2", 2);
    ASSERT_NE(s->SaveToFile(path.c_str()), 0u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"save.dat"});
}

// A file that holds the content already is left as it is: not written,
// not renamed over (its inode stays), not synced; any other content, or a
// file that does not load, is written as SaveToFile writes it.
TEST_F(SealFiles, UnchangedContentIsNotWrittenAgain) {
    const std::string path = Path("global.dat");
    // Gives 0 when there is no file. A save that renames a new file into place changes the inode,
    // because the temporary and the old file exist side by side until the rename.
    auto inode = [&] {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    auto seal = [](const char* text) {
        auto s = NewSeal();
        s->Write(text, static_cast<uint32_t>(std::strlen(text)));
        return s;
    };
    ASSERT_NE(seal("v1")->SaveToFileUnlessSame(path.c_str()), 0u) << "no file yet";
    const Bytes first = FileBytes(path);
    const ino_t first_inode = inode();

    auto same = seal("v1");
    // For unchanged content the return value is the content size, here 100, where a real save
    // returns the number of sealed bytes. Neither is 0, so 0 still means failure.
    EXPECT_EQ(same->SaveToFileUnlessSame(path.c_str()), same->GetSize());
    EXPECT_EQ(FileBytes(path), first);
    EXPECT_EQ(inode(), first_inode);

    ASSERT_NE(seal("v2")->SaveToFileUnlessSame(path.c_str()), 0u);
    EXPECT_NE(inode(), first_inode);
    auto back = NewSeal();
    ASSERT_TRUE(back->Open(path.c_str(), true));
    char text[2] = {};
    back->Seek(0);
    ASSERT_EQ(back->Read(text, 2), 2u);
    EXPECT_EQ(std::string(text, 2), "v2");

    WriteFile(path, {1, 2, 3});
    ASSERT_NE(seal("v2")->SaveToFileUnlessSame(path.c_str()), 0u);
    EXPECT_EQ(FileBytes(path + ".bak"), (Bytes{1, 2, 3})) << "damaged data kept aside as before";
    EXPECT_EQ(seal("v2")->SaveToFileUnlessSame(path.c_str()), KestSealStream::kMinSize);
}

TEST_F(SealFiles, FailedSaveLeavesOldFileIntact) {
    std::string path = Path("keep.dat");
    auto s = NewSeal();
    s->Write("old", 3);
    ASSERT_NE(s->SaveToFile(path.c_str()), 0u);
    const Bytes before = FileBytes(path);

    // An empty stream writes nothing and must not truncate the file.
    auto empty = NewSeal();
    empty->Clear();
    EXPECT_EQ(empty->SaveToFile(path.c_str()), 0u);
    EXPECT_EQ(FileBytes(path), before);

    // A folder that cannot be written: the temporary cannot be made.
    EXPECT_EQ(s->SaveToFile(Path("missing/sub/keep.dat").c_str()), 0u);
    EXPECT_EQ(Listing(), std::vector<std::string>{"keep.dat"});
}

TEST_F(SealFiles, FullDiskLeavesOldFileIntact) {
    std::string path = Path("full.dat");
    auto s = NewSeal();
    s->Write("old", 3);
    ASSERT_NE(s->SaveToFile(path.c_str()), 0u);
    const Bytes before = FileBytes(path);
    // The content must stay above 1024 bytes after packing, or the limit below would not be
    // reached and the save would succeed.
    Bytes big(200000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7919 >> 3);
    s->Seek(0);
    s->Write(big.data(), static_cast<uint32_t>(big.size()));
    // The disk takes no more than 1 KB of the new content.
    EXPECT_EQ(WithFileSizeLimit(1024, [&] { return s->SaveToFile(path.c_str()) == 0 ? 0 : 1; }), 0);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Listing(), std::vector<std::string>{"full.dat"});
}

// The global data in a link, a pipe or a device: a link is read and written
// where it leads (the unreadable file there, not the link, kept aside), and
// a pipe or a device is never moved aside nor waited on, at the load or at
// the save: a pipe with a reader gets the sealed bytes, one without fails
// the save at once. Each case runs in a child, so that one waiting for
// ever is ended and counted.
TEST_F(SealFiles, ALinkPipeOrDeviceInTheFilesPlaceIsNeverMovedNorWaitedOn) {
    fs::create_directories(dir_ / "elsewhere");
    const fs::path data = dir_ / "elsewhere" / "data";
    const std::string path = Path("global.dat");
    ref_ptr<KestSealStream> earlier = NewSeal();
    earlier->Write("earlier", 7);
    struct Case {
        const char* what;
        std::function<void()> make;
        bool loads;                            // the earlier content loads
        bool saved;                            // the save succeeds
        std::string reason;                    // why not
        std::vector<std::string> here, there;  // names beside it and in elsewhere/ after
        bool damaged_kept_there;               // elsewhere/data.bak holds the damaged bytes
    };
    int ends[2] = {-1, -1};
    const std::vector<Case> cases = {
        {"a link to a sealed file elsewhere",
         [&] {
             ASSERT_NE(earlier->SaveToFile(data.c_str()), 0u);
             fs::create_symlink("elsewhere/data", path);
         },
         true, true, "", {"elsewhere", "global.dat"}, {"data"}, false},
        {"an absolute link to a link to a damaged file elsewhere",
         [&] {
             WriteFile(data, {'d', 'a', 'm', 'a', 'g', 'e', 'd'});
             fs::create_symlink("data", dir_ / "elsewhere" / "link");
             fs::create_symlink(dir_ / "elsewhere" / "link", path);
         },
         false, true, "", {"elsewhere", "global.dat"}, {"data", "data.bak", "link"}, true},
        {"a link to a character device", [&] { fs::create_symlink("/dev/null", path); }, false, true, "",
         {"elsewhere", "global.dat"}, {}, false},
        {"a pipe with a reader",
         [&] {
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
             // On Linux, opening a pipe for both reading and writing does not wait for a partner
             // and counts as a reader. While it stays open, the bytes the child writes remain in
             // the pipe. O_NONBLOCK keeps the read further down from waiting when nothing came.
             ends[0] = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
         },
         false, true, "", {"elsewhere", "global.dat"}, {}, false},
        {"a pipe nobody reads", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false, false,
         "nothing reads from it", {"elsewhere", "global.dat"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // fs::remove deletes the link itself and not what it leads to, so elsewhere is emptied
        // separately.
        fs::remove(path);
        for (const auto& e : fs::directory_iterator(dir_ / "elsewhere")) fs::remove(e.path());
        c.make();
        const fs::path result = dir_ / "elsewhere" / "result";
        // The child's memory is its own, so it reports by its exit value, with 1 for loaded and 2
        // for saved, and writes the reason to a file. The link to the sealed file gives 3, the
        // link to the damaged one 2 and the pipe nobody reads 0. The alarm ends a child that is
        // still blocked after 20 seconds.
        const int status = InChild([] { ::alarm(20); }, [&] {
            ref_ptr<KestSealStream> s = NewSeal();
            const bool loaded = s->Open(path.c_str(), true);
            s->Seek(0);
            s->Write("written now", 11);
            std::string reason;
            const bool saved = s->SaveToFile(path.c_str(), &reason) != 0;
            std::ofstream(result) << reason;
            return (loaded ? 1 : 0) | (saved ? 2 : 0);
        });
        std::string reason;
        std::getline(std::ifstream(result), reason);
        fs::remove(result);
        ASSERT_GE(status, 0) << "the child waited for ever";
        EXPECT_EQ((status & 1) != 0, c.loads);
        EXPECT_EQ((status & 2) != 0, c.saved) << reason;
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(Listing(), c.here);
        std::vector<std::string> there;
        for (const auto& e : fs::directory_iterator(dir_ / "elsewhere")) there.push_back(e.path().filename().string());
        std::sort(there.begin(), there.end());
        EXPECT_EQ(there, c.there);
        // Only the two cases that link to a file leave a regular file here. Opening through path
        // shows that the save reached the target, and is_symlink that no file took the place of
        // the link.
        if (fs::is_regular_file(data)) {
            auto check = NewSeal();
            EXPECT_TRUE(check->Open(path.c_str(), true));
            char text[11] = {};
            check->Read(text, 11);
            EXPECT_EQ(std::string(text, 11), "written now");
            EXPECT_TRUE(fs::is_symlink(path));
        }
        if (c.damaged_kept_there) {
            EXPECT_EQ(FileBytes(data.string() + ".bak"), (Bytes{'d', 'a', 'm', 'a', 'g', 'e', 'd'}));
        }
        if (ends[0] >= 0) {
            // The reader got the seal whole.
            Bytes got(4096);
            const ssize_t n = ::read(ends[0], got.data(), got.size());
            // read returns -1 when the pipe holds nothing. Treated as 0 bytes, that makes the load
            // below fail instead of asking resize for a huge size.
            got.resize(size_t(std::max<ssize_t>(n, 0)));
            ref_ptr<KestMemStream> sealed(new KestMemStream);
            sealed->Write(got.data(), uint32_t(got.size()));
            sealed->Seek(0);
            auto check = NewSeal();
            EXPECT_TRUE(check->LoadFrom(sealed.get()));
            ::close(ends[0]);
            ends[0] = -1;
        }
        // symlink_status does not follow links, so a plain file renamed over the link or the pipe
        // would be caught here.
        EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path)));
    }
}

TEST_F(SealFiles, NamesResolveWithoutRegardToCase) {
    fs::create_directories(dir_ / "Save");
    std::string upper = Path("Save/Global.dat");
    auto s = NewSeal();
    s->Write("case", 4);
    ASSERT_NE(s->SaveToFile(upper.c_str()), 0u);
    std::string other = (dir_ / "SAVE" / "GLOBAL.DAT").string();
    auto back = NewSeal();
    ASSERT_TRUE(back->Open(other.c_str(), true));
    char text[4];
    back->Read(text, 4);
    EXPECT_EQ(0, std::memcmp(text, "case", 4));
}

}  // namespace
