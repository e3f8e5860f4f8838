/*
 * Prepares, starts and stops the voices of a page. PlayVoice pairs each voice file with the
 * speaker at the same position, works out its volume and opens a stream in streams_; StartVoice
 * then plays them all. StopVoice moves streams that are still sounding to stopped_, which is
 * pruned on later calls, so a fade-out can finish while the next page's voices are already
 * prepared.
 */
#include "staging/sc_voice_mng.h"

#include <algorithm>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "scenario/sc_player.h"
#include "sound/volume.h"
#include "sprite/text_scanner.h"
#include "store/cdb_node.h"
#include "store/stream_mng.h"

namespace {
constexpr int kFullWidthAt = 0x8197;  // "＠"
}  // namespace

KestScVoiceMng::KestScVoiceMng(IGScPlayer* player) : player_(player) {}

KestScVoiceMng::KestScVoiceMng(IGCDBNode* global, IGCDBNode* local) : global_(global), local_(local) {}

KestScVoiceMng::~KestScVoiceMng() {
    // This moves streams that still sound into stopped_, so closing that list reaches them too.
    StopVoice(0);
    // Everything ends with the manager.
    for (ref_ptr<IGPcmStream>& s : stopped_) s->Close();
    stopped_.clear();
}

// Asked anew on each call, not cached. The player and the trees are plain pointers and must stay
// alive for as long as PlayVoice may be called.
IGCDBNode* KestScVoiceMng::Global() { return player_ ? player_->GetGlobalCDB() : global_; }
IGCDBNode* KestScVoiceMng::Local() { return player_ ? player_->GetLocalCDB() : local_; }

int64_t KestScVoiceMng::Scale(int64_t v, int32_t k) {
    const int64_t step = std::clamp(k, -10, 0);
    // The step counts squared, so the first steps take little: with v = 0, k = -1 gives a factor
    // of 9950 and a result of -50, while k = -5 gives 8750 and -1250.
    const int64_t factor = 10000 - 50 * step * step;
    return factor * (v + 10000) / 10000 - 10000;
}

std::vector<std::string> KestScVoiceMng::SplitItems(const char* text) {
    // Starting with one item makes an empty text give one empty item, and a trailing sign adds an
    // empty last one.
    std::vector<std::string> items(1);
    for (KestTextScanner s(text); !s.AtEnd(); s.Next()) {
        if (s.Peek() == kFullWidthAt) {
            items.emplace_back();
        } else {
            items.back() += s.GetChar();
        }
    }
    return items;
}

std::string KestScVoiceMng::AlternativeName(const std::string& file) {
    const size_t ext = file.rfind(".wav");
    if (ext == std::string::npos) return file;
    // Whole characters: a double-byte character is never split.
    const std::string stem = file.substr(0, ext);
    std::vector<size_t> starts;
    for (KestTextScanner s(stem.c_str()); !s.AtEnd(); s.Next())
        starts.push_back(static_cast<size_t>(s.GetPos() - stem.c_str()));
    // For "voice/kaz001" there are 12 starts and starts[9] is 9, which keeps "voice/kaz". A stem
    // of three characters or fewer keeps nothing, so the result is just "b.wav".
    const size_t keep = starts.size() > 3 ? starts[starts.size() - 3] : 0;
    return stem.substr(0, keep) + "b.wav";
}

void KestScVoiceMng::PlayVoice(const char* voices, const char* speakers, int volume) {
    StopVoice(0);
    ref_ptr<IGPcmDevice> device = FindPublished<IGPcmDevice>(KEY_PcmDevice);
    IGCDBNode* global = Global();
    IGCDBNode* local = Local();
    if (!device || !global || !local) return;
    const std::vector<std::string> voice_items = SplitItems(voices);
    const std::vector<std::string> speaker_items = SplitItems(speakers);
    const bool alternative = local->GetLong("namemod/enable")->GetValue() != 0;
    for (size_t i = 0; i < voice_items.size(); ++i) {
        int64_t vol = Scale(volume, global->GetLong("config/volume/voice")->GetValue());
        // A voice without a speaker at its position gets the general voice setting only.
        if (i < speaker_items.size()) {
            const std::string own = "config/volume/name/" + speaker_items[i];
            // Looked up without creating it, so a speaker with no setting of their own falls
            // through to the shared entry.
            IGCDBDataLong* setting = global->FindDataLong(own.c_str());
            if (!setting) setting = global->GetLong((std::string("config/volume/name/") + SJIS("その他")).c_str());
            // The two settings multiply: from 0, with both at -10, the first gives -5000 and the
            // second -7500.
            vol = Scale(vol, setting->GetValue());
        }
        ref_ptr<IGPcmStream> stream;
        device->CreatePcmStream(stream.out_ptr());
        if (!stream) continue;
        const std::string file = "voice/" + voice_items[i];
        // The alternative is there only for the lines that speak the
        // reader's name: one that is not is no missing file.
        const std::string other = alternative ? AlternativeName(file) : std::string();
        bool opened = alternative && OpenStream(other.c_str()) && stream->OpenFile(other.c_str(), nullptr) >= 0;
        if (!opened) opened = stream->OpenFile(file.c_str(), nullptr) >= 0;
        if (!opened) continue;  // left out; the file is named by the stream
        // Clamped only here, after both scalings have run in 64 bits.
        stream->SetVolume(ClampVolume(vol));
        streams_.push_back(stream);
    }
}

void KestScVoiceMng::StartVoice() {
    PruneStopped();
    for (ref_ptr<IGPcmStream>& s : streams_) s->Play(false);
}

bool KestScVoiceMng::IsVoicePlaying() {
    PruneStopped();
    for (ref_ptr<IGPcmStream>& s : streams_)
        if (s->IsPlaying()) return true;
    return false;
}

void KestScVoiceMng::StopVoice(int fade_out_ms) {
    PruneStopped();
    for (ref_ptr<IGPcmStream>& s : streams_) {
        // The fade length has to be in place before Stop, which ends the voice by it.
        s->SetFadeOut(fade_out_ms);
        s->Stop();
        // Streams already silent are not kept; the clear below drops them.
        if (s->IsPlaying()) stopped_.push_back(s);
    }
    streams_.clear();
}

void KestScVoiceMng::PruneStopped() {
    stopped_.remove_if([](const ref_ptr<IGPcmStream>& s) { return !s->IsPlaying(); });
}
