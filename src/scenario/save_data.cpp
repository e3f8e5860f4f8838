// Writing a save of the save point, reading saves back, restoring a game
// from one, and capturing the save point's thumbnail. Every size a save's
// header gives is measured against what the stream still holds before
// anything is allocated: the checksum covers only the magic and the texts.
#include <bit>
#include <cstring>
#include <vector>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "core/root_job.h"
#include "display/bg_shrink.h"
#include "display/display.h"
#include "display/draw_target.h"
#include "scenario/page_values.h"
#include "scenario/save_file.h"
#include "scenario/scenario.h"
#include "store/buffer.h"
#include "store/file_replace.h"
#include "store/lzss.h"

// Saves are built whole in memory as a SaveImage and written in one fixed order: header,
// information tree, thumbnail pixels, packed state. The input is the save point: its page, local
// values, history, label stack and picture. Reading walks the same sections through the stream's
// position, so each section reader relies on the one before having read or skipped its part.
// Restoring checks the state tree and its labels first, and only then resets the running game and
// fills it again.
static_assert(std::endian::native == std::endian::little, "thumbnail pixels are stored as the host holds them");

namespace {

// Eight 18-byte references cost 17 packed bytes, so a packed byte never
// unpacks to 9 bytes or more.
constexpr uint64_t kMaxUnpackedPerPackedByte = 9;

// A position at or past the end gives 0. A plain subtraction would wrap: size 100 and position 120
// would look like almost 4 GB left.
uint64_t Remaining(IGStream* stream) {
    const uint32_t size = stream->GetSize();
    const uint32_t pos = stream->GetPos();
    return size > pos ? size - pos : 0;
}

// The first factor is widened because sides of 65536 by 65536 would wrap to 0 in 32 bits. Sides
// near the 32-bit limit could still wrap 64 bits, so the result counts only once both sides are
// known to be within the cap.
uint64_t ThumbnailBytes(const SaveHeader& header) {
    if (header.thumbnail_width == 0 || header.thumbnail_height == 0) return 0;
    return uint64_t(header.thumbnail_width) * header.thumbnail_height * 4;
}

// The sections the header announces fit in what the stream still holds
// (the state section too when asked), and the thumbnail within its cap.
bool SectionsFit(IGStream* stream, const SaveHeader& header, bool with_state) {
    // The cap comes before the sum, so the pixel count below is at most 4096 * 4096 * 4 =
    // 67108864.
    if (header.thumbnail_width > kSaveThumbnailMaxSide || header.thumbnail_height > kSaveThumbnailMaxSide)
        return false;
    // Summed in 64 bits, since a damaged header can give sizes whose 32-bit sum would wrap to
    // something small that seems to fit.
    uint64_t need = uint64_t(header.info_size) + ThumbnailBytes(header);
    if (with_state) need += header.packed_state_size;
    return need <= Remaining(stream);
}

// The tree in the "CDBD" form; false when it could not be written whole.
bool TreeBytes(IGCDBNode* tree, std::vector<uint8_t>* out) {
    ref_ptr<KestMemStream> mem(new KestMemStream());
    const int written = tree->Save(mem.get());
    const uint32_t size = mem->GetSize();
    // Save's count must be positive and agree with what the stream holds; otherwise the caller
    // gets no bytes at all.
    if (written <= 0 || uint32_t(written) != size) return false;
    out->resize(size);
    // The read starts at the current position, which the writing has moved.
    mem->Seek(0);
    return mem->Read(out->data(), size) == size;
}

// An empty section succeeds without touching the stream, and a short write counts as a failure.
bool WriteAll(IGStream* stream, const void* bytes, uint32_t count) {
    return count == 0 || stream->Write(bytes, count) == count;
}

}  // namespace

// This name goes into each header written here and is compared on reading, so changing "app/name"
// makes existing saves invalid to this application.
std::string KestScenario::ApplicationName() { return PageString(system_.get(), "app/name"); }

// Fills the image section by section and encodes the header last, when the sizes are known. The
// image may be written only after S_OK; a failure can leave it partly filled.
HRESULT KestScenario::MakeSaveImage(const char* title, SaveImage* image) {
    if (!save_point_.page) return E_FAIL;

    ref_ptr<IGCDBNode> state = NewCDBNode();
    if (!state) return E_FAIL;
    state->CreateNode("page")->CopyFrom(save_point_.page.get());
    IGCDBNode* local = state->CreateNode("local");
    if (KestMemStream* stream = save_point_.local.get()) {
        // The local values are kept as a stream and may be saved more than once, so it is rewound
        // before each load.
        stream->Seek(0);
        local->Load(stream);
    }
    // History is numbered backwards: with three entries, element 0 becomes history/2 and element 2
    // becomes history/0. RestoreState adds them from history/0 upwards.
    const size_t kept = save_point_.history.size();
    for (size_t k = 0; k < kept; ++k)
        state->CreateNode(KestFormat("history/%d", int(kept - 1 - k)).c_str())
            ->CopyFrom(save_point_.history[k].get());
    IGCDBNode* sequence = state->CreateNode("sequence");
    // Without a stack the node stays empty, and a restore then finds no frames to enter.
    if (save_point_.stack) sequence->CopyFrom(save_point_.stack.get());
    std::vector<uint8_t> state_bytes;
    if (!TreeBytes(state.get(), &state_bytes)) return E_FAIL;

    SaveHeader header;
    // The checksum is set here although the sizes are filled in later. They lie past the bytes it
    // covers, so it stays right.
    InitSaveHeader(&header, ApplicationName().c_str(), title);
    header.state_size = uint32_t(state_bytes.size());

    ref_ptr<IGCDBNode> info = NewCDBNode();
    if (!info) return E_FAIL;
    if (director_) director_->WriteSaveInfo(info.get());
    if (!TreeBytes(info.get(), &image->info)) return E_FAIL;
    header.info_size = uint32_t(image->info.size());

    ChooseThumbnail(image);
    header.thumbnail_width = image->thumbnail_width;
    header.thumbnail_height = image->thumbnail_height;

    image->packed_state = CompressToBuffer(state_bytes.data(), uint32_t(state_bytes.size()));
    // An empty packed state is refused here because ReadSaveState takes a size of 0 as a missing
    // state.
    if (!image->packed_state || image->packed_state->GetSize() == 0) return E_FAIL;
    header.packed_state_size = image->packed_state->GetSize();

    EncodeSaveHeader(header, image->header);
    return S_OK;
}

// The save point's picture at the configured size; none when there is no
// picture or the size cannot be made.
void KestScenario::ChooseThumbnail(SaveImage* image) {
    IGBg* picture = save_point_.thumbnail.get();
    if (!picture) return;
    const SIZE* extent = picture->GetExtent();
    const int32_t w0 = extent->cx;
    const int32_t h0 = extent->cy;
    // Also keeps the division by w0 below from dividing by zero.
    if (w0 <= 0 || h0 <= 0) return;
    const int32_t cx = PageLong(system_.get(), "savedata/thumbnail_size_cx");
    const int32_t cy = PageLong(system_.get(), "savedata/thumbnail_size_cy");
    // A zero cx keeps the picture's own width, and a zero cy keeps its proportions. An 800x600
    // picture with cx 200 and cy 0 gives 600 * 200 / 800 = 150 rows. The 64-bit product cannot
    // overflow, and a height that rounds down to 0 means no thumbnail.
    const int64_t width = cx != 0 ? cx : w0;
    const int64_t height = cy != 0 ? cy : int64_t(h0) * width / w0;
    if (width <= 0 || height <= 0 || width > kSaveThumbnailMaxSide || height > kSaveThumbnailMaxSide) return;

    ref_ptr<IGBg> chosen;
    if (width == w0 && height == h0) {
        // The picture is shared, not copied. CaptureThumbnail may later draw into the same one, so
        // the image has to be written before the next capture.
        chosen = save_point_.thumbnail;
    } else {
        const int32_t size[2] = {int32_t(width), int32_t(height)};
        const HRESULT shrunk = ShrinkBg(picture, size, chosen.out_ptr());
        if (FAILED(shrunk) || !chosen) return;
    }
    const SIZE* got = chosen->GetExtent();
    // The pixels are written as one block of width * 4 bytes a row. Row padding or another size
    // would make the block disagree with the header and shift the state section behind it.
    if (!chosen->GetBits() || got->cx != width || got->cy != height || chosen->GetPitch() != width * 4) return;
    image->thumbnail = chosen;
    image->thumbnail_width = uint32_t(width);
    image->thumbnail_height = uint32_t(height);
}

// Needs an image from a successful MakeSaveImage, since packed_state is used without a check. The
// section order must match the readers'. After the first short write nothing more is written.
HRESULT KestScenario::WriteSaveImage(IGStream* stream, const SaveImage& image) {
    if (!stream) return E_FAIL;
    bool ok = WriteAll(stream, image.header, kSaveHeaderSize);
    ok = ok && WriteAll(stream, image.info.data(), uint32_t(image.info.size()));
    if (image.thumbnail)
        ok = ok && WriteAll(stream, image.thumbnail->GetBits(), image.thumbnail_width * image.thumbnail_height * 4);
    ok = ok && WriteAll(stream, image.packed_state->GetData(), image.packed_state->GetSize());
    return ok ? S_OK : E_FAIL;
}

HRESULT KestScenario::WriteSaveData(IGStream* stream, const char* title) {
    if (!stream) return E_FAIL;
    // Building the image first means that a failure there leaves the stream untouched.
    SaveImage image;
    if (FAILED(MakeSaveImage(title, &image))) return E_FAIL;
    return WriteSaveImage(stream, image);
}

HRESULT KestScenario::SaveToFile(const char* file_name, const char* title) {
    // Nothing is opened until the save is made: a save point without a page
    // leaves an existing file as it was.
    SaveImage image;
    if (!file_name || !*file_name) return E_FAIL;
    if (FAILED(MakeSaveImage(title, &image))) {
        NoteWriteFailure(file_name, "there is no page to save yet");
        return E_FAIL;
    }
    // The callback's result tells ReplaceFileWith whether all sections were written; the reason
    // for a failure is passed on in the notice below.
    const platform::WriteOutcome written =
        ReplaceFileWith(file_name, [&](IGStream* file) { return SUCCEEDED(WriteSaveImage(file, image)); });
    if (!written.ok) NoteWriteFailure(file_name, written.reason);
    return written.ok ? S_OK : E_FAIL;
}

HRESULT KestScenario::ReadSaveHeader(IGStream* stream, SaveHeader* header) {
    SaveHeader scratch;
    // A caller that only wants to know whether the header is valid may pass null. A header that
    // was asked for is filled in even when the check fails.
    return ReadSaveHeaderFrom(stream, ApplicationName().c_str(), header ? header : &scratch) ? S_OK : E_FAIL;
}

ref_ptr<IGCDBNode> KestScenario::ReadSaveInfoTree(IGStream* stream, const SaveHeader& header, bool skip) {
    if (skip) {
        // Skipping does not check the size itself. ReadCheckedState calls SectionsFit first, which
        // keeps this position inside the stream.
        stream->Seek(stream->GetPos() + header.info_size);
        return {};
    }
    // The size is checked before Alloc, so a damaged header cannot ask for more memory than the
    // stream has bytes.
    if (header.info_size == 0 || header.info_size > Remaining(stream)) return {};
    ref_ptr<IGBuffer> bytes = NewBuffer();
    ref_ptr<IGCDBNode> tree = NewCDBNode();
    if (!bytes || !tree) return {};
    bytes->Alloc(header.info_size);
    stream->Read(bytes->GetData(), header.info_size);
    tree->LoadFromBuffer(bytes.get());
    return tree;
}

ref_ptr<IGBg> KestScenario::ReadSaveThumbnail(IGStream* stream, const SaveHeader& header, bool skip) {
    const uint64_t count = ThumbnailBytes(header);
    if (skip) {
        // As with the information tree, this relies on SectionsFit having passed. Without a
        // thumbnail the count is 0 and the position stays.
        stream->Seek(uint32_t(stream->GetPos() + count));
        return {};
    }
    // The side limits also reject a header whose count wrapped in ThumbnailBytes.
    if (count == 0 || header.thumbnail_width > kSaveThumbnailMaxSide ||
        header.thumbnail_height > kSaveThumbnailMaxSide || count > Remaining(stream))
        return {};
    ref_ptr<IGBg> picture = NewEmptyBg();
    if (!picture || FAILED(picture->Create(int32_t(header.thumbnail_width), int32_t(header.thumbnail_height), false,
                                           false)))
        return {};
    if (!picture->GetBits()) return {};
    stream->Read(picture->GetBits(), uint32_t(count));
    return picture;
}

ref_ptr<IGCDBNode> KestScenario::ReadSaveState(IGStream* stream, const SaveHeader& header) {
    const uint32_t packed_size = header.packed_state_size;
    if (packed_size == 0 || packed_size > Remaining(stream)) return {};
    // Bounds the unpacked size before it is used: 100 packed bytes may announce at most 900 bytes
    // of state.
    if (uint64_t(header.state_size) > uint64_t(packed_size) * kMaxUnpackedPerPackedByte) return {};
    std::vector<uint8_t> packed(packed_size);
    if (stream->Read(packed.data(), packed_size) != packed_size) return {};
    ref_ptr<IGBuffer> bytes = DecompressToBuffer(packed.data(), packed_size, header.state_size);
    if (!bytes) return {};
    ref_ptr<IGCDBNode> tree = NewCDBNode();
    // A load result of 0 is taken as a damaged tree.
    if (!tree || tree->LoadFromBuffer(bytes.get()) == 0) return {};
    return tree;
}

// Succeeds once the header is valid and the sections before the state fit, even if no tree or
// picture results. Those outputs are then left as they were, so the caller should set them to null
// beforehand.
HRESULT KestScenario::ReadSaveInfo(IGStream* stream, SaveHeader* header_out, IGBg** thumbnail, IGCDBNode** info) {
    SaveHeader header;
    if (FAILED(ReadSaveHeader(stream, &header))) {
        if (header_out) *header_out = header;
        return E_FAIL;
    }
    if (header_out) *header_out = header;
    // The state section is not counted, so the information of a save with a cut-off state can
    // still be shown.
    if (!SectionsFit(stream, header, false)) return E_FAIL;
    ref_ptr<IGCDBNode> tree = ReadSaveInfoTree(stream, header, false);
    ref_ptr<IGBg> picture = ReadSaveThumbnail(stream, header, false);
    if (tree && info) {
        // The caller gets a reference of its own to release; the local one ends with this
        // function.
        tree->AddRef();
        *info = tree.get();
    }
    if (picture && thumbnail) {
        picture->AddRef();
        *thumbnail = picture.get();
    }
    return S_OK;
}

// The state tree behind a valid header whose sections all fit; empty when
// anything is missing or damaged.
ref_ptr<IGCDBNode> KestScenario::ReadCheckedState(IGStream* stream, SaveHeader* header_out) {
    SaveHeader header;
    const bool valid = SUCCEEDED(ReadSaveHeader(stream, &header));
    if (header_out) *header_out = header;
    if (!valid || !SectionsFit(stream, header, true)) return {};
    // Both calls only move the stream to the state section, and their empty results are dropped.
    ReadSaveInfoTree(stream, header, true);
    ReadSaveThumbnail(stream, header, true);
    return ReadSaveState(stream, header);
}

// With a null state this only tests that the state can be read and unpacked. On success the caller
// owns a reference to the tree.
HRESULT KestScenario::ReadSaveData(IGStream* stream, SaveHeader* header, IGCDBNode** state) {
    if (!stream) return E_FAIL;
    ref_ptr<IGCDBNode> tree = ReadCheckedState(stream, header);
    if (!tree) return E_FAIL;
    if (state) {
        tree->AddRef();
        *state = tree.get();
    }
    return S_OK;
}

HRESULT KestScenario::ReadSaveInfoFile(const char* file_name, SaveHeader* header, IGBg** thumbnail,
                                       IGCDBNode** info) {
    ref_ptr<KestFileStream> file(new KestFileStream());
    if (!file->Open(file_name, "rb")) return E_FAIL;
    return ReadSaveInfo(file.get(), header, thumbnail, info);
}

HRESULT KestScenario::ReadSaveDataFile(const char* file_name, SaveHeader* header, IGCDBNode** state) {
    ref_ptr<KestFileStream> file(new KestFileStream());
    if (!file->Open(file_name, "rb")) return E_FAIL;
    return ReadSaveData(file.get(), header, state);
}

// Works in two halves: everything up to the end of the frame check leaves the running game alone,
// and everything after it replaces the game.
HRESULT KestScenario::RestoreState(IGStream* save) {
    if (!save) return E_FAIL;
    ref_ptr<IGCDBNode> state = ReadCheckedState(save, nullptr);
    if (!state) return E_FAIL;

    // Every frame must land on its label and line in the scenario as loaded
    // now, before the running game is given up.
    struct SavedFrame {
        std::string label;
        int32_t line;
    };
    std::vector<SavedFrame> frames;
    for (int i = 0;; ++i) {
        // Frames are numbered from 0 without gaps; the first missing number ends the list.
        IGCDBNode* node = state->FindNode(KestFormat("sequence/%d", i).c_str());
        if (!node) break;
        SavedFrame frame{PageString(node, "label"), PageLong(node, "lineno")};
        if (!LocateLabelLine(frame.label.c_str(), frame.line, nullptr)) return E_FAIL;
        frames.push_back(std::move(frame));
    }

    // From here on the old game is gone, and a failure can no longer bring it back.
    Reset(nullptr);
    ResetPageTrees();
    if (page_) page_->CopyFrom(state->CreateNode("page"));
    if (local_) {
        local_->CopyFrom(state->CreateNode("local"));
        // Set after the copy, which would otherwise put back the value held in the save. The line
        // comes from the page just restored.
        local_->GetLong("/autosave/lastload_lineno")->SetValue(PageLong(page_.get(), "/exec_ptr/lineno"));
    }
    // The stack is rebuilt in saved order, with a new frame added before each label is entered.
    for (const SavedFrame& frame : frames) {
        frames_.emplace_back();
        if (FAILED(EnterLabelAtLine(frame.label.c_str(), frame.line))) return E_FAIL;
    }
    // The saved history replaces the present one instead of being added to it.
    ClearHistory();
    for (int i = 0;; ++i) {
        IGCDBNode* entry = state->FindNode(KestFormat("history/%d", i).c_str());
        if (!entry) break;
        AddHistory(entry, true);
    }
    return S_OK;
}

// Returns S_OK even when no picture is taken, and whatever picture the save point held then stays.
HRESULT KestScenario::CaptureThumbnail() {
    IGDisplay* display = KestIfSingleton<IGDisplay>::GetSingleton(KEY_Display);
    IGDrawTarget* target = display ? display->GetDrawTarget() : nullptr;
    IGBg* frame = target ? target->GetBg() : nullptr;
    if (!frame) return S_OK;
    if (PageLong(system_.get(), "savedata/thumbnail") == 0) return S_OK;
    IGBg* held = save_point_.thumbnail.get();
    const SIZE* frame_size = frame->GetExtent();
    // A frame of another size (the screen changed) is copied whole rather
    // than drawn into the corner of the old picture.
    if (held && held->GetExtent()->cx == frame_size->cx && held->GetExtent()->cy == frame_size->cy) {
        // Draws into the picture already held, so whoever shares it sees the new frame too.
        held->Blt(frame, 0, 0, 255, nullptr, nullptr, nullptr, 0);
        return S_OK;
    }
    ref_ptr<IGBg> picture = NewEmptyBg();
    if (!picture) return S_OK;
    picture->CopyFrom(frame);
    save_point_.thumbnail = picture;
    return S_OK;
}

HRESULT KestScenario::CaptureSaveThumbnail() {
    CaptureThumbnail();
    // Cleared whether or not a picture was taken, so the capture does not stay pending when
    // thumbnails are switched off.
    save_point_.thumbnail_pending = false;
    return S_OK;
}
