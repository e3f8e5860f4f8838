// brumetool wav, run as the program itself on a scratch folder.
#include <cstring>
#include <vector>

#include "support/damaged_ogg.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// The 16-bit samples of a PCM file written by the tool ("data" after a
// plain 18-byte "fmt ").
std::vector<int16_t> Samples(const std::string& file) {
    size_t at = file.find("data");
    if (at == std::string::npos) return {};
    std::vector<int16_t> s((file.size() - at - 8) / 2);
    std::memcpy(s.data(), file.data() + at + 8, s.size() * 2);
    return s;
}

TEST_F(DataVerbs, WavUsage) {
    ToolRun help = Tool("wav --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: brumetool wav"), std::string::npos);
    for (const char* args : {"wav frob", "wav tone x --kind blip", "wav tone x --bits 12", "wav encode a"}) {
        EXPECT_EQ(Tool(args).status, 2) << args;
    }
}

TEST_F(DataVerbs, WavToneIsSeededAndEncodingsDecodeBack) {
    ASSERT_EQ(Tool("wav tone " + P("a.wav") + " --kind noise --seed 7 --ms 100 --rate 22050 --channels 1").status, 0)
        << Err();
    ASSERT_EQ(Tool("wav tone " + P("b.wav") + " --kind noise --seed 7 --ms 100 --rate 22050 --channels 1").status, 0);
    ASSERT_EQ(Tool("wav tone " + P("c.wav") + " --kind noise --seed 8 --ms 100 --rate 22050 --channels 1").status, 0);
    EXPECT_EQ(Read("a.wav"), Read("b.wav"));
    EXPECT_NE(Read("a.wav"), Read("c.wav"));
    std::vector<int16_t> source = Samples(Read("a.wav"));
    ASSERT_EQ(source.size(), 2205u);

    ToolRun info = Tool("wav info " + P("a.wav"));
    ASSERT_EQ(info.status, 0) << Err();
    EXPECT_NE(info.out.find("format: PCM"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("length: 100 ms"), std::string::npos) << info.out;

    // PCM to PCM is exact; IMA keeps the sample count and a loop label.
    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("p.wav")).status, 0) << Err();
    ASSERT_EQ(Tool("wav decode " + P("p.wav") + " " + P("pd.wav")).status, 0) << Err();
    EXPECT_EQ(Samples(Read("pd.wav")), source);

    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("i.wav") + " --format ima --loop 1000").status, 0) << Err();
    info = Tool("wav info " + P("i.wav"));
    ASSERT_EQ(info.status, 0) << Err();
    EXPECT_NE(info.out.find("format: IMA ADPCM"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("fact samples: 2205"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("label: loop 1000"), std::string::npos) << info.out;
    ASSERT_EQ(Tool("wav decode " + P("i.wav") + " " + P("id.wav")).status, 0) << Err();
    EXPECT_EQ(Samples(Read("id.wav")).size(), source.size());

    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("v.wav") + " --format vorbis").status, 0) << Err();
    info = Tool("wav info " + P("v.wav"));
    ASSERT_EQ(info.status, 0) << Err();
    EXPECT_NE(info.out.find("format: Ogg Vorbis"), std::string::npos) << info.out;
    ASSERT_EQ(Tool("wav decode " + P("v.wav") + " " + P("vd.wav")).status, 0) << Err();
    EXPECT_EQ(Samples(Read("vd.wav")).size(), source.size());

    // 8-bit PCM decodes to 16-bit levels.
    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("e.wav") + " --bits 8").status, 0) << Err();
    ASSERT_EQ(Tool("wav decode " + P("e.wav") + " " + P("ed.wav")).status, 0) << Err();
    std::vector<int16_t> eight = Samples(Read("ed.wav"));
    ASSERT_EQ(eight.size(), source.size());
    for (size_t i = 0; i < eight.size(); ++i) ASSERT_EQ(eight[i], (source[i] >> 8) << 8) << i;
}

TEST_F(DataVerbs, WavInfoFailsOnABadFile) {
    Write("bad.wav", "RIFF\x10\0\0\0WAVEjunk");
    EXPECT_EQ(Tool("wav info " + P("bad.wav")).status, 1);
    EXPECT_EQ(Tool("wav info " + P("missing.wav")).status, 1);
    EXPECT_EQ(Tool("wav decode " + P("bad.wav") + " " + P("out.wav")).status, 1);
}

// An Ogg WAV with a damaged page and cut short, as a copy that stopped
// leaves it: decode names the file cut short, as the program does (the cut
// is the whole story of what does not decode after it); nothing before the
// damaged page decodes, so nothing is written.
TEST_F(DataVerbs, WavDecodeOfDamagedOrPaddedVorbisData) {
    ASSERT_EQ(Tool("wav tone " + P("t.wav") + " --kind noise --seed 3 --ms 2000 --rate 44100 --channels 2").status, 0)
        << Err();
    ASSERT_EQ(Tool("wav encode " + P("t.wav") + " " + P("v.wav") + " --format vorbis").status, 0) << Err();
    const std::string whole = Read("v.wav");
    Write("page.wav", damaged_ogg::Cut(damaged_ogg::WithDamagedSoundPage(whole), 0.5));
    // Its header still reads; info prints it and calls the file damaged.
    EXPECT_EQ(Tool("wav info " + P("page.wav")).status, 1) << Err();
    EXPECT_NE(Err().find("damaged"), std::string::npos) << Err();
    EXPECT_EQ(Tool("wav decode " + P("page.wav") + " " + P("out.wav")).status, 1);
    EXPECT_NE(Err().find("page.wav is cut short"), std::string::npos) << Err();
    EXPECT_NE(Err().find("nothing of it decodes"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.wav"));
    // Zero bytes after the last page inside the "data" chunk (as a tool
    // that rounds a chunk up leaves them) lose nothing: it decodes whole.
    std::string padded = whole;
    const size_t data = padded.rfind("data");
    ASSERT_NE(data, std::string::npos);
    uint32_t size = 0;
    std::memcpy(&size, padded.data() + data + 4, 4);
    padded.insert(data + 8 + size, std::string(8, '\0'));
    size += 8;
    std::memcpy(padded.data() + data + 4, &size, 4);
    const uint32_t riff = static_cast<uint32_t>(padded.size() - 8);
    std::memcpy(padded.data() + 4, &riff, 4);
    Write("padded.wav", padded);
    ASSERT_EQ(Tool("wav decode " + P("v.wav") + " " + P("whole_out.wav")).status, 0) << Err();
    ASSERT_EQ(Tool("wav decode " + P("padded.wav") + " " + P("padded_out.wav")).status, 0) << Err();
    EXPECT_EQ(Read("padded_out.wav"), Read("whole_out.wav"));
    EXPECT_EQ(Tool("wav info " + P("padded.wav")).status, 0) << Err();
}

// A file cut short (as a copy that stopped leaves it) is played by the
// program as far as its data goes. decode and encode write that much, in
// every format alike, say on standard error that it is cut short, and exit
// with status 1.
TEST_F(DataVerbs, WavWritesWhatAFileCutShortHoldsAndSaysSo) {
    ASSERT_EQ(Tool("wav tone " + P("a.wav") + " --kind noise --seed 5 --ms 2000 --rate 22050 --channels 1").status, 0)
        << Err();
    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("i.wav") + " --format ima").status, 0) << Err();
    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("v.wav") + " --format vorbis").status, 0) << Err();
    for (const char* name : {"a.wav", "i.wav", "v.wav"}) {
        const std::string cut = std::string("cut_") + name;
        Write(cut, damaged_ogg::Cut(Read(name), 0.5));
        for (const char* verb : {"decode", "encode"}) {
            SCOPED_TRACE(std::string(verb) + " " + cut);
            std::filesystem::remove(dir_ / "out.wav");
            EXPECT_EQ(Tool(std::string("wav ") + verb + " " + P(cut) + " " + P("out.wav")).status, 1);
            EXPECT_NE(Err().find(cut + " is cut short"), std::string::npos) << Err();
            const size_t samples = Samples(Read("out.wav")).size();
            EXPECT_GT(samples, 22050u * 2 / 5);
            EXPECT_LT(samples, 22050u * 2 * 3 / 5);
        }
    }
    EXPECT_NE(Tool("wav --help").out.find("cut short is written as far as it decodes"), std::string::npos);
}

// A file cut short keeps its header, so the engine would play the little
// there is; info says the file is damaged, in each format.
TEST_F(DataVerbs, WavInfoCallsAFileCutShortDamaged) {
    ASSERT_EQ(Tool("wav tone " + P("a.wav") + " --ms 300").status, 0) << Err();
    ASSERT_EQ(Tool("wav encode " + P("a.wav") + " " + P("i.wav") + " --format ima").status, 0) << Err();
    for (const char* name : {"a.wav", "i.wav"}) {
        Write(std::string("cut_") + name, Read(name).substr(0, 100));
        ToolRun info = Tool("wav info " + P(std::string("cut_") + name));
        EXPECT_EQ(info.status, 1) << name;
        EXPECT_NE(Err().find("is damaged: cut short, 100 of the"), std::string::npos) << name << "\n" << Err();
    }
}

}  // namespace
