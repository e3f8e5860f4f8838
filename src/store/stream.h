// The engine's byte stream and its two basic kinds: a buffered file and a
// memory stream kept in fixed-size blocks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/kest_object.h"
#include "core/ref_counter.h"
#include "core/ref_ptr.h"

// Positions and sizes are absolute unsigned 32-bit byte counts; there is no
// seek origin other than the first byte.
class IGStream : public IUnknown {
public:
    virtual uint32_t Read(void* dst, uint32_t count) = 0;
    virtual uint32_t Write(const void* src, uint32_t count) = 0;
    virtual uint32_t Seek(uint32_t pos) = 0;
    virtual uint32_t GetSize() = 0;
    virtual uint32_t GetPos() = 0;
    virtual ~IGStream() = default;
};

// A file opened by its system name (Shift-JIS, '\\' or '/'). A closed stream
// answers every request with 0.
class KestFileStream : public kest_unknown<IGStream> {
public:
    KestFileStream() = default;
    ~KestFileStream() override;

    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void* src, uint32_t count) override;
    // Returns the position the file then reports.
    uint32_t Seek(uint32_t pos) override;
    uint32_t GetSize() override;
    uint32_t GetPos() override;

    // Closes first; mode as for fopen ("rb", "wb").
    virtual bool Open(const char* path, const char* mode);
    virtual void Close();
    virtual bool IsOpen();
    virtual const char* GetFileName();
    // 0 on success.
    virtual int Flush();
    // Writes the line and a line feed only as far as the file takes them
    // at once (platform/write_at_once.h), none while stdio holds bytes not
    // yet written; true when all of it was. Otherwise errno says why, 0
    // when the file took no more.
    bool WriteLineAtOnce(std::string_view line);
    // The file's descriptor while a line written straight into it would
    // start a line of its own: stdio holds nothing unwritten and met no
    // fault; -1 otherwise, or when closed.
    int LineStartDescriptor();

    // Opens a path already mapped to Linux; name is what GetFileName shows.
    // To read, only a plain file opens (Open too): a pipe or a device where
    // a file of the program's own belongs is passed over as an unreadable
    // file, never waited on; to write, a pipe nobody reads fails at once.
    // `any_file` opens whatever is there as fopen does, as a tool given a
    // pipe to read from does.
    bool OpenResolved(const std::string& linux_path, const char* mode, const char* name = nullptr,
                      bool any_file = false);
    // Flushes to the disk and closes; false when any written byte may be lost.
    bool CloseChecked();

private:
    std::string name_;
    FILE* file_ = nullptr;
};

// Memory in blocks of kBlockSize bytes: growable (owns its zero-filled
// blocks, never moves them) or fixed over caller memory (never grows).
class KestMemStream : public kest_unknown<IGStream> {
public:
    static constexpr uint32_t kBlockSize = 10240;

    class MemBlock : public KestObject {
    public:
        MemBlock(uint8_t* bytes, bool owns) : data(bytes), owns(owns) {}
        ~MemBlock() override;
        MemBlock(const MemBlock&) = delete;
        MemBlock& operator=(const MemBlock&) = delete;
        uint8_t* data;
        bool owns;
    };
    // Copying an entry shares the block.
    using MemPtr = ref_ptr<MemBlock>;

    KestMemStream() = default;
    // Fixed stream over caller memory; the caller keeps it alive.
    KestMemStream(void* memory, uint32_t count);
    ~KestMemStream() override;

    uint32_t Read(void* dst, uint32_t count) override;
    uint32_t Write(const void* src, uint32_t count) override;
    // Sets the position without any check; returns 0.
    uint32_t Seek(uint32_t pos) override;
    uint32_t GetSize() override { return size_; }
    uint32_t GetPos() override { return pos_; }

    // Drops every block; the stream becomes empty and growable.
    virtual void Clear();

    bool IsFixed() const { return fixed_ != 0; }

protected:
    // False when the blocks cannot be had (allocation failure).
    bool EnsureBlocks(uint32_t from, uint32_t to);
    uint32_t ReadBlock(uint8_t* dst, uint32_t count);
    uint32_t WriteBlock(const uint8_t* src, uint32_t count);

private:
    int32_t fixed_ = 0;
    std::vector<MemPtr> blocks_;
    uint32_t pos_ = 0;
    uint32_t size_ = 0;
};
