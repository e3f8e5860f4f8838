// The stand sprite of a character-picture file: a base-picture child and,
// while the composed face has two or more frames, a face child above it
// that plays them (eye blinking on a schedule of random open phases).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/counter.h"
#include "core/ref_ptr.h"
#include "sprite/sprite.h"
#include "sprite/sprite_bg.h"
#include "staging/stx_file.h"

// The zoom mode's file of a character: "l_" put before the file-name part
// (after the last "/" or "\\"), as "pic/st/a.stx" gives "pic/st/l_a.stx".
std::string StxZoomFilePath(const std::string& path);

struct StxBlinkStep {
    int32_t frame;
    int32_t ms;
};

class KestStxSprite : public KestSprite {
public:
    KestStxSprite();
    ~KestStxSprite() override;

    // Plays the face frames.
    void OnUpdate() override;

    // E_FAIL for a file that never opened; else the sprite takes the
    // file's character frame as its position and size.
    HRESULT SetFile(KestStxFile* file);
    // Composes cloth and face (a failure keeps what was shown) and, for
    // the option "eye", draws a new blink schedule.
    HRESULT STX_SetStand(const char* cloth, int32_t face);

    // The generator of R(n) = next() % n in the blink schedule; the
    // program's own sequence unless a test gives one.
    void SetRandomSource(std::function<int()> next) { random_ = std::move(next); }

    const std::vector<StxBlinkStep>& GetBlinkSchedule() const { return schedule_; }
    int32_t GetScheduleLength() const { return schedule_length_; }
    const StxStandData& GetData() const { return data_; }
    KestSpriteBg* GetBaseSprite() const { return base_sprite_.get(); }
    KestSpriteBg* GetFaceSprite() const { return face_sprite_.get(); }
    KestStxFile* GetFile() const { return file_.get(); }

private:
    void BuildBlinkSchedule();

    ref_ptr<KestSpriteBg> base_sprite_;
    ref_ptr<KestSpriteBg> face_sprite_;
    // Ended by the pair (0, 0).
    std::vector<StxBlinkStep> schedule_;
    int32_t schedule_length_ = 0;
    KestTimeCounter clock_;
    StxStandData data_;
    ref_ptr<KestStxFile> file_;
    std::function<int()> random_;
};
