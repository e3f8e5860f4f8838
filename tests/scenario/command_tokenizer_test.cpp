// The "$" command-line tokenizer, the comma splitter and the folder-path
// normaliser.
#include <gtest/gtest.h>

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "support/scenario_fixture.h"

namespace {

using Tokenizer = ScenarioTest;
using Params = std::vector<std::string>;

// Each line is parsed into a fresh CommandLine, so the expected name and params also show what a
// failed parse had stored by then: $x a,"b keeps "a", while an over-long name leaves the name
// empty.
TEST_F(Tokenizer, CommandLines) {
    const std::string kana = SJIS("表");  // 95 5C: its trail byte is a backslash
    // A token may hold 1023 bytes. The name counts its "$": one plus 1022 passes, one plus 1023
    // fails.
    const std::string long_ok(1023, 'x');
    const std::string long_bad(1024, 'x');
    std::string many = "$many ";
    Params many_params;
    // The 1206-byte line passes, so the length limit applies to a token and not to the line. The
    // last comma adds no empty parameter, leaving 400.
    for (int i = 0; i < 400; ++i) {
        many += "ab,";
        many_params.push_back("ab");
    }
    // A closing quote ends its parameter, so a comma right after it ends another, empty one; a
    // blank there does not. A tab does not end the name.
    const struct {
        std::string text;
        HRESULT hr;
        std::string name;
        Params params;
    } cases[] = {
        {"$go", S_OK, "$go", {}},
        {"$go   ", S_OK, "$go", {}},
        {"$say a b, c", S_OK, "$say", {"a b", "c"}},
        {"$x \"a,b\",c", S_OK, "$x", {"a,b", "", "c"}},
        {"$x \"a,b\" c", S_OK, "$x", {"a,b", "c"}},
        {"$x x\\y", S_OK, "$x", {"x\\"}},
        {"$x x\\", S_OK, "$x", {"x\\"}},
        {"$x \"q\\\"t\"", S_OK, "$x", {"q\"t"}},
        {"$x ,a", S_OK, "$x", {"", "a"}},
        {"$x a,", S_OK, "$x", {"a"}},
        {"$x\tb c", S_OK, "$x\tb", {"c"}},
        {"$x " + kana + "," + kana, S_OK, "$x", {kana, kana}},
        {"$x \"" + kana + "\"", S_OK, "$x", {kana}},
        {"$x \"open", KEST_SC_E_FORMAT, "$x", {}},
        {"$x \"end\\", KEST_SC_E_FORMAT, "$x", {}},
        {"$x a\"b", KEST_SC_E_FORMAT, "$x", {}},
        {"$x a,\"b", KEST_SC_E_FORMAT, "$x", {"a"}},
        {"$x " + long_ok, S_OK, "$x", {long_ok}},
        {"$x " + long_bad, KEST_SC_E_FORMAT, "$x", {}},
        {"$" + long_ok.substr(1), S_OK, "$" + long_ok.substr(1), {}},
        {"$" + long_ok, KEST_SC_E_FORMAT, "", {}},
        {many, S_OK, "$many", many_params},
    };
    ref_ptr<KestScenario> player = NewPlayer();
    ref_ptr<KestMemStream> log(new KestMemStream());
    player->SetMessageOutput(log.get(), false);
    for (const auto& c : cases) {
        CommandLine out;
        // The log grows across cases, so only growth since this point belongs to the current one.
        const uint32_t logged = log->GetSize();
        EXPECT_EQ(player->ParseCommandLine(c.text.c_str(), out), c.hr) << c.text.substr(0, 40);
        EXPECT_EQ(out.name, c.name) << c.text.substr(0, 40);
        EXPECT_EQ(out.params, c.params) << c.text.substr(0, 40);
        // A format error is reported with the whole line.
        EXPECT_EQ(log->GetSize() > logged, FAILED(c.hr)) << c.text.substr(0, 40);
    }
    // A line without "$" or a null one gives E_FAIL, not the format error, and must leave the
    // caller's name alone.
    CommandLine untouched;
    untouched.name = "keep";
    EXPECT_EQ(player->ParseCommandLine("go", untouched), E_FAIL);
    EXPECT_EQ(player->ParseCommandLine(nullptr, untouched), E_FAIL);
    EXPECT_EQ(untouched.name, "keep");
}

TEST_F(Tokenizer, FormatErrorNamesTheLine) {
    ref_ptr<KestScenario> player = NewPlayer();
    ref_ptr<KestMemStream> log(new KestMemStream());
    player->SetMessageOutput(log.get(), false);
    CommandLine out;
    player->ParseCommandLine("$x \"open", out);
    // Comparing the whole stream also catches a second report or a lost line end.
    EXPECT_EQ(StreamText(log.get()), std::string(SJIS("書式エラー [")) + "$x \"open]\r\n");
}

TEST_F(Tokenizer, SplitAtCommasAndFolderPaths) {
    const std::string kana = SJIS("ソ");  // 83 5C
    // Unlike the tokenizer, the splitter keeps a last empty item and leading blanks: "a b, c"
    // gives " c".
    const struct {
        std::string text;
        std::list<std::string> items;
    } splits[] = {
        {"", {""}}, {",a,", {"", "a", ""}}, {"a b, c", {"a b", " c"}}, {kana + "," + kana, {kana, kana}},
    };
    for (const auto& c : splits) EXPECT_EQ(SplitAtCommas(c.text.c_str()), c.items) << c.text;
    // Null reads as empty text: one empty item, not an empty list.
    EXPECT_EQ(SplitAtCommas(nullptr), std::list<std::string>{""});

    // A slash is added only where no separator ends the path; empty stays empty, since "/" would
    // mean the root.
    const struct {
        const char* in;
        const char* out;
    } paths[] = {{"", ""}, {"data", "data/"}, {"data/", "data/"}, {"data\\", "data\\"}};
    for (const auto& c : paths) EXPECT_EQ(NormalizeFolderPath(c.in), c.out) << c.in;
}

}  // namespace
