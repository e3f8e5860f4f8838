/*
 * Checks how the stream manager gets from a path to a stream. The helpers that normalize a path
 * and split off its first component are tested alone; then whole names are followed through disk
 * folders, mounts and archives, which may hold further archives. Open gives a stream or E_FAIL,
 * while Exists answers with a code for the kind of thing the name reached. The fixture works in a
 * fresh folder, and its Archive helper builds archive bytes in memory for WriteFile to put there.
 */
#include "store/support/stream_bytes.h"
#include "store/stream_mng.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "platform/text_codec.h"
#include "store/archive.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

using store_test::Bytes;

using store_test::StreamBytes;

std::string Text(IGStream* s) {
    Bytes b = StreamBytes(s);
    return std::string(b.begin(), b.end());
}

// Works in a fresh folder, entered as the working folder, so relative names
// resolve inside it.
class StreamMngTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateInterfaceManager(), S_OK);
        ASSERT_TRUE(folder_.Made());
        root_ = folder_.path();
        old_cwd_ = fs::current_path();
        fs::current_path(root_);
        mng_ = ref_ptr<IGStreamMng>(new KestStreamMng());
    }
    // Undoes SetUp in reverse: the stream manager is dropped while the interface manager still
    // exists, and the working folder is left before folder_ is destroyed with the fixture.
    void TearDown() override {
        mng_.reset();
        fs::current_path(old_cwd_);
        ReleaseInterfaceManager();
    }

    // path is UTF-8 relative to the folder.
    void WriteFile(const std::string& path, const std::string& bytes) {
        fs::path p = root_ / path;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void WriteFile(const std::string& path, const Bytes& bytes) { WriteFile(path, std::string(bytes.begin(), bytes.end())); }

    // With v20 the archive is put together by hand: a header, the contents back to back, then the
    // index, whose offset and size go into the header at 84 and 88. Otherwise the archive writer
    // makes it.
    static Bytes Archive(const std::vector<std::pair<std::string, std::string>>& entries, bool v20 = false) {
        if (v20) {
            // The writer always makes 2.1; a 2.0 file keeps names unchanged.
            ref_ptr<IGCDBNode> index = NewCDBNode();
            Bytes out(kKestArchiveHeaderSize, 0);
            std::memcpy(out.data(), kKestArchiveMagic20, kKestArchiveMagicLength);
            for (const auto& [name, bytes] : entries) {
                // Each record holds the content's size at 4 and its offset from the start of the
                // file at 8. out.size() is that offset only because the content is appended
                // afterwards: after a first entry of 9 bytes, the second starts at the header size
                // + 9.
                Bytes rec(76, 0);
                KestStoreU32(rec.data() + 4, uint32_t(bytes.size()));
                KestStoreU32(rec.data() + 8, uint32_t(out.size()));
                index->GetBinary(name.c_str())->SetData(rec.data(), 76);
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            ref_ptr<KestMemStream> idx(new KestMemStream());
            index->Save(idx.get());
            Bytes ib = StreamBytes(idx.get());
            KestStoreU32(out.data() + 84, uint32_t(out.size()));
            KestStoreU32(out.data() + 88, uint32_t(ib.size()));
            out.insert(out.end(), ib.begin(), ib.end());
            return out;
        }
        ref_ptr<IGArchive> a = NewById<IGArchive>(CLSID_KestArchive2);
        ref_ptr<KestMemStream> out(new KestMemStream());
        EXPECT_EQ(a->BeginCreateOnStream(out.get()), S_OK);
        for (const auto& [name, bytes] : entries)
            EXPECT_EQ(a->AddEntryFromMemory(name.c_str(), bytes.data(), uint32_t(bytes.size())), S_OK);
        EXPECT_EQ(a->FinishCreate(), S_OK);
        return StreamBytes(out.get());
    }

    // Turns a failure into a text of its own, so one comparison checks both the result and the
    // content. "<null>" would show a success reported without a stream.
    std::string OpenText(const std::string& name) {
        ref_ptr<IGStream> s;
        if (FAILED(mng_->Open(name.c_str(), s.out_ptr()))) return "<E_FAIL>";
        return s ? Text(s.get()) : "<null>";
    }

    testfs::TempFolder folder_{"brume_stream_mng"};
    fs::path root_;
    fs::path old_cwd_;
    ref_ptr<IGStreamMng> mng_;
};

TEST_F(StreamMngTest, NormalizeAndSplit) {
    struct Norm {
        std::string in, out;
    };
    // Backslashes become slashes and a run of separators shrinks to one, except that a leading
    // pair stays, as in //server/x. A lone lead byte at the end, here 0x82, passes unchanged.
    const Norm norms[] = {
        {"", ""},
        {"data\\pic//bg/", "data/pic/bg/"},
        {"\\\\server\\x", "//server/x"},
        {"/x", "/x"},
        {"a\\\\\\b", "a/b"},
        // 表 and ソ end in 0x5C, which is no separator inside them.
        {std::string(SJIS("表\\ソ")) + "\\x", std::string(SJIS("表/ソ")) + "/x"},
        {"ab\x82", "ab\x82"},
    };
    for (const Norm& n : norms) {
        std::string s = n.in;
        KestStreamMng::NormalizePath(s);
        EXPECT_EQ(s, n.out) << n.in;
    }

    struct Split {
        std::string in, component, rest;
        bool ok;
    };
    // The component keeps its separator and the rest replaces the text, so repeated calls walk a
    // path: data/pic/a.pgx gives data/, then pic/, then a.pgx, and then false. On false the
    // component is emptied too, which the "junk" below makes visible.
    const Split splits[] = {
        {"data/pic/a.pgx", "data/", "pic/a.pgx", true},
        {"a.pgx", "a.pgx", "", true},
        {"/x", "/", "x", true},
        {"//server/x", "//server/", "x", true},
        {"", "", "", false},
        {SJIS("表"), SJIS("表"), "", true},
        {std::string(SJIS("表")) + "/b", std::string(SJIS("表")) + "/", "b", true},
        {"a\x82", "a\x82", "", true},
    };
    for (const Split& sp : splits) {
        std::string text = sp.in, comp = "junk";
        EXPECT_EQ(KestStreamMng::SplitHead(text, comp), sp.ok) << sp.in;
        EXPECT_EQ(comp, sp.component) << sp.in;
        EXPECT_EQ(text, sp.rest) << sp.in;
    }
}

TEST_F(StreamMngTest, FilesAndFoldersOnDisk) {
    WriteFile("scenario/x.csv", "csv");
    WriteFile("dir/sub/file.txt", "file");
    EXPECT_EQ(OpenText("scenario/x.csv"), "csv");
    EXPECT_EQ(OpenText("scenario\\x.csv"), "csv");
    EXPECT_EQ(OpenText("a|b|scenario/x.csv"), "csv");
    EXPECT_EQ(OpenText((root_ / "dir/sub/file.txt").string()), "file");

    struct Case {
        const char* name;
        int exists;
    };
    // KEST_STREAM_NO_FILE does not promise that the folder exists: nothing/at/all gets it just as
    // missing.txt does. Open makes no such distinction and returns E_FAIL both for the missing
    // file and for the folder.
    const Case cases[] = {
        {"dir/sub/file.txt", KEST_STREAM_FILE},
        {"dir/sub/missing.txt", KEST_STREAM_NO_FILE},
        {"dir/sub/", KEST_STREAM_NO_FILE},
        {"dir/sub", KEST_STREAM_NOT_FOUND},  // a folder is no file
        {"nothing/at/all", KEST_STREAM_NO_FILE},
        {"", KEST_STREAM_NO_FILE},
    };
    for (const Case& c : cases) EXPECT_EQ(mng_->Exists(c.name), c.exists) << c.name;
    ref_ptr<IGStream> s;
    EXPECT_EQ(mng_->Open("dir/sub/missing.txt", s.out_ptr()), E_FAIL);
    EXPECT_FALSE(s);
    EXPECT_EQ(mng_->Open("dir/sub", s.out_ptr()), E_FAIL);
}

TEST_F(StreamMngTest, NamesIgnoreAsciiCaseOnDisk) {
    WriteFile("Data/Pic/BG01.pgx", "bg");
    EXPECT_EQ(OpenText("Data/Pic/BG01.pgx"), "bg");
    EXPECT_EQ(OpenText("data/pic/bg01.PGX"), "bg");
    EXPECT_EQ(mng_->Exists("DATA/PIC/"), KEST_STREAM_NO_FILE);
    // Shift-JIS names meet their UTF-8 spelling on disk, a trail byte 0x5C
    // included.
    WriteFile("表/ソ", "so");
    EXPECT_EQ(OpenText(std::string(SJIS("表")) + "/" + SJIS("ソ")), "so");
}

TEST_F(StreamMngTest, Mounts) {
    WriteFile("data/pic/bg/a.pgx", "mounted");
    WriteFile("pic/bg/a.pgx", "working folder");
    // Both files exist, so the text read shows which one won: the mount hides the folder pic in
    // the working folder.
    EXPECT_EQ(mng_->SetMount("pic", "data/pic"), S_OK);
    EXPECT_EQ(OpenText("pic/bg/a.pgx"), "mounted");
    // Without a separator after it the name is no mount: here a folder.
    EXPECT_EQ(mng_->Exists("pic"), KEST_STREAM_NOT_FOUND);

    // Two prefixes: the first that opens wins; when none opens, the folder
    // of the mount's own name is not tried.
    WriteFile("second/only.txt", "second");
    WriteFile("first/both.txt", "first");
    WriteFile("second/both.txt", "second");
    mng_->SetMount("m", "first");
    mng_->AddMount("m", "second\\");
    EXPECT_EQ(OpenText("m/both.txt"), "first");
    EXPECT_EQ(OpenText("m/only.txt"), "second");
    WriteFile("m/elsewhere.txt", "not through the mount");
    EXPECT_EQ(OpenText("m/elsewhere.txt"), "<E_FAIL>");
    EXPECT_EQ(mng_->Exists("m/elsewhere.txt"), KEST_STREAM_NOT_FOUND);

    auto* impl = static_cast<KestStreamMng*>(mng_.get());
    // Prefixes are stored normalized and with a separator at the end: "first" becomes "first/" and
    // "second\" becomes "second/". The rest of a name can then be put straight after them.
    EXPECT_EQ(*impl->GetMount("m"), (std::vector<std::string>{"first/", "second/"}));
    EXPECT_EQ(mng_->AddMount("m", ""), S_OK);
    // AddMount accepts an empty prefix but adds nothing, whereas SetMount with one empties the
    // list. GetMount still returns a list for the name afterwards, though with no prefixes in it.
    EXPECT_EQ(impl->GetMount("m")->size(), 2u);
    mng_->SetMount("m", "");
    EXPECT_TRUE(impl->GetMount("m")->empty());
    // A mount with no prefixes is walked as a folder again.
    EXPECT_EQ(OpenText("m/elsewhere.txt"), "not through the mount");
}

TEST_F(StreamMngTest, EntriesOfArchives) {
    WriteFile("arc.dat", Archive({{"dir/file.txt", "entry"}, {"top", "t"}}));
    WriteFile("old.dat", Archive({{"dir/file.txt", "old entry"}}, true));
    EXPECT_EQ(OpenText("arc.dat/dir/file.txt"), "entry");
    EXPECT_EQ(OpenText("arc.dat/DIR/FILE.TXT"), "entry");
    EXPECT_EQ(OpenText("arc.dat/top"), "t");
    EXPECT_EQ(OpenText("old.dat/dir/file.txt"), "old entry");
    // The 2.0 archive keeps names as they were given and is matched by that spelling, so the
    // change of case that works for arc.dat fails here.
    EXPECT_EQ(OpenText("old.dat/DIR/FILE.TXT"), "<E_FAIL>");

    struct Case {
        const char* name;
        int exists;
    };
    // For an archive on disk the separator decides: arc.dat is a plain file, arc.dat/ the top
    // folder inside it. A folder within the archive gives the same code with and without the
    // separator.
    const Case cases[] = {
        {"arc.dat/dir/file.txt", KEST_STREAM_ARC_ENTRY},
        {"arc.dat/", KEST_STREAM_ARC_FOLDER},
        {"arc.dat/dir", KEST_STREAM_ARC_FOLDER},
        {"arc.dat/dir/", KEST_STREAM_ARC_FOLDER},
        {"arc.dat/dir/nothing", KEST_STREAM_NOT_FOUND},
        {"arc.dat/nothing/x", KEST_STREAM_NOT_FOUND},
        {"arc.dat/top/x", KEST_STREAM_NOT_FOUND},  // top is no archive
        {"arc.dat", KEST_STREAM_FILE},
    };
    for (const Case& c : cases) EXPECT_EQ(mng_->Exists(c.name), c.exists) << c.name;
}

TEST_F(StreamMngTest, ArchivesNestInArchivesAndFolders) {
    // The inner archives are passed as entry content. The strings are built from iterators and
    // added by pointer and size, so zero bytes in them do not cut the data short.
    Bytes inner = Archive({{"x", "deep"}, {"sub/y", "deeper"}});
    Bytes middle = Archive({{"inner.dat", std::string(inner.begin(), inner.end())}});
    WriteFile("folder/outer.dat", Archive({{"pack/middle.dat", std::string(middle.begin(), middle.end())},
                                          {"inner.dat", std::string(inner.begin(), inner.end())}}));
    EXPECT_EQ(OpenText("folder/outer.dat/inner.dat/x"), "deep");
    EXPECT_EQ(OpenText("folder/outer.dat/pack/middle.dat/inner.dat/sub/y"), "deeper");
    // The same names again come from the cached archives.
    EXPECT_EQ(OpenText("folder/outer.dat/pack/middle.dat/inner.dat/x"), "deep");
    EXPECT_EQ(OpenText("folder/outer.dat/inner.dat/sub/y"), "deeper");
    // A separator after an entry is not looked at: the entry itself opens.
    EXPECT_EQ(mng_->Exists("folder/outer.dat/inner.dat/"), KEST_STREAM_ARC_ENTRY);
    EXPECT_EQ(mng_->Exists("folder/outer.dat/pack/"), KEST_STREAM_ARC_FOLDER);
    EXPECT_EQ(mng_->Exists("folder/outer.dat/inner.dat/sub/"), KEST_STREAM_ARC_FOLDER);
    // An entry that is not an archive cannot be entered.
    EXPECT_EQ(mng_->Exists("folder/outer.dat/inner.dat/x/z"), KEST_STREAM_NOT_FOUND);

    ref_ptr<IGArchive> a;
    // OpenArchive needs the whole name to lead to an archive. The entry x exists but holds only
    // the text "deep", so the last call fails although Open would deliver it.
    ASSERT_EQ(mng_->OpenArchive("folder/outer.dat/inner.dat", a.out_ptr()), S_OK);
    ref_ptr<IGStream> s;
    ASSERT_EQ(a->OpenEntry("x", s.out_ptr()), S_OK);
    EXPECT_EQ(Text(s.get()), "deep");
    EXPECT_EQ(mng_->OpenArchive("folder/outer.dat/inner.dat/x", a.out_ptr()), E_FAIL);
}

TEST_F(StreamMngTest, FullWidthLowercaseEntriesAreFound) {
    std::string name = SJIS("ｖｏｉｃｅ/ａ０１.wav");
    WriteFile("arc.dat", Archive({{name, "voice"}}));
    EXPECT_EQ(OpenText("arc.dat/" + name), "voice");
    // ASCII letters are folded; the stored two-byte letters keep theirs.
    EXPECT_EQ(OpenText("arc.dat/" + std::string(SJIS("ｖｏｉｃｅ/ａ０１.WAV"))), "voice");
}

TEST_F(StreamMngTest, DamagedArchivesGiveNotFound) {
    Bytes good = Archive({{"a", "abc"}});
    Bytes bad_magic = good;
    // Spoils the magic in the header. cut.dat loses its last five bytes and empty.dat has no
    // header at all; each must look like a missing name to the caller.
    bad_magic[3] = 'X';
    WriteFile("bad.dat", bad_magic);
    EXPECT_EQ(mng_->Exists("bad.dat/a"), KEST_STREAM_NOT_FOUND);
    Bytes cut(good.begin(), good.end() - 5);
    WriteFile("cut.dat", cut);
    EXPECT_EQ(mng_->Exists("cut.dat/a"), KEST_STREAM_NOT_FOUND);
    WriteFile("empty.dat", "");
    EXPECT_EQ(OpenText("empty.dat/a"), "<E_FAIL>");
}

TEST_F(StreamMngTest, OpenStreamUsesThePublishedManager) {
    WriteFile("scenario/x.csv", "through the singleton");
    // No manager is passed in; OpenStream gets to one by itself. A failure comes back as an empty
    // pointer instead of a code.
    ref_ptr<IGStream> s = OpenStream("scenario/x.csv");
    ASSERT_TRUE(s);
    EXPECT_EQ(Text(s.get()), "through the singleton");
    EXPECT_FALSE(OpenStream("scenario/none.csv"));
    ref_ptr<IUnknown> published;
    ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_StreamMng, published.out_ptr()), S_OK);
    // The published pointer is an IUnknown, whose address may differ from that of the IGStreamMng
    // part of the same object. Casting to that type first makes the two addresses comparable.
    EXPECT_EQ(static_cast<void*>(dynamic_cast<IGStreamMng*>(published.get())), static_cast<void*>(GetStreamMng()));
}

}  // namespace
