// The program's one sound output device: makes the sound objects (silent
// ones when there is no output), holds the master volume and a job tree of
// its own whose 50 ms window timer refills the streamed sounds, also while
// the frame step is blocked.
#pragma once
#include <map>

#include "core/ref_counter.h"
#include "core/root_job.h"
#include "core/window.h"
#include "sound/pcm_interfaces.h"

class KestPcmDevice : public kest_unknown<IGPcmDevice> {
public:
    KestPcmDevice();
    ~KestPcmDevice() override;

    int Init(IGWindow* window) override;
    int Term() override;
    int SetPrimaryFormat(int bits, int rate, int channels) override;
    int SetMasterVolume(int volume) override;
    int GetMasterVolume() override { return master_volume_; }
    int CreatePcmMem(IGPcmMem** out) override;
    int CreatePcmStream(IGPcmStream** out) override;
    HRESULT CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) override;
    KestRootJob* GetRootJob() override { return root_.get(); }

    // The window hook: every WM_TIMER of the window runs one sound pass.
    LRESULT OnWindowMessage(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, KestWindowCallbackInfo& info);
    // Called by the sound objects' destructors.
    void Unregister(IGPcmBase* object);
    bool HasOutput() const { return sound_.valid(); }

private:
    ref_ptr<IGWindow> window_;
    ref_ptr<IDirectSound> sound_;
    ref_ptr<IDirectSoundBuffer> primary_;
    ref_ptr<IGWindowCallback> hook_;
    bool timer_set_ = false;
    int32_t master_volume_ = 0;
    std::map<IGPcmBase*, IGPcmBase*> live_;
    ref_ptr<KestRootJob> root_;
};

// What a device without output hands out: every call accepted, nothing heard.
template <class I, int kVolume>
class KestNullPcmBase : public kest_unknown<I> {
public:
    int Play(bool) override { return 0; }
    int Stop() override { return 0; }
    int SetVolume(int) override { return 0; }
    int SetFrequency(int) override { return 0; }
    int SetPan(int) override { return 0; }
    int GetVolume() override { return kVolume; }
    bool IsPlaying() override { return false; }
    int GetFrequency() override { return 0; }
    int GetPan() override { return 0; }
    int GetLevels(KestPcmLevels*) override { return 0; }
    int Open(IGStream*, IGPcmDecoder*) override { return 0; }
    int OpenFile(const char*, IGPcmDecoder*) override { return 0; }
};

class KestNullPcmMem : public KestNullPcmBase<IGPcmMem, -10000> {
public:
    int Close() override { return 0; }
    int GetSize() override { return 0; }
    int Duplicate(IGPcmMem** out) override;
};

class KestNullPcmStream : public KestNullPcmBase<IGPcmStream, 0> {
public:
    int Seek(uint32_t) override { return 0; }
    int PlayFrom(bool, int) override { return 0; }
    int Close() override { return 0; }
    int SetFades(int, int) override { return 0; }
    int SetFadeIn(int) override { return 0; }
    int SetFadeOut(int) override { return 0; }
    int GetLengthMs() override { return 0; }
};

// A decoder for a sound object: the caller's, or a new one by class id.
ref_ptr<IGPcmDecoder> DecoderOrNew(IGPcmDecoder* given);

// After a sound file was opened with `decoder` (Open's result `opened`), or
// once more of it was decoded: one that decodes to nothing is skipped as a
// missing one is, and one cut short or with a part that does not decode
// plays what decodes; each is named once per run in the system log and on
// standard error, the damage as the decoder tells it.
void NoteSoundFileProblems(const char* name, int opened, IGPcmDecoder* decoder);
// A sound file that is in no folder or archive: named once per run, as a
// damaged one is, and not played.
void NoteMissingSoundFile(const char* name);
