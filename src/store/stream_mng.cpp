/*
 * Turns a name into an open stream by taking it apart from the left, one component at a time.
 * Resolve swaps a leading mount name for its real paths, then extends a disk path until it meets a
 * file. If components remain after that file, ResolveInArchive treats it as an archive and follows
 * the index inside, going one archive deeper whenever an entry is reached with name left over.
 * Open and Exists are thin layers over Resolve and differ in whether a stream is handed out. The
 * mount lists and the archive cache are the state kept between calls.
 */
#include "store/stream_mng.h"

#include <cstdlib>

#include "core/builtin_factories.h"
#include "core/diag_hooks.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "platform/file_find.h"
#include "platform/text_codec.h"
#include "store/archive.h"
#include "store/if_cash.h"

KEST_BUILTIN_FACTORY(KestStreamMng);

namespace {

// Ask this only about a byte that starts a character: 0x5C, the backslash, can also be the second
// byte of a Shift-JIS character, so callers skip those pairs first.
bool IsSep(unsigned char c) { return c == '/' || c == '\\'; }

void TraceBadName(const std::string& text) { KestTrace(SJIS("パス名に異常 %s"), text.c_str()); }

// Everything after the last "|" that is not the trail byte of a two-byte
// character.
std::string AfterLastBar(const char* name) {
    // A null name counts as empty, which Resolve then answers with KEST_STREAM_NO_FILE.
    // "a|b|c.txt" gives "c.txt".
    std::string s = name ? name : "";
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (platform::IsSjisLead(c)) {
            ++i;
        } else if (c == '|') {
            start = i + 1;
        }
    }
    return s.substr(std::min(start, s.size()));
}

// Archives from version 2.1 on store upper-cased names.
bool IndexWantsUpperCase(IGCDBNode* index) {
    IGCDBDataString* version = index->FindDataString(kKestArchiveVersionName);
    if (!version) return false;
    // "2.1" gives 210 and passes, "2.0" gives 200 and does not. Text that is no number reads as 0,
    // so names keep their case.
    const char* text = version->GetValue();
    // The version times 100, truncated, above 209.
    return std::strtod(text ? text : "", nullptr) * 100.0 >= 210.0;
}

IGArchive* AsArchive(IUnknown* object) { return object ? dynamic_cast<IGArchive*>(object) : nullptr; }

}  // namespace

KestStreamMng::KestStreamMng() = default;
KestStreamMng::~KestStreamMng() = default;

void KestStreamMng::NormalizePath(std::string& text) {
    if (text.empty()) return;
    const std::string before = text;
    const size_t n = text.size();
    std::string out;
    out.reserve(n);
    // Taken from the input before the loop, since only the first two bytes can form the pair that
    // stays double.
    const bool leading_pair = n >= 2 && IsSep(text[0]) && IsSep(text[1]);
    bool after_sep = false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (platform::IsSjisLead(c)) {
            // A lead byte with nothing after it is kept as it stands and traced; reading on would
            // pass the end of the text.
            if (i + 1 >= n) {
                out.push_back(static_cast<char>(c));
                TraceBadName(before);
                break;
            }
            out.push_back(static_cast<char>(c));
            out.push_back(text[++i]);
            after_sep = false;
        } else if (IsSep(c)) {
            // Drops repeated separators except the second of a leading pair: "\\\\srv\\\\a//b"
            // becomes "//srv/a/b", and "///a" becomes "//a".
            if (after_sep && !(leading_pair && i == 1)) continue;
            out.push_back('/');
            after_sep = true;
        } else {
            out.push_back(static_cast<char>(c));
            after_sep = false;
        }
    }
    text.swap(out);
}

// Called in a loop until it returns false. "pic/a.pgx" gives "pic/" and leaves "a.pgx", the next
// call gives "a.pgx" and leaves nothing, and the third returns false.
bool KestStreamMng::SplitHead(std::string& text, std::string& component) {
    component.clear();
    if (text.empty()) return false;
    const size_t n = text.size();
    size_t i = 0;
    // A leading pair belongs to the first component, so "//srv/x" gives "//srv/" and not an empty
    // part.
    if (n >= 2 && IsSep(text[0]) && IsSep(text[1])) {
        component = "//";
        i = 2;
    }
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (platform::IsSjisLead(c)) {
            component.push_back(static_cast<char>(c));
            if (i + 1 >= n) {
                TraceBadName(text);
                break;
            }
            component.push_back(text[i + 1]);
            i += 2;
        } else if (IsSep(c)) {
            component.push_back('/');
            text.erase(0, i + 1);
            return true;
        } else {
            component.push_back(static_cast<char>(c));
            ++i;
        }
    }
    text.clear();
    return true;
}

const std::vector<std::string>* KestStreamMng::GetMount(const std::string& mount) const {
    std::string key = mount;
    NormalizePath(key);
    auto it = mounts_.find(key);
    // The pointer leads into mounts_ itself, so later SetMount and AddMount calls on this mount
    // show through it.
    return it == mounts_.end() ? nullptr : &it->second;
}

HRESULT KestStreamMng::SetMount(const char* mount, const char* real_path) {
    std::string key = mount ? mount : "";
    NormalizePath(key);
    // Emptied before adding, so an empty real_path switches the mount off: Resolve passes over an
    // empty list and reads the name as a plain path.
    mounts_[key].clear();
    return AddMount(mount, real_path);
}

HRESULT KestStreamMng::AddMount(const char* mount, const char* real_path) {
    std::string key = mount ? mount : "";
    NormalizePath(key);
    if (!real_path || !*real_path) return S_OK;
    // The added "/" lets Resolve join prefix and rest directly; normalising removes the double
    // when the path already ended in a separator. Prefixes are tried in the order they were added.
    std::string path = std::string(real_path) + "/";
    NormalizePath(path);
    mounts_[key].push_back(path);
    return S_OK;
}

HRESULT KestStreamMng::Open(const char* name, IGStream** out) {
    if (out) *out = nullptr;
    int r = Resolve(name, out, true);
    // The folder results count as failures here, as there is no stream to hand out for them.
    return (r == KEST_STREAM_FILE || r == KEST_STREAM_ARC_ENTRY) ? S_OK : E_FAIL;
}

// Does the same work as Open, including opening the file or entry, so a result of 2 or 6 means
// that it did open.
int KestStreamMng::Exists(const char* name) { return Resolve(name, nullptr, true); }

HRESULT KestStreamMng::OpenArchive(const char* name, IGArchive** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    ref_ptr<IGStream> stream;
    if (FAILED(Open(name, stream.out_ptr()))) return E_FAIL;
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    if (!archive || FAILED(archive->Open(stream.get()))) return E_FAIL;
    return archive.copy_to(out);
}

HRESULT KestStreamMng::Reserved() { return S_OK; }

int KestStreamMng::Resolve(const char* name, IGStream** out, bool use_mounts) {
    if (out) *out = nullptr;
    // Created on first use. If that fails cache_ stays null, archives still open without it, and
    // the next call tries again.
    if (!cache_) {
        cache_ = NewById<IGIfCash1>(CLSID_KestIfCash);
        if (cache_) cache_->Init(kArchiveCacheLimit);
    }
    std::string rest = AfterLastBar(name);
    NormalizePath(rest);
    std::string disk;
    bool first = true;
    std::string component;
    while (SplitHead(rest, component)) {
        // SplitHead marks a separator with "/" only, so a trail byte 0x5C
        // at the end of a two-byte character is never taken for one.
        const bool followed = !component.empty() && component.back() == '/';
        if (followed) component.pop_back();

        // Only a first component with a separator after it can be a mount, so the mount's bare
        // name is looked up on disk instead.
        if (use_mounts && first && followed) {
            auto it = mounts_.find(component);
            if (it != mounts_.end() && !it->second.empty()) {
                for (const std::string& prefix : it->second) {
                    // With "pic" mounted on "data/pic", "pic/a.pgx" is tried as "data/pic/a.pgx".
                    // Passing false keeps a real path from being taken for a mount again, so the
                    // recursion goes one level deep.
                    int r = Resolve((prefix + rest).c_str(), out, false);
                    if (r == KEST_STREAM_FILE || r == KEST_STREAM_ARC_ENTRY) return r;
                }
                // A mount with paths hides a disk folder of the same name: when no prefix yields a
                // stream, the name is not looked for there.
                return KEST_STREAM_NOT_FOUND;
            }
        }

        disk += component;
        // A missing part does not stop the walk; the remaining components are used up and the
        // result is KEST_STREAM_NO_FILE.
        const platform::PathKind kind = platform::FindPath(disk);
        if (kind == platform::PathKind::kFolder && !followed) {
            // A folder named as the last component cannot be read as a file.
            return KEST_STREAM_NOT_FOUND;
        }
        if (kind == platform::PathKind::kFile) {
            ref_ptr<KestFileStream> file(new KestFileStream());
            if (!file->Open(disk.c_str(), "rb")) return KEST_STREAM_NOT_FOUND;
            if (!followed) {
                if (out) {
                    // The caller needs a reference of its own, because the holder gives up its one
                    // on return.
                    file->AddRef();
                    *out = file.get();
                }
                return KEST_STREAM_FILE;
            }
            // More name follows the file, so it must be an archive: for "data/a.arc/x/y.txt" disk
            // is "data\\a.arc" and rest is "x/y.txt".
            return ResolveInArchive(disk, ref_ptr<IGStream>(file), rest, out);
        }
        disk += "\\";
        first = false;
    }
    return KEST_STREAM_NO_FILE;
}

ref_ptr<IGArchive> KestStreamMng::CachedArchive(const std::string& key, IGStream* source) {
    ref_ptr<IGArchive> archive;
    if (cache_) {
        ref_ptr<IUnknown> found;
        if (SUCCEEDED(cache_->Lookup(key.c_str(), found.out_ptr())) && found) {
            if (IGArchive* a = AsArchive(found.get())) archive = ref_ptr<IGArchive>(a);
        }
    }
    if (archive) return archive;
    archive = NewById<IGArchive>(CLSID_KestArchive2);
    // Returning before Add keeps an archive that failed to open out of the cache.
    if (!archive || FAILED(archive->Open(source))) return ref_ptr<IGArchive>();
    if (cache_) cache_->Add(key.c_str(), archive.get(), 1, 5);
    return archive;
}

int KestStreamMng::ResolveInArchive(const std::string& disk_path, ref_ptr<IGStream> file, std::string rest,
                                    IGStream** out) {
    ref_ptr<IGArchive> archive = CachedArchive(disk_path, file.get());
    file.reset();
    if (!archive) return KEST_STREAM_NOT_FOUND;
    // Inner components follow the disk path after a "|", which no resolved
    // name can hold, so no nested key equals another archive's file name.
    std::string key = disk_path + "|";
    std::string component;
    // Each turn handles one archive. With rest "x/b.arc/y.txt" the first turn opens entry
    // "x/b.arc" and makes it the current archive, and the second looks up "y.txt" in it.
    for (;;) {
        ref_ptr<IGCDBNode> index;
        // An out slot fills its holder when the call's full expression ends.
        if (FAILED(archive->GetIndex(index.out_ptr()))) return KEST_STREAM_NOT_FOUND;
        if (!index) return KEST_STREAM_NOT_FOUND;
        // Asked for each archive, as each index states its own version, and done before splitting
        // so that the lookups, inner and key share the same case.
        if (IndexWantsUpperCase(index.get())) UpperCaseArchiveName(rest);

        std::string inner;
        // A bare pointer that holds no reference, so index has to stay in scope for the whole
        // walk.
        IGCDBNode* node = index.get();
        for (;;) {
            // Nothing is left to look up on the first pass, so the name meant the archive's root.
            if (!SplitHead(rest, component)) return KEST_STREAM_ARC_FOLDER;
            if (!component.empty() && component.back() == '/') component.pop_back();
            inner += component;
            key += component;
            // Data is tried before folders and ends the walk even when more name follows; the rest
            // then belongs to a nested archive.
            if (node->FindData(component.c_str())) break;
            IGCDBNode* child = node->FindNode(component.c_str());
            if (!child) return KEST_STREAM_NOT_FOUND;
            // Unlike on disk, a folder named last gives the folder result with or without a
            // separator after it.
            if (rest.empty()) return KEST_STREAM_ARC_FOLDER;
            inner += "/";
            key += "\\";
            node = child;
        }

        ref_ptr<IGStream> entry;
        if (FAILED(archive->OpenEntry(inner.c_str(), entry.out_ptr()))) return KEST_STREAM_NOT_FOUND;
        if (!entry) return KEST_STREAM_NOT_FOUND;
        if (rest.empty()) {
            if (out) entry.copy_to(out);
            return KEST_STREAM_ARC_ENTRY;
        }
        // Name remains after the entry, so the entry itself is read as an archive under the key
        // built so far.
        archive = CachedArchive(key, entry.get());
        if (!archive) return KEST_STREAM_NOT_FOUND;
        key += "\\";
    }
}

IGStreamMng* GetStreamMng() { return KestIfSingleton<IGStreamMng>::GetSingleton(KEY_StreamMng, CLSID_KestStreamMng); }

ref_ptr<IGStream> OpenStream(const char* path) {
    ref_ptr<IGStream> stream;
    IGStreamMng* mng = GetStreamMng();
    if (!mng || FAILED(mng->Open(path, stream.out_ptr()))) return ref_ptr<IGStream>();
    return stream;
}

// Walks the path as Resolve does, but without mounts and without opening anything. For "data/pic"
// with only "data" present, the first step finds a folder and the second finds nothing, so the
// answer is true. An empty path gives false.
bool MountPathMissing(const std::string& real_path) {
    std::string rest = real_path;
    KestStreamMng::NormalizePath(rest);
    std::string disk, component;
    while (KestStreamMng::SplitHead(rest, component)) {
        const bool followed = !component.empty() && component.back() == '/';
        if (followed) component.pop_back();
        disk += component;
        switch (platform::FindPath(disk)) {
        case platform::PathKind::kMissing: return true;
        case platform::PathKind::kFile: return false;  // an archive holds the rest
        case platform::PathKind::kFolder: break;
        }
        disk += "\\";
    }
    return false;
}
