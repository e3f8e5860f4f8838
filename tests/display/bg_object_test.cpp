#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "display/bg_store.h"
#include "display/pixel_ops.h"
#include "display/support/bg_helpers.h"
#include "platform/sanitizers.h"
#include "support/threads_at_exit.h"

#ifdef BRUME_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

class BgObjectTest : public BgTestBase {};

TEST_F(BgObjectTest, FreshPictureIsEmptyWithTagMinusOne) {
    ref_ptr<IGBg> bg = NewBg(0, 0, false);
    int w = 7, h = 7;
    EXPECT_EQ(bg->GetSize(&w, &h), S_OK);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bg->GetBits(), nullptr);
    EXPECT_EQ(bg->GetRows(), nullptr);
    EXPECT_EQ(bg->GetTag(), -1);
    EXPECT_FALSE(bg->HasAlpha());
    EXPECT_EQ(bg->QueryInterface(CLSID_KestBg, nullptr), E_FAIL);
    EXPECT_EQ(bg->Fill(0, nullptr), E_FAIL);
}

TEST_F(BgObjectTest, CreateLaysOutRowsWithoutPaddingAndClears) {
    for (bool dib : {false, true}) {
        ref_ptr<IGBg> bg = NewBg(0, 0, false);
        ASSERT_EQ(bg->Create(5, 3, true, dib), S_OK);
        EXPECT_EQ(bg->GetPitch(), 20);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(bg->GetBits()) % 64, 0u);
        EXPECT_EQ(bg->GetBuffer(), bg->GetBits());
        EXPECT_EQ(bg->GetRowTable(), bg->GetRows());
        for (int y = 0; y < 3; ++y) EXPECT_EQ(bg->GetRows()[y], bg->GetBits() + 5 * y);
        const RECT* r = bg->GetRect();
        EXPECT_EQ(r->right, 5);
        EXPECT_EQ(r->bottom, 3);
        EXPECT_EQ(bg->GetExtent()->cx, 5);
        EXPECT_EQ(bg->GetExtent()->cy, 3);
        EXPECT_TRUE(bg->HasAlpha());
        for (uint32_t p : Pixels(bg.get())) EXPECT_EQ(p, 0u);
        EXPECT_EQ(static_cast<KestBg*>(bg.get())->UsesDib(), dib);
    }
}

TEST_F(BgObjectTest, BadSizesAreRefusedAndLeaveThePictureEmpty) {
    struct Case {
        int w, h;
    };
    // Sides beyond 16384 would make width x height x 4 wrap in 32 bits.
    const Case cases[] = {{0, 10}, {10, 0}, {-1, 5}, {16385, 1}, {1, 16385}, {65536, 65536}, {0x40000000, 4}};
    for (const Case& c : cases) {
        ref_ptr<IGBg> bg = NewBg(4, 4, false);
        EXPECT_EQ(bg->Create(c.w, c.h, false, false), KEST_E_BADARG) << c.w << "x" << c.h;
        int w = 1, h = 1;
        bg->GetSize(&w, &h);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
        EXPECT_EQ(bg->GetBits(), nullptr);
        EXPECT_EQ(bg->Resize(c.w, c.h), KEST_E_BADARG);
    }
    ref_ptr<IGBg> edge = NewBg(0, 0, false);
    EXPECT_EQ(edge->Create(16384, 1, false, false), S_OK);
}

TEST_F(BgObjectTest, ResizeKeepsPixelsOnlyAtTheSameSize) {
    ref_ptr<IGBg> bg = NewBg(4, 4, false);
    Set(bg.get(), 1, 1, 0x12345678);
    EXPECT_EQ(bg->Resize(4, 4), S_OK);
    EXPECT_EQ(At(bg.get(), 1, 1), 0x12345678u);
    EXPECT_EQ(bg->Resize(4, 5), S_OK);
    for (uint32_t p : Pixels(bg.get())) EXPECT_EQ(p, 0u);
    EXPECT_FALSE(bg->HasAlpha());
}

TEST_F(BgObjectTest, SetAlphaTouchesPixelsOnlyOnAChange) {
    ref_ptr<IGBg> bg = NewBg(3, 2, true);
    EXPECT_EQ(bg->SetAlpha(false), S_OK);
    for (uint32_t p : Pixels(bg.get())) EXPECT_EQ(p, 0u);
    Set(bg.get(), 0, 0, 0x00102030);
    Set(bg.get(), 2, 1, 0x7F405060);
    bg->SetAlpha(true);
    EXPECT_EQ(At(bg.get(), 0, 0), 0xFF102030u);
    EXPECT_EQ(At(bg.get(), 2, 1), 0xFF405060u);
    Set(bg.get(), 1, 0, 0x80000001);
    bg->SetAlpha(true);  // already on: untouched
    EXPECT_EQ(At(bg.get(), 1, 0), 0x80000001u);
    bg->SetAlpha(false);
    EXPECT_EQ(At(bg.get(), 1, 0), 0x00000001u);
    EXPECT_EQ(At(bg.get(), 0, 0), 0x00102030u);
    EXPECT_FALSE(bg->HasAlpha());
}

TEST_F(BgObjectTest, FillWholeOrRectCutToThePicture) {
    ref_ptr<IGBg> bg = NewBg(4, 3, false);
    EXPECT_EQ(bg->Fill(0xAABBCCDD, nullptr), S_OK);
    for (uint32_t p : Pixels(bg.get())) EXPECT_EQ(p, 0xAABBCCDDu);
    const RECT r{1, 1, 3, 2};
    bg->Fill(5, &r);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(bg.get(), x, y), (y == 1 && x >= 1 && x < 3) ? 5u : 0xAABBCCDDu);
    // Reaching outside: only the part inside is written.
    const RECT wide{-5, 2, 100, 50};
    EXPECT_EQ(bg->Fill(7, &wide), S_OK);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(bg.get(), x, 2), 7u);
    const RECT outside{10, 10, 20, 20};
    const RECT inverted{3, 0, 1, 3};
    const std::vector<uint32_t> before = Pixels(bg.get());
    EXPECT_EQ(bg->Fill(9, &outside), S_OK);
    EXPECT_EQ(bg->Fill(9, &inverted), S_OK);
    EXPECT_EQ(Pixels(bg.get()), before);
}

TEST_F(BgObjectTest, CopyFromTakesSizeAndAlphaFromTheSource) {
    ref_ptr<IGBg> src = NewBg(3, 2, true);
    Number(src.get(), 0x40);
    ref_ptr<IGBg> dst = NewBg(5, 5, true, true);
    EXPECT_EQ(dst->CopyFrom(src.get()), S_OK);
    EXPECT_EQ(Pixels(dst.get()), Pixels(src.get()));
    EXPECT_TRUE(dst->HasAlpha());
    EXPECT_FALSE(static_cast<KestBg*>(dst.get())->UsesDib());

    // Same size: the store kind stays, the alpha flag follows the source.
    ref_ptr<IGBg> same = NewBg(3, 2, false, true);
    EXPECT_EQ(same->CopyFrom(src.get()), S_OK);
    EXPECT_TRUE(static_cast<KestBg*>(same.get())->UsesDib());
    EXPECT_TRUE(same->HasAlpha());
    EXPECT_EQ(Pixels(same.get()), Pixels(src.get()));
}

TEST_F(BgObjectTest, CopyFromItselfOrAnEmptySourceIsSafe) {
    ref_ptr<IGBg> bg = NewBg(3, 2, true);
    Number(bg.get());
    const std::vector<uint32_t> before = Pixels(bg.get());
    EXPECT_EQ(bg->CopyFrom(bg.get()), S_OK);
    EXPECT_EQ(Pixels(bg.get()), before);
    EXPECT_TRUE(bg->HasAlpha());

    ref_ptr<IGBg> empty = NewBg(0, 0, false);
    EXPECT_EQ(bg->CopyFrom(empty.get()), S_OK);
    int w = 1, h = 1;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(bg->GetBits(), nullptr);
    EXPECT_EQ(bg->CopyFrom(nullptr), E_FAIL);
}

// A frame-sized store freed by one picture is taken by the next picture of
// that size, its pages in memory already; a new picture still reads as
// transparent black and a copy still holds the source.
TEST_F(BgObjectTest, LargeStoresAreKeptForTheNextPictureOfTheirSize) {
    bg_store_pool::Clear();
    uint32_t* first = nullptr;
    {
        ref_ptr<IGBg> bg = NewBg(800, 600, false);
        ASSERT_TRUE(bg->GetBits());
        first = bg->GetBits();
        bg->Fill(0xFF123456u, nullptr);
    }
    EXPECT_GE(bg_store_pool::KeptBytes(), 800u * 600u * 4u);
    ref_ptr<IGBg> other = NewBg(640, 480, false);  // far smaller: a store of its own
    EXPECT_NE(other->GetBits(), first);
    ref_ptr<IGBg> again = NewBg(800, 600, true);
    EXPECT_EQ(again->GetBits(), first);
    EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
    for (uint32_t p : Pixels(again.get())) ASSERT_EQ(p, 0u);

    // A copy takes a kept store of the source's size and copies every pixel.
    again->Fill(0x80ABCDEFu, nullptr);
    ref_ptr<IGBg> spare = NewBg(800, 600, false);
    uint32_t* kept = spare->GetBits();
    spare.reset();
    ref_ptr<IGBg> copy = NewBg(0, 0, false);
    ASSERT_EQ(copy->CopyFrom(again.get()), S_OK);
    EXPECT_EQ(copy->GetBits(), kept);
    EXPECT_TRUE(copy->HasAlpha());
    for (uint32_t p : Pixels(copy.get())) ASSERT_EQ(p, 0x80ABCDEFu);

    // A store a little larger serves too.
    copy.reset();
    ref_ptr<IGBg> near = NewBg(790, 600, false);
    EXPECT_EQ(near->GetBits(), kept);
    for (uint32_t p : Pixels(near.get())) ASSERT_EQ(p, 0u);

    // Small pictures are not kept, and what is kept stays under its limit.
    { ref_ptr<IGBg> small = NewBg(64, 64, false); }
    EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
    {
        std::vector<ref_ptr<IGBg>> many;
        for (size_t i = 0; i < bg_store_pool::kMaxBytes / (811u * 611u * 4u) + 4; ++i)
            many.push_back(NewBg(811, 611, false));
    }
    EXPECT_LE(bg_store_pool::KeptBytes(), bg_store_pool::kMaxBytes);
    EXPECT_GT(bg_store_pool::KeptBytes(), bg_store_pool::kMaxBytes - 811u * 611u * 4u);
    bg_store_pool::Clear();
    EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
}

// Frame-sized stores are made ahead a slice of new memory a call and kept
// once whole, up to their number; a picture then takes one and reads as new.
TEST_F(BgObjectTest, WarmedStoresAreKeptWholeAndReadAsNew) {
    bg_store_pool::Clear();
    constexpr size_t kFrame = 800u * 600u * 4u, kSlice = size_t(256) << 10;
    EXPECT_FALSE(bg_store_pool::WarmStep(64 * 64 * 4, kSlice)) << "small stores are not kept";
    EXPECT_FALSE(bg_store_pool::WarmStep(kFrame, 0));
    int calls = 0;
    while (bg_store_pool::KeptBytes() == 0) {
        ASSERT_TRUE(bg_store_pool::WarmStep(kFrame, kSlice));
        ASSERT_LE(++calls, int(kFrame / kSlice) + 2);
    }
    EXPECT_GE(calls, int(kFrame / kSlice)) << "a slice a call";
    EXPECT_GE(bg_store_pool::KeptBytes(), kFrame);
    {
        // Written to before it goes back: a later picture must not see this.
        ref_ptr<IGBg> taken = NewBg(800, 600, false);
        EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
        for (uint32_t p : Pixels(taken.get())) ASSERT_EQ(p, 0u);
        taken->Fill(0xFF00FF00u, nullptr);
    }
    ref_ptr<IGBg> again = NewBg(800, 600, true);
    for (uint32_t p : Pixels(again.get())) ASSERT_EQ(p, 0u);
    again.reset();

    size_t more = 0;
    while (bg_store_pool::WarmStep(kFrame, kSlice)) ASSERT_LE(++more, bg_store_pool::kWarmStores * (kFrame / kSlice + 1));
    // Every store made is kept, the one picture's among them.
    EXPECT_GE(bg_store_pool::KeptBytes(), bg_store_pool::kWarmStores * kFrame);
    EXPECT_LE(bg_store_pool::KeptBytes(), bg_store_pool::kMaxBytes);
    EXPECT_FALSE(bg_store_pool::WarmStep(kFrame, kSlice)) << "made once in the program's life";
    bg_store_pool::Clear();
    EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
}

// Page faults the calling thread has taken so far.
long StoreThreadFaults() {
    rusage u{};
    ::getrusage(RUSAGE_THREAD, &u);
    return u.ru_minflt + u.ru_majflt;
}

// The stores made ahead are touched on a thread of their own, which first
// runs the work handed to it: the caller, the frame's thread, takes none of
// their page faults. Kept stores that already serve are not made again, and
// Clear stops the warming and keeps nothing it was making.
TEST_F(BgObjectTest, StoresAreWarmedAheadOffTheCallingThread) {
    bg_store_pool::Clear();
    constexpr size_t kFrame = 800u * 600u * 4u, kSlice = size_t(256) << 10;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> elsewhere{false};
    const long before = StoreThreadFaults();
    ASSERT_TRUE(bg_store_pool::WarmAhead(kFrame, kSlice, [&] { elsewhere = std::this_thread::get_id() != caller; }));
    EXPECT_FALSE(bg_store_pool::WarmAhead(kFrame, kSlice, nullptr)) << "once until Clear";
    bg_store_pool::WaitWarmed();
    // The thread checker's runtime sets up each new thread's state from the
    // thread that starts it, hundreds of pages of its own.
    if (!platform::kThreadSanitizer) {
        EXPECT_LT(StoreThreadFaults() - before, 100) << "the warming's pages were touched on the calling thread";
    }
    EXPECT_TRUE(elsewhere);
    const size_t warmed = bg_store_pool::KeptBytes();
    EXPECT_GE(warmed, bg_store_pool::kWarmStores * kFrame);

    // Every store kept serves already: nothing more is made.
    bg_store_pool::Clear();
    {
        std::vector<ref_ptr<IGBg>> pictures;
        for (size_t i = 0; i < bg_store_pool::kWarmStores; ++i) pictures.push_back(NewBg(800, 600, false));
    }
    const size_t kept = bg_store_pool::KeptBytes();
    ASSERT_GE(kept, bg_store_pool::kWarmStores * kFrame);
    ASSERT_TRUE(bg_store_pool::WarmAhead(kFrame, kSlice, nullptr));
    bg_store_pool::WaitWarmed();
    EXPECT_EQ(bg_store_pool::KeptBytes(), kept);

    // Stopped at once: the work still runs, and nothing arrives afterwards.
    bg_store_pool::Clear();
    std::atomic<bool> ran{false};
    ASSERT_TRUE(bg_store_pool::WarmAhead(kFrame, kSlice, [&] { ran = true; }));
    bg_store_pool::Clear();
    EXPECT_TRUE(ran);
    EXPECT_EQ(bg_store_pool::KeptBytes(), 0u);
}

// A process that ends while the warming runs (a fatal stop leaves the
// display standing) joins its thread first: none is left running as the
// process goes. Its work runs past the wait for lingering threads.
TEST_F(BgObjectTest, TheWarmingIsJoinedAsTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            testthreads::SayThreadsAtExit();
            bg_store_pool::WarmAhead(800u * 600u * 4u, size_t(256) << 10,
                                     [] { std::this_thread::sleep_for(std::chrono::seconds(4)); });
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "threads at exit: none\n$");
}

// In a sanitized build (GCC's or clang's) a kept store is out of bounds
// until it is taken again, so a picture used after its store went is caught.
TEST_F(BgObjectTest, KeptStoreIsOutOfBoundsUntilTakenInSanitizedBuilds) {
    if (!platform::kAddressSanitizer) GTEST_SKIP() << "no address sanitizer in this build";
#ifdef BRUME_ADDRESS_SANITIZER
    bg_store_pool::Clear();
    constexpr size_t kBytes = size_t(2) << 20;
    BgStore s = TakeBgStore(kBytes, false);
    ASSERT_NE(s.block, nullptr);
    void* block = s.block;
    ReleaseBgStore(s);
    ASSERT_GE(bg_store_pool::KeptBytes(), kBytes);
    EXPECT_TRUE(__asan_address_is_poisoned(block));
    EXPECT_TRUE(__asan_address_is_poisoned(static_cast<char*>(block) + kBytes - 1));
    BgStore again = TakeBgStore(kBytes, false);
    ASSERT_EQ(again.block, block) << "the kept store is taken again";
    EXPECT_EQ(__asan_region_is_poisoned(again.block, kBytes), nullptr);
    ReleaseBgStore(again);
    bg_store_pool::Clear();
#endif
}

TEST_F(BgObjectTest, FreeKeepsTheLastExtent) {
    ref_ptr<IGBg> bg = NewBg(6, 2, false);
    bg->SetTag(42);
    bg->Free();
    int w = 1, h = 1;
    bg->GetSize(&w, &h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(bg->GetBits(), nullptr);
    EXPECT_EQ(bg->GetRect()->right, 0);
    EXPECT_EQ(bg->GetExtent()->cx, 6);
    EXPECT_EQ(bg->GetExtent()->cy, 2);
    EXPECT_EQ(bg->GetTag(), 42);
    EXPECT_EQ(bg->GetDC(), nullptr);
    EXPECT_EQ(bg->GetBitmap(), nullptr);
}

TEST_F(BgObjectTest, RegistryStartUpBuildsTheProductTables) {
    EXPECT_EQ(MulTable[128][255], 128);
    EXPECT_EQ(InvMulTable[128][255], 127);
}

}  // namespace
