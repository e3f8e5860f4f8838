// The stream manager: opens data by name through mount names, folders on
// disk and archives (nested in folders and in other archives).
#pragma once
#include <map>
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "store/stream.h"

class IGArchive;
class IGIfCash1;

// Results of IGStreamMng::Resolve and IGStreamMng::Exists.
enum : int {
    KEST_STREAM_NOT_FOUND = 0,   // or a file or archive found failed to open
    KEST_STREAM_NO_FILE = 1,     // a folder on disk, or nothing matched
    KEST_STREAM_FILE = 2,        // a file on disk was opened
    KEST_STREAM_ARC_FOLDER = 5,  // a folder inside an archive, or its root
    KEST_STREAM_ARC_ENTRY = 6,   // an entry inside an archive was opened
};

class IGStreamMng : public IUnknown {
public:
    // 0 when the name opens as a file or an archive entry, else E_FAIL.
    virtual HRESULT Open(const char* name, IGStream** out) = 0;
    virtual int Exists(const char* name) = 0;
    // The mount's list becomes this one real path.
    virtual HRESULT SetMount(const char* mount, const char* real_path) = 0;
    // Opens the name and reads it as an archive (not cached).
    virtual HRESULT OpenArchive(const char* name, IGArchive** out) = 0;
    virtual HRESULT Reserved() = 0;
    // Appends a real path (normalised, "/" added); an empty path adds nothing.
    virtual HRESULT AddMount(const char* mount, const char* real_path) = 0;
    virtual ~IGStreamMng() = default;
    virtual int Resolve(const char* name, IGStream** out, bool use_mounts) = 0;
};

class KestStreamMng : public kest_unknown<IGStreamMng> {
public:
    static constexpr uint32_t kArchiveCacheLimit = 20;

    KestStreamMng();
    ~KestStreamMng() override;

    HRESULT Open(const char* name, IGStream** out) override;
    int Exists(const char* name) override;
    HRESULT SetMount(const char* mount, const char* real_path) override;
    HRESULT OpenArchive(const char* name, IGArchive** out) override;
    HRESULT Reserved() override;
    HRESULT AddMount(const char* mount, const char* real_path) override;
    int Resolve(const char* name, IGStream** out, bool use_mounts) override;

    // "/" for every run of separators (a leading pair stays "//"); two-byte
    // characters are copied whole.
    static void NormalizePath(std::string& text);
    // Takes the first component (with its "/" when a separator followed)
    // off text; false when text is empty.
    static bool SplitHead(std::string& text, std::string& component);

    const std::vector<std::string>* GetMount(const std::string& mount) const;

private:
    // An archive file was opened at disk_path; rest is the name inside it.
    int ResolveInArchive(const std::string& disk_path, ref_ptr<IGStream> file, std::string rest, IGStream** out);
    ref_ptr<IGArchive> CachedArchive(const std::string& key, IGStream* source);

    std::map<std::string, std::vector<std::string>> mounts_;
    ref_ptr<IGIfCash1> cache_;
};

// The stream manager published under KEY_StreamMng, created on first use.
IGStreamMng* GetStreamMng();
// Opens a name through the stream manager; empty when it does not open.
ref_ptr<IGStream> OpenStream(const char* path);
// True when a mount's disk path names nothing: no folder there, and no file
// (an archive) at it or at any folder on the way.
bool MountPathMissing(const std::string& real_path);
