// A RIFF/WAVE file read once, then served as a stream over its "data"
// chunk, with its format, "fact" sample count and cue labels ("loop" marks
// where a looping sound starts again).
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/sound_types.h"
#include "store/stream.h"

class KestWavStream : public kest_unknown<IGStream> {
public:
    // The largest "fmt " chunk read; the rest is skipped.
    static constexpr uint32_t kMaxFormatBytes = 4096;
    // The format block always holds at least this many bytes (zero-filled),
    // so the IMA ADPCM samples-per-block field is always in reach.
    static constexpr uint32_t kMinFormatBytes = 20;

    KestWavStream() = default;
    ~KestWavStream() override;

    // Parses the file; true when the chunk walk reached its end. What was
    // found before a cut-short chunk header stays usable.
    bool ParseRiff(IGStream* source);
    // The label's position in samples, or -1.
    int FindLabel(const std::string& name) const;
    // Releases the source and the format block.
    void Close();

    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void*, uint32_t) override { return 0; }
    // Position = min(p, data size); returns the source's Seek result.
    uint32_t Seek(uint32_t pos) override;
    uint32_t GetSize() override { return data_size_; }
    uint32_t GetPos() override { return position_; }

    // Null until a "fmt " chunk was read.
    const uint8_t* Format() const { return format_.empty() ? nullptr : format_.data(); }
    uint32_t FormatSize() const { return static_cast<uint32_t>(format_.size()); }
    const WAVEFORMATEX* FormatHeader() const { return reinterpret_cast<const WAVEFORMATEX*>(Format()); }
    uint32_t DataStart() const { return data_start_; }
    uint32_t DataSize() const { return data_size_; }
    uint32_t FactSamples() const { return fact_samples_; }
    bool HasFact() const { return has_fact_; }
    // True when the file ends before the bytes its RIFF size or its "data"
    // chunk's size give; what is there is still played.
    bool CutShort() const { return file_bytes_ < declared_bytes_; }
    uint64_t FileBytes() const { return file_bytes_; }
    uint64_t DeclaredBytes() const { return declared_bytes_; }
    const std::map<std::string, int32_t>& Labels() const { return labels_; }

private:
    std::map<std::string, int32_t> labels_;
    std::vector<uint8_t> format_;
    ref_ptr<IGStream> source_;
    uint32_t position_ = 0;
    uint32_t data_start_ = 0;
    uint32_t data_size_ = 0;
    uint32_t fact_samples_ = 0;
    bool has_fact_ = false;
    uint64_t file_bytes_ = 0;
    uint64_t declared_bytes_ = 0;
};
