/*
 * Feeds RIFF files built in memory to KestWavStream and checks what it then serves: the data chunk
 * as a stream, the format header, the fact count and the cue labels. Riff wraps chunks in a file
 * header whose size can be falsified, ParseRiff walks the result, and ReadAll drains the stream
 * from its current position. Several tests parse more than one file with the same object, so the
 * format and data of a new file must replace those of the last.
 */
#include "sound/wav_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_codec.h"
#include "platform/window_system.h"
#include "support/wav_fixture.h"

using namespace soundtest;

namespace {

// Collects the error boxes shown while it lives.
struct BoxCatcher {
    // Held as UTF-8, so the Shift-JIS text of a box can be compared with literals in this source.
    std::vector<std::string> texts;
    // The handler holds this object's address, so the destructor has to remove it before the
    // object goes away.
    BoxCatcher() {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            texts.push_back(platform::SjisToUtf8(r.text));
            return IDOK;
        });
    }
    ~BoxCatcher() { platform::SetMessageBoxHandler(nullptr); }
};

// A negative riff_size asks for the true size, the 4 bytes of "WAVE" plus the chunks. The
// parameter is 64 bits wide so that a forged 0xFFFFFFF0 stays positive and is written as given.
std::string Riff(const std::string& chunks, int64_t riff_size = -1) {
    std::string body = "WAVE" + chunks;
    return "RIFF" + U32(riff_size < 0 ? uint32_t(body.size()) : uint32_t(riff_size)) + body;
}

std::string ReadAll(KestWavStream& w) {
    // Asks for 16 bytes more than the stream claims to hold, so a read that ran on into the next
    // chunk would show up in the result.
    std::string out(w.GetSize() + 16, '\0');
    out.resize(w.Read(out.data(), static_cast<uint32_t>(out.size())));
    return out;
}

TEST(WavStream, ServesTheDataChunkAndKeepsFormatFactAndLabels) {
    std::string data = "abcdefgh";
    std::string file = Riff(platform::WaveChunk("fmt ", PcmFmt(2, 44100, 16)) + platform::WaveChunk("junk", "xyz") +
                            CueChunk({{1, 100}, {2, 200}}) + LabelList({{2, "loop"}}) +
                            platform::WaveChunk("data", data));
    ref_ptr<KestWavStream> w(new KestWavStream());
    ASSERT_TRUE(w->ParseRiff(MemStream(file).get()));
    ASSERT_NE(w->FormatHeader(), nullptr);
    EXPECT_EQ(w->FormatHeader()->nSamplesPerSec, 44100u);
    EXPECT_EQ(w->FormatSize(), KestWavStream::kMinFormatBytes);
    EXPECT_EQ(w->GetSize(), 8u);
    EXPECT_EQ(ReadAll(*w), data) << "the first read gives the data chunk's first bytes";
    // Label 2 leads to cue point 2 and its position, 200; cue point 1 has no name and gives no
    // label.
    EXPECT_EQ(w->FindLabel("loop"), 200);
    EXPECT_EQ(w->FindLabel("other"), -1) << "a cue point without a label is no label";
    EXPECT_EQ(w->Labels().size(), 1u);

    w->Seek(100);
    EXPECT_EQ(w->GetPos(), 8u) << "seeks stop at the data's end";
    char c;
    EXPECT_EQ(w->Read(&c, 1), 0u);
    w->Seek(3);
    EXPECT_EQ(ReadAll(*w), "defgh");
    EXPECT_EQ(w->Write("x", 1), 0u);
}

TEST(WavStream, OddChunksArePaddedAndTheRiffSizeBoundsTheWalk) {
    // An odd data chunk, then "fact" after its pad byte.
    std::string fmt = platform::WaveChunk("fmt ", ImaFmt(1, 22050, 512, 1017));
    // The 3 data bytes are followed by one pad byte that their size does not count. A walk that
    // failed to skip it would look for "fact" one byte early.
    std::string file = Riff(fmt + platform::WaveChunk("data", "abc") + platform::WaveChunk("fact", U32(77)));
    ref_ptr<KestWavStream> w(new KestWavStream());
    ASSERT_TRUE(w->ParseRiff(MemStream(file).get()));
    EXPECT_TRUE(w->HasFact());
    EXPECT_EQ(w->FactSamples(), 77u);
    EXPECT_EQ(ReadAll(*w), "abc");

    // Chunks past RIFF size + 8 are not read.
    std::string chunks = platform::WaveChunk("fmt ", PcmFmt(1, 8000, 8)) + platform::WaveChunk("data", "zz");
    // The size covers "WAVE" and the first two chunks only, so the cue and label chunks are in the
    // file but beyond its stated end.
    std::string cut = Riff(chunks + CueChunk({{1, 5}}) + LabelList({{1, "loop"}}), 4 + chunks.size());
    ASSERT_TRUE(w->ParseRiff(MemStream(cut).get()));
    EXPECT_EQ(w->FindLabel("loop"), -1);
}

TEST(WavStream, FactBeforeFormatIsIgnoredAndImaWithoutFactIsReported) {
    BoxCatcher boxes;
    std::string file = Riff(platform::WaveChunk("fact", U32(10)) +
                            platform::WaveChunk("fmt ", ImaFmt(1, 22050, 512, 1017)) +
                            platform::WaveChunk("data", std::string(512, '\0')));
    ref_ptr<KestWavStream> w(new KestWavStream());
    // The missing fact count is reported in a box but does not make the parse fail.
    EXPECT_TRUE(w->ParseRiff(MemStream(file).get()));
    EXPECT_FALSE(w->HasFact());
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "異常なIMA ADPCMです");
    EXPECT_EQ(w->GetSize(), 512u) << "the file is still used";
}

TEST(WavStream, RefusesWhatIsNotRiffWaveAndKeepsWhatCameBeforeACutHeader) {
    // Each input must be refused with no format kept. The last has a correct RIFF header and fails
    // on its format chunk of only 5 bytes.
    for (std::string bad : {std::string(), std::string("RIFF"), std::string("RIFX\4\0\0\0WAVE"),
                            std::string("RIFF\4\0\0\0WAVX"), Riff(platform::WaveChunk("fmt ", "short"))}) {
        ref_ptr<KestWavStream> w(new KestWavStream());
        EXPECT_FALSE(w->ParseRiff(MemStream(bad).get())) << bad.size();
        EXPECT_EQ(w->Format(), nullptr);
    }
    std::string good = platform::WaveChunk("fmt ", PcmFmt(1, 8000, 8)) + platform::WaveChunk("data", "hello");
    // The stated size leaves room for a full 8-byte chunk header, but the file stops after "LI".
    // The parse fails there, while the format and data read earlier stay usable.
    std::string cut = Riff(good + "LI", good.size() + 4 + 8);
    ref_ptr<KestWavStream> w(new KestWavStream());
    EXPECT_FALSE(w->ParseRiff(MemStream(cut).get()));
    ASSERT_NE(w->Format(), nullptr);
    EXPECT_EQ(w->GetSize(), 5u);
    w->Seek(0);
    EXPECT_EQ(ReadAll(*w), "hello");
}

TEST(WavStream, DamagedSizesStayInsideTheFile) {
    std::string fmt = platform::WaveChunk("fmt ", PcmFmt(1, 8000, 8));
    // A chunk size that would wrap a 32-bit offset back to the start.
    std::string wrap = Riff(fmt + "junk" + U32(0xFFFFFFF0u) + platform::WaveChunk("data", "ab"), 0xFFFFFFF0u);
    ref_ptr<KestWavStream> w(new KestWavStream());
    // Added in 32 bits, 0xFFFFFFF0 would move the walk back by 16 bytes and over the same chunks
    // again. It has to end at the file's end instead, which counts as success with no data.
    EXPECT_TRUE(w->ParseRiff(MemStream(wrap).get()));
    EXPECT_EQ(w->GetSize(), 0u) << "the data after the huge chunk is past the file's end";

    // A cue count far beyond the chunk; a label without NUL; a long format.
    std::string cue = "cue " + U32(28) + U32(0x7FFFFFFF) + U32(1) + U32(9) + "data" + U32(0) + U32(0) + U32(9);
    // The list size of 20 is "adtl", the sub-chunk header, the id and the four letters, with
    // nothing after them.
    std::string labl = "LIST" + U32(4 + 8 + 8) + "adtl" + "labl" + U32(8) + U32(1) + "loop";
    std::string big_fmt = PcmFmt(1, 8000, 8) + std::string(10000, '\x55');
    std::string file = Riff(platform::WaveChunk("fmt ", big_fmt) + cue + labl + "data" + U32(1000) + "xy");
    ASSERT_TRUE(w->ParseRiff(MemStream(file).get()));
    EXPECT_EQ(w->FormatSize(), KestWavStream::kMaxFormatBytes);
    EXPECT_EQ(w->FindLabel("loop"), 9) << "the text ends with its sub-chunk";
    EXPECT_EQ(w->GetSize(), 2u) << "a data chunk cut by the file's end holds what is there";
    EXPECT_EQ(ReadAll(*w), "xy");

    // A format of 14 bytes is zero-filled to 20.
    std::string small = platform::FormatBytes(WAVEFORMATEX{17, 1, 22050, 11000, 512, 4, 0}).substr(0, 14);
    ASSERT_TRUE(w->ParseRiff(MemStream(Riff(platform::WaveChunk("fmt ", small))).get()));
    ASSERT_EQ(w->FormatSize(), 20u);
    // ImaFmt puts the samples per block in these two bytes. The format parsed just before had 0x55
    // here, so zeros also show that nothing of it was left behind.
    EXPECT_EQ(w->Format()[18], 0);
    EXPECT_EQ(w->Format()[19], 0);
}

}  // namespace
