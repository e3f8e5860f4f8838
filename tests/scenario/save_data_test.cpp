// Saves: the header and its checksum, the sections as written, reading
// them back, restoring a game, and what a damaged save may not do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/byte_order.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"
#include "store/buffer.h"
#include "store/lzss.h"
#include "support/recording_director.h"
#include "support/scenario_fixture.h"
#include "support/stub_display.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Rewinds first, since a stream that has just been written stands at its end. The read is skipped
// for an empty stream because data() of an empty vector may be null. The position is left at the
// end, so a caller that reads the same stream again has to seek.
Bytes StreamBytes(IGStream* s) {
    Bytes out(s->GetSize());
    s->Seek(0);
    if (!out.empty()) s->Read(out.data(), uint32_t(out.size()));
    return out;
}

// The stream takes a copy by writing, then goes back to 0 so that a reader starts at the header.
// Empty input gives an empty stream, which the "empty" damage case relies on.
ref_ptr<KestMemStream> MemOf(const Bytes& bytes) {
    ref_ptr<KestMemStream> s(new KestMemStream());
    if (!bytes.empty()) s->Write(bytes.data(), uint32_t(bytes.size()));
    s->Seek(0);
    return s;
}

Bytes Encoded(const SaveHeader& h) {
    Bytes out(kSaveHeaderSize);
    EncodeSaveHeader(h, out.data());
    return out;
}

std::string TextOf(IGCDBNode* node, const char* path = "text/text") {
    IGCDBDataString* s = node ? node->FindDataString(path) : nullptr;
    return s ? s->GetValue() : "<none>";
}

// For cases that change a covered byte on purpose: with the checksum made right again, a refusal
// has to come from some other check.
void FixChecksum(Bytes& b) { PutLE32(b.data() + kSaveChecksumOffset, SaveHeaderChecksum(b.data())); }

TEST(SaveHeaderFormat, ChecksumVectors) {
    Bytes magic(kSaveHeaderSize, 0);
    std::memcpy(magic.data(), kSaveMagic, kSaveMagicSize);
    // The value fits a sum of each byte times its offset: over the 20 magic bytes that is 0*83 +
    // 1*65 + 2*86 + ... + 19*10 = 10688, and the zeros after them add nothing.
    EXPECT_EQ(SaveHeaderChecksum(magic.data()), 10688u);

    SaveHeader h;
    InitSaveHeader(&h, "", nullptr);
    // Same sum with the default title: the eight letters of "SaveData" add up to 777 and start at
    // offset 276, giving 276*777 + 2768 = 217220. Adding the 10688 of the magic makes 227908. The
    // empty application name adds nothing.
    EXPECT_EQ(h.checksum, 227908u);
    EXPECT_EQ(SaveHeaderText(h.title), "SaveData");
    const Bytes b = Encoded(h);
    // Pins the stored form: the checksum sits at offset 532, low byte first, directly after the
    // title field of 276 to 531.
    EXPECT_EQ(GetLE32(b.data() + 532), 227908u);
    // The trailing space, carriage return and line feed belong to the 20 magic bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data()), 20), std::string("SAVEDATA_Ver_2.00 \r\n"));
}

// Each case changes a fresh copy of a good header, and the flag says whether the reader should
// still accept it. Magic, application name, title and checksum are guarded. The state size, the
// reserved bytes and the thumbnail size are outside the checksum, so changing them leaves the
// header valid and their ranges have to be checked where the sections are read.
TEST(SaveHeaderFormat, HeaderCheck) {
    SaveHeader h;
    InitSaveHeader(&h, "brume", "slot");
    const Bytes good = Encoded(h);
    const std::string long_title(256, 't');
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
        bool valid;
    } cases[] = {
        {"as written", [](Bytes&) {}, true},
        {"magic byte", [](Bytes& b) { b[3] ^= 1; }, false},
        {"name byte", [](Bytes& b) { b[21] ^= 1; }, false},
        {"title byte", [](Bytes& b) { b[277] ^= 1; }, false},
        {"checksum", [](Bytes& b) { b[533] ^= 1; }, false},
        {"state size", [](Bytes& b) { b[537] ^= 1; }, true},
        {"reserved", [](Bytes& b) { b[600] = 9; }, true},
        {"thumbnail size", [](Bytes& b) { b[612] = 3; }, true},
        {"short", [](Bytes& b) { b.resize(619); }, false},
        {"another application", [](Bytes& b) {
             // "other" has the same five letters' length as "brume", so it replaces the name
             // completely, and the checksum is put right. The name comparison alone is left to
             // refuse this header.
             std::memcpy(b.data() + 20, "other", 5);
             FixChecksum(b);
         }, false},
        {"title of 256 bytes", [&](Bytes& b) {
             // The title fills its field, 276 + 256 = 532, and leaves no terminating zero before
             // the checksum. The header is still valid, so code that reads the title must stop at
             // the field's end.
             std::memcpy(b.data() + 276, long_title.data(), 256);
             FixChecksum(b);
         }, true},
    };
    for (const auto& c : cases) {
        Bytes b = good;
        c.change(b);
        ref_ptr<KestMemStream> s = MemOf(b);
        SaveHeader read;
        EXPECT_EQ(ReadSaveHeaderFrom(s.get(), "brume", &read), c.valid) << c.name;
    }
    SaveHeader with_long;
    InitSaveHeader(&with_long, "brume", long_title.c_str());
    // The text comes back with all 256 characters: neither cut to make room for a terminator nor
    // run on into the checksum bytes.
    EXPECT_EQ(SaveHeaderText(with_long.title), long_title);
}

// A player on a table with a subroutine, a recording director that keeps
// the history as the real one does, and a save taken on the page "s2",
// inside the subroutine.
class Saves : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        player_->GetSystemCDB()->GetString("app/name")->SetValue("brume");
        ASSERT_EQ(Append({"%line%,%seq%,%text%", "1,@A,", "2,,a1", "3,\"$gosub S,B\",", "4,@B,", "5,,b1", "6,&S,",
                          "7,,s1", "8,,s2"}),
                  S_OK);
        player_->DefineVariable("v", true, 0, true);
        director_ = ref_ptr<RecordingDirector>(new RecordingDirector());
    }

    // Plays from A; on the page named, writes a save of the save point.
    Bytes PlayAndSaveAt(const std::string& text) {
        // The save point for a page is taken before this callback runs. A save written on "s2"
        // therefore has v as page "a1" left it, 5, and a history of "a1" and "s1", although "s2"
        // has already been added to the running history by then.
        ref_ptr<KestMemStream> saved(new KestMemStream());
        director_->on_page = [&](IGCDBNode* page) {
            player_->AddHistory(page, true);
            const std::string shown = TextOf(page);
            if (shown == "a1") player_->SetVariable("v", 5);
            if (shown == text) {
                EXPECT_EQ(player_->WriteSaveData(saved.get(), "slot"), S_OK);
                // Kept so that tests can compare the page in the file, and the page after a
                // restore, with the one the save point held.
                saved_page_text_ = TextOf(player_->GetSavePoint().page.get());
                player_->SetVariable("v", 9);  // after the save point: not saved
            }
            return KEST_SC_SEQ_CONTINUE;
        };
        player_->Reset("A");
        player_->Run(director_.get());
        // The callback holds references to this function's locals, so it must be taken off the
        // director before they go; a later Run would otherwise call into a dead frame.
        director_->on_page = nullptr;
        return StreamBytes(saved.get());
    }

    // The state the running game is in, to compare before and after.
    std::string GameState() {
        // One line of text, so that a single comparison covers stack, variable, page and history.
        // Label, row and line are left out when there is no current frame. History counts by its
        // length alone, not its contents.
        std::string s = "depth=" + std::to_string(player_->StackDepth());
        if (SequenceFrame* f = player_->CurrentFrame())
            s += " label=" + f->label.key + " row=" + std::to_string(f->row) + " line=" + std::to_string(f->line);
        s += " v=" + std::to_string(player_->GetVariable("v"));
        s += " page=" + TextOf(player_->GetPageCDB());
        s += " history=" + std::to_string(player_->GetHistoryCount());
        return s;
    }

    ref_ptr<RecordingDirector> director_;
    std::string saved_page_text_;
};

TEST_F(Saves, SectionsAsWritten) {
    const Bytes save = PlayAndSaveAt("s2");
    ASSERT_GE(save.size(), kSaveHeaderSize);
    SaveHeader h;
    DecodeSaveHeader(save.data(), &h);
    EXPECT_EQ(SaveHeaderText(h.app_name), "brume");
    EXPECT_EQ(SaveHeaderText(h.title), "slot");
    EXPECT_EQ(h.checksum, SaveHeaderChecksum(save.data()));
    EXPECT_EQ(h.thumbnail_width, 0u);  // no display, no thumbnail
    EXPECT_EQ(h.thumbnail_height, 0u);
    // With no thumbnail the file is exactly three parts in this order: header, information, packed
    // state. Any stray byte between or after them breaks the sum.
    ASSERT_EQ(save.size(), kSaveHeaderSize + h.info_size + h.packed_state_size);

    // The information section is an empty tree: the director wrote nothing.
    ref_ptr<IGCDBNode> info = NewCDBNode();
    // The section is cut out into a stream of its own, so the tree cannot read on into the packed
    // state, and Load has to report having used exactly info_size bytes.
    ref_ptr<KestMemStream> info_stream = MemOf(Bytes(save.begin() + kSaveHeaderSize,
                                                     save.begin() + kSaveHeaderSize + h.info_size));
    EXPECT_EQ(info->Load(info_stream.get()), int(h.info_size));

    // The state section unpacks to the state size and holds the frames
    // bottom first and the history oldest first.
    ref_ptr<IGBuffer> state_bytes =
        DecompressToBuffer(save.data() + kSaveHeaderSize + h.info_size, h.packed_state_size, h.state_size);
    ASSERT_TRUE(state_bytes);
    EXPECT_EQ(state_bytes->GetSize(), h.state_size);
    ref_ptr<IGCDBNode> state = NewCDBNode();
    ASSERT_GT(state->LoadFromBuffer(state_bytes.get()), 0);
    EXPECT_EQ(TextOf(state.get(), "sequence/0/label"), "B");
    EXPECT_EQ(state->FindDataLong("sequence/0/lineno")->GetValue(), 4);
    EXPECT_EQ(TextOf(state.get(), "sequence/1/label"), "S");
    EXPECT_EQ(state->FindDataLong("sequence/1/lineno")->GetValue(), 8);
    EXPECT_EQ(state->FindNode("sequence/2"), nullptr);
    EXPECT_EQ(TextOf(state->FindNode("history/0")), "a1");
    EXPECT_EQ(TextOf(state->FindNode("history/1")), "s1");
    // 5 was set on page "a1", before the save point; the 9 set after writing must not show up
    // here.
    EXPECT_EQ(state->FindDataLong("local/flags/v")->GetValue(), 5);
    EXPECT_EQ(TextOf(state->FindNode("page")), saved_page_text_);
}

// Without a save point the write fails before a single byte goes out. Once there is one, a null
// title becomes "SaveData" while an empty title stays empty.
TEST_F(Saves, TitleDefaultsAndNothingWithoutAPage) {
    ref_ptr<KestMemStream> none(new KestMemStream());
    EXPECT_EQ(player_->WriteSaveData(none.get(), "x"), E_FAIL);
    EXPECT_EQ(none->GetSize(), 0u);

    player_->Reset("A");
    player_->TakeSavePoint();
    // The cast gives both elements the type const char*; a bare nullptr beside "" would leave the
    // list without one common type.
    for (const char* title : {static_cast<const char*>(nullptr), ""}) {
        ref_ptr<KestMemStream> s(new KestMemStream());
        ASSERT_EQ(player_->WriteSaveData(s.get(), title), S_OK);
        SaveHeader h;
        s->Seek(0);
        ASSERT_EQ(player_->ReadSaveHeader(s.get(), &h), S_OK);
        EXPECT_EQ(SaveHeaderText(h.title), title ? title : "SaveData");
    }
}

// The three sizes stop the write at different places: inside the header, right after it, and on
// the very last byte. The last one fails if the result of the final write is ignored.
TEST_F(Saves, EveryWriteIsChecked) {
    player_->Reset("A");
    player_->TakeSavePoint();
    ref_ptr<KestMemStream> whole(new KestMemStream());
    ASSERT_EQ(player_->WriteSaveData(whole.get(), nullptr), S_OK);
    // A stream that takes a byte less than the save, as a full disk would.
    for (uint32_t room : {100u, kSaveHeaderSize, whole->GetSize() - 1}) {
        Bytes memory(room);
        // Built over the caller's memory, the stream cannot grow past room, unlike the default
        // one.
        ref_ptr<KestMemStream> small(new KestMemStream(memory.data(), room));
        EXPECT_EQ(player_->WriteSaveData(small.get(), nullptr), E_FAIL) << room;
    }
}

// The game is first moved away from the saved state (label B, v at 1, no history), so whatever
// matches afterwards must have come from the save.
TEST_F(Saves, RestoreRebuildsStackLocalsPageAndHistory) {
    const Bytes save = PlayAndSaveAt("s2");
    player_->Reset("B");
    player_->SetVariable("v", 1);
    player_->ClearHistory();

    ref_ptr<KestMemStream> s = MemOf(save);
    ASSERT_EQ(player_->RestoreState(s.get()), S_OK);
    ASSERT_EQ(player_->StackDepth(), 2u);
    EXPECT_EQ(player_->CurrentFrame()->label.key, "S");
    EXPECT_EQ(player_->CurrentFrame()->line, 8);
    EXPECT_EQ(player_->GetVariable("v"), 5);
    EXPECT_EQ(TextOf(player_->GetPageCDB()), saved_page_text_);
    EXPECT_EQ(player_->GetLocalCDB()->GetLong("/autosave/lastload_lineno")->GetValue(),
              player_->GetPageCDB()->GetLong("exec_ptr/lineno")->GetValue());
    ASSERT_EQ(player_->GetHistoryCount(), 2);
    EXPECT_EQ(TextOf(player_->GetHistory(0)), "s1");  // newest first
    EXPECT_EQ(TextOf(player_->GetHistory(1)), "a1");
    // Restoring drops the save point, so one from the earlier game cannot be written out as if it
    // belonged to this one.
    EXPECT_FALSE(player_->GetSavePoint().page);

    // The game goes on from the saved page and returns from the subroutine.
    director_->log.clear();
    // Run is called without Reset, which would throw away the restored stack. The frame already
    // stands on the row of "s2", so that page is shown again without entering label S first. The
    // rows are marked read because the first play showed them and the marks are not part of what
    // the restore winds back.
    player_->Run(director_.get());
    EXPECT_EQ(director_->log,
              (std::vector<std::string>{"set_player", "page:s2@8 (read)", "label:B", "page:b1@5 (read)", "clear_player"}));
}

TEST_F(Saves, ReadersGiveTheSectionsAndLeaveMissingOnesUntouched) {
    const Bytes save = PlayAndSaveAt("s2");
    ref_ptr<KestMemStream> s = MemOf(save);
    SaveHeader h;
    // A made-up address that is compared but not followed: it shows that the reader leaves the
    // output alone, where a null start could not be told from a reader that writes null.
    IGBg* thumbnail = reinterpret_cast<IGBg*>(0x1);  // stays: the save has none
    ref_ptr<IGCDBNode> info;
    ASSERT_EQ(player_->ReadSaveInfo(s.get(), &h, &thumbnail, info.out_ptr()), S_OK);
    EXPECT_EQ(thumbnail, reinterpret_cast<IGBg*>(0x1));
    EXPECT_TRUE(info);
    // The stream is left just behind the information section, since this save has no thumbnail to
    // read past.
    EXPECT_EQ(s->GetPos(), kSaveHeaderSize + h.info_size);

    s->Seek(0);
    ref_ptr<IGCDBNode> state;
    // A null header pointer is allowed for callers that want the state alone.
    ASSERT_EQ(player_->ReadSaveData(s.get(), nullptr, state.out_ptr()), S_OK);
    EXPECT_EQ(TextOf(state.get(), "sequence/1/label"), "S");
    EXPECT_EQ(s->GetPos(), save.size());

    // Another application's player refuses it and touches no output.
    player_->GetSystemCDB()->GetString("app/name")->SetValue("other");
    s->Seek(0);
    ref_ptr<IGCDBNode> untouched;
    EXPECT_EQ(player_->ReadSaveData(s.get(), &h, untouched.out_ptr()), E_FAIL);
    EXPECT_FALSE(untouched);
    EXPECT_EQ(SaveHeaderText(h.app_name), "brume");  // what was read, all the same
}

// A save that fails must leave the existing file as it was, and one that succeeds must leave no
// ".tmp" file beside it.
TEST_F(Saves, SaveToFileKeepsTheOldFileUnlessANewSaveIsWhole) {
    const std::string path = (dir_ / "slot.sav").string();
    WriteBytes("slot.sav", "old save");
    EXPECT_EQ(player_->SaveToFile(path.c_str(), nullptr), E_FAIL);  // no save point yet
    std::string kept(8, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_TRUE(f);
    EXPECT_EQ(std::fread(kept.data(), 1, 8, f), 8u);
    // Closed before the next save, since some platforms will not replace a file that is open.
    std::fclose(f);
    EXPECT_EQ(kept, "old save");

    player_->Reset("A");
    player_->TakeSavePoint();
    ASSERT_EQ(player_->SaveToFile(path.c_str(), "slot"), S_OK);
    SaveHeader h;
    ref_ptr<IGCDBNode> state;
    ASSERT_EQ(player_->ReadSaveDataFile(path.c_str(), &h, state.out_ptr()), S_OK);
    EXPECT_EQ(SaveHeaderText(h.title), "slot");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    // The folder does not exist, so the file cannot be created and the failure has to be reported.
    EXPECT_EQ(player_->SaveToFile((dir_ / "no_such_folder" / "x.sav").c_str(), nullptr), E_FAIL);
    EXPECT_EQ(player_->ReadSaveDataFile((dir_ / "missing.sav").c_str(), &h, state.out_ptr()), E_FAIL);
}

// Builds a save around a state tree made by hand.
Bytes SaveAround(IGCDBNode* state, const char* app_name) {
    // The sizes can be filled in after InitSaveHeader has set the checksum, because the checksum
    // does not cover them. The thumbnail size is left as initialised, and no pixels are placed
    // between the information and the state.
    SaveHeader h;
    InitSaveHeader(&h, app_name, nullptr);
    ref_ptr<KestMemStream> info_stream(new KestMemStream());
    NewCDBNode()->Save(info_stream.get());
    const Bytes info = StreamBytes(info_stream.get());
    ref_ptr<KestMemStream> state_stream(new KestMemStream());
    state->Save(state_stream.get());
    const Bytes state_bytes = StreamBytes(state_stream.get());
    ref_ptr<IGBuffer> packed = CompressToBuffer(state_bytes.data(), uint32_t(state_bytes.size()));
    h.info_size = uint32_t(info.size());
    h.state_size = uint32_t(state_bytes.size());
    h.packed_state_size = packed->GetSize();
    Bytes out = Encoded(h);
    out.insert(out.end(), info.begin(), info.end());
    out.insert(out.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    return out;
}

TEST_F(Saves, ADamagedSaveLeavesTheRunningGameUntouched) {
    const Bytes save = PlayAndSaveAt("s2");
    SaveHeader h;
    DecodeSaveHeader(save.data(), &h);
    const uint32_t state_at = kSaveHeaderSize + h.info_size;

    // Frame 0 is good in each of these saves and just frame 1 varies. The bad frame is thus met
    // after a good one, and a restore that replaced the stack frame by frame would leave it half
    // changed.
    auto frame_save = [](const char* label, int line) {
        ref_ptr<IGCDBNode> state = NewCDBNode();
        state->GetString("page/text/text")->SetValue("p");
        state->GetString("sequence/0/label")->SetValue("A");
        state->GetLong("sequence/0/lineno")->SetValue(2);
        state->GetString("sequence/1/label")->SetValue(label);
        state->GetLong("sequence/1/lineno")->SetValue(line);
        return SaveAround(state.get(), "brume");
    };
    // Each change is made to a copy of a good save. Sizes can be altered without touching the
    // checksum, so those cases get past the header check and must be stopped by comparing with the
    // bytes really present. For example, an information size of 0xFFFFFFF0 plus the 620 header
    // bytes wraps to 604 in 32 bits, which would look as if it fitted.
    const struct {
        const char* name;
        std::function<void(Bytes&)> change;
    } cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }},
        {"cut in the header", [](Bytes& b) { b.resize(300); }},
        {"wrong magic", [](Bytes& b) { b[0] = 'X'; }},
        {"title changed", [](Bytes& b) { b[276] = 'X'; }},
        {"cut in the state", [](Bytes& b) { b.pop_back(); }},
        {"information beyond the file", [](Bytes& b) { PutLE32(b.data() + 608, 0xFFFFFFF0u); }},
        {"thumbnail beyond its cap", [](Bytes& b) {
             // 5000 by 1 is just 20000 bytes of pixels, so the side length has to be limited as
             // well as the area.
             PutLE32(b.data() + 612, 5000);
             PutLE32(b.data() + 616, 1);
         }},
        {"thumbnail beyond the file", [](Bytes& b) {
             PutLE32(b.data() + 612, 100);
             PutLE32(b.data() + 616, 100);
         }},
        {"packed state beyond the file", [](Bytes& b) { PutLE32(b.data() + 540, 0x7FFFFFFF); }},
        {"state size beyond what the packed bytes give", [](Bytes& b) { PutLE32(b.data() + 536, 0xFFFFFFFFu); }},
        {"state size off by one", [&](Bytes& b) { PutLE32(b.data() + 536, h.state_size + 1); }},
        {"state not a tree", [&](Bytes& b) { std::memset(b.data() + state_at, 0x41, b.size() - state_at); }},
        {"a label that is gone", [&](Bytes& b) { b = frame_save("Gone", 7); }},
        {"a line that is gone", [&](Bytes& b) { b = frame_save("S", 99); }},
    };
    // The running game differs from the save in label, variable, page and history, so even a
    // partly applied restore shows up in GameState.
    player_->Reset("B");
    player_->SetVariable("v", 3);
    player_->GetPageCDB()->GetString("text/text")->SetValue("running");
    player_->AddHistory(player_->GetPageCDB(), true);
    const std::string before = GameState();
    for (const auto& c : cases) {
        Bytes b = save;
        c.change(b);
        ref_ptr<KestMemStream> s = MemOf(b);
        EXPECT_EQ(player_->RestoreState(s.get()), E_FAIL) << c.name;
        EXPECT_EQ(GameState(), before) << c.name;
        // The failed restore may have moved the stream, so the second reader starts again from the
        // header.
        s->Seek(0);
        ref_ptr<IGCDBNode> state;
        // The two "gone" saves are well-formed trees whose label or line the loaded table lacks.
        // That comes out when frames are matched to rows, so RestoreState alone is expected to
        // refuse them.
        if (std::string(c.name).find("gone") == std::string::npos) {
            EXPECT_EQ(player_->ReadSaveData(s.get(), nullptr, state.out_ptr()), E_FAIL) << c.name;
        }
    }
    // The hand-made save with frames that exist restores.
    ref_ptr<KestMemStream> fine = MemOf(frame_save("S", 7));
    EXPECT_EQ(player_->RestoreState(fine.get()), S_OK);
    EXPECT_EQ(player_->StackDepth(), 2u);
    EXPECT_EQ(player_->GetHistoryCount(), 0);
}

// Taking the save point marks a thumbnail as wanted, and the capture then fetches the screen and
// clears the mark. Reduction waits until the write, so one save point can be written at several
// sizes, as the loop does.
TEST_F(Saves, ThumbnailFromTheScreenReducedWhenWritten) {
    PublishedDisplay display(800, 600);
    display->Frame()->Fill(0xFF336699u, nullptr);
    IGCDBNode* sys = player_->GetSystemCDB();
    sys->GetLong("savedata/thumbnail")->SetValue(1);
    player_->Reset("A");
    player_->TakeSavePoint();
    ASSERT_TRUE(player_->GetSavePoint().thumbnail_pending);
    player_->CaptureSaveThumbnail();
    EXPECT_FALSE(player_->GetSavePoint().thumbnail_pending);
    ASSERT_TRUE(player_->GetSavePoint().thumbnail);
    EXPECT_EQ(player_->GetSavePoint().thumbnail->GetExtent()->cx, 800);  // kept whole until written

    const struct {
        int32_t cx, cy;
        uint32_t width, height;
    } cases[] = {{128, 96, 128, 96}, {128, 0, 128, 96}, {0, 0, 800, 600}, {0, 300, 800, 300}};
    for (const auto& c : cases) {
        sys->GetLong("savedata/thumbnail_size_cx")->SetValue(c.cx);
        sys->GetLong("savedata/thumbnail_size_cy")->SetValue(c.cy);
        ref_ptr<KestMemStream> s(new KestMemStream());
        ASSERT_EQ(player_->WriteSaveData(s.get(), nullptr), S_OK);
        s->Seek(0);
        SaveHeader h;
        ref_ptr<IGBg> thumbnail;
        ref_ptr<IGCDBNode> info;
        ASSERT_EQ(player_->ReadSaveInfo(s.get(), &h, thumbnail.out_ptr(), info.out_ptr()), S_OK);
        EXPECT_EQ(h.thumbnail_width, c.width);
        EXPECT_EQ(h.thumbnail_height, c.height);
        // Pixels lie between the information and the packed state at four bytes each, so 128 x 96
        // adds 49152 bytes.
        EXPECT_EQ(s->GetSize(), kSaveHeaderSize + h.info_size + c.width * c.height * 4 + h.packed_state_size);
        ASSERT_TRUE(thumbnail);
        // The top byte is masked off because this test is about colour; the first and last pixels
        // show that the section was read from end to end.
        EXPECT_EQ(thumbnail->GetBits()[0] & 0xFFFFFF, 0x336699u);
        EXPECT_EQ(thumbnail->GetBits()[c.width * c.height - 1] & 0xFFFFFF, 0x336699u);
    }

    // Thumbnails off: the capture takes nothing new.
    sys->GetLong("savedata/thumbnail")->SetValue(0);
    // A new save point is needed here: the old one still holds the thumbnail taken above.
    player_->Reset("A");
    player_->TakeSavePoint();
    player_->CaptureSaveThumbnail();
    EXPECT_FALSE(player_->GetSavePoint().thumbnail);
}

// The thumbnail section's own bytes: per pixel blue, green, red, alpha, the
// rows from the top down, from a screen whose top-left quarter differs from
// the rest (its edges at 400 and 300 fall on pixel edges of the 128 x 96
// thumbnail: 64 x 6.25 and 48 x 6.25). A white pixel at (6, 6) lies in the
// 6 x 6 block of thumbnail pixel (1, 1), the screen's last one in the 7 x 7
// block of (127, 95): a block a pixel off changes their means. The screen is
// taken without alpha, as the display's frame is, and with it.
TEST_F(Saves, ThumbnailSectionBytesAreTheReducedScreenTopRowFirst) {
    // A channel of the mean of n pixels of base, one of them white (none
    // when n is 0).
    auto mean = [](uint32_t base, int shift, int n) {
        // Integer division drops the fraction. Blue of 0x336699 is 153, so with n at 36 the mean
        // is (255 + 35 * 153) / 36 = 5610 / 36, giving 155.
        const uint32_t c = (base >> shift) & 0xFF;
        return uint8_t(n ? (0xFF + (n - 1) * c) / n : c);
    };
    // One display for both: the player keeps the display it found first.
    PublishedDisplay display(800, 600);
    IGBg* frame = display->Frame();
    for (const bool with_alpha : {false, true}) {
        SCOPED_TRACE(with_alpha ? "screen with alpha" : "screen without alpha");
        // The same frame object is made anew for each pass, so nothing drawn in the first pass is
        // left in the second.
        ASSERT_EQ(frame->Create(800, 600, with_alpha, true), S_OK);
        frame->Fill(0xFFC08010u, nullptr);
        const RECT quarter{0, 0, 400, 300};
        frame->FillRect(0x336699, 255, &quarter, nullptr, 0);
        // Right and bottom edges are exclusive, so each rectangle is one pixel: (6, 6) and (799,
        // 599).
        for (const RECT& dot : {RECT{6, 6, 7, 7}, RECT{799, 599, 800, 600}})
            frame->FillRect(0xFFFFFF, 255, &dot, nullptr, 0);
        IGCDBNode* sys = player_->GetSystemCDB();
        sys->GetLong("savedata/thumbnail")->SetValue(1);
        sys->GetLong("savedata/thumbnail_size_cx")->SetValue(128);
        sys->GetLong("savedata/thumbnail_size_cy")->SetValue(96);
        player_->Reset("A");
        player_->TakeSavePoint();
        player_->CaptureSaveThumbnail();
        ref_ptr<KestMemStream> s(new KestMemStream());
        ASSERT_EQ(player_->WriteSaveData(s.get(), nullptr), S_OK);
        const Bytes save = StreamBytes(s.get());
        ASSERT_GE(save.size(), kSaveHeaderSize);
        // The sizes are read straight from their offsets, not through DecodeSaveHeader, so an
        // encoder and decoder that shared a mistake would still be caught.
        const uint32_t info_size = GetLE32(save.data() + 608);
        ASSERT_EQ(GetLE32(save.data() + 612), 128u);
        ASSERT_EQ(GetLE32(save.data() + 616), 96u);
        ASSERT_GE(save.size(), kSaveHeaderSize + info_size + 128 * 96 * 4);
        // An alpha-less screen gives alpha-less pixels, an opaque screen
        // with alpha opaque ones.
        const uint8_t alpha = with_alpha ? 0xFF : 0x00;
        const uint8_t* section = save.data() + kSaveHeaderSize + info_size;
        for (int y = 0; y < 96; ++y)
            for (int x = 0; x < 128; ++x) {
                const uint32_t base = x < 64 && y < 48 ? 0x336699 : 0xC08010;
                // Block edges are rounded down. Thumbnail pixel 1 runs from 6.25 to 12.5, taken as
                // 6 to 12, so its block is 6 x 6 = 36 pixels. Pixel 127 starts at 793.75, taken as
                // 793, and ends at 800, so 7 x 7 = 49. Elsewhere 0 means no white pixel.
                const int n = x == 1 && y == 1 ? 36 : x == 127 && y == 95 ? 49 : 0;
                const uint8_t want[4] = {mean(base, 0, n), mean(base, 8, n), mean(base, 16, n), alpha};
                // An assertion rather than an expectation: the first wrong pixel ends the test
                // instead of reporting up to 12288 of them.
                ASSERT_EQ(std::memcmp(section + (y * 128 + x) * 4, want, 4), 0) << x << "," << y;
            }
    }
}

// Thumbnails are switched on but there is no screen to take one from: the capture must come back
// quietly and leave the save point without a picture.
TEST_F(Saves, NoDisplayNoThumbnail) {
    player_->GetSystemCDB()->GetLong("savedata/thumbnail")->SetValue(1);
    player_->Reset("A");
    player_->TakeSavePoint();
    player_->CaptureSaveThumbnail();
    EXPECT_FALSE(player_->GetSavePoint().thumbnail);
}

}  // namespace
