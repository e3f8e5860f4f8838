// The sound output: our mixer played through SDL2 audio at 44100 Hz, 16-bit
// stereo, or, in capture mode, rendered on the main thread as the clock
// advances (44.1 frames a millisecond) so tests and headless runs can read
// exactly what would have been heard.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound_types.h"

namespace platform {

constexpr uint32_t kSoundOutputRate = 44100;

// Opens the output (one shared mixer; the device opens with the first
// output and closes with the last). Without an audio device: DSERR_NODRIVER,
// after one line on standard error. The environment variable
// BRUME_SOUND_CAPTURE=FILE.wav turns capture mode on at the first open and
// writes what was rendered to that file at exit; a file that cannot be
// written is named on standard error and in the log.
HRESULT DirectSoundCreate(IDirectSound** out);

// Capture mode: from now on no device is opened; every output renders by
// the clock. With a path, StopSoundCapture (or exit) writes a WAV file.
void StartSoundCapture(const char* wav_path = nullptr);
// Renders up to the clock, writes the file when one was named, and leaves
// capture mode. Returns false, with the reason when asked, when the file
// could not be written: a pipe nobody reads fails at once.
bool StopSoundCapture(std::string* reason = nullptr);
bool IsSoundCaptureOn();
// Renders up to the clock and hands out the interleaved stereo samples
// rendered since the last call.
std::vector<int16_t> TakeCapturedSound();

// A blocking message box pauses the output: looping stream buffers would
// otherwise repeat without being refilled. Calls nest: the output plays
// again when every pause has been undone.
void PauseSoundOutput(bool paused);

// Frames the live output's callback has handed to the device, mixed or
// silent: how far the audio thread has got, whatever the main thread does.
uint64_t OutputFramesPlayed();

// The mixer itself: mixes every playing buffer into frames stereo samples
// and advances them. For the output callback and the benchmarks.
void MixSoundFrames(int16_t* out, uint32_t frames);

// A 16-bit gain factor for a volume in hundredths of a decibel (clamped to
// -10000..0; -10000 is silent, 0 is 65536).
int32_t VolumeToGain(int32_t volume);

}  // namespace platform
