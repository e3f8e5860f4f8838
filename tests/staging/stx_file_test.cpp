// Character-picture files: opening, the character frame, layer pictures
// from the picture cache, and composing a cloth and a face.
#include "staging/stx_file.h"

#include <gtest/gtest.h>

#include "core/sjis.h"
#include "staging/stx_sprite.h"
#include "staging/support/same_rect.h"
#include "staging/support/stx_builder.h"
#include "staging/support/stx_fixture.h"

namespace {

using stx_test::AddLayer;
using stx_test::Bytes;
using stx_test::SetLayers;
using stx_test::SolidPgx;

// Colours of the fixture's pictures (tests/staging/data/stx).
constexpr uint32_t kSkin = 0xFFF0C8A0;
// The still and the blinking face use different eye colours, so one pixel tells which face was
// drawn.
constexpr uint32_t kStillEye = 0xFF281E1E;
constexpr uint32_t kBlinkEye = 0xFF14143C;
// Given in the file's coordinates, like the layer rects: 30 wide and 10 high. On body_b, as on any
// base, a point's place is found by subtracting the base rect's left and top.
constexpr RECT kEyeRect = {65, 28, 95, 38};

using staging_test::Same;

class StxFileTest : public StxFixture {
protected:
    // A file made in memory, opened from its stream (no name, no cache).
    HRESULT OpenMade(KestStxFile& file, IGCDBNode* info, std::vector<stx_test::Member> pictures) {
        // The archive is built into a member because the tests go on calling LoadBg and GetData
        // after this helper has returned. A second call in the same test replaces these bytes.
        bytes_ = stx_test::StxBytes(info, std::move(pictures));
        return file.Open(stx_test::Over(bytes_).get());
    }
    // Destroyed with the fixture, so it outlives the file references a test body holds.
    Bytes bytes_;
};

TEST_F(StxFileTest, OpensByNameWithItsCharacterFrame) {
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(file->OpenFile("pic/st/x.stx"), S_OK);
    EXPECT_EQ(file->GetFileName(), "pic/st/x.stx");
    EXPECT_TRUE(Same(file->GetFrame(), {20, 0, 140, 120}));  // the "%%set" rect
    // Copied into pairs so that the whole list compares at once, order included: faces advance
    // only after every cloth has been listed for the current one.
    std::vector<std::pair<std::string, int32_t>> stands;
    for (const StxStandName& s : file->ListStands()) stands.emplace_back(s.cloth, s.face);
    EXPECT_EQ(stands, (std::vector<std::pair<std::string, int32_t>>{{"a", 0}, {"b", 0}, {"a", 1}, {"b", 1}}));
    // A "%%set" rect without width leaves "StxInfo"'s.
    ref_ptr<KestStxFile> zoom(new KestStxFile());
    ASSERT_EQ(zoom->OpenFile("pic/st/l_x.stx"), S_OK);
    EXPECT_TRUE(Same(zoom->GetFrame(), {0, 0, 160, 120}));
    EXPECT_EQ(zoom->GetLayerOption("eye0"), "eye");
    // A layer without an option answers with an empty string, not with an error.
    EXPECT_EQ(zoom->GetLayerOption("eye1"), "");
    EXPECT_EQ(zoom->GetLayerOption("nothing"), "");

    ref_ptr<KestStxFile> missing(new KestStxFile());
    // A file that cannot be found is told by the return value alone: the info stays null and no
    // message box is recorded.
    EXPECT_EQ(missing->OpenFile("pic/st/none.stx"), E_FAIL);
    EXPECT_EQ(missing->GetInfo(), nullptr);
    EXPECT_TRUE(boxes_.empty());
}

TEST_F(StxFileTest, StillFaceIsMergedIntoACopyOfTheCachedBase) {
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(file->OpenFile("pic/st/x.stx"), S_OK);
    ref_ptr<IGBg> cached, again, in_cache;
    RECT rect{};
    ASSERT_EQ(file->LoadBg("body_a", 0, &cached, &rect), S_OK);
    ASSERT_TRUE(cached);
    EXPECT_TRUE(Same(rect, {40, 10, 120, 120}));
    ASSERT_EQ(file->LoadBg("body_a", 0, &again, nullptr), S_OK);
    // Both calls hand out the same picture, so drawing onto it would change it for every other
    // holder. That is why a still face needs a copy of the base.
    EXPECT_EQ(again.get(), cached.get());
    // The cache key is made of the file name and the layer name, joined by a colon inside square
    // brackets.
    ASSERT_EQ(pictures_->FindInCache("[pic/st/x.stx:body_a]", in_cache.out_ptr()), S_OK);
    EXPECT_EQ(in_cache.get(), cached.get());
    // Taken before GetData, so that a merge drawn onto the shared picture by mistake would show as
    // a difference.
    const std::vector<uint32_t> before = Pixels(cached.get());

    StxStandData data;
    ASSERT_EQ(file->GetData("a", 0, &data), S_OK);
    // An empty face list on success means that there is nothing to animate: the face is already
    // part of the base.
    EXPECT_TRUE(data.faces.empty());
    EXPECT_EQ(data.option, "");
    EXPECT_TRUE(Same(data.frame, {20, 0, 140, 120}));
    EXPECT_TRUE(Same(data.baseRect, {40, 10, 120, 120}));
    ASSERT_TRUE(data.base);
    EXPECT_NE(data.base.get(), cached.get());
    EXPECT_EQ(Pixels(cached.get()), before);
    // The face lies at (60, 20): (20, 10) on the base.
    EXPECT_EQ(PixelAt(data.base.get(), 32, 22), kStillEye);
    // The same point on the cached picture is still skin. With the base at (40, 10), it is (72,
    // 32) in the file and (12, 12) within the face.
    EXPECT_EQ(PixelAt(cached.get(), 32, 22), kSkin);
    EXPECT_EQ(PixelAt(data.base.get(), 40, 40), kSkin);
    EXPECT_EQ(PixelAt(data.base.get(), 0, 0) >> 24, 0u);  // still clear outside the figure
}

TEST_F(StxFileTest, BlinkingFaceBecomesThreeCompletePatches) {
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(file->OpenFile("pic/st/x.stx"), S_OK);
    ref_ptr<IGBg> cached;
    ASSERT_EQ(file->LoadBg("body_b", 0, &cached, nullptr), S_OK);
    const std::vector<uint32_t> before = Pixels(cached.get());
    StxStandData data;
    ASSERT_EQ(file->GetData("b", 1, &data), S_OK);
    EXPECT_EQ(data.option, "eye");
    // With several frames nothing is drawn onto the base, so the cached picture itself is returned
    // without a copy. Callers must treat it as read-only.
    EXPECT_EQ(data.base.get(), cached.get());
    EXPECT_EQ(Pixels(cached.get()), before);
    ASSERT_EQ(data.faces.size(), 3u);
    for (const StxFaceFrame& f : data.faces) {
        EXPECT_TRUE(Same(f.rect, kEyeRect));
        ASSERT_TRUE(f.picture);
        EXPECT_EQ(f.picture->GetExtent()->cx, 30);
        EXPECT_EQ(f.picture->GetExtent()->cy, 10);
        EXPECT_EQ(PixelAt(f.picture.get(), 0, 0), kSkin);  // the base shows through
    }
    // Above the middle of the left eye: open, half closed, closed.
    EXPECT_EQ(PixelAt(data.faces[0].picture.get(), 7, 3), kBlinkEye);
    EXPECT_EQ(PixelAt(data.faces[1].picture.get(), 7, 3), kSkin);
    EXPECT_EQ(PixelAt(data.faces[2].picture.get(), 7, 3), kSkin);
    // Row 3 is skin in the closed frame too, so row 5 is needed to show that this frame draws an
    // eye at all and is not just a piece of the base.
    EXPECT_EQ(PixelAt(data.faces[2].picture.get(), 7, 5), kBlinkEye);
}

TEST_F(StxFileTest, DamagedFilesAreRefused) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Whether a message box is expected. Bytes that are no archive, or an archive without an
        // info member, fail silently; an info member that is there but unusable is reported.
        bool reported;
    };
    ref_ptr<IGCDBNode> no_stx_info = NewCDBNode();
    no_stx_info->GetString("LayerInfo/a/0/filename")->SetValue("a.pgx");
    const Bytes garbage = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'a', 'r', 'c', 'h', 'i', 'v', 'e'};
    Case cases[] = {
        {"not an archive", garbage, false},
        {"no info member", stx_test::ArchiveBytes({{"a.pgx", SolidPgx(2, 2, 0xFF000000u)}}), false},
        {"info is no tree", stx_test::ArchiveBytes({{"info", garbage}}), true},
        {"no StxInfo", stx_test::StxBytes(no_stx_info.get(), {}), true},
    };
    for (Case& c : cases) {
        // The recorded messages pile up within one test, so each case starts from an empty list.
        boxes_.clear();
        ref_ptr<KestStxFile> file(new KestStxFile());
        EXPECT_TRUE(FAILED(file->Open(stx_test::Over(c.bytes).get()))) << c.what;
        // This holds for the last case as well, where the info is a readable tree that only lacks
        // "StxInfo": a refused file must not keep a half-accepted tree.
        EXPECT_EQ(file->GetInfo(), nullptr) << c.what;
        StxStandData data;
        // A file that failed to open can still be asked for a stand; it answers with a failure
        // although it has no info to look in.
        EXPECT_EQ(file->GetData("a", 0, &data), E_FAIL) << c.what;
        if (c.reported) {
            // Comparing the whole list also proves that the message came exactly once.
            EXPECT_EQ(boxes_, std::vector<std::string>{SJIS("stxファイルが異常です")}) << c.what;
        } else {
            EXPECT_TRUE(boxes_.empty()) << c.what;
        }
    }
}

TEST_F(StxFileTest, MissingEntriesFailAndLeaveTheResult) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    // SetValue takes the value first and the index second, so writing index 3 gives the rect its
    // four elements. It also creates the "StxInfo" node without which Open refuses the file.
    info->GetLongArray("StxInfo/rect")->SetValue(0, 3);
    // The lookup goes in two steps: the number stored under a face picks the base, and the cloth
    // and face layer lists are then read below that base.
    info->GetLong("StxInfo/face/0")->SetValue(0);
    info->GetLong("StxInfo/face/1")->SetValue(1);     // base 1 has no face list
    info->GetString("StxInfo/face/2")->SetValue("0");  // not a Long
    info->GetLong("StxInfo/face/3")->SetValue(0);
    info->GetLong("StxInfo/face/4")->SetValue(0);
    SetLayers(info.get(), "0/cloth/a", {"body"});
    SetLayers(info.get(), "1/cloth/a", {"body"});
    SetLayers(info.get(), "0/cloth/lost", {"gone"});
    SetLayers(info.get(), "0/face/0", {"f"});
    SetLayers(info.get(), "0/face/3", {"gone"});
    info->GetString("StxInfo/base/0/face/4")->SetValue("f");  // not a list
    AddLayer(info.get(), "body", "body.pgx", 0, 0, 8, 8);
    AddLayer(info.get(), "f", "f.pgx", 2, 2, 4, 4);
    AddLayer(info.get(), "gone", "gone.pgx", 0, 0, 8, 8);  // no such member
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(OpenMade(*file, info.get(), {{"body.pgx", SolidPgx(8, 8, 0xFF0000FFu)}, {"f.pgx", SolidPgx(2, 2, 0xFFFF0000u)}}),
              S_OK);
    StxStandData data;
    // The good stand comes first, to show that the failures below come from their own entries and
    // not from the file as a whole.
    ASSERT_EQ(file->GetData("a", 0, &data), S_OK);
    EXPECT_EQ(PixelAt(data.base.get(), 2, 2), 0xFFFF0000u);
    // In order: no such face, no such cloth, a base without that face's list, a base number of the
    // wrong type, a cloth whose member is missing, a face whose member is missing, and a face
    // entry that is not a list.
    struct {
        const char* cloth;
        int32_t face;
    } failing[] = {{"a", 9}, {"z", 0}, {"a", 1}, {"a", 2}, {"lost", 0}, {"a", 3}, {"a", 4}};
    for (auto f : failing) {
        StxStandData kept;
        // A marker: GetData may fill its result only when it succeeds, so a caller's earlier data
        // survives a failure.
        kept.option = "kept";
        EXPECT_EQ(file->GetData(f.cloth, f.face, &kept), E_FAIL) << f.cloth << " " << f.face;
        EXPECT_EQ(kept.option, "kept");
        EXPECT_FALSE(kept.base);
    }
    // Broken entries inside a file that opened are never reported to the user, only returned as
    // failures.
    EXPECT_TRUE(boxes_.empty());
}

// Layers with nothing to show add nothing; a base without a picture takes
// the face onto a clear picture of its rect.
TEST_F(StxFileTest, EmptyLayersAreTransparent) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    info->GetLongArray("StxInfo/rect")->SetValue(0, 3);
    for (int i = 0; i < 4; ++i) info->GetLong(("StxInfo/face/" + std::to_string(i)).c_str())->SetValue(0);
    SetLayers(info.get(), "0/cloth/bare", {"nobody"});
    SetLayers(info.get(), "0/cloth/blue", {"body"});
    SetLayers(info.get(), "0/face/0", {"f"});
    SetLayers(info.get(), "0/face/1", {"nofile"});
    SetLayers(info.get(), "0/face/2", {"ghost"});  // no "LayerInfo" node at all
    // The member exists but cannot be read as a picture, which counts as nothing to show. A member
    // that is absent makes GetData fail instead, as with "gone.pgx" in the test before.
    SetLayers(info.get(), "0/face/3", {"junk"});   // a member that is no picture
    // A null file name makes a layer that has a rect but no picture.
    AddLayer(info.get(), "nobody", nullptr, 10, 10, 30, 30);
    AddLayer(info.get(), "body", "body.pgx", 10, 10, 30, 30);
    AddLayer(info.get(), "f", "f.pgx", 12, 12, 16, 16);
    AddLayer(info.get(), "nofile", nullptr, 0, 0, 5, 5);
    AddLayer(info.get(), "junk", "junk.pgx", 0, 0, 5, 5);
    ref_ptr<KestStxFile> file(new KestStxFile());
    const Bytes junk = {'j', 'u', 'n', 'k'};
    ASSERT_EQ(OpenMade(*file, info.get(),
                       {{"body.pgx", SolidPgx(20, 20, 0xFF0000FFu)}, {"f.pgx", SolidPgx(4, 4, 0xFFFF0000u)}, {"junk.pgx", junk}}),
              S_OK);
    StxStandData data;
    ASSERT_EQ(file->GetData("bare", 0, &data), S_OK);
    ASSERT_TRUE(data.base);
    // The size comes from the layer's rect, 30 - 10 = 20, since there is no picture to take it
    // from.
    EXPECT_EQ(data.base->GetExtent()->cx, 20);
    EXPECT_EQ(data.base->GetExtent()->cy, 20);
    EXPECT_TRUE(data.base->HasAlpha());
    // The face at (12, 12) lands on (2, 2) of a base at (10, 10). Being 4 by 4 it ends at (5, 5),
    // so (6, 6) is still clear.
    EXPECT_EQ(PixelAt(data.base.get(), 2, 2), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(data.base.get(), 5, 5), 0xFFFF0000u);
    EXPECT_EQ(PixelAt(data.base.get(), 6, 6), 0u);
    for (int face = 1; face <= 3; ++face) {
        StxStandData blue;
        ASSERT_EQ(file->GetData("blue", face, &blue), S_OK) << face;
        EXPECT_TRUE(blue.faces.empty()) << face;
        ASSERT_TRUE(blue.base) << face;
        // 400 is 20 x 20: not one pixel of the body may change.
        EXPECT_EQ(Pixels(blue.base.get()), std::vector<uint32_t>(400, 0xFF0000FFu)) << face;
        StxStandData bare;
        ASSERT_EQ(file->GetData("bare", face, &bare), S_OK) << face;
        // The clear base is made only when there is a face to put on it. S_OK can therefore come
        // with a null base, and callers have to check for that.
        EXPECT_FALSE(bare.base) << face;
    }
}

// A face frame sizes its patch from the file: frames whose rect is empty,
// inverted or past the cap are left out, and a single frame left over is
// merged like a still face.
TEST_F(StxFileTest, FramesThatMakeNoPictureAreLeftOut) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    info->GetLongArray("StxInfo/rect")->SetValue(0, 3);
    // Only e0 and e1 make a picture. The others have no width, no height, a right edge left of the
    // left one, and a width one past the cap.
    struct {
        const char* layer;
        RECT rect;
    } frames[] = {{"e0", {2, 2, 6, 6}},     {"e1", {2, 2, 6, 6}},         {"wide", {0, 0, 0, 10}},
                  {"flat", {0, 5, 10, 5}}, {"inverted", {10, 0, 0, 10}}, {"huge", {0, 0, kStxMaxPictureSide + 1, 10}}};
    for (auto f : frames) AddLayer(info.get(), f.layer, "e.pgx", f.rect.left, f.rect.top, f.rect.right, f.rect.bottom);
    AddLayer(info.get(), "body", "body.pgx", 0, 0, 8, 8);
    AddLayer(info.get(), "nobody", nullptr, 0, 0, 0, 8);
    SetLayers(info.get(), "0/cloth/a", {"body"});
    SetLayers(info.get(), "0/cloth/bare", {"nobody"});
    // The list's index is the face number. Face 0 keeps two frames and stays animated, faces 1 to
    // 3 keep only e0 and are merged, and face 4 keeps none.
    const std::vector<std::vector<std::string>> lists = {
        {"e0", "wide", "e1"}, {"e0", "flat"}, {"e0", "huge"}, {"e0", "inverted"}, {"wide", "flat"}};
    for (size_t i = 0; i < lists.size(); ++i) {
        info->GetLong(("StxInfo/face/" + std::to_string(i)).c_str())->SetValue(0);
        SetLayers(info.get(), "0/face/" + std::to_string(i), lists[i]);
    }
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(OpenMade(*file, info.get(), {{"body.pgx", SolidPgx(8, 8, 0xFF0000FFu)}, {"e.pgx", SolidPgx(4, 4, 0xFFFF0000u)}}),
              S_OK);
    StxStandData data;
    ASSERT_EQ(file->GetData("a", 0, &data), S_OK);
    ASSERT_EQ(data.faces.size(), 2u);
    // The second patch is e1, 6 - 2 = 4 wide: the frames that remain close up over the one left
    // out between them.
    EXPECT_EQ(data.faces[1].picture->GetExtent()->cx, 4);
    for (int face = 1; face <= 3; ++face) {
        StxStandData merged;
        ASSERT_EQ(file->GetData("a", face, &merged), S_OK) << face;
        EXPECT_TRUE(merged.faces.empty()) << face;
        // e0 covers (2, 2) to (5, 5) of the base, so (3, 3) has the face's colour and (1, 1) keeps
        // the body's.
        EXPECT_EQ(PixelAt(merged.base.get(), 3, 3), 0xFFFF0000u) << face;
        EXPECT_EQ(PixelAt(merged.base.get(), 1, 1), 0xFF0000FFu) << face;
    }
    StxStandData none;
    // Losing every frame is no error: the stand is simply shown without a face.
    ASSERT_EQ(file->GetData("a", 4, &none), S_OK);
    EXPECT_TRUE(none.faces.empty());
    // Nothing to merge onto: a clear base needs a rect that makes a picture.
    StxStandData bare;
    // Face 1 leaves one frame to merge, but the cloth has no picture and its rect is 0 wide, so
    // the frame is dropped and the call still succeeds.
    ASSERT_EQ(file->GetData("bare", 1, &bare), S_OK);
    EXPECT_FALSE(bare.base);
    EXPECT_TRUE(bare.faces.empty());
}

// A damaged file's rects may lie further apart than 32 bits can say: the
// frame's size and the layers' distances stop at the largest values
// instead of overflowing, so a far face draws nothing onto the base.
TEST_F(StxFileTest, RectsFarApartSaturateInsteadOfOverflowing) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    // The width would be 120 + 2147483648 = 2147483768, past INT32_MAX, so it has to be held
    // there. The height is INT32_MAX exactly and just fits.
    const int32_t frame[4] = {INT32_MIN, 0, 120, INT32_MAX};
    for (int i = 0; i < 4; ++i) info->GetLongArray("StxInfo/rect")->SetValue(frame[i], i);
    AddLayer(info.get(), "body", "body.pgx", INT32_MAX - 8, 0, INT32_MAX, 8);
    // From the body's left edge to this one is -4294967287, far below INT32_MIN. "near" lies only
    // 4 to the right of the body's left edge and overlaps its last four columns.
    AddLayer(info.get(), "far", "e.pgx", INT32_MIN, 0, INT32_MIN + 4, 4);
    AddLayer(info.get(), "near", "e.pgx", INT32_MAX - 4, 0, INT32_MAX, 4);
    SetLayers(info.get(), "0/cloth/a", {"body"});
    info->GetLong("StxInfo/face/0")->SetValue(0);
    SetLayers(info.get(), "0/face/0", {"far"});
    info->GetLong("StxInfo/face/1")->SetValue(0);
    // Two frames that make pictures, so this face gives patches where face 0 is merged.
    SetLayers(info.get(), "0/face/1", {"far", "near"});
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(OpenMade(*file, info.get(), {{"body.pgx", SolidPgx(8, 8, 0xFF0000FFu)}, {"e.pgx", SolidPgx(4, 4, 0xFFFF0000u)}}),
              S_OK);

    StxStandData merged;
    ASSERT_EQ(file->GetData("a", 0, &merged), S_OK);
    // The first and the last column of the body: a far face must not come back in at either end.
    for (int x : {0, 7}) EXPECT_EQ(PixelAt(merged.base.get(), x, 0), 0xFF0000FFu) << x;
    StxStandData patches;
    ASSERT_EQ(file->GetData("a", 1, &patches), S_OK);
    ASSERT_EQ(patches.faces.size(), 2u);
    EXPECT_EQ(PixelAt(patches.faces[0].picture.get(), 0, 0), 0xFFFF0000u);  // no base reaches it

    ref_ptr<KestStxSprite> sprite(new KestStxSprite());
    ASSERT_EQ(sprite->SetFile(file.get()), S_OK);
    int32_t w = 0, h = 0;
    sprite->GetSize(&w, &h);
    EXPECT_EQ(w, INT32_MAX);
    EXPECT_EQ(h, INT32_MAX);
    // A frame held at the largest size does not keep the sprite from setting a stand.
    EXPECT_EQ(sprite->STX_SetStand("a", 1), 0);
}

TEST_F(StxFileTest, ShortRectsReadZerosWithoutGrowing) {
    ref_ptr<IGCDBNode> info = NewCDBNode();
    info->GetLongArray("StxInfo/rect")->SetValue(0, 0);
    // Only left and top are stored; right and bottom are missing from the array.
    IGCDBDataLongArray* rect = info->GetLongArray("LayerInfo/s/0/rect");
    rect->SetValue(5, 0);
    rect->SetValue(6, 1);
    ref_ptr<KestStxFile> file(new KestStxFile());
    ASSERT_EQ(OpenMade(*file, info.get(), {}), S_OK);
    // Filled with ones so that a zero read for a missing element differs from a field that was
    // never written.
    RECT r = {1, 1, 1, 1};
    ref_ptr<IGBg> picture;
    ASSERT_EQ(file->LoadBg("s", 0, &picture, &r), S_OK);
    EXPECT_TRUE(Same(r, {5, 6, 0, 0}));
    EXPECT_FALSE(picture);
    // Looked up with FindData because GetLongArray is the call that builds entries in this test,
    // and the check must not alter what it examines.
    auto* stored = dynamic_cast<IGCDBDataLongArray*>(file->GetInfo()->FindData("LayerInfo/s/0/rect"));
    ASSERT_NE(stored, nullptr);
    // Still two elements: reading the missing ones must not write zeros back into the file's tree.
    EXPECT_EQ(stored->GetCount(), 2);
    // No node: nothing written, no error.
    r = {1, 1, 1, 1};
    // S_OK does not promise that the rect was written, so a caller has to give it a value of its
    // own before the call.
    EXPECT_EQ(file->LoadBg("t", 0, &picture, &r), S_OK);
    EXPECT_TRUE(Same(r, {1, 1, 1, 1}));
}

}  // namespace
