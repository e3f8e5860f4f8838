#include "platform/sound_output.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/clock.h"
#include "platform/device_notice.h"
#include "platform/file_kind.h"
#include "platform/outside_wait.h"
#include "platform/sound_mixer.h"
#include "platform/wave_file.h"

namespace platform {
namespace {

// The SDL device shared by every open output; 0 while none is open. Its
// own lock orders every SDL call on the device; the mixer's lock is never
// held across one, since SDL's audio thread holds the device's lock while
// it waits for the mixer's in the callback.
struct DeviceState {
    std::recursive_mutex control;
    SDL_AudioDeviceID device = 0;
    int outputs = 0;
    bool env_checked = false;
};
DeviceState& Device() {
    static DeviceState* state = new DeviceState();  // outlives the exit handler
    return *state;
}

std::atomic<uint64_t> g_frames_played{0};

// Frames the device asks for at a time: 46 ms at 44100 Hz. The device holds
// about one such block ahead, so the audio thread may be kept from running
// for that long without the output running dry; on a busy machine it was
// seen waiting tens of milliseconds for a processor, long enough to starve
// a 23 ms block. A sound started now is heard at most this much later,
// within a frame or two of the 50 ms refill timer. The thread also wakes
// half as often.
constexpr uint16_t kDeviceBlockFrames = 2048;

// A paused output and capture mode play silence here: the pause is the
// mixer's own flag, so pausing never calls into SDL.
void AudioCallback(void*, Uint8* stream, int len) {
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const uint32_t frames = static_cast<uint32_t>(len) / 4;
    {
        MixerState& m = Mixer();
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        if (m.paused || m.capture) std::fill(out, out + 2 * frames, int16_t(0));
        else MixFramesLocked(out, frames);
    }
    g_frames_played.fetch_add(frames, std::memory_order_relaxed);
}

// What a wait on the device waits for: "the sound device (...) to close".
std::string DeviceWait(const char* to) {
    const char* driver = SDL_GetCurrentAudioDriver();
    return std::string("the sound device (SDL audio driver \"") + (driver ? driver : "?") + "\") to " + to;
}

// With the device's lock held. Its driver may wait on the outside for
// ever (a FIFO nobody reads, a sound server that does not answer).
bool OpenDevice(std::string* why, OutsideWait::Stake stake) {
    DeviceState& d = Device();
    if (d.device) return true;
    {
        QuietStandardError quiet;
        {
            OutsideWait starting("SDL's sound to start", stake);
            if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
                *why = SDL_GetError();
                return false;
            }
        }
        OutsideWait opening(DeviceWait("open"), stake);
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(kSoundOutputRate);
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = kDeviceBlockFrames;
        want.callback = AudioCallback;
        SDL_AudioSpec have{};
        d.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!d.device) {
            *why = SDL_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
    }
    SDL_PauseAudioDevice(d.device, 0);
    return true;
}

// With the device's lock held, never the mixer's: closing waits for the
// audio thread to leave the callback, and for its driver's write, which
// may never end.
void CloseDevice() {
    DeviceState& d = Device();
    if (!d.device) return;
    OutsideWait closing(DeviceWait("close"));
    SDL_CloseAudioDevice(d.device);
    d.device = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// After the program's own data: a capture file nobody takes is said, and
// never holds the way out.
void WriteCaptureAtExit() {
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
        path = Mixer().capture_path;
    }
    std::string why;
    if (!StopSoundCapture(&why))
        TellExitLine("brume: the sound capture \"" + path + "\" could not be written (" + why + ")");
}

// Writes the whole file at the path, as the logs are written: a pipe
// nobody reads, or a socket, fails at once, named; a reader that stops
// reading is waited on as any wait outside the program.
bool WriteCaptureFile(const std::string& path, const std::string& bytes, std::string* why) {
    OutsideWait writing("the sound capture \"" + path + "\" to be written");
    const int fd = OpenFileToWrite(path, false, false);
    if (fd < 0) {
        *why = OpenFailureReason(path, errno);
        return false;
    }
    size_t at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            *why = n < 0 ? WriteFailureReason(errno) : "nothing more could be written";
            ::close(fd);
            return false;
        }
        at += size_t(n);
    }
    if (::close(fd) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

class SoundOutput final : public IDirectSound {
public:
    SoundOutput() {
        std::lock_guard<std::recursive_mutex> lock(Device().control);
        ++Device().outputs;
    }
    ~SoundOutput() {
        std::lock_guard<std::recursive_mutex> lock(Device().control);
        if (--Device().outputs == 0) CloseDevice();
    }
    HRESULT QueryInterface(const GUID&, void**) override { return E_FAIL; }
    int32_t AddRef() override { return ++refs_; }
    int32_t Release() override {
        int32_t n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown*) override {
        if (!out) return DSERR_INVALIDPARAM;
        *out = nullptr;
        if (!desc || desc->dwSize < sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
        } else {
            const WAVEFORMATEX* f = desc->lpwfxFormat;
            if (!f) return DSERR_INVALIDPARAM;
            if (f->wFormatTag != WAVE_FORMAT_PCM || f->nChannels < 1 || f->nChannels > 2 ||
                (f->wBitsPerSample != 8 && f->wBitsPerSample != 16) || f->nSamplesPerSec < 100 ||
                f->nSamplesPerSec > 200000 || f->nBlockAlign != f->nChannels * f->wBitsPerSample / 8)
                return DSERR_BADFORMAT;
            if (desc->dwBufferBytes < 4 || desc->dwBufferBytes > 0x0FFFFFFF) return DSERR_INVALIDPARAM;
        }
        MixerBuffer* buffer = new MixerBuffer(this, *desc);
        buffer->AddRef();
        *out = buffer;
        return S_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD) override { return S_OK; }

private:
    int32_t refs_ = 0;
};

}  // namespace

HRESULT DirectSoundCreate(IDirectSound** out) {
    if (!out) return DSERR_INVALIDPARAM;
    *out = nullptr;
    DeviceState& d = Device();
    std::lock_guard<std::recursive_mutex> control(d.control);
    if (!d.env_checked) {
        d.env_checked = true;
        const char* path = std::getenv("BRUME_SOUND_CAPTURE");
        if (path && *path && !IsSoundCaptureOn()) {
            StartSoundCapture(path);
            std::atexit(WriteCaptureAtExit);
        }
    }
    if (!IsSoundCaptureOn()) {
        std::string why;
        // At the start, before anything of the program's was written.
        if (!OpenDevice(&why, OutsideWait::Stake::kNothingYet)) {
            ReportNoAudioDevice(why);
            return DSERR_NODRIVER;
        }
    }
    SoundOutput* output = new SoundOutput();
    output->AddRef();
    *out = output;
    return S_OK;
}

void CatchUpCaptureLocked() {
    MixerState& m = Mixer();
    if (!m.capture || m.paused) return;
    uint64_t elapsed = static_cast<uint32_t>(TimeGetTime() - m.origin_ms);
    uint64_t target = elapsed * 441 / 10;
    if (target <= m.rendered_frames) return;
    uint64_t frames = target - m.rendered_frames;
    size_t at = m.captured.size();
    m.captured.resize(at + 2 * frames);
    MixFramesLocked(m.captured.data() + at, static_cast<uint32_t>(frames));
    if (!m.capture_path.empty()) m.captured_all.insert(m.captured_all.end(), m.captured.begin() + at, m.captured.end());
    m.rendered_frames = target;
}

void StartSoundCapture(const char* wav_path) {
    std::lock_guard<std::recursive_mutex> control(Device().control);
    MixerState& m = Mixer();
    {
        // From here on the callback plays silence and leaves the buffers alone.
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        m.capture = true;
        m.paused = false;
        m.pause_depth = 0;
        m.origin_ms = TimeGetTime();
        m.rendered_frames = 0;
        m.captured.clear();
        m.captured_all.clear();
        m.capture_path = wav_path ? wav_path : "";
    }
    CloseDevice();
}

bool StopSoundCapture(std::string* reason) {
    std::lock_guard<std::recursive_mutex> control(Device().control);
    MixerState& m = Mixer();
    std::vector<int16_t> all;
    std::string path;
    {
        std::lock_guard<std::recursive_mutex> lock(m.mutex);
        if (!m.capture) return true;
        CatchUpCaptureLocked();
        m.capture = false;
        all.swap(m.captured_all);
        path.swap(m.capture_path);
        m.captured.clear();
    }
    bool ok = true;
    if (!path.empty()) {
        WAVEFORMATEX f{WAVE_FORMAT_PCM, 2, kSoundOutputRate, kSoundOutputRate * 4, 4, 16, 0};
        std::string data(reinterpret_cast<const char*>(all.data()), all.size() * 2);
        std::string file = MakeWaveFile(FormatBytes(f), data);
        std::string why;
        ok = WriteCaptureFile(path, file, &why);
        if (!ok && reason) *reason = why;
    }
    if (Device().outputs > 0) {
        std::string why;
        if (!OpenDevice(&why, OutsideWait::Stake::kData)) ReportNoAudioDevice(why);
    }
    return ok;
}

bool IsSoundCaptureOn() {
    std::lock_guard<std::recursive_mutex> lock(Mixer().mutex);
    return Mixer().capture;
}

std::vector<int16_t> TakeCapturedSound() {
    MixerState& m = Mixer();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    CatchUpCaptureLocked();
    std::vector<int16_t> out;
    out.swap(m.captured);
    return out;
}

uint64_t OutputFramesPlayed() { return g_frames_played.load(std::memory_order_relaxed); }

void PauseSoundOutput(bool paused) {
    MixerState& m = Mixer();
    std::lock_guard<std::recursive_mutex> lock(m.mutex);
    m.pause_depth = std::max(0, m.pause_depth + (paused ? 1 : -1));
    paused = m.pause_depth > 0;
    if (paused == m.paused) return;
    if (paused) {
        CatchUpCaptureLocked();
        m.paused_at_ms = TimeGetTime();
    } else {
        // The paused span is not rendered.
        m.origin_ms += TimeGetTime() - m.paused_at_ms;
    }
    m.paused = paused;
}

}  // namespace platform
