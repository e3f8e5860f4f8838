/*
 * Owns the DirectSound output and hands out sound objects that play through it. Init opens the
 * output, hooks the window and starts a timer; each timer message then runs one pass of the
 * device's own job tree. Sounds made here are kept in live_ as plain pointers, so that Term can
 * stop them and a new master volume can reach them. When there is no output, the create methods
 * return silent objects and callers need no special case. The free functions at the top pick a
 * decoder for a sound and report files that are missing or damaged.
 */
#include "sound/pcm_device.h"

#include <vector>

#include "core/builtin_factories.h"
#include "core/data_notice.h"
#include "core/diag.h"
#include "core/instance_mng.h"
#include "platform/sound_output.h"
#include "sound/pcm_decoder.h"
#include "sound/pcm_mem.h"
#include "sound/pcm_stream.h"

KEST_BUILTIN_FACTORY(KestPcmDevice);

namespace {
// The timer id given to SetTimer; Term kills the same id.
constexpr UINT_PTR kSoundTimerId = 0;
constexpr UINT kSoundTimerMs = 50;
}  // namespace

ref_ptr<IGPcmDecoder> DecoderOrNew(IGPcmDecoder* given) {
    if (given) return ref_ptr<IGPcmDecoder>(given);
    return NewById<IGPcmDecoder>(CLSID_KestPcmDecoder);
}

// Reports one problem at most. Only a negative result is a failure: a decoder's Open also returns
// 1, for a sound it converts. Call it after decoding, as the decoder knows only the damage it has
// met so far.
void NoteSoundFileProblems(const char* name, int opened, IGPcmDecoder* decoder) {
    if (!name) name = "";
    if (opened < 0) {
        NoteDataProblem(KestFormat("brume: the sound file \"%s\" could not be read (damaged, or of a kind not "
                                   "played); it is skipped",
                                   name));
        return;
    }
    if (!decoder) return;
    const KestPcmDamage damage = decoder->GetDamage();
    // A cut is the whole story of what does not decode after it.
    if (damage.cut_short)
        NoteDataProblem(KestFormat("brume: the sound file \"%s\" is cut short (%llu bytes of the %llu its header "
                                   "gives); what it holds is played",
                                   name, static_cast<unsigned long long>(damage.file_bytes),
                                   static_cast<unsigned long long>(damage.declared_bytes)));
    else if (damage.undecodable)
        NoteDataProblem(KestFormat(
            "brume: the sound file \"%s\" is damaged (a part of its data does not decode); what decodes is played",
            name));
}

void NoteMissingSoundFile(const char* name) {
    // A sound asked for by no name is no file the reader could put back.
    if (!name || !*name) return;
    NoteDataProblem(KestFormat("brume: the sound file \"%s\" is missing; it is not played", name));
}

int KestNullPcmMem::Duplicate(IGPcmMem** out) {
    if (!out) return E_FAIL;
    ref_ptr<IGPcmMem> copy(new (std::nothrow) KestNullPcmMem());
    return copy.copy_to(out);
}

KestPcmDevice::KestPcmDevice() = default;

KestPcmDevice::~KestPcmDevice() {
    // Comes first, because it still needs the window to stop the timer and the hook to take it off
    // the window.
    Term();
    root_.reset();
    live_.clear();
    hook_.reset();
    primary_.reset();
    sound_.reset();
    window_.reset();
}

// Fails only when the output cannot be opened or the window is refused. Without a primary buffer
// it still returns 0 and goes on to set up hook, timer and job tree, with sound_ empty.
int KestPcmDevice::Init(IGWindow* window) {
    window_ = ref_ptr<IGWindow>(window);
    sound_.reset();
    primary_.reset();
    IDirectSound* ds = nullptr;
    if (FAILED(platform::DirectSoundCreate(&ds))) {
        Term();
        return E_FAIL;
    }
    sound_ = ref_ptr<IDirectSound>(ds);
    // ref_ptr holds a reference of its own, so the one that came with the create call is given
    // back; otherwise the object would outlive the device.
    ds->Release();
    HWND hwnd = window ? window->GetHWND() : nullptr;
    if (FAILED(sound_->SetCooperativeLevel(hwnd, DSSCL_PRIORITY))) {
        Term();
        return E_FAIL;
    }
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* primary = nullptr;
    if (SUCCEEDED(CreateSoundBuffer(&desc, &primary))) {
        primary_ = ref_ptr<IDirectSoundBuffer>(primary);
        primary->Release();
        SetPrimaryFormat(16, 44100, 2);
    } else {
        // Must run before the hook, timer and job tree are set up below, as Term would take them
        // down again.
        Term();  // silent from now on, but the pass still runs
    }
    // Term leaves hook_ in place, so a second Init adds the same callback object again and makes
    // no new one.
    if (!hook_) hook_ = MakeWindowCallback(this, &KestPcmDevice::OnWindowMessage);
    if (window) window->AddCallback(hook_.get());
    if (hwnd) {
        platform::SetTimer(hwnd, kSoundTimerId, kSoundTimerMs, nullptr);
        timer_set_ = true;
    }
    root_ = NewById<KestRootJob>(CLSID_KestRootJob);
    if (root_) root_->SetDrawEnabled(false);
    return 0;
}

int KestPcmDevice::Term() {
    // Copied: a stopped object may end and leave the register.
    std::vector<IGPcmBase*> objects;
    for (auto& [key, object] : live_) objects.push_back(object);
    // The sounds are stopped while the output still exists; it is released at the end of this
    // method.
    for (IGPcmBase* o : objects) o->Stop();
    root_.reset();
    if (timer_set_ && window_) platform::KillTimer(window_->GetHWND(), kSoundTimerId);
    timer_set_ = false;
    if (window_ && hook_) window_->RemoveCallback(hook_.get());
    primary_.reset();
    sound_.reset();
    return 0;
}

int KestPcmDevice::SetPrimaryFormat(int bits, int rate, int channels) {
    if (!sound_ || !primary_) return 0;
    // Bytes per sample frame: 2 channels of 16 bits give 4, and at 44100 Hz the byte rate is
    // 176400.
    uint16_t align = static_cast<uint16_t>(channels * (bits / 8));
    WAVEFORMATEX f{WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), static_cast<uint32_t>(rate),
                   static_cast<uint32_t>(rate) * align, align, static_cast<uint16_t>(bits), 18};
    primary_->SetFormat(&f);
    return 0;
}

// Gives each live sound its own volume again, so that it is mixed with the new master value. The
// new value must be stored before that, since the sounds ask the device for it.
int KestPcmDevice::SetMasterVolume(int volume) {
    if (volume == master_volume_) return 0;
    master_volume_ = volume;
    std::vector<IGPcmBase*> objects;
    for (auto& [key, object] : live_) objects.push_back(object);
    for (IGPcmBase* o : objects) o->SetVolume(o->GetVolume());
    return 0;
}

int KestPcmDevice::CreatePcmMem(IGPcmMem** out) {
    if (!sound_) {
        ref_ptr<IGPcmMem> silent(new KestNullPcmMem());
        return silent.copy_to(out);
    }
    ref_ptr<KestPcmMem> mem(new KestPcmMem(this));
    // The register holds no reference, so it does not keep a sound alive. The entry goes when the
    // sound's destructor calls Unregister. Silent objects are not entered.
    live_[mem.get()] = mem.get();
    return ref_ptr<IGPcmMem>(mem).copy_to(out);
}

int KestPcmDevice::CreatePcmStream(IGPcmStream** out) {
    if (!sound_) {
        ref_ptr<IGPcmStream> silent(new KestNullPcmStream());
        return silent.copy_to(out);
    }
    ref_ptr<KestPcmStream> stream(new KestPcmStream(this));
    live_[stream.get()] = stream.get();
    return ref_ptr<IGPcmStream>(stream).copy_to(out);
}

// Sound objects and Init both create their buffers here, so the primary buffer gets the same flag
// changes. The caller's descriptor itself is altered.
HRESULT KestPcmDevice::CreateSoundBuffer(DSBUFFERDESC* desc, IDirectSoundBuffer** out) {
    if (!sound_) return E_FAIL;
    if (desc) desc->dwFlags = (desc->dwFlags & ~DSBCAPS_STATIC) | DSBCAPS_LOCSOFTWARE;
    return sound_->CreateSoundBuffer(desc, out, nullptr);
}

LRESULT KestPcmDevice::OnWindowMessage(HWND, UINT msg, WPARAM, LPARAM, KestWindowCallbackInfo&) {
    // root_ is empty before Init and after Term, so a timer message that arrives then does
    // nothing.
    if (msg == WM_TIMER && root_) {
        // Held across the pass: a refill job may end the last stream.
        ref_ptr<KestRootJob> keep(root_);
        keep->RunFrame();
    }
    return 0;
}

// An object that is not in the register does no harm here, as erasing an absent key has no effect.
void KestPcmDevice::Unregister(IGPcmBase* object) { live_.erase(object); }
