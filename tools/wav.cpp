// brumetool wav: makes and checks the WAVE files the engine plays: seeded
// test signals, PCM / IMA ADPCM / Ogg Vorbis encoding with a loop label,
// decoding through the engine's own decoder, and a summary of a file.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/ref_ptr.h"
#include "platform/audio_codec.h"
#include "platform/ima_adpcm.h"
#include "platform/text_codec.h"
#include "platform/wave_file.h"
#include "platform/window_system.h"
#include "sound/pcm_decoder.h"
#include "sound/wav_stream.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

using namespace brumetool;

namespace {

const char kUsage[] =
    "usage: brumetool wav tone OUT [--kind sine|square|sweep|noise|silence] [--freq HZ] [--ms N]\n"
    "                              [--rate HZ] [--channels 1|2] [--bits 8|16] [--amp N] [--seed N]\n"
    "       brumetool wav encode IN OUT [--format pcm|ima|vorbis] [--bits 8|16] [--block BYTES]\n"
    "                              [--quality Q] [--loop SAMPLE]\n"
    "       brumetool wav decode IN OUT\n"
    "       brumetool wav info IN\n"
    "\n"
    "tone writes a 16-bit (or 8-bit) PCM test signal; noise is seeded, so the same\n"
    "seed gives the same file. encode reads any WAV the engine plays and writes it as\n"
    "PCM, IMA ADPCM (with \"fact\") or Ogg Vorbis; --loop writes a \"cue \" point and a\n"
    "\"loop\" label. decode writes 16-bit PCM through the engine's decoder. A file\n"
    "cut short is written as far as it decodes (the engine plays that much), by\n"
    "decode and encode alike, in every format; they say so on standard error and\n"
    "exit with status 1. info prints the format, sample count, labels and length;\n"
    "exit status 1 for a file the engine cannot play or whose data is cut short.\n";

// Options after the positional arguments: --name value.
struct Options {
    // Both lists keep command-line order. Get returns the first match, so when an option is
    // repeated the first value counts. The pointer it returns is into the stored string and holds
    // only while this object lives unchanged.
    std::vector<std::string> positional;
    std::vector<std::pair<std::string, std::string>> named;
    const char* Get(const char* name) const {
        for (const auto& [k, v] : named)
            if (k == name) return v.c_str();
        return nullptr;
    }
};

// Parsing starts at argv[first]. "--freq 880" is stored as {"freq", "880"}. Options and positional
// arguments may be mixed in any order. Names are not checked against a list here.
bool ParseOptions(int argc, char** argv, int first, Options* out, std::string* error) {
    for (int i = first; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            if (i + 1 >= argc) {
                *error = a + " needs a value";
                return false;
            }
            // The next argument is taken as the value whatever it looks like, so a negative number
            // such as "--quality -0.1" works.
            out->named.emplace_back(a.substr(2), argv[++i]);
        } else {
            out->positional.push_back(a);
        }
    }
    return true;
}

// An absent option succeeds and leaves *value alone, so the caller's starting value is the
// default.
bool NumberOption(const Options& o, const char* name, double lo, double hi, double* value, std::string* error) {
    const char* text = o.Get(name);
    if (!text) return true;
    char* end = nullptr;
    double v = std::strtod(text, &end);
    // The whole text has to be a number: an empty value fails, and so does "44k", where parsing
    // stops at the "k". The range test is written as a negated "inside" so that NaN, which
    // compares false with everything, is refused as well.
    if (!*text || *end || !(v >= lo && v <= hi)) {
        *error = std::string("--") + name + " must be a number from " + std::to_string(lo) + " to " +
                 std::to_string(hi);
        return false;
    }
    *value = v;
    return true;
}

// OUT replaced whole: a failure keeps the old file. An error names it; a
// cut input (what was written holds only its start) fails too, once OUT is
// written.
int WriteOut(const std::string& path, const std::string& bytes, const std::string& cut = std::string()) {
    std::string why;
    // A failed write is reported ahead of a cut input, since the cut message says that what
    // decodes has been written.
    if (!WriteOutFile(path, bytes, &why)) return DataError("wav", "cannot write %s: %s", path.c_str(), why.c_str());
    if (!cut.empty()) return DataError("wav", "%s", cut.c_str());
    return 0;
}

std::string PcmFormat(uint32_t channels, uint32_t rate, uint32_t bits) {
    // One frame holds a sample for each channel: 2 channels of 16 bits give an align of 4, and at
    // 44100 Hz an average of 176400 bytes a second.
    uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    return platform::FormatBytes(WAVEFORMATEX{WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), rate, rate * align,
                                              align, static_cast<uint16_t>(bits), 0});
}

// Takes 16-bit samples whatever the output width; bits is the width to write, and any value other
// than 8 gives 16-bit data.
std::string Pcm16Bytes(const std::vector<int16_t>& samples, uint32_t bits) {
    std::string out;
    if (bits == 8) {
        out.resize(samples.size());
        // 8-bit WAVE samples are unsigned with silence at 128. The shift keeps the high byte:
        // -32768 becomes 0, 0 becomes 128 and 32767 becomes 255.
        for (size_t i = 0; i < samples.size(); ++i) out[i] = static_cast<char>((samples[i] >> 8) + 128);
    } else {
        out.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }
    return out;
}

// "cue " with one point and "LIST"/"adtl" with its "loop" label.
std::string LoopChunks(uint32_t sample) {
    // Appends the value low byte first, as RIFF files store numbers, independent of the host's
    // byte order.
    auto u32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    std::string cue;
    u32(cue, 1);
    // The first 1 is the number of cue points, this one the point's id. The label below starts
    // with the same id, which is what ties the name to the position.
    u32(cue, 1);
    u32(cue, sample);
    cue += "data";
    u32(cue, 0);
    u32(cue, 0);
    u32(cue, sample);
    std::string labl;
    u32(labl, 1);
    // The length 5 takes in the terminating zero, which label text in a WAVE file ends with.
    labl += std::string("loop", 5);
    std::string list = "adtl" + platform::WaveChunk("labl", labl);
    return platform::WaveChunk("cue ", cue) + platform::WaveChunk("LIST", list);
}

int RunTone(const Options& o) {
    if (o.positional.size() != 1) return UsageError(kUsage, "wav tone takes OUT");
    std::string error;
    double freq = 440, ms = 1000, rate = 44100, channels = 2, bits = 16, amp = 16000, seed = 1;
    if (!NumberOption(o, "freq", 1, 100000, &freq, &error) || !NumberOption(o, "ms", 1, 600000, &ms, &error) ||
        !NumberOption(o, "rate", 100, 200000, &rate, &error) ||
        !NumberOption(o, "channels", 1, 2, &channels, &error) || !NumberOption(o, "bits", 8, 16, &bits, &error) ||
        !NumberOption(o, "amp", 0, 32767, &amp, &error) || !NumberOption(o, "seed", 0, 4294967295.0, &seed, &error))
        return UsageError(kUsage, "%s", error.c_str());
    // The range check above also lets through the values between, such as 12, so the two widths
    // are tested on their own.
    if (bits != 8 && bits != 16) return UsageError(kUsage, "--bits must be 8 or 16");
    std::string kind = o.Get("kind") ? o.Get("kind") : "sine";
    const uint32_t ch = static_cast<uint32_t>(channels), r = static_cast<uint32_t>(rate);
    // Rounded down to whole frames: 44100 Hz for 1000 ms gives 44100, while 100 Hz for 1 ms gives
    // 0.1 and so no frames at all.
    const uint64_t frames = static_cast<uint64_t>(rate * ms / 1000.0);
    std::mt19937 rng(static_cast<uint32_t>(seed));
    // The generator is drawn from once per frame and only for noise, so the seed, the amplitude
    // and the frame count settle the signal.
    std::uniform_int_distribution<int> noise(-static_cast<int>(amp), static_cast<int>(amp));
    std::vector<int16_t> samples(frames * ch);
    for (uint64_t i = 0; i < frames; ++i) {
        double t = double(i) / r;
        double v = 0;
        if (kind == "sine") {
            v = amp * std::sin(2 * M_PI * freq * t);
        } else if (kind == "square") {
            // The fraction of the current period decides the sign: the first half is +amp, the
            // second half -amp.
            v = std::fmod(freq * t, 1.0) < 0.5 ? amp : -amp;
        } else if (kind == "sweep") {
            // From 0 Hz up to freq over the whole length.
            double span = frames / double(r);
            // The frequency heard is the phase's rate of change over 2 pi, here freq * t / span.
            // It is 0 at the start, half of freq midway and freq at the end, which is why the
            // factor is pi and not 2 pi.
            v = amp * std::sin(M_PI * freq * t * t / span);
        } else if (kind == "noise") {
            v = noise(rng);
        } else if (kind != "silence") {
            return UsageError(kUsage, "unknown --kind %s", kind.c_str());
        }
        // Every channel gets the same value. The limit of 32767 on amp keeps the rounded value
        // within 16 bits.
        for (uint32_t c = 0; c < ch; ++c) samples[i * ch + c] = static_cast<int16_t>(std::lround(v));
    }
    uint32_t b = static_cast<uint32_t>(bits);
    std::string file = platform::MakeWaveFile(PcmFormat(ch, r, b), Pcm16Bytes(samples, b));
    return WriteOut(o.positional[0], file);
}

// The whole sound through the engine's decoder, as 16-bit frames. A file
// cut short gives what decodes, as the engine plays it, and `cut` says so.
bool DecodeAll(const std::string& path, std::vector<int16_t>* samples, WAVEFORMATEX* format, std::string* cut,
               std::string* error) {
    cut->clear();
    ref_ptr<KestFileStream> in = OpenFile(path, "rb");
    if (!in) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    ref_ptr<KestPcmDecoder> dec(new KestPcmDecoder());
    if (FAILED(dec->Open(in.get()))) {
        *error = path + " is not a WAV file the engine plays";
        return false;
    }
    *format = *dec->GetFormat();
    // The decoder is read in pieces of 64 KiB until one comes back short. Zero or a negative
    // result is short too, so the end and a failure both leave the loop, and the damage record
    // read afterwards tells them apart.
    std::vector<uint8_t> chunk(65536);
    std::string bytes;
    for (;;) {
        int got = dec->Read(chunk.data(), static_cast<int>(chunk.size()));
        if (got > 0) bytes.append(reinterpret_cast<const char*>(chunk.data()), got);
        if (got < static_cast<int>(chunk.size())) break;
    }
    // A cut is the whole story of what does not decode after it; other
    // damaged data is no sound to write out, even where a part decoded.
    const KestPcmDamage damage = dec->GetDamage();
    const std::string cut_short = path + " is cut short (" + std::to_string(damage.file_bytes) + " bytes of the " +
                                  std::to_string(damage.declared_bytes) + " its header gives)";
    // Order matters: damage without a cut fails even if some sound decoded, then an empty result
    // fails, and only after that is a cut accepted. In that last case the function goes on to
    // return true, with the message left in cut for WriteOut.
    if (!damage.cut_short && damage.undecodable) {
        *error = path + ": damaged sound data: decoding stopped after " + std::to_string(bytes.size()) +
                 " bytes of PCM";
        return false;
    }
    if (bytes.empty()) {
        *error = damage.cut_short ? cut_short + " and nothing of it decodes"
                                  : path + ": no sound could be decoded from its data";
        return false;
    }
    if (damage.cut_short) *cut = cut_short + "; what decodes of it is written";
    samples->clear();
    if (format->wBitsPerSample == 8) {
        // The reverse of the 8-bit case in Pcm16Bytes: 0 becomes -32768, 128 becomes 0 and 255
        // becomes 32512. Going back gives the same bytes, so 8-bit sound encoded as 8-bit PCM is
        // unchanged.
        for (unsigned char b : bytes) samples->push_back(static_cast<int16_t>((int(b) - 128) << 8));
    } else if (format->wBitsPerSample == 16) {
        // Dividing by 2 drops an odd last byte, which is half a sample.
        samples->resize(bytes.size() / 2);
        if (!samples->empty()) std::memcpy(samples->data(), bytes.data(), samples->size() * 2);
    } else {
        *error = path + ": only 8- and 16-bit PCM can be decoded";
        return false;
    }
    // Comes before the remainder below, which a channel count of 0 would break. RunEncode also
    // relies on it when it divides by the count and keeps two channel states.
    if (format->nChannels < 1 || format->nChannels > 2) {
        *error = path + ": only mono and stereo can be decoded";
        return false;
    }
    // Drops a last frame that lacks a channel: 7 stereo samples become 6. Callers can count on
    // whole frames.
    samples->resize(samples->size() - samples->size() % format->nChannels);
    return true;
}

int RunDecode(const Options& o) {
    if (o.positional.size() != 2) return UsageError(kUsage, "wav decode takes IN and OUT");
    std::vector<int16_t> samples;
    WAVEFORMATEX f;
    std::string cut, error;
    if (!DecodeAll(o.positional[0], &samples, &f, &cut, &error)) return DataError("wav", "%s", error.c_str());
    // The samples are 16-bit by now even if the decoder gave 8-bit output, so the header says 16
    // and does not copy the decoder's width.
    std::string file = platform::MakeWaveFile(PcmFormat(f.nChannels, f.nSamplesPerSec, 16), Pcm16Bytes(samples, 16));
    return WriteOut(o.positional[1], file, cut);
}

std::string FormatWithAverage(uint16_t tag, uint32_t channels, uint32_t rate, uint32_t avg, uint16_t align,
                              uint16_t bits, const std::string& extra) {
    // The header's last field counts the extra bytes, and those have to follow it directly, so
    // both come from the same string.
    WAVEFORMATEX f{tag, static_cast<uint16_t>(channels), rate, avg, align, bits, static_cast<uint16_t>(extra.size())};
    return platform::FormatBytes(f) + extra;
}

int RunEncode(const Options& o) {
    if (o.positional.size() != 2) return UsageError(kUsage, "wav encode takes IN and OUT");
    std::string error;
    // -1 stands for no loop. The option accepts values from 0 up, so a loop starting at sample 0
    // is still told apart from none.
    double bits = 16, block = 0, quality = 0.4, loop = -1;
    if (!NumberOption(o, "bits", 8, 16, &bits, &error) || !NumberOption(o, "block", 0, 32768, &block, &error) ||
        !NumberOption(o, "quality", -0.1, 1.0, &quality, &error) ||
        !NumberOption(o, "loop", 0, 4294967295.0, &loop, &error))
        return UsageError(kUsage, "%s", error.c_str());
    std::string format = o.Get("format") ? o.Get("format") : "pcm";
    std::vector<int16_t> samples;
    WAVEFORMATEX in;
    std::string cut;
    if (!DecodeAll(o.positional[0], &samples, &in, &cut, &error)) return DataError("wav", "%s", error.c_str());
    const uint32_t ch = in.nChannels, rate = in.nSamplesPerSec;
    const uint64_t frames = samples.size() / ch;
    std::string chunks = loop >= 0 ? LoopChunks(static_cast<uint32_t>(loop)) : std::string();
    std::string file;
    if (format == "pcm") {
        if (bits != 8 && bits != 16) return UsageError(kUsage, "--bits must be 8 or 16");
        uint32_t b = static_cast<uint32_t>(bits);
        file = platform::MakeWaveFile(PcmFormat(ch, rate, b), Pcm16Bytes(samples, b), chunks);
    } else if (format == "ima") {
        // A block of 0, also the default, picks 512 bytes for each channel, so 1024 for stereo.
        uint32_t align = block > 0 ? static_cast<uint32_t>(block) : 512 * ch;
        uint32_t spb = platform::ImaSamplesPerBlock(align, ch);
        // Has to come before the block count below, which divides by spb.
        if (spb == 0) return UsageError(kUsage, "--block %u does not hold whole IMA ADPCM groups", align);
        // Rounds up so that the tail gets a block of its own: 2500 frames at 1000 to a block make
        // (2500 + 999) / 1000 = 3 blocks.
        uint64_t blocks = (frames + spb - 1) / spb;
        std::string data(blocks * align, '\0');
        std::vector<int16_t> frame_block(spb * ch);
        // Declared outside the loop so that the same states, one for each channel, are passed to
        // every block in turn.
        platform::ImaChannelState states[2];
        for (uint64_t b = 0; b < blocks; ++b) {
            // Clears what the block before left behind. In the example of 2500 frames the third
            // block gets 500 frames, and the rest of it stays silent.
            std::fill(frame_block.begin(), frame_block.end(), 0);
            uint64_t n = std::min<uint64_t>(spb, frames - b * spb);
            std::copy_n(samples.begin() + b * spb * ch, n * ch, frame_block.begin());
            platform::ImaEncodeBlock(frame_block.data(), align, ch, states,
                                     reinterpret_cast<uint8_t*>(data.data()) + b * align);
        }
        // Bytes over the sound's length in seconds: 51200 bytes for 88200 frames at 44100 Hz give
        // 25600. The test avoids dividing by zero when there are no frames.
        uint32_t avg = frames ? static_cast<uint32_t>(data.size() * rate / frames) : 0;
        // The extra format field for IMA ADPCM is the number of samples per block, 16 bits with
        // the low byte first: 1017 (0x03F9) is stored as F9 03.
        std::string extra(2, '\0');
        extra[0] = static_cast<char>(spb & 0xFF);
        extra[1] = static_cast<char>(spb >> 8);
        // Holds the real frame count, 2500 in the example and not the 3000 the blocks have room
        // for, so a reader can leave out the silent padding.
        std::string fact(4, '\0');
        for (int i = 0; i < 4; ++i) fact[i] = static_cast<char>((frames >> (8 * i)) & 0xFF);
        file = platform::MakeWaveFile(
            FormatWithAverage(WAVE_FORMAT_IMA_ADPCM, ch, rate, avg, static_cast<uint16_t>(align), 4, extra),
            data, platform::WaveChunk("fact", fact) + chunks);
    } else if (format == "vorbis") {
        std::string ogg;
        if (!platform::EncodeVorbis(samples.data(), frames, static_cast<int>(ch), static_cast<int>(rate),
                                    static_cast<float>(quality), &ogg))
            return DataError("wav", "the Vorbis encoder refuses %u channels at %u Hz", ch, rate);
        // The product is widened to 64 bits before the division, as size times rate soon passes 32
        // bits: 1,000,000 bytes at 44100 Hz is already 44,100,000,000.
        uint32_t avg = frames ? static_cast<uint32_t>(ogg.size() * uint64_t(rate) / frames) : 0;
        file = platform::MakeWaveFile(FormatWithAverage(0x674F, ch, rate, avg, 1, 16, ""), ogg, chunks);
    } else {
        return UsageError(kUsage, "unknown --format %s", format.c_str());
    }
    // Passing cut along makes a shortened input end with status 1 although the file has been
    // written.
    return WriteOut(o.positional[1], file, cut);
}

const char* TagName(uint16_t tag) {
    if (tag == WAVE_FORMAT_PCM) return "PCM";
    if (tag == WAVE_FORMAT_IMA_ADPCM) return "IMA ADPCM";
    // Vorbis is recognised by a test on the tag and not by comparing it with one constant as the
    // others are.
    if (platform::IsVorbisFormatTag(tag)) return "Ogg Vorbis";
    return "unknown";
}

int RunInfo(const Options& o) {
    if (o.positional.size() != 1) return UsageError(kUsage, "wav info takes IN");
    const std::string& path = o.positional[0];
    ref_ptr<KestFileStream> in = OpenFile(path, "rb");
    if (!in) return DataError("wav", "cannot read %s: %s", path.c_str(), std::strerror(errno));
    ref_ptr<KestPcmDecoder> dec(new KestPcmDecoder());
    // The result is kept and judged later, so that a file with a readable header but no decoder
    // for its data still has its format, sizes and labels printed.
    int rc = dec->Open(in.get());
    KestWavStream* wav = dec->GetWavStream();
    const WAVEFORMATEX* f = wav ? wav->FormatHeader() : nullptr;
    // A missing stream and a missing format header end the same way, as everything printed below
    // comes from that header.
    if (!f) return DataError("wav", "%s is not a WAVE file with a format", path.c_str());
    std::printf("format: %s (tag 0x%04X)\n", TagName(f->wFormatTag), f->wFormatTag);
    std::printf("channels: %u\nrate: %u\nbits: %u\nblock align: %u\naverage bytes: %u\n", f->nChannels,
                f->nSamplesPerSec, f->wBitsPerSample, f->nBlockAlign, f->nAvgBytesPerSec);
    std::printf("data bytes: %u\n", wav->DataSize());
    if (wav->HasFact()) std::printf("fact samples: %u\n", wav->FactSamples());
    for (const auto& [name, pos] : wav->Labels())
        std::printf("label: %s %d\n", platform::SjisToUtf8(name).c_str(), pos);
    std::printf("length: %d ms\n", dec->GetLengthMs());
    // Checked before the decoder's output format is used, which is printed only for a file that
    // opened and is not cut short.
    if (FAILED(rc)) return DataError("wav", "%s cannot be played: no decoder takes its data", path.c_str());
    // The engine plays what there is of a cut file; the file is damaged.
    if (wav->CutShort())
        return DataError("wav", "%s is damaged: cut short, %llu of the %llu bytes its sizes give", path.c_str(),
                         static_cast<unsigned long long>(wav->FileBytes()),
                         static_cast<unsigned long long>(wav->DeclaredBytes()));
    const WAVEFORMATEX* out = dec->GetFormat();
    std::printf("output: %u Hz, %u channels, %u bits\n", out->nSamplesPerSec, out->nChannels, out->wBitsPerSample);
    return 0;
}

int RunWav(int argc, char** argv) {
    if (WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return UsageError(kUsage, "wav needs a command");
    // Engine messages (a damaged file) go to standard error, never a window.
    platform::SetMessageBoxHandler([](const platform::MessageBoxRequest& r) {
        std::fprintf(stderr, "brumetool wav: %s\n", platform::SjisToUtf8(r.text).c_str());
        return platform::DefaultMessageBoxAnswer(r.type);
    });
    Options o;
    std::string error;
    // Options begin at index 2, after the verb and its command. They are parsed before the command
    // is looked at, so an option without its value is reported first even when the command is
    // unknown.
    if (!ParseOptions(argc, argv, 2, &o, &error)) return UsageError(kUsage, "%s", error.c_str());
    std::string cmd = argv[1];
    if (cmd == "tone") return RunTone(o);
    if (cmd == "encode") return RunEncode(o);
    if (cmd == "decode") return RunDecode(o);
    if (cmd == "info") return RunInfo(o);
    return UsageError(kUsage, "unknown wav command %s", cmd.c_str());
}

}  // namespace

BRUMETOOL_VERB(wav, "wav", "make, encode, decode and describe WAV files", RunWav);
