// A growable memory stream that loads from and saves to sealed data: the
// content inverted and LZSS-packed behind a 16-byte header with a checksum
// and the content size. A stream bound to a file saves itself there when it
// is destroyed or re-opened.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/stream.h"

class KestSealStream : public KestMemStream {
public:
    static constexpr uint32_t kMinSize = 100;
    static constexpr uint32_t kHeaderSize = 16;

    // Size 100 (all zero), position 0, unbound.
    KestSealStream();
    ~KestSealStream() override;

    // Replaces the content with the sealed data at the source's position and
    // leaves the source just after it. On failure the content is 100 zero
    // bytes; nothing beyond the source's bytes is read.
    bool LoadFrom(IGStream* source);
    // 16 + packed size, or 0 (nothing written) for an empty stream. Unbinds.
    uint32_t SaveTo(IGStream* target);
    // Replaces the file as a whole (platform::WriteFileDurably), so the old
    // file survives any failure. An existing file that does not load as
    // sealed data is first kept aside under a ".bak" name. Returns the bytes
    // written, 0 on failure with the reason when asked for.
    uint32_t SaveToFile(const char* path, std::string* reason = nullptr);
    // SaveToFile, unless the file loads as sealed data with this very
    // content: then it is left as it is (no write and no sync of the disk
    // for nothing) and the content's size is returned.
    uint32_t SaveToFileUnlessSame(const char* path, std::string* reason = nullptr);
    // Loads the file; unless read-only, binds the name when the file opened.
    // A missing file gives true when not read-only.
    bool Open(const char* path, bool read_only);

    const char* GetBoundName() const { return bound_.c_str(); }
    // Draws now, on the calling thread, the random value the next save's
    // header carries: a save handed to another thread then draws nothing
    // from the program's generator there.
    void DrawHeaderRandom();

    // What this stream has to tell (an unreadable file kept aside) goes
    // into the list instead of the log and standard error, for a stream
    // written on another thread; the list must outlive the writing.
    void HoldNotes(std::vector<std::string>* into) { held_notes_ = into; }
    // Tells a note as the stream would have.
    static void TellNote(const std::string& note);

    static void InitHeader(uint8_t header[kHeaderSize]);
    // Exchanges bytes 4/8, 6/10, 9/13 and 11/15; its own inverse.
    static void SwapHeader(uint8_t header[kHeaderSize]);

private:
    void ResetContent();
    void Note(const std::string& note);
    // Bytes written and the count the whole seal needs.
    uint32_t SaveToImpl(IGStream* target, uint32_t* expected);

    std::string bound_;
    bool has_random_ = false;
    uint32_t random_ = 0;
    std::vector<std::string>* held_notes_ = nullptr;
};

// Sum of byte[i] + (i mod 253), wrapping at 32 bits.
uint32_t ComputeSealChecksum(const void* bytes, uint32_t length);
// True when the sum matches the checksum field of an unswapped header.
bool CheckSealChecksum(const void* bytes, uint32_t length, const uint8_t header[KestSealStream::kHeaderSize]);
