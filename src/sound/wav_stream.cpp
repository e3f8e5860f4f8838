/*
 * Walks the chunks of a RIFF file and then serves its sample data as a stream of its own, with
 * positions counted from the first data byte. ParseRiff drops the results of an earlier parse,
 * records the format, data range and sample count as it meets them, and joins cue points to label
 * texts once the walk is over. Seek and Read share position_ and the source's own position: Read
 * does not seek first, so moving the source from outside puts the two out of step.
 */
#include "sound/wav_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/diag.h"
#include "core/sjis.h"

namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

bool ReadU32(IGStream* s, uint32_t* v) {
    uint8_t b[4];
    if (s->Read(b, 4) != 4) return false;
    *v = U32(b);
    return true;
}

bool ReadTag(IGStream* s, char (&tag)[4]) { return s->Read(tag, 4) == 4; }

// Tags are four bytes without a terminating NUL, so a string comparison would run past them.
bool TagIs(const char (&tag)[4], const char* want) { return std::memcmp(tag, want, 4) == 0; }

// The longest "labl" text kept.
constexpr uint32_t kMaxLabelBytes = 4096;

}  // namespace

KestWavStream::~KestWavStream() = default;

// Reads return 0 after this, while the labels, sizes and sample count keep their values.
void KestWavStream::Close() {
    source_.reset();
    format_.clear();
}

bool KestWavStream::ParseRiff(IGStream* source) {
    source_.reset();
    format_.clear();
    labels_.clear();
    position_ = data_start_ = data_size_ = fact_samples_ = 0;
    has_fact_ = false;
    file_bytes_ = declared_bytes_ = 0;
    source_ = ref_ptr<IGStream>(source);
    if (!source) return false;

    char tag[4];
    uint32_t riff_size = 0;
    if (!ReadTag(source, tag) || !TagIs(tag, "RIFF")) return false;
    if (!ReadU32(source, &riff_size)) return false;
    if (!ReadTag(source, tag) || !TagIs(tag, "WAVE")) return false;

    // Offsets in 64 bits: a chunk size near 4 GB must not wrap the walk back.
    const uint64_t stream_size = source->GetSize();
    const uint64_t end = std::min<uint64_t>(uint64_t(riff_size) + 8, stream_size);
    file_bytes_ = stream_size;
    declared_bytes_ = uint64_t(riff_size) + 8;
    uint64_t offset = 12;
    std::vector<std::pair<uint32_t, uint32_t>> cues;  // id, position
    std::map<uint32_t, std::string> names;

    while (offset < end) {
        source->Seek(static_cast<uint32_t>(offset));
        char id[4];
        uint32_t size = 0;
        if (!ReadTag(source, id) || !ReadU32(source, &size)) return false;
        const uint64_t data_offset = offset + 8;
        if (TagIs(id, "fmt ")) {
            if (size < 14) return false;
            uint32_t n = std::min(size, kMaxFormatBytes);
            // A 16-byte chunk gives a 20-byte block whose last four bytes are zero.
            format_.assign(std::max(n, kMinFormatBytes), 0);
            source->Read(format_.data(), n);
        } else if (TagIs(id, "data")) {
            data_start_ = static_cast<uint32_t>(std::min(data_offset, stream_size));
            // A data chunk cut short by the end of the file plays what is there.
            data_size_ = static_cast<uint32_t>(std::min<uint64_t>(size, stream_size - data_start_));
            // A RIFF size of 36 declares 44 bytes, but a 1000-byte data chunk whose bytes start at
            // 44 raises that to 1044.
            declared_bytes_ = std::max(declared_bytes_, data_offset + size);
        } else if (TagIs(id, "fact")) {
            // Counted only after a format chunk; a fact chunk that comes earlier is passed over.
            if (!format_.empty() && size == 4 && ReadU32(source, &fact_samples_)) has_fact_ = true;
        } else if (TagIs(id, "cue ")) {
            uint32_t count = 0;
            if (size >= 4 && ReadU32(source, &count)) {
                // The count is held to the 24-byte points the chunk has room for: a size of 52
                // allows two.
                count = std::min(count, (size - 4) / 24);
                for (uint32_t i = 0; i < count; ++i) {
                    uint8_t point[24];
                    if (source->Read(point, 24) != 24) break;
                    cues.emplace_back(U32(point), U32(point + 4));
                }
            }
        } else if (TagIs(id, "LIST")) {
            char type[4];
            if (size >= 4 && ReadTag(source, type) && TagIs(type, "adtl")) {
                const uint64_t list_end = data_offset + size;
                uint64_t sub = data_offset + 4;
                while (sub + 8 <= list_end) {
                    // An offset past 4 GB would wrap in the cast, so it is held at the stream's
                    // end, where the next header read fails and ends the list.
                    source->Seek(static_cast<uint32_t>(std::min<uint64_t>(sub, stream_size)));
                    char sub_id[4];
                    uint32_t sub_size = 0;
                    if (!ReadTag(source, sub_id) || !ReadU32(source, &sub_size)) break;
                    if (TagIs(sub_id, "labl")) {
                        // The text ends at its NUL or at the end of its sub-chunk.
                        uint64_t room = std::min<uint64_t>(sub_size, list_end - (sub + 8));
                        std::vector<char> body(std::min<uint64_t>(room, kMaxLabelBytes));
                        uint32_t got = source->Read(body.data(), static_cast<uint32_t>(body.size()));
                        if (got >= 4) {
                            uint32_t cue_id = U32(reinterpret_cast<const uint8_t*>(body.data()));
                            const char* text = body.data() + 4;
                            size_t len = strnlen(text, got - 4);
                            names[cue_id] = std::string(text, len);
                        }
                    }
                    // Chunks are padded to even length: a 9-byte body moves on by 8 + 9 + 1 = 18.
                    sub += 8 + uint64_t(sub_size) + (sub_size & 1);
                }
            }
        }
        offset = data_offset + size + (size & 1);
    }

    if (!format_.empty() && FormatHeader()->wFormatTag == WAVE_FORMAT_IMA_ADPCM && !has_fact_)
        ShowErrorMessage(ErrorBox(), "%s", SJIS("異常なIMA ADPCMです"));
    // Joined only now because the cue and label chunks may come in either order; when two cues
    // share a text, the later one wins.
    for (const auto& [cue_id, pos] : cues) {
        auto it = names.find(cue_id);
        if (it != names.end() && !it->second.empty()) labels_[it->second] = static_cast<int32_t>(pos);
    }
    // Leaves the source at the first data byte, where Read expects it.
    Seek(0);
    return true;
}

int KestWavStream::FindLabel(const std::string& name) const {
    auto it = labels_.find(name);
    return it == labels_.end() ? -1 : it->second;
}

uint32_t KestWavStream::Read(void* dst, uint32_t count) {
    if (!source_ || position_ >= data_size_) return 0;
    uint32_t n = std::min(count, data_size_ - position_);
    uint32_t got = source_->Read(dst, n);
    position_ += got;
    return got;
}

uint32_t KestWavStream::Seek(uint32_t pos) {
    position_ = std::min(pos, data_size_);
    if (!source_) return 0;
    return source_->Seek(data_start_ + position_);
}
