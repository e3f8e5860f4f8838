#include "staging/stx_sprite.h"

#include "core/creation.h"
#include "core/geometry.h"
#include "core/pseudo_random.h"
#include "display/bg.h"
#include "platform/text_codec.h"
#include "sprite/sprite_bg.h"

std::string StxZoomFilePath(const std::string& path) {
    size_t name_at = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (platform::IsSjisLead(c) && i + 1 < path.size()) {
            ++i;  // a trail byte 0x5C is no separator
        } else if (c == '/' || c == '\\') {
            name_at = i + 1;
        }
    }
    return path.substr(0, name_at) + "l_" + path.substr(name_at);
}

KestStxSprite::KestStxSprite() : random_(KestRand) {}

KestStxSprite::~KestStxSprite() {
    file_.reset();
    face_sprite_.reset();
    base_sprite_.reset();
}

HRESULT KestStxSprite::SetFile(KestStxFile* file) {
    if (!file || !file->GetInfo()) return E_FAIL;
    file_ = ref_ptr<KestStxFile>(file);
    const RECT& frame = file->GetFrame();
    SetPosition(frame.left, frame.top, 0);
    // A frame wider than 32 bits can say (a damaged file) stops at the
    // largest size; every real frame keeps its own.
    SetSize(SaturateToInt32(int64_t{frame.right} - frame.left), SaturateToInt32(int64_t{frame.bottom} - frame.top));
    return S_OK;
}

HRESULT KestStxSprite::STX_SetStand(const char* cloth, int32_t face) {
    if (file_) file_->GetData(cloth, face, &data_);
    // The picture shown before leaves with its sprite.
    if (base_sprite_) base_sprite_->Detach();
    base_sprite_ = NewSpriteBg();
    if (base_sprite_) {
        base_sprite_->SetBg(data_.base.get());
        base_sprite_->SetPosition(data_.baseRect.left, data_.baseRect.top, 0);
        AddChild(base_sprite_.get(), 0);
    }
    clock_.Reset(0, 0);
    if (data_.option == "eye") BuildBlinkSchedule();
    return S_OK;
}

void KestStxSprite::BuildBlinkSchedule() {
    auto r = [this](int32_t n) {
        const int32_t v = random_ ? random_() % n : 0;
        return v < 0 ? v + n : v;
    };
    // Open 0, half closed 1, closed 2: a blink, a double blink and two
    // more blinks, each after an open phase of its own length.
    schedule_.clear();
    schedule_.push_back({0, 2000 + r(3000)});
    schedule_.push_back({1, 50});
    schedule_.push_back({2, 120});
    schedule_.push_back({0, 5000 + r(2000)});
    schedule_.push_back({2, 120});
    schedule_.push_back({1, 50});
    schedule_.push_back({2, 120});
    schedule_.push_back({0, 2000 + r(2000)});
    schedule_.push_back({1, 50});
    schedule_.push_back({2, 120});
    schedule_.push_back({0, 4000 + r(2000)});
    schedule_.push_back({1, 50});
    schedule_.push_back({2, 120});
    schedule_.push_back({0, 0});
    schedule_length_ = 0;
    for (const StxBlinkStep& step : schedule_) schedule_length_ += step.ms;
}

void KestStxSprite::OnUpdate() {
    const size_t frames = data_.faces.size();
    if (frames < 2) {
        if (face_sprite_) {
            face_sprite_->Detach();
            face_sprite_.reset();
        }
        return;
    }
    if (!face_sprite_) {
        face_sprite_ = NewSpriteBg();
        if (!face_sprite_) return;
        AddChild(face_sprite_.get(), 1);
    }
    int32_t frame = 0;
    if (!schedule_.empty() && schedule_length_ > 0) {
        // The clock wraps after 24 days; the schedule just goes on.
        int32_t t = static_cast<int32_t>(static_cast<uint32_t>(clock_.GetTime()) % uint32_t(schedule_length_));
        size_t i = 0;
        while (i + 1 < schedule_.size() && t >= schedule_[i].ms) t -= schedule_[i++].ms;
        frame = schedule_[i].frame;
    }
    const StxFaceFrame& shown = data_.faces[static_cast<uint32_t>(frame) % frames];
    face_sprite_->SetBg(shown.picture.get());
    face_sprite_->SetPosition(shown.rect.left, shown.rect.top, 0);
}
