// brumetool's amap verb: grey pictures written as the engine's alpha maps
// and read back by them, and the archive verb's alias member that extra
// archives are mounted by.
#include <cstring>
#include <vector>

#include "core/class_ids.h"
#include "core/instance_mng.h"
#include "core/interface_mng.h"
#include "display/alpha_map.h"
#include "platform/png_file.h"
#include "store/archive.h"
#include "store/stream.h"
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// Runs the amap and arc verbs on files in a scratch folder, then reads the results through the
// engine's own alpha map, archive and stream classes, so the tool's output is judged by the code
// that will load it. The fixture brings the interface manager up after the base set-up and
// releases it before the base tear-down, so NewById works within a test body. Tool runs a command,
// Err holds what that last run wrote on standard error, and status 1 marks refused data where 2
// marks bad usage.
class EngineVerbs : public DataVerbs {
protected:
    void SetUp() override {
        DataVerbs::SetUp();
        ASSERT_TRUE(SUCCEEDED(CreateInterfaceManager()));
    }
    void TearDown() override {
        ReleaseInterfaceManager();
        DataVerbs::TearDown();
    }
    // Opens a scratch file as an engine stream. The pointer is empty when the file does not open,
    // so callers assert on it before handing it on.
    ref_ptr<IGStream> OpenRead(const std::string& rel) {
        ref_ptr<KestFileStream> f(new KestFileStream());
        if (!f->OpenResolved((dir_ / rel).string(), "rb", nullptr)) return {};
        return ref_ptr<IGStream>(f.get());
    }
};

TEST_F(EngineVerbs, AmapHoldsTheGreyLevelsTheEngineReadsBack) {
    // At 300 wide the ramp passes every level and wraps: x = 255 holds 255, x = 256 holds 0 and x
    // = 299 holds 43.
    const int w = 300, h = 2;  // a ramp over every level and a second row of the reverse
    std::vector<uint32_t> px(size_t(w) * h);
    for (int x = 0; x < w; ++x) {
        const uint32_t g = uint32_t(x % 256);
        // The multiplication copies the level into red, green and blue, so 0x10 gives 0x101010, a
        // true grey.
        px[size_t(x)] = 0xFF000000u | g * 0x010101u;
        px[size_t(w + x)] = 0x40000000u | (255 - g) * 0x010101u;  // alpha is not used
    }
    ASSERT_TRUE(platform::SavePng((dir_ / "rule.png").string(), w, h, px.data(), w, true));
    ToolRun made = Tool("amap make " + P("rule.png") + " " + P("rule.amap"));
    ASSERT_EQ(made.status, 0) << Err();
    EXPECT_EQ(Read("rule.amap").substr(0, 4), "AMAP");

    ref_ptr<IGAlphaMap> map = NewById<IGAlphaMap>(CLSID_KestAlphaMap);
    ref_ptr<IGStream> in = OpenRead("rule.amap");
    ASSERT_TRUE(in);
    ASSERT_EQ(map->Load(in.get()), S_OK);
    ASSERT_EQ(map->GetSize()->cx, w);
    ASSERT_EQ(map->GetSize()->cy, h);
    for (int x = 0; x < w; ++x) {
        ASSERT_EQ(map->GetBits()[x], x % 256) << x;
        // The second row is reached by the map's pitch, not by w, since a row in memory may be
        // longer than the picture is wide.
        ASSERT_EQ(map->GetBits()[map->GetPitch() + x], 255 - x % 256) << x;
    }

    // Shown again as a PNG, and the same bytes from the same picture.
    ASSERT_EQ(Tool("amap png " + P("rule.amap") + " " + P("back.png")).status, 0) << Err();
    const std::string png = Read("back.png");
    platform::PngImage back(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(back.Ok());
    std::vector<uint32_t> seen(size_t(w) * h);
    ASSERT_TRUE(back.Read(seen.data(), size_t(w)));
    // Both are white: x = 255 of the first row, and x = 0 of the second, where 255 - 0 = 255. The
    // latter went in with alpha 0x40 and must come back opaque.
    EXPECT_EQ(seen[255], 0xFFFFFFFFu);
    EXPECT_EQ(seen[size_t(w)], 0xFFFFFFFFu);
    ASSERT_EQ(Tool("amap make " + P("rule.png") + " " + P("again.amap")).status, 0);
    EXPECT_EQ(Read("again.amap"), Read("rule.amap"));
}

TEST_F(EngineVerbs, AmapRefusesColourDamageAndBadUsage) {
    // The second pixel is off grey by one step of blue, so even the smallest colour difference has
    // to be refused, and no output file may be left behind.
    std::vector<uint32_t> px = {0xFF101010u, 0xFF101011u};
    ASSERT_TRUE(platform::SavePng((dir_ / "colour.png").string(), 2, 1, px.data(), 2, false));
    EXPECT_EQ(Tool("amap make " + P("colour.png") + " " + P("o.amap")).status, 1);
    EXPECT_NE(Err().find("pixel (1, 0) is #101011, not grey"), std::string::npos) << Err();
    EXPECT_FALSE(std::filesystem::exists(dir_ / "o.amap"));

    Write("junk.png", "not a png");
    EXPECT_EQ(Tool("amap make " + P("junk.png") + " " + P("o.amap")).status, 1);
    EXPECT_EQ(Tool("amap make " + P("missing.png") + " " + P("o.amap")).status, 1);

    px = {0xFF000000u, 0xFFFFFFFFu};
    ASSERT_TRUE(platform::SavePng((dir_ / "grey.png").string(), 2, 1, px.data(), 2, false));
    ASSERT_EQ(Tool("amap make " + P("grey.png") + " " + P("g.amap")).status, 0) << Err();
    // The picture is good here and the folder of the output is absent: a failed write is status 1
    // too, not a usage error.
    EXPECT_EQ(Tool("amap make " + P("grey.png") + " " + P("no/such/dir/g.amap")).status, 1);
    const std::string file = Read("g.amap");
    // One byte short is the least damage a cut can do, so the length must be checked exactly.
    Write("cut.amap", file.substr(0, file.size() - 1));
    EXPECT_EQ(Tool("amap png " + P("cut.amap") + " " + P("o.png")).status, 1);
    EXPECT_NE(Err().find("not a valid AMAP file"), std::string::npos) << Err();

    EXPECT_EQ(Tool("amap").status, 2);
    EXPECT_EQ(Tool("amap make " + P("grey.png")).status, 2);
    // The argument count is right, so only the unknown word can cause the status 2.
    EXPECT_EQ(Tool("amap frob a b").status, 2);
    ToolRun help = Tool("amap --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("usage: brumetool amap"), std::string::npos);
}

TEST_F(EngineVerbs, ArcAliasIsTheMountNameAlone) {
    Write("extra/v_a.wav", "wave");
    ToolRun pack = Tool("arc pack --alias voice " + P("extra") + " " + P("extra.arc"));
    ASSERT_EQ(pack.status, 0) << Err();
    // The folder holds one file; the second entry is the alias member that the option adds.
    EXPECT_NE(pack.out.find("2 entries"), std::string::npos) << pack.out;

    ref_ptr<IGStream> file = OpenRead("extra.arc");
    ASSERT_TRUE(file);
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    ASSERT_EQ(archive->Open(file.get()), S_OK);
    ref_ptr<IGStream> alias;
    ASSERT_EQ(archive->OpenEntry("alias", alias.out_ptr()), S_OK);
    ASSERT_TRUE(alias);
    // Sized from the stream, so a stray line end would make six bytes and fail the comparison
    // below.
    std::string text(alias->GetSize(), '\0');
    ASSERT_EQ(alias->Read(text.data(), uint32_t(text.size())), text.size());
    EXPECT_EQ(text, "voice");  // no line end: the whole member names the mount
    ref_ptr<IGStream> member;
    EXPECT_EQ(archive->OpenEntry("v_a.wav", member.out_ptr()), S_OK);

    // A folder that holds its own alias file, and an empty alias, are refused.
    Write("twice/alias", "music");
    EXPECT_EQ(Tool("arc pack --alias voice " + P("twice") + " " + P("t.arc")).status, 1);
    EXPECT_NE(Err().find("already holds a file named alias"), std::string::npos) << Err();
    // The quotes pass an empty name as an argument of its own. That is refused as data with 1,
    // while the next call lacks the archive path and gets 2.
    EXPECT_EQ(Tool("arc pack --alias '' " + P("extra") + " " + P("e.arc")).status, 1);
    EXPECT_EQ(Tool("arc pack --alias voice " + P("extra")).status, 2);
}

}  // namespace
