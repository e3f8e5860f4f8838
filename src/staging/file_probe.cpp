#include "staging/file_probe.h"

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/instance_mng.h"
#include "display/alpha_map.h"
#include "display/bg.h"
#include "display/bg_loader.h"
#include "display/bg_mng.h"
#include "sound/pcm_decoder.h"
#include "staging/stx_file.h"
#include "store/stream_mng.h"

namespace {

IGBgMng* PictureManager() { return KestIfSingleton<IGBgMng>::GetSingleton(KEY_BgMng); }

}  // namespace

KestScFileProbe::KestScFileProbe() = default;
KestScFileProbe::~KestScFileProbe() = default;

KestScFileProbe::Look KestScFileProbe::Picture(const std::string& path) {
    if (auto known = pictures_.find(path); known != pictures_.end()) return known->second;
    Look look = Look::kMissing;
    if (ref_ptr<IGStream> stream = OpenStream(path.c_str())) {
        look = Look::kLoads;
        // As the program loads it by name: the reader the extension names
        // must take the bytes, whatever another reader would make of them.
        if (PictureManager()) {
            const GUID* reader = BgLoaderIdForName(path.c_str());
            ref_ptr<IGBgLoader> loader = reader ? NewById<IGBgLoader>(*reader) : ref_ptr<IGBgLoader>();
            ref_ptr<IGBg> picture;
            const HRESULT hr = loader ? LoadBgWithLoader(loader.get(), stream.get(), path.c_str(), picture.out_ptr())
                                      : E_FAIL;
            if (FAILED(hr) || !picture) look = Look::kDamaged;
        }
    }
    return pictures_[path] = look;
}

KestScFileProbe::Look KestScFileProbe::Rule(const std::string& path) {
    if (auto known = rules_.find(path); known != rules_.end()) return known->second;
    Look look = Look::kMissing;
    if (ref_ptr<IGStream> stream = OpenStream(path.c_str())) {
        // An alpha map first, then a picture by a picture's name, as the
        // transition takes it.
        ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
        if (map && SUCCEEDED(map->Load(stream.get())))
            look = Look::kLoads;
        else
            look = BgLoaderIdForName(path.c_str()) ? Picture(path) : Look::kDamaged;
    }
    return rules_[path] = look;
}

KestScFileProbe::Look KestScFileProbe::StandFile(const std::string& path) {
    if (auto known = file_looks_.find(path); known != file_looks_.end()) return known->second;
    ref_ptr<KestStxFile> file(new KestStxFile());
    Look look = Look::kMissing;
    if (ref_ptr<IGStream> stream = OpenStream(path.c_str())) {
        // Opened as the stand sprite opens it, by name, so that its pictures
        // share the name the sprite gives them in the cache.
        look = SUCCEEDED(file->OpenFile(path.c_str())) ? Look::kLoads : Look::kDamaged;
    }
    files_[path] = look == Look::kLoads ? file : ref_ptr<KestStxFile>();
    return file_looks_[path] = look;
}

KestScFileProbe::Look KestScFileProbe::Stand(const std::string& path, const std::string& cloth, int32_t face,
                                             std::string* member) {
    if (StandFile(path) != Look::kLoads) return Look::kLoads;  // the file itself is reported
    const std::string key = path + '\n' + cloth + '\n' + std::to_string(face);
    auto known = stands_.find(key);
    if (known == stands_.end()) {
        StandLook found{Look::kLoads, {}};
        // Without a picture manager nothing can be composed; the file opened.
        if (PictureManager() && FAILED(files_[path]->CheckStand(cloth.c_str(), face, &found.member)))
            found.look = found.member.empty() ? Look::kMissing : Look::kDamaged;
        known = stands_.emplace(key, found).first;
    }
    if (member) *member = known->second.member;
    return known->second.look;
}

KestScFileProbe::Look KestScFileProbe::Voice(const std::string& path) {
    if (auto known = voices_.find(path); known != voices_.end()) return known->second;
    Look look = Look::kMissing;
    if (ref_ptr<IGStream> stream = OpenStream(path.c_str())) {
        ref_ptr<IGPcmDecoder> decoder(new KestPcmDecoder());
        const bool opened = SUCCEEDED(decoder->Open(stream.get()));
        look = opened && !decoder->GetDamage().cut_short ? Look::kLoads : Look::kDamaged;
    }
    return voices_[path] = look;
}

KestScFileProbe::Look KestScFileProbe::Sound(const std::string& path) { return Voice(path); }
