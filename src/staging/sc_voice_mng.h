// The voice of a page: one or more voice files, one per speaker, each on a
// streamed sound whose volume folds the page's voice volume, the reader's
// voice setting and the reader's setting for that speaker. With the
// character-name replacement on, each voice's alternative file is preferred.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "core/kest_object.h"
#include "sound/pcm_interfaces.h"

class IGCDBNode;
class IGScPlayer;

class KestScVoiceMng : public KestObject {
public:
    // The reader's settings come from the player's global and local trees.
    explicit KestScVoiceMng(IGScPlayer* player);
    // The same from trees given directly (not held).
    KestScVoiceMng(IGCDBNode* global, IGCDBNode* local);
    ~KestScVoiceMng() override;

    // Stops the page's voices and prepares the new ones; nothing plays yet.
    void PlayVoice(const char* voices, const char* speakers, int volume);
    void StartVoice();
    // Only the page's voices count, not those still fading out.
    bool IsVoicePlaying();
    // The page's voices fade out over fade_out_ms and are let go once silent.
    void StopVoice(int fade_out_ms);

    const std::list<ref_ptr<IGPcmStream>>& PageVoices() const { return streams_; }
    size_t FadingCount() const { return stopped_.size(); }

    // Volume v scaled by a reader's step k (clamped to -10..0): k = 0 keeps
    // v, k = -10 halves v + 10000. In 64 bits: v comes from scenario text.
    static int64_t Scale(int64_t v, int32_t k);
    // The text cut at every full-width at sign, whole characters only;
    // empty items count.
    static std::vector<std::string> SplitItems(const char* text);
    // "voice/kaz001.wav" gives "voice/kazb.wav": the three characters before
    // the last ".wav" go with it. A name without ".wav" is its own.
    static std::string AlternativeName(const std::string& file);

private:
    IGCDBNode* Global();
    IGCDBNode* Local();
    // Lets go of the stopped voices that have ended.
    void PruneStopped();

    std::list<ref_ptr<IGPcmStream>> streams_;
    IGScPlayer* player_ = nullptr;
    IGCDBNode* global_ = nullptr;
    IGCDBNode* local_ = nullptr;
    // Stopped voices, kept until their fade-out has played: letting go of a
    // stream ends it at once.
    std::list<ref_ptr<IGPcmStream>> stopped_;
};
