/*
 * Builds wave files in memory, opens them through a decoder and compares the 16-bit samples read
 * back with values known beforehand. Open's result tells the kinds apart: 0 for PCM, 1 for IMA
 * ADPCM and Vorbis data, E_FAIL for a refusal. Seek, SetLoop and SetLoopAt act on the same decoder
 * as the reads around them, so the order of calls within a test decides what the next read
 * returns. The ring buffer test at the end uses no decoder.
 */
#include "sound/pcm_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio_codec.h"
#include "platform/window_system.h"
#include "sound/ring_buffer.h"
#include "support/damaged_ogg.h"
#include "support/file_bytes.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

ref_ptr<KestPcmDecoder> OpenDecoder(const std::string& file, int expect = 0) {
    // The decoder comes back even when the result is not the expected one, because a fatal
    // assertion cannot be used in a function that returns a value; the test then goes on and fails
    // on the samples too.
    ref_ptr<KestPcmDecoder> d(new KestPcmDecoder());
    EXPECT_EQ(d->Open(MemStream(file).get()), expect);
    return d;
}

// The size is in bytes, so callers ask for n samples with 2 * n. The vector is first sized for the
// whole request and then cut to what Read delivered, which makes its size the measure of a short
// read.
std::vector<int16_t> Read16(IGPcmDecoder* d, int bytes) {
    std::vector<int16_t> out(bytes / 2);
    out.resize(d->Read(out.data(), bytes) / 2);
    return out;
}

// With a scale of 1 each sample equals its own index, so a value read back tells which position in
// the source it came from.
std::vector<int16_t> RampSamples(int n, int scale = 1) {
    std::vector<int16_t> r(n);
    for (int i = 0; i < n; ++i) r[i] = static_cast<int16_t>(i * scale);
    return r;
}

// Hand-made IMA ADPCM blocks (predictor, step index, then nibbles), with the
// samples worked out by hand from the step table.
//   mono, align 8: header 0/0, bytes 07 00 00 00:
//     7 -> 11 (index 8), 0 -> +2 = 13 (index 7), then +1 each: 14 .. 19.
const std::vector<int16_t> kHandMono = {0, 11, 13, 14, 15, 16, 17, 18, 19};
// The predictor is stored low byte first, so 1000 becomes E8 03. Four header bytes and four data
// bytes give the predictor itself plus eight nibbles, 9 samples in all. Another predictor shifts
// the whole block by that amount.
std::string HandMonoBlock(int16_t predictor) {
    std::string b(8, '\0');
    b[0] = static_cast<char>(predictor & 0xFF);
    b[1] = static_cast<char>((predictor >> 8) & 0xFF);
    // The low nibble is decoded first, so 07 means 7 and then 0; the other order would give
    // different samples from the second one on.
    b[4] = 0x07;
    return b;
}

TEST(PcmDecoder, PcmPassesThroughWithItsSizes) {
    std::string data(176400, '\0');
    auto d = OpenDecoder(platform::MakeWaveFile(PcmFmt(2, 44100, 16), data));
    EXPECT_EQ(d->GetFormat()->nSamplesPerSec, 44100u);
    EXPECT_EQ(d->GetFormat()->nChannels, 2);
    // One second is 44100 frames of 2 channels at 2 bytes, 176400 bytes: exactly the data built
    // above, hence 1000 ms, and four times that here.
    EXPECT_EQ(d->BytesForSeconds(4), 705600);
    EXPECT_EQ(d->GetLengthMs(), 1000);
}

TEST(PcmDecoder, LoopingPcmFillsEveryRequestFromTheLoopLabel) {
    std::vector<int16_t> ramp = RampSamples(100);
    // The cue and the label are joined by their id, 7; the loop start is the cue's position,
    // sample 60.
    std::string labelled = platform::MakeWaveFile(PcmFmt(1, 22050, 16), Samples16(ramp),
                                                  CueChunk({{7, 60}}) + LabelList({{7, "loop"}}));
    auto d = OpenDecoder(labelled);
    d->SetLoop(true);
    std::vector<int16_t> out = Read16(d.get(), 2 * 250);
    ASSERT_EQ(out.size(), 250u);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(out[i], i);
    // The loop is the 40 samples from 60 to 99: out[139] is 99 and out[140] is 60 again. The 250
    // samples come from one Read, so it has to go round several times within the call.
    for (int i = 100; i < 250; ++i) ASSERT_EQ(out[i], 60 + (i - 100) % 40) << i;

    auto plain = OpenDecoder(platform::MakeWaveFile(PcmFmt(1, 22050, 16), Samples16(ramp)));
    plain->SetLoop(true);
    out = Read16(plain.get(), 2 * 150);
    ASSERT_EQ(out.size(), 150u);
    EXPECT_EQ(out[120], 20) << "no label: the loop starts at sample 0";

    plain->SetLoop(false);
    // The looping read left off at sample 50, so the seek is what leaves exactly 10 samples to the
    // end.
    plain->Seek(90);
    EXPECT_EQ(Read16(plain.get(), 2 * 50).size(), 10u) << "a one-shot's last read is short";
    EXPECT_EQ(Read16(plain.get(), 2 * 50).size(), 0u);
}

TEST(PcmDecoder, ALoopStartPastTheEndReturnsInsteadOfSpinning) {
    auto d = OpenDecoder(platform::MakeWaveFile(PcmFmt(1, 22050, 16), Samples16(RampSamples(10))));
    // The start lies beyond the 10 samples, so going back to it yields no data. A Read that kept
    // trying until the request was full would never return.
    d->SetLoopAt(true, 1000);
    EXPECT_EQ(Read16(d.get(), 2 * 50).size(), 10u);
}

TEST(PcmDecoder, HandMadeImaBlocksDecodeAsWorkedOut) {
    std::string data = HandMonoBlock(0) + HandMonoBlock(1000);
    std::string file = platform::MakeWaveFile(ImaFmt(1, 8000, 8, 9), data, platform::WaveChunk("fact", U32(18)));
    auto d = OpenDecoder(file, 1);
    EXPECT_EQ(d->GetFormat()->wFormatTag, WAVE_FORMAT_PCM);
    EXPECT_EQ(d->GetFormat()->wBitsPerSample, 16);
    std::vector<int16_t> out = Read16(d.get(), 1000);
    ASSERT_EQ(out.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[i], kHandMono[i]) << i;
        // The second block differs only by its predictor. Equal steps after it show that predictor
        // and step index are taken afresh from each header, not carried over from the block
        // before.
        EXPECT_EQ(out[9 + i], kHandMono[i] + 1000) << i;
    }

    // Stereo alternates 4-byte groups: left 07 00 00 00, right 0F 00 00 00
    // (nibble 15 is -11; the zero nibbles after it add 2, then 1 each).
    std::string block(16, '\0');
    // Bytes 0 to 3 are the left header and 4 to 7 the right one. The nibble groups follow in the
    // same order, from byte 8 and from byte 12.
    block[0] = static_cast<char>(1000 & 0xFF);
    block[1] = static_cast<char>(1000 >> 8);
    int16_t minus = -1000;
    block[4] = static_cast<char>(minus & 0xFF);
    block[5] = static_cast<char>((uint16_t(minus) >> 8) & 0xFF);
    block[8] = 0x07;
    block[12] = 0x0F;
    auto st = OpenDecoder(platform::MakeWaveFile(ImaFmt(2, 8000, 16, 9), block, platform::WaveChunk("fact", U32(9))),
                          1);
    out = Read16(st.get(), 1000);
    ASSERT_EQ(out.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(out[2 * i], 1000 + kHandMono[i]) << i;
        // The right channel goes -1000, -1011, -1009 and then up by 1. From the second sample on
        // it runs parallel to the mono values: 11 - 1022 = -1011, 13 - 1022 = -1009.
        EXPECT_EQ(out[2 * i + 1], i == 0 ? -1000 : kHandMono[i] - 1022) << i;
    }
}

// Files from another encoder, against that encoder's own decoding: every
// entry of the step table is reached, so a wrong entry changes samples. The
// other decoder runs on to the end of the last block; this one stops at the
// "fact" count (3600 frames mono, 2400 stereo).
TEST(PcmDecoder, ImaFilesFromAnotherEncoderDecodeToItsSamples) {
    const struct {
        const char* name;
        size_t bytes;
    } files[] = {{"ima_mono", 3600 * 2}, {"ima_stereo", 2400 * 4}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        const std::string wav = FileBytes(std::string(BRUME_TEST_DATA "/") + f.name + ".wav");
        const std::string raw = FileBytes(std::string(BRUME_TEST_DATA "/") + f.name + ".raw");
        ASSERT_FALSE(wav.empty());
        ASSERT_GE(raw.size(), f.bytes);
        auto d = OpenDecoder(wav, 1);
        std::string out;
        char chunk[1000];
        // The size check ends the loop if Read never reports the end. A chunk of 1000 bytes holds
        // whole frames in both files, of 2 and of 4 bytes.
        for (int n; (n = d->Read(chunk, sizeof chunk)) > 0 && out.size() <= raw.size();) out.append(chunk, size_t(n));
        ASSERT_EQ(out.size(), f.bytes);
        for (size_t i = 0; i < f.bytes; i += 2) ASSERT_EQ(out.compare(i, 2, raw, i, 2), 0) << "sample " << i / 2;
    }
}

TEST(PcmDecoder, ImaSampleCountIsTheFactCountAndTheLastBlockIsKept) {
    // Three blocks of 9 samples; "fact" ends 4 samples into the third.
    std::string data = HandMonoBlock(0) + HandMonoBlock(100) + HandMonoBlock(200);
    for (uint32_t fact : {22u, 27u, 9u, 1u}) {
        auto d = OpenDecoder(platform::MakeWaveFile(ImaFmt(1, 8000, 8, 9), data, platform::WaveChunk("fact", U32(fact))),
                             1);
        std::vector<int16_t> out = Read16(d.get(), 1000);
        ASSERT_EQ(out.size(), fact);
        // For 22 the last sample has index 21: entry 3 of block 2, so 14 + 200 = 214. The count 27
        // uses the data up exactly, 9 ends on a block boundary, and 1 leaves only the first
        // predictor.
        EXPECT_EQ(out.back(), kHandMono[(fact - 1) % 9] + 100 * int((fact - 1) / 9));
        EXPECT_EQ(d->Read(out.data(), 100), 0);
    }
    // Data shorter than its "fact" count ends with the data.
    auto longer = OpenDecoder(
        platform::MakeWaveFile(ImaFmt(1, 8000, 8, 9), data, platform::WaveChunk("fact", U32(1000))), 1);
    longer->SetLoop(false);
    EXPECT_EQ(Read16(longer.get(), 4000).size(), 27u);
    longer->SetLoop(true);
    // The one-shot read has used up the data, so the looping read needs a fresh start. Its 100
    // samples take more than three passes over the 27 that exist.
    longer->Seek(0);
    EXPECT_EQ(Read16(longer.get(), 200).size(), 100u) << "looping data shorter than fact keeps filling";
}

TEST(PcmDecoder, ImaSeeksAndLoopsLandOnTheBlockHoldingTheSample) {
    std::string data = HandMonoBlock(0) + HandMonoBlock(100) + HandMonoBlock(200);
    auto d = OpenDecoder(platform::MakeWaveFile(ImaFmt(1, 8000, 8, 9), data, platform::WaveChunk("fact", U32(27))), 1);
    // 13 / 9 is block 1, whose first sample is number 9. Decoding can begin only at a header, so
    // the read starts with 100 and not with sample 13, which would be 115.
    d->Seek(13);  // in the second block
    std::vector<int16_t> out = Read16(d.get(), 2 * 3);
    EXPECT_EQ(out, (std::vector<int16_t>{100, 111, 113}));
    d->Seek(0);
    // 20 / 9 is block 2, which starts at sample 18; the loop therefore repeats 9 samples and not
    // 7.
    d->SetLoopAt(true, 20);  // in the third block
    out = Read16(d.get(), 2 * 30);
    ASSERT_EQ(out.size(), 30u);
    EXPECT_EQ(out[26], 219);
    EXPECT_EQ(out[27], 200) << "the loop goes back to the start of the third block";
    EXPECT_EQ(out[29], 213);
}

TEST(PcmDecoder, ImaSizesRoundDownToWholeBlocks) {
    std::string data(512 * 200, '\0');
    auto d = OpenDecoder(
        platform::MakeWaveFile(ImaFmt(1, 22050, 512, 1017), data, platform::WaveChunk("fact", U32(1017 * 200))), 1);
    // Four seconds are 88200 samples, or 86.7 blocks of 1017. The 86 whole blocks decode to 87462
    // samples, 174924 bytes; without rounding it would be 176400.
    EXPECT_EQ(d->BytesForSeconds(4), 174924);
    EXPECT_EQ(d->BytesForSeconds(0), 0);
}

TEST(PcmDecoder, VorbisDecodesTheWholeStreamAndStartsAgainAtZero) {
    std::vector<int16_t> tone(22050);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(8000 * ((i / 50) % 2 ? 1 : -1));
    std::string ogg;
    ASSERT_TRUE(platform::EncodeVorbis(tone.data(), tone.size(), 1, 22050, 0.3f, &ogg));
    std::string fmt = platform::FormatBytes(WAVEFORMATEX{0x674F, 1, 22050, 4000, 1, 16, 0});
    auto d = OpenDecoder(platform::MakeWaveFile(fmt, ogg), 1);
    EXPECT_EQ(d->GetFormat()->nSamplesPerSec, 22050u);
    std::vector<int16_t> all = Read16(d.get(), 2 * 30000);
    ASSERT_EQ(all.size(), tone.size());
    double err = 0;
    // Vorbis is lossy, so only the mean error is limited. Silence would give 8000 here, far above
    // the limit.
    for (size_t i = 1000; i < 2000; ++i) err += std::abs(all[i] - tone[i]);
    EXPECT_LT(err / 1000, 2500) << "the decoded signal follows the original";

    d->Seek(5000);  // restarts at the beginning whatever the sample
    std::vector<int16_t> again = Read16(d.get(), 2 * 100);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), all.begin()));
    d->Seek(0);
    d->SetLoop(true);
    std::vector<int16_t> looped = Read16(d.get(), 2 * 30000);
    ASSERT_EQ(looped.size(), 30000u);
    // After the 22050 samples of the first pass, the remaining 7950 must repeat the beginning
    // exactly.
    EXPECT_TRUE(std::equal(looped.begin() + 22050, looped.end(), all.begin()));
}

// A damaged Ogg stream is decoded as far as it goes and then reported as
// damaged, never taken for a clean end: a page with a changed byte in a
// file cut short, and a cut alone.
TEST(PcmDecoder, DamagedVorbisDataIsReported) {
    std::vector<int16_t> tone(2 * 44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(6000 * ((i / 37) % 2 ? 1 : -1) + i % 97);
    std::string ogg;
    ASSERT_TRUE(platform::EncodeVorbis(tone.data(), tone.size() / 2, 2, 44100, 0.4f, &ogg));
    const std::string fmt = platform::FormatBytes(WAVEFORMATEX{0x674F, 2, 44100, 3030, 1, 16, 0});
    const struct {
        const char* name;
        std::string data;
        bool damaged;
        size_t at_least;  // samples that still decode
    } cases[] = {
        {"whole", ogg, false, tone.size()},
        // Bytes after the last page (as a tool that rounds the data up
        // leaves them) hold no page: nothing is lost.
        {"whole, padded", ogg + std::string(8, '\0'), false, tone.size()},
        {"damaged page, cut", damaged_ogg::Cut(damaged_ogg::WithDamagedSoundPage(ogg), 0.5), true, 0},
        {"cut", damaged_ogg::Cut(ogg, 0.5), true, 0},
    };
    for (const auto& c : cases) {
        auto d = OpenDecoder(platform::MakeWaveFile(fmt, c.data), 1);
        // The request is for 200000 samples and the tone has 88200, so the read reaches the end of
        // the data before the damage is asked for.
        std::vector<int16_t> all = Read16(d.get(), 4 * 100000);
        EXPECT_EQ(d->IsDamaged(), c.damaged) << c.name;
        EXPECT_GE(all.size(), c.at_least) << c.name;
        EXPECT_LE(all.size(), tone.size()) << c.name;
    }
}

TEST(PcmDecoder, RefusesWhatItCannotPlay) {
    // An 8-byte mono block holds 9 samples, so a header that claims 10 contradicts itself.
    std::string ima_bad_spb = platform::MakeWaveFile(ImaFmt(1, 8000, 8, 10), HandMonoBlock(0));
    std::string ima_three = platform::MakeWaveFile(ImaFmt(3, 8000, 24, 9), std::string(24, '\0'));
    std::string vorbis_junk =
        platform::MakeWaveFile(platform::FormatBytes(WAVEFORMATEX{0x674F, 1, 22050, 4000, 1, 16, 0}), "OggS junk");
    std::string unknown =
        platform::MakeWaveFile(platform::FormatBytes(WAVEFORMATEX{2, 1, 22050, 4000, 1, 4, 0}), "abcd");
    std::string empty = platform::MakeWaveFile(PcmFmt(1, 8000, 8), "");
    for (const std::string& f : {std::string("not a wave"), ima_bad_spb, ima_three, vorbis_junk, unknown, empty}) {
        ref_ptr<KestPcmDecoder> d(new KestPcmDecoder());
        EXPECT_EQ(d->Open(MemStream(f).get()), E_FAIL);
        char buf[16];
        // A refused Open leaves an object that can still be called and simply yields no data.
        EXPECT_EQ(d->Read(buf, 16), 0);
    }
    ref_ptr<KestPcmDecoder> none(new KestPcmDecoder());
    EXPECT_EQ(none->GetLengthMs(), 0);
    EXPECT_EQ(none->OpenFile("no/such/file.wav"), E_FAIL);
}

TEST(PcmDecoder, ZeroSizedFieldsDoNotDivide) {
    // No average bytes, no block align: lengths are 0 and seeks use the
    // sample as the offset.
    std::string fmt = platform::FormatBytes(WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 0, 0, 16, 0});
    auto d = OpenDecoder(platform::MakeWaveFile(fmt, "abcdef"));
    EXPECT_EQ(d->GetLengthMs(), 0);
    d->Seek(3);
    d->SetLoopAt(true, 2);
    char buf[8];
    // Only 6 bytes of data exist, so a full 8 can come back only by looping.
    EXPECT_EQ(d->Read(buf, 8), 8);
}

TEST(RingBuffer, WrapsAndReportsOverflow) {
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler([&](const platform::MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    KestRingBuffer ring(8);
    char out[8];
    EXPECT_EQ(ring.AddData("abcdef", 6), 6);
    EXPECT_EQ(ring.ReadData(out, 4), 4);
    // Two bytes, "ef", are still unread, so these six fill the ring to exactly 8 and wrap round
    // its end. The full capacity is usable, and the next single byte is refused whole.
    EXPECT_EQ(ring.AddData("ghijkl", 6), 6);
    EXPECT_EQ(ring.AddData("m", 1), 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "KestRingBuffer::AddData :Buffer Overflow");
    EXPECT_EQ(ring.ReadData(out, 8), 8);
    EXPECT_EQ(std::string(out, 8), "efghijkl");
    EXPECT_EQ(ring.ReadData(out, 8), 0);
    // The handler refers to the local list of texts, so it must not outlive this test.
    platform::SetMessageBoxHandler(nullptr);
}

}  // namespace
