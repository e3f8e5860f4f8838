// The picture manager over stand-in loaders registered under the four
// loader class ids: each reads "<magic> w h [mode]" and counts its loads.
#include "display/bg_mng.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/creation.h"
#include "core/sjis.h"
#include "display/bg_loader.h"
#include "display/support/bg_helpers.h"
#include "platform/window_system.h"
#include "store/if_cash.h"
#include "store/stream.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

struct LoaderLog {
    std::vector<std::string> loads;  // magic of each Load
    int can_load_calls = 0;
};
// The registry's factories make the loader objects, so the tests hold no pointer to them. A
// function-local static gives both sides the same log.
LoaderLog& Log() {
    static LoaderLog log;
    return log;
}

// Content: 4-byte magic, then "w h" and an optional mode letter:
// 'c' CanLoad refuses with 0x80070057, 'l' Load fails with 0x8007000E,
// 'e' Load claims success with an empty picture, 'n' Load hands out nothing.
template <char M>
class FakeLoader final : public kest_unknown<IGBgLoader> {
public:
    // The template letter starts the magic, so FakeLoader<'P'> takes content beginning with
    // "PIMG".
    static constexpr char kMagic[5] = {M, 'I', 'M', 'G', 0};

    // E_FAIL means the content belongs to another loader, while 0x80070057 means the magic matched
    // but the file is refused. The 'c' is searched for in the whole text, which works because the
    // magics hold capitals only.
    HRESULT CanLoad(IGStream* stream) override {
        ++Log().can_load_calls;
        std::string text = ReadAll(stream);
        if (text.compare(0, 4, kMagic) != 0) return E_FAIL;
        return text.find('c') != std::string::npos ? static_cast<HRESULT>(0x80070057u) : S_OK;
    }
    HRESULT Reserved() override { return E_FAIL; }
    HRESULT Load(IGStream* stream, IGBg** out, int32_t flags) override {
        EXPECT_EQ(flags, 0);
        std::string text = ReadAll(stream);
        Log().loads.push_back(kMagic);
        int w = 0, h = 0;
        char mode = 0;
        // Parsing starts behind the four magic bytes, so the text must be at least that long.
        // "PIMG 4 3" gives w 4, h 3 and leaves mode at 0, which makes a normal picture.
        std::sscanf(text.c_str() + 4, "%d %d %c", &w, &h, &mode);
        if (mode == 'l') return static_cast<HRESULT>(0x8007000Eu);
        // Returns success without writing to out, so the manager has to check the pointer as well
        // as the result.
        if (mode == 'n') return S_OK;
        ref_ptr<IGBg> bg = NewBg(mode == 'e' ? 0 : w, mode == 'e' ? 0 : h, false, false);
        return bg.copy_to(out);
    }

private:
    // The whole rest of the stream; the position is put back as found.
    static std::string ReadAll(IGStream* stream) {
        // Reads from the current position, not from the start. Putting the position back lets the
        // next loader asked, or the Load after CanLoad, see the same bytes.
        const uint32_t pos = stream->GetPos();
        std::string text(stream->GetSize() - pos, '\0');
        stream->Read(text.data(), static_cast<uint32_t>(text.size()));
        stream->Seek(pos);
        return text;
    }
};

class BgMngTest : public BgTestBase {
protected:
    void SetUp() override {
        IGInterfaceMng* reg = GetInterfaceManager();
        Register<'X'>(reg, CLSID_KestBgLoaderPgx);
        Register<'B'>(reg, CLSID_KestBgLoaderBmp);
        Register<'J'>(reg, CLSID_KestBgLoaderJpg);
        Register<'P'>(reg, CLSID_KestBgLoaderPng);
        Log() = {};
        // Collects each message text instead of showing a box, and answers as if OK had been
        // pressed.
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            messages_.push_back(r.text);
            return IDOK;
        });
        ASSERT_TRUE(folder_.Made());
        dir_ = folder_.path();
        ASSERT_EQ(reg->CreateInstance(CLSID_KestBgMng, mng_.out_ptr()), S_OK);
        // The slash is added here because the manager joins folder and name without putting one
        // in.
        mng_->SetBaseFolder((dir_.string() + "/").c_str());
    }
    void TearDown() override {
        // The handler captured this fixture, so it has to be removed before the fixture is
        // destroyed.
        platform::SetMessageBoxHandler(nullptr);
        mng_.reset();
    }
    template <char M>
    static void Register(IGInterfaceMng* reg, const GUID& id) {
        ref_ptr<IGFactory> f(new KestFactory<FakeLoader<M>>());
        reg->RegisterFactory(id, f.get());
    }
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }
    // Clears out first, so a failed load leaves it empty and not holding an earlier picture.
    // attach takes over the reference the manager returned.
    HRESULT Load(const char* name, ref_ptr<IGBg>& out, int tag = 0) {
        out.reset();
        IGBg* raw = nullptr;
        HRESULT hr = mng_->Load(name, &raw, tag);
        if (raw) out.attach(raw);
        return hr;
    }
    static SIZE SizeOf(IGBg* bg) {
        int32_t w = 0, h = 0;
        bg->GetSize(&w, &h);
        return {w, h};
    }

    testfs::TempFolder folder_{"brume_bg_mng"};
    fs::path dir_;
    ref_ptr<IGBgMng> mng_;
    std::vector<std::string> messages_;
};

TEST_F(BgMngTest, LoadReadsOnceThenServesTheCacheUntilCleared) {
    Write("a.png", "PIMG 4 3");
    ref_ptr<IGBg> first, second;
    ASSERT_EQ(Load("a.png", first), S_OK);
    EXPECT_EQ(SizeOf(first.get()).cx, 4);
    ASSERT_EQ(Load("a.png", second), S_OK);
    // The same object comes back, not an equal copy.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_EQ(Log().loads.size(), 1u);

    // A cache hit does not look at the file.
    fs::remove(dir_ / "a.png");
    ASSERT_EQ(Load("a.png", second), S_OK);
    EXPECT_EQ(Log().loads.size(), 1u);

    // The new size, 5 by 5 in place of 4 by 3, shows which version of the file a load returned.
    Write("a.png", "PIMG 5 5");
    mng_->ClearCache();
    // ClearCache also sets the limit to 0, so the default is put back before loading again.
    mng_->SetCacheLimit(KestBgMng::kDefaultCacheLimit);
    ASSERT_EQ(Load("a.png", second), S_OK);
    EXPECT_EQ(Log().loads.size(), 2u);
    EXPECT_EQ(SizeOf(second.get()).cx, 5);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(BgMngTest, ExtensionChoosesTheLoaderWithoutRegardToCaseButKeysKeepIt) {
    Write("b.BMP", "BIMG 2 2");
    Write("b.bmp", "BIMG 3 3");
    Write("c.PgX", "XIMG 1 1");
    Write("d.Jpg", "JIMG 1 1");
    ref_ptr<IGBg> bg;
    ASSERT_EQ(Load("b.BMP", bg), S_OK);
    // The name differs from the one before in case only. Its own "BIMG" entry in the log shows
    // that it was not served from the cache.
    ASSERT_EQ(Load("b.bmp", bg), S_OK);
    ASSERT_EQ(Load("c.PgX", bg), S_OK);
    ASSERT_EQ(Load("d.Jpg", bg), S_OK);
    EXPECT_EQ(Log().loads, (std::vector<std::string>{"BIMG", "BIMG", "XIMG", "JIMG"}));

    // The extension is the name's, not the folder's; only the four count.
    struct Case {
        const char* name;
        const GUID* id;
    } cases[] = {
        {"x.png", &CLSID_KestBgLoaderPng},  {"dir.bmp/x", nullptr}, {"dir.bmp\\x", nullptr},
        {"x", nullptr},                     {"x.jpeg", nullptr},    {"x.png.txt", nullptr},
        {"a.b/c.JPG", &CLSID_KestBgLoaderJpg},
        // 0x5C after a lead byte is part of the character, not a separator.
        {"\x95\x5C.pgx", &CLSID_KestBgLoaderPgx},
    };
    // The pointers themselves are compared: the function returns the address of the class id
    // constant, or null where no loader fits.
    for (const Case& c : cases) EXPECT_EQ(BgLoaderIdForName(c.name), c.id) << c.name;
}

TEST_F(BgMngTest, UnknownExtensionsAndMissingLoadersFailSilently) {
    Write("e.jpeg", "JIMG 1 1");
    Write("noext", "PIMG 1 1");
    ref_ptr<IGBg> bg;
    // Both files exist and hold content a loader would accept, so the extension alone makes these
    // loads fail.
    EXPECT_EQ(Load("e.jpeg", bg), E_FAIL);
    EXPECT_EQ(Load("noext", bg), E_FAIL);
    EXPECT_TRUE(messages_.empty());
    EXPECT_TRUE(Log().loads.empty());
}

TEST_F(BgMngTest, FailuresShowTheirMessageAndCacheNothing) {
    Write("bad.png", "PIMG 2 2 c");
    Write("fail.png", "PIMG 2 2 l");
    Write("empty.png", "PIMG 2 2 e");
    Write("none.png", "PIMG 2 2 n");
    ref_ptr<IGBg> bg;
    // A marker that is never dereferenced. Finding it unchanged shows that a failed Load does not
    // write to its output.
    IGBg* untouched = reinterpret_cast<IGBg*>(0x1);
    EXPECT_EQ(mng_->Load("missing.png", &untouched, 0), E_FAIL);
    EXPECT_EQ(untouched, reinterpret_cast<IGBg*>(0x1));
    EXPECT_EQ(Load("bad.png", bg), E_FAIL);
    EXPECT_EQ(Load("fail.png", bg), E_FAIL);
    EXPECT_EQ(Load("empty.png", bg), E_FAIL);  // success with an empty picture is a failure
    EXPECT_EQ(Load("none.png", bg), E_FAIL);
    EXPECT_FALSE(bg.get());
    // Each names the file it was about, as it was opened.
    const std::string at = dir_.string() + "/";
    // The file that could not be opened is named as the caller gave it, the others with the base
    // folder in front. 80004005 is E_FAIL, reported for the last two although their loader
    // returned S_OK.
    const std::vector<std::string> want = {
        SJIS("ファイルがオープンできません (missing.png)"),
        SJIS("ファイルが異常です CanLoad (80070057) (") + at + "bad.png)",
        SJIS("ロード失敗 Load (8007000e) (") + at + "fail.png)",
        SJIS("ロード失敗 Load (80004005) (") + at + "empty.png)",
        SJIS("ロード失敗 Load (80004005) (") + at + "none.png)",
    };
    EXPECT_EQ(messages_, want);
    for (const char* name : {"bad.png", "fail.png", "empty.png", "none.png"}) {
        IGBg* found = nullptr;
        // Looked up by the full path, since the key is the base folder and name joined. The bare
        // name would miss even a cached picture.
        EXPECT_EQ(mng_->FindInCache((dir_.string() + "/" + name).c_str(), &found), E_FAIL) << name;
    }
}

TEST_F(BgMngTest, LoadFromStreamProbesInOrderAndKeysByTheCacheName) {
    auto stream = [](const std::string& text) {
        ref_ptr<IGStream> s(new KestMemStream());
        s->Write(text.data(), static_cast<uint32_t>(text.size()));
        // The loaders read from the current position, so the stream must be back at its start.
        s->Seek(0);
        return s;
    };
    ref_ptr<IGStream> png = stream("PIMG 6 2");
    IGBg* raw = nullptr;
    EXPECT_EQ(mng_->LoadFromStream(png.get(), &raw, nullptr, 0), E_FAIL);  // no key, no load
    EXPECT_TRUE(Log().loads.empty());

    ASSERT_EQ(mng_->LoadFromStream(png.get(), &raw, "key", 7), S_OK);
    ref_ptr<IGBg> bg;
    bg.attach(raw);
    // pgx, bmp and jpg were asked and declined; png was asked twice.
    EXPECT_EQ(Log().can_load_calls, 5);
    EXPECT_EQ(Log().loads, std::vector<std::string>{"PIMG"});
    ref_ptr<IGBg> again;
    ASSERT_EQ(mng_->LoadFromStream(stream("XIMG 1 1").get(), &raw, "key", 0), S_OK);
    again.attach(raw);
    EXPECT_EQ(again.get(), bg.get());  // the key decides, not the content
    EXPECT_EQ(mng_->FindInCache("key", &raw), S_OK);
    // The temporary takes over the reference and drops it at the end of the statement.
    ref_ptr<IGBg>().attach(raw);

    // Nothing accepts: E_FAIL, no message. A refusing second CanLoad shows one.
    EXPECT_EQ(mng_->LoadFromStream(stream("????").get(), &raw, "other", 0), E_FAIL);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(mng_->LoadFromStreamNoCache(stream("????").get(), &raw), E_FAIL);
    EXPECT_TRUE(messages_.empty());
    // A stream without a name is told without one.
    EXPECT_EQ(mng_->LoadFromStreamNoCache(stream("BIMG 1 1 l").get(), &raw), E_FAIL);
    EXPECT_EQ(messages_, std::vector<std::string>{SJIS("ロード失敗 Load (8007000e)")});
    messages_.clear();
    EXPECT_EQ(mng_->LoadFromStream(stream("BIMG 1 1 l").get(), &raw, "named", 0), E_FAIL);
    EXPECT_EQ(messages_, std::vector<std::string>{SJIS("ロード失敗 Load (8007000e) (named)")});
}

TEST_F(BgMngTest, NoCacheLoadsReadEveryTime) {
    Write("n.png", "PIMG 2 2");
    for (int i = 0; i < 2; ++i) {
        IGBg* raw = nullptr;
        // The reference is dropped at once on each pass, and the second pass must read the file
        // again.
        ASSERT_EQ(mng_->LoadNoCache("n.png", &raw), S_OK);
        ref_ptr<IGBg>().attach(raw);
    }
    EXPECT_EQ(Log().loads.size(), 2u);
    IGBg* raw = nullptr;
    EXPECT_EQ(mng_->FindInCache((dir_.string() + "/n.png").c_str(), &raw), E_FAIL);
    EXPECT_EQ(mng_->LoadNoCache("gone.png", &raw), E_FAIL);
    EXPECT_TRUE(messages_.empty());  // an unopened file is silent here
}

// Load takes the reader its name's extension names; LoadNoCache opens the
// file by name and lets the bytes pick the reader, as a stream is probed.
// A refused file is named, and a file that is not there stays silent.
TEST_F(BgMngTest, LoadReadsByExtensionAndLoadNoCacheByContent) {
    // In "png_as.pgx" the name picks the pgx loader, which declines "PIMG", so Load fails.
    // LoadNoCache asks the loaders in turn and reaches the png one.
    const struct {
        const char* name;
        const char* bytes;  // null: no file
        bool by_name;       // Load
        bool by_content;    // LoadNoCache
        const char* loader;  // what LoadNoCache read it with
    } cases[] = {
        {"right.png", "PIMG 2 2", true, true, "PIMG"},
        {"png_as.pgx", "PIMG 2 2", false, true, "PIMG"},
        {"pgx_as.jpg", "XIMG 2 2", false, true, "XIMG"},
        {"unknown.pic", "PIMG 2 2", false, true, "PIMG"},
        {"none", "BIMG 2 2", false, true, "BIMG"},
        {"noise.pgx", "????", false, false, nullptr},
        {"gone.pgx", nullptr, false, false, nullptr},
    };
    for (const auto& c : cases) {
        if (c.bytes) Write(c.name, c.bytes);
        // The cached pass runs first, so for "right.png" the picture is already in the cache when
        // LoadNoCache runs. The log must still show a load, which proves that the cache is not
        // consulted.
        for (bool cached : {true, false}) {
            messages_.clear();
            Log() = {};
            IGBg* raw = nullptr;
            const HRESULT hr = cached ? mng_->Load(c.name, &raw, 0) : mng_->LoadNoCache(c.name, &raw);
            ref_ptr<IGBg>().attach(raw);
            EXPECT_EQ(SUCCEEDED(hr), cached ? c.by_name : c.by_content) << c.name << (cached ? " cached" : " uncached");
            // A failed Load may or may not show a message here, but one that is shown must contain
            // the file's name.
            for (const std::string& m : messages_) EXPECT_NE(m.find(c.name), std::string::npos) << m;
            if (cached) continue;
            EXPECT_TRUE(messages_.empty()) << c.name;
            EXPECT_EQ(Log().loads, c.loader ? std::vector<std::string>{c.loader} : std::vector<std::string>{})
                << c.name;
        }
    }
    // Uncached, a load that fails on the probed reader names the file.
    Write("broken.pgx", "PIMG 1 1 l");
    IGBg* raw = nullptr;
    messages_.clear();
    EXPECT_EQ(mng_->LoadNoCache("broken.pgx", &raw), E_FAIL);
    EXPECT_EQ(messages_, std::vector<std::string>{SJIS("ロード失敗 Load (8007000e) (") + dir_.string() + "/broken.pgx)"});
}

TEST_F(BgMngTest, APictureOverTheWholeLimitStaysWhileHeldAndGoesAtTheNextTrim) {
    ref_ptr<IGBg> big = NewBg(2000, 1500, false);
    ASSERT_EQ(mng_->AddToCache("big", big.get(), 3), S_OK);
    ref_ptr<IGIfCash1> cache;
    ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_ImageCache, cache.out_ptr()), S_OK);
    uint32_t stats[4];
    // The test still holds the picture through big, so this trim must leave it in place.
    mng_->TrimCache();
    cache->GetStats(stats);
    EXPECT_EQ(stats[2], 12000000u);  // counted as width x height x 4
    IGBg* raw = nullptr;
    ASSERT_EQ(mng_->FindInCache("big", &raw), S_OK);
    // Drops the reference from FindInCache. If it were kept, the picture would still count as held
    // at the next trim.
    ref_ptr<IGBg>().attach(raw);
    // Gives up the last reference outside the cache, which frees the next trim to remove the
    // picture.
    big.reset();
    mng_->TrimCache();
    EXPECT_EQ(mng_->FindInCache("big", &raw), E_FAIL);
}

TEST_F(BgMngTest, OneSharedCacheWhoseLimitEachNewManagerResets) {
    ref_ptr<IGIfCash1> cache;
    ASSERT_EQ(GetInterfaceManager()->GetInterface(KEY_ImageCache, cache.out_ptr()), S_OK);
    EXPECT_EQ(cache->GetLimit(), KestBgMng::kDefaultCacheLimit);
    // An unusual limit, so that finding the default again below proves that creating the second
    // manager reset it.
    mng_->SetCacheLimit(5);
    ref_ptr<IGBgMng> second;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBgMng, second.out_ptr()), S_OK);
    EXPECT_EQ(cache->GetLimit(), KestBgMng::kDefaultCacheLimit);
    ref_ptr<IGBg> bg = NewBg(2, 2, false);
    second->AddToCache("shared", bg.get(), 0);
    IGBg* raw = nullptr;
    // Added through one manager and found through the other, so both work on the same cache.
    ASSERT_EQ(mng_->FindInCache("shared", &raw), S_OK);
    ref_ptr<IGBg>().attach(raw);
    mng_->ClearCache();
    // Clearing leaves the limit at 0, so a caller who wants to go on caching must set it again.
    EXPECT_EQ(cache->GetLimit(), 0u);
}

TEST_F(BgMngTest, TheBaseFolderIsPutBeforeTheNameUnchanged) {
    fs::create_directories(dir_ / "sub");
    Write("sub/p.png", "PIMG 1 1");
    mng_->SetBaseFolder((dir_.string() + "/sub").c_str());
    ref_ptr<IGBg> bg;
    // The folder was set without a closing slash, so the name brings it: ".../sub" and "/p.png"
    // join to ".../sub/p.png".
    EXPECT_EQ(Load("/p.png", bg), S_OK);
    mng_->SetBaseFolder(nullptr);
    EXPECT_EQ(static_cast<KestBgMng*>(mng_.get())->GetBaseFolder(), "");
    // With an empty base folder the full path is the key. The "./" in it makes the text differ
    // from the first key, so the picture is loaded a second time.
    EXPECT_EQ(Load((dir_.string() + "/sub/./p.png").c_str(), bg), S_OK);
    EXPECT_EQ(Log().loads.size(), 2u);  // two keys for one file
}

// Without loader components every load fails, silently.
TEST(BgMngBare, NoLoaderComponentNoLoad) {
    KestInterfaceMng registry;
    ref_ptr<IGBgMng> mng;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBgMng, mng.out_ptr()), S_OK);
    std::vector<std::string> messages;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        messages.push_back(r.text);
        return IDOK;
    });
    IGBg* raw = nullptr;
    // This file does not exist either, yet no message appears, unlike "missing.png" above. The
    // loader is therefore looked for before the file is opened.
    EXPECT_EQ(mng->Load("/nonexistent/a.png", &raw, 0), E_FAIL);
    ref_ptr<IGStream> s(new KestMemStream());
    s->Write("PIMG", 4);
    s->Seek(0);
    EXPECT_EQ(mng->LoadFromStream(s.get(), &raw, "k", 0), E_FAIL);
    // The handler refers to the local messages vector, so it must be removed before the test
    // returns.
    platform::SetMessageBoxHandler(nullptr);
    EXPECT_TRUE(messages.empty());
}

}  // namespace
