/*
 * Turns a file name or a stream into a picture through one of four loader components, and keeps
 * the results in a cache that managers share through the interface manager. Load takes the loader
 * from the name's extension, while the stream loads and LoadNoCache ask each loader in turn. The
 * two cached loads trim the cache, look the key up, and only on a miss read the picture and add
 * it. Internally pictures travel in ref_ptr, and HandOut passes one to the caller as the last
 * step, so a null out still loads and caches.
 */
#include "display/bg_mng.h"

#include <strings.h>

#include "core/builtin_factories.h"
#include "core/class_ids.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/interface_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/bg_loader.h"
#include "platform/text_codec.h"
#include "store/if_cash.h"
#include "store/stream.h"
#include "store/stream_mng.h"

KEST_BUILTIN_FACTORY(KestBgMng);

namespace {

struct LoaderKind {
    const char* extension;
    const GUID* clsid;
};
// Probing order of LoadFromStream.
constexpr LoaderKind kLoaders[] = {
    {".pgx", &CLSID_KestBgLoaderPgx},
    {".bmp", &CLSID_KestBgLoaderBmp},
    {".jpg", &CLSID_KestBgLoaderJpg},
    {".png", &CLSID_KestBgLoaderPng},
};

// Any failure is folded into an empty pointer, even if the manager reported success without an
// object.
ref_ptr<IGBgLoader> NewLoader(const GUID& clsid) {
    ref_ptr<IGBgLoader> loader;
    IGInterfaceMng* mng = GetInterfaceManager();
    if (!mng || FAILED(mng->CreateInstance(clsid, loader.out_ptr())) || !loader.get()) loader.reset();
    return loader;
}

// Four bytes for each pixel: 640 x 480 counts as 1,228,800, so eight such pictures fit the default
// limit of 10,000,000.
uint32_t CacheSize(IGBg* bg) {
    int32_t w = 0, h = 0;
    bg->GetSize(&w, &h);
    return static_cast<uint32_t>(w) * static_cast<uint32_t>(h) * 4u;
}

// " (name)" after a failure's text, so the reader knows which file it was;
// nothing for a stream without a name.
std::string Named(const char* name) { return name ? KestFormat(" (%s)", name) : std::string(); }

// Load on a stream the loader has accepted. A loader that claims success
// without handing out a picture with pixels has failed.
HRESULT LoadAccepted(IGBgLoader* loader, IGStream* stream, const char* name, ref_ptr<IGBg>& out) {
    IGBg* raw = nullptr;
    HRESULT hr = loader->Load(stream, &raw, 0);
    ref_ptr<IGBg> picture;
    // Attached before any check, taking over the one reference Load hands out, so a picture
    // returned along with a failure code is still released.
    if (raw) picture.attach(raw);
    int32_t w = 0, h = 0;
    if (picture.get()) picture->GetSize(&w, &h);
    if (FAILED(hr) || w < 1 || h < 1) {
        // A success code without pixels is turned into E_FAIL first, so the message shows a
        // failure code. The loader's own code appears only in the message; callers get plain
        // E_FAIL.
        if (SUCCEEDED(hr)) hr = E_FAIL;
        ShowErrorMessage(ErrorBox(), SJIS("ロード失敗 Load (%08x)%s"), static_cast<unsigned>(hr), Named(name).c_str());
        return E_FAIL;
    }
    out = picture;
    return S_OK;
}

// CanLoad, then Load, on one stream.
HRESULT LoadChecked(IGBgLoader* loader, IGStream* stream, const char* name, ref_ptr<IGBg>& out) {
    // Relies on CanLoad leaving the stream where it was, since Load follows without a seek.
    HRESULT hr = loader->CanLoad(stream);
    if (FAILED(hr)) {
        ShowErrorMessage(ErrorBox(), SJIS("ファイルが異常です CanLoad (%08x)%s"), static_cast<unsigned>(hr),
                         Named(name).c_str());
        return E_FAIL;
    }
    return LoadAccepted(loader, stream, name, out);
}

// The loader a name's extension asks for, as the program reads pictures by
// name; a name it reads no picture by is noted (the picture stays black).
ref_ptr<IGBgLoader> LoaderForName(const char* name, const std::string& path) {
    // This test must come first: it returns false only when BgLoaderIdForName finds an id for the
    // same name, which is what makes the dereference below valid.
    if (NoteNameReadsNoPicture(name, path)) return {};
    return NewLoader(*BgLoaderIdForName(name));
}

// The first loader, in probing order, that accepts the stream.
ref_ptr<IGBgLoader> ProbeLoader(IGStream* stream) {
    // Each refusal must leave the stream position alone, or the next loader would be asked about
    // different bytes.
    for (const LoaderKind& kind : kLoaders) {
        ref_ptr<IGBgLoader> loader = NewLoader(*kind.clsid);
        if (loader.get() && SUCCEEDED(loader->CanLoad(stream))) return loader;
    }
    return {};
}

// A null out counts as success: the caller wanted the load, or its cache entry, and not the
// picture.
HRESULT HandOut(const ref_ptr<IGBg>& picture, IGBg** out) {
    if (!out) return S_OK;
    return picture.copy_to(out);
}

}  // namespace

// Walks the name once, remembering the last dot since the last separator. For "a.b/pic.PNG" the
// slash forgets the first dot and ".PNG" then matches without regard to case; "x.bmp.bak" gives
// null, as only the last dot counts.
const GUID* BgLoaderIdForName(const char* name) {
    if (!name) return nullptr;
    // The extension is looked for in the file-name component; a trail byte
    // 0x5C of a two-byte character is no separator.
    const char* component = name;
    const char* dot = nullptr;
    for (const char* p = name; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // The test of p[1] keeps a lone lead byte at the end from stepping over the terminator.
        if (platform::IsSjisLead(c) && p[1]) {
            ++p;
        } else if (c == '\\' || c == '/') {
            component = p + 1;
            dot = nullptr;
        } else if (c == '.') {
            dot = p;
        }
    }
    if (!dot || dot < component) return nullptr;
    for (const LoaderKind& kind : kLoaders)
        if (strcasecmp(dot, kind.extension) == 0) return kind.clsid;
    return nullptr;
}

bool NoteNameReadsNoPicture(const char* name, const std::string& path) {
    // A null name has no loader either, so it is noted and returns true.
    if (BgLoaderIdForName(name)) return false;
    NoteDataProblem(KestFormat("brume: the picture \"%s\" is not read: its name ends in none of .pgx, .bmp, .jpg, .png",
                               path.c_str()));
    return true;
}

HRESULT LoadBgWithLoader(IGBgLoader* loader, IGStream* stream, const char* name, IGBg** out) {
    if (!loader || !stream) return E_FAIL;
    ref_ptr<IGBg> picture;
    if (FAILED(LoadChecked(loader, stream, name, picture))) return E_FAIL;
    return HandOut(picture, out);
}

// The first manager creates the cache and registers it under KEY_ImageCache; later ones pick that
// one up. If neither works cache_ stays empty: loads then go uncached, while AddToCache and
// FindInCache fail.
KestBgMng::KestBgMng() {
    IGInterfaceMng* mng = GetInterfaceManager();
    if (mng) {
        if (FAILED(mng->GetInterface(KEY_ImageCache, cache_.out_ptr())) || !cache_.get()) {
            cache_.reset();
            if (SUCCEEDED(mng->CreateInstance(CLSID_KestIfCash, cache_.out_ptr())) && cache_.get()) {
                // Init comes before SetInterface, so the cache is set up by the time others can
                // find it.
                cache_->Init(0);
                mng->SetInterface(KEY_ImageCache, cache_.get());
            } else {
                cache_.reset();
            }
        }
    }
    if (cache_.get()) cache_->SetLimit(kDefaultCacheLimit);
}

KestBgMng::~KestBgMng() = default;

HRESULT KestBgMng::Load(const char* name, IGBg** out, int32_t tag) {
    if (!name) return E_FAIL;
    TrimCache();
    // Folder and name are joined with nothing between: "cg/" and "a.png" give "cg/a.png", but "cg"
    // gives "cga.png". The joined path is also the cache key.
    const std::string path = base_folder_ + name;
    if (cache_.get()) {
        ref_ptr<IGBg> cached;
        // A hit returns before the extension is looked at, so a picture put in with AddToCache can
        // be found under a name that no loader would read.
        if (SUCCEEDED(cache_->Lookup(path.c_str(), cached.out_ptr())) && cached.get()) return HandOut(cached, out);
    }
    ref_ptr<IGBgLoader> loader = LoaderForName(name, path);
    if (!loader.get()) return E_FAIL;
    ref_ptr<IGStream> stream = OpenStream(path.c_str());
    if (!stream.get()) {
        ShowErrorMessage(ErrorBox(), SJIS("ファイルがオープンできません (%s)"), name);
        return E_FAIL;
    }
    ref_ptr<IGBg> picture;
    if (FAILED(LoadChecked(loader.get(), stream.get(), path.c_str(), picture))) return E_FAIL;
    if (cache_.get()) cache_->Add(path.c_str(), picture.get(), CacheSize(picture.get()), tag);
    return HandOut(picture, out);
}

HRESULT KestBgMng::LoadFromStream(IGStream* stream, IGBg** out, const char* cacheName, int32_t tag) {
    // The cache name is the key; without one nothing could be cached.
    if (!stream || !cacheName) return E_FAIL;
    TrimCache();
    if (cache_.get()) {
        ref_ptr<IGBg> cached;
        if (SUCCEEDED(cache_->Lookup(cacheName, cached.out_ptr())) && cached.get()) return HandOut(cached, out);
    }
    // The chosen loader's CanLoad runs here and again in LoadChecked, so it has to give the same
    // answer twice on one stream.
    ref_ptr<IGBgLoader> loader = ProbeLoader(stream);
    if (!loader.get()) return E_FAIL;
    ref_ptr<IGBg> picture;
    if (FAILED(LoadChecked(loader.get(), stream, cacheName, picture))) return E_FAIL;
    // The key is cacheName as given, without the base folder, in the same cache that Load uses.
    if (cache_.get()) cache_->Add(cacheName, picture.get(), CacheSize(picture.get()), tag);
    return HandOut(picture, out);
}

namespace {

HRESULT LoadUncached(IGStream* stream, const char* name, IGBg** out) {
    if (!stream) return E_FAIL;
    ref_ptr<IGBgLoader> loader = ProbeLoader(stream);
    if (!loader.get()) return E_FAIL;
    ref_ptr<IGBg> picture;
    // ProbeLoader has already had CanLoad accept the stream, so Load follows directly. No
    // accepting loader is a silent failure; a failed Load shows a message.
    if (FAILED(LoadAccepted(loader.get(), stream, name, picture))) return E_FAIL;
    return HandOut(picture, out);
}

}  // namespace

HRESULT KestBgMng::LoadFromStreamNoCache(IGStream* stream, IGBg** out) { return LoadUncached(stream, nullptr, out); }

HRESULT KestBgMng::LoadNoCache(const char* name, IGBg** out) {
    if (!name) return E_FAIL;
    const std::string path = base_folder_ + name;
    // The bytes pick the reader, as for any stream; the name only opens it.
    ref_ptr<IGStream> stream = OpenStream(path.c_str());
    // Unlike Load, a file that can't be opened is reported only through the return value.
    if (!stream.get()) return E_FAIL;
    return LoadUncached(stream.get(), path.c_str(), out);
}

// Having no cache counts as success here, as in SetCacheLimit and TrimCache: there is nothing to
// clear or limit.
HRESULT KestBgMng::ClearCache() { return cache_.get() ? cache_->ClearAll() : S_OK; }

HRESULT KestBgMng::SetCacheLimit(uint32_t bytes) { return cache_.get() ? cache_->SetLimit(bytes) : S_OK; }

HRESULT KestBgMng::SetBaseFolder(const char* text) {
    // Null means no prefix. Pictures cached under the old folder keep their old keys, so Load no
    // longer finds them by the same short name.
    base_folder_ = text ? text : "";
    return S_OK;
}

HRESULT KestBgMng::TrimCache() { return cache_.get() ? cache_->Trim() : S_OK; }

HRESULT KestBgMng::AddToCache(const char* name, IGBg* picture, int32_t tag) {
    if (!cache_.get() || !name || !picture) return E_FAIL;
    // The name is the whole key. For Load to find the picture later, it must already include the
    // base folder.
    return cache_->Add(name, picture, CacheSize(picture), tag);
}

HRESULT KestBgMng::FindInCache(const char* name, IGBg** out) {
    if (!cache_.get() || !name) return E_FAIL;
    ref_ptr<IGBg> found;
    HRESULT hr = cache_->Lookup(name, found.out_ptr());
    // A success code without a picture becomes E_FAIL, so success here means one was found.
    if (FAILED(hr) || !found.get()) return FAILED(hr) ? hr : E_FAIL;
    return HandOut(found, out);
}
