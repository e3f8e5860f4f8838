// The sound device and the three interfaces of its sound objects: whole
// sounds in one buffer (IGPcmMem) and streamed sounds (IGPcmStream).
#pragma once
#include <cstdint>

#include "core/ref_ptr.h"
#include "platform/sound_types.h"

class IGStream;
class IGWindow;
class IGPcmDecoder;
class KestRootJob;

// What IGPcmBase::GetLevels fills, as its flags ask.
struct KestPcmLevels {
    enum : int32_t { kPosition = 1, kChannels = 2, kInstant = 4, kAverages = 8, kPeaks = 16 };
    int32_t flags = 0;
    int32_t position = 0;  // ms
    uint16_t channels = 0;
    int32_t instant[8] = {};
    int32_t average10[8] = {};
    int32_t average50[8] = {};
    int32_t average100[8] = {};
    int32_t peak10[8] = {};
    int32_t peak50[8] = {};
    int32_t peak100[8] = {};
};

class IGPcmBase : public IUnknown {
public:
    virtual int Play(bool loop) = 0;
    virtual int Stop() = 0;
    virtual int SetVolume(int volume) = 0;
    virtual int SetFrequency(int hertz) = 0;
    virtual int SetPan(int pan) = 0;
    virtual int GetVolume() = 0;
    virtual bool IsPlaying() = 0;
    virtual int GetFrequency() = 0;
    virtual int GetPan() = 0;
    virtual int GetLevels(KestPcmLevels* levels) = 0;
    // A null decoder means a new KestPcmDecoder made by its class id.
    virtual int Open(IGStream* source, IGPcmDecoder* decoder) = 0;
    virtual int OpenFile(const char* name, IGPcmDecoder* decoder) = 0;

protected:
    ~IGPcmBase() = default;
};

class IGPcmMem : public IGPcmBase {
public:
    virtual int Close() = 0;
    virtual int GetSize() = 0;
    virtual int Duplicate(IGPcmMem** out) = 0;

protected:
    ~IGPcmMem() = default;
};

class IGPcmStream : public IGPcmBase {
public:
    virtual int Seek(uint32_t sample) = 0;
    // loop_start -1: the file's "loop" label.
    virtual int PlayFrom(bool loop, int loop_start) = 0;
    virtual int Close() = 0;
    virtual int SetFades(int fade_in_ms, int fade_out_ms) = 0;
    virtual int SetFadeIn(int ms) = 0;
    virtual int SetFadeOut(int ms) = 0;
    virtual int GetLengthMs() = 0;

protected:
    ~IGPcmStream() = default;
};

class IGPcmDevice : public IUnknown {
public:
    virtual int Init(IGWindow* window) = 0;
    virtual int Term() = 0;
    virtual int SetPrimaryFormat(int bits, int rate, int channels) = 0;
    virtual int SetMasterVolume(int volume) = 0;
    virtual int GetMasterVolume() = 0;
    virtual int CreatePcmMem(IGPcmMem** out) = 0;
    virtual int CreatePcmStream(IGPcmStream** out) = 0;
    // Rewrites the caller's flags: never static, always in software.
    virtual HRESULT CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) = 0;
    virtual KestRootJob* GetRootJob() = 0;

protected:
    ~IGPcmDevice() = default;
};
