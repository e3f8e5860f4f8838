// brumetool check and the program held together over a table of slips, the
// small changes an author leaves in a story: each is made in a fresh copy
// of the demo, the check is run on the copy, and the Release program plays
// the copy headless along a walk that reaches every page of the story (the
// typed command answered with too many words, with an unknown one, with
// "ﾋ ﾂｹﾙ" and, after the title again, with "ｶｴﾙ"). The faults are read from
// the check's report and from the program's log, each as what it names (a
// file, label, variable, column, table, or the table text's own words),
// with its table and row where the line gives them, and then:
// - every fault the program reports on its walk is in the check's report,
//   on the same row where both name one, unless the slip says why the
//   check cannot see it;
// - every fault in the check's report is reported by the program on its
//   walk (which names each once, where it first meets it), unless the slip
//   says why the walk cannot meet it;
// - the check fails exactly when its report holds a fault;
// - a slip that names a row has a fault there in both, and the demo and
//   the slips an editor may leave without harm have none in either, nor
//   an entry of the data tables the check calls unused.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/support/program_run.h"
#include "e2e/support/script.h"
#include "platform/text_codec.h"
#include "support/background_program.h"
#include "support/child_start.h"

namespace {

namespace fs = std::filesystem;

// How a slip changes one file of the copy. Texts are UTF-8 and written as
// the system's Shift-JIS.
enum class Op {
    kReplace,    // the first `from` becomes `to`; `from` must be there once
    kRemove,     // the file or folder is gone
    kCut,        // the file keeps its first `keep` bytes
    kWrite,      // the file holds `to` alone
    kPng,        // the file holds a PNG picture under its own name
    kUtf8,       // the table is written in UTF-8
    kBom,        // a UTF-8 byte order mark in front
    kLf,         // every line ended by LF alone
    kCrOnly,     // every line ended by CR alone
    kLeadByte,   // a byte that is not Shift-JIS in front of `from`
    kLastEnd,    // the file's last CR LF becomes `to`
};

struct Edit {
    Op op;
    const char* file;  // in the copy
    std::string from, to;
    size_t keep = 0;
};

Edit Replace(const char* file, std::string from, std::string to) { return {Op::kReplace, file, from, to}; }
Edit Remove(const char* file) { return {Op::kRemove, file, "", ""}; }
Edit Cut(const char* file, size_t keep) { return {Op::kCut, file, "", "", keep}; }
Edit Write(const char* file, std::string text) { return {Op::kWrite, file, "", text}; }
Edit Png(const char* file) { return {Op::kPng, file, "", ""}; }
Edit Utf8(const char* file) { return {Op::kUtf8, file, "", ""}; }
Edit Bom(const char* file) { return {Op::kBom, file, "", ""}; }
Edit Lf(const char* file) { return {Op::kLf, file, "", ""}; }
Edit CrOnly(const char* file) { return {Op::kCrOnly, file, "", ""}; }
Edit LeadByte(const char* file, std::string before) { return {Op::kLeadByte, file, before, ""}; }
Edit LastEnd(const char* file, std::string end) { return {Op::kLastEnd, file, "", end}; }

struct Slip {
    const char* name;
    std::vector<Edit> edits;
    // Why the walk cannot meet what the check reports; none: it meets all,
    // and the program names at least one fault on its walk.
    const char* unmet = nullptr;
    // Why the check cannot see what the program reports; none: it sees all,
    // and its report holds at least one fault.
    const char* unseen = nullptr;
    // "table(row)": the check and the program name the same fault there.
    // A slip whose faults are named on a row names one of them.
    const char* named = nullptr;
    // Why neither names a fault, though the slip is no edit an author
    // could leave without harm.
    const char* silent = nullptr;
    // Why the program names its faults in its log and on standard error
    // alone, in no message box; none: boxes are not looked at.
    const char* unboxed = nullptr;
};

// A slip neither the check nor the program finds fault with.
constexpr const char* kClean = "";

// A story whose tables do not all load is not played: the program ends
// after its logos.
const char kNotPlayed[] = "the program does not play a story whose tables do not all load, so the labels that the "
                          "tables left out hold are never looked for";

// What the gallery alone opens.
const char kGalleryOnly[] = "a thumbnail is shown by the gallery alone, which the walk does not open";

// A macro body's page is built from a call's arguments only as it plays.
const char kBuiltFromArguments[] = "the check does not build a macro body's pages from a call's arguments: of a "
                                   "body's rows it looks only at the names they give by themselves";

// The opening of the macro call on the lamp room's memory page.
const char kMemoryCall[] = "<macro label=m_memory param=\"\"5,#sep\"\">";

// The columns of the demo's scenario tables.
const char kScenarioHeader[] =
    "%line%,%seq%,%effect%,%music%,%voice%,%cg%,%bg%,%ov%,%st0_name%,%st0_face%,%st0_pos%,%st1_name%,%st1_face%,"
    "%st1_pos%,%st2_name%,%st2_face%,%st3_name%,%st3_face%,%truename%,%name%,%pageflag%,%text%,%comment%\r\n";

// A row of a scenario table that holds a command alone.
std::string CommandRow(const std::string& line, const std::string& command) {
    return line + "," + command + std::string(21, ',') + "\r\n";
}

// The opening's last row, a jump to the slope.
const char kOpeningToSlope[] = "7,$go slope";

// The slope's last row, a jump to the lighthouse.
const char kSlopeToLighthouse[] = "11,$go lighthouse";

// A menu in place of the slope's jump to the lighthouse, `items` its item
// rows.
std::string MenuToLighthouse(const std::string& items) {
    return CommandRow("11", "\"$menu_begin \"\"どうする？\"\"\"") + items + CommandRow("↓", "$menu_end") +
           "12,$go lighthouse";
}

// The opening's last rows: `before` in place of its jump to the slope, a
// macro body from line `line` whose jump goes to `nowhere`, a label not
// there, and the jump to the slope after it.
std::string BodyBeforeSlope(const std::string& before, int line, const std::string& nowhere) {
    return before + CommandRow(std::to_string(line), "#macro_begin") +
           CommandRow(std::to_string(line + 1), "$go " + nowhere) + CommandRow(std::to_string(line + 2), "#macro_end") +
           std::to_string(line + 3) + ",$go slope";
}

// After a comparison of %j% (0 in the walk) with 5, the rows of an if/else
// (`first` and `second`, "$true" or "$false", each with its one row on
// continuation rows), or of a pair of blocks on continuation rows.
std::string IfElse(const std::string& first, const std::string& first_row, const std::string& second,
                   const std::string& second_row) {
    return CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", first) + CommandRow("↓", first_row) +
           CommandRow("↓", second) + CommandRow("↓", second_row);
}
std::string BlockPair(const std::string& first, const std::string& first_row, const std::string& second,
                      const std::string& second_row) {
    return CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", first + "_begin") + CommandRow("↓", first_row) +
           CommandRow("↓", first + "_end") + CommandRow("↓", second + "_begin") + CommandRow("↓", second_row) +
           CommandRow("↓", second + "_end");
}

// The slope's jump to the lighthouse made an if/else whose groups both go
// there, a macro body under the small label fx after it, whose page shows
// the stand the macro's first argument names, and the lamp room's page
// macro made a call of that body with `name`.
std::vector<Edit> ArgumentBody(const std::string& name) {
    return {Replace("scenario/slope.csv", kSlopeToLighthouse,
                    CommandRow("11", "\"$cmp %j%,==,5\"") + CommandRow("↓", "$true") +
                        CommandRow("↓", "$go lighthouse") + CommandRow("↓", "$false") +
                        CommandRow("↓", "$go lighthouse") + CommandRow("13", "*fx") +
                        CommandRow("14", "#macro_begin") + "15,,,,,,,,<!arg1>,1" + std::string(11, ',') +
                        ",（回想）,\r\n" + CommandRow("16", "#macro_end") + "17,$return"),
            Replace("scenario/lighthouse.csv", kMemoryCall, "<macro label=slope.fx param=\"\"" + name + "\"\">")};
}

const std::vector<Slip>& SlipTable() {
    static const std::vector<Slip> slips = {
        {"the demo itself", {}},
        // Table texts an editor may leave that the program plays as meant.
        {"LF line ends",
         {Lf("scenario/opening.csv"), Lf("scenario/_bg.csv"), Lf("scenario/_project.csv")},
         nullptr,
         nullptr,
         kClean},
        {"a LF in a cell of a CR LF table",
         {Replace("scenario/ending.csv", "マッチを擦る。芯", "マッチを擦る。\n芯")},
         nullptr,
         nullptr,
         kClean},

        // Pictures named in page cells, through the data tables.
        {"a background gone", {Remove("pic/bg/bg02.pgx")}},
        {"a background cut short", {Cut("pic/bg/bg03.pgx", 100)}, nullptr, nullptr, "lighthouse(10)"},
        {"a background in another format", {Png("pic/bg/bg04.pgx")}, nullptr, nullptr, "lighthouse(15)"},
        {"a background misnamed in its table", {Replace("scenario/_bg.csv", "bg/bg05.pgx", "bg/bg5.pgx")}},
        // The program reads a picture by the reader its name's extension
        // names: a file under a name without one is there, and not read.
        {"a background named in its table without its extension",
         {Png("pic/bg/bg01"), Replace("scenario/_bg.csv", "bg/bg01.pgx", "bg/bg01")},
         nullptr,
         nullptr,
         "opening(2)"},
        {"a background no table defines",
         {Replace("scenario/opening.csv", "\">\",,,,2,,ナギ", "\">\",,,,7,,ナギ")},
         nullptr,
         nullptr,
         "opening(4)"},
        {"an event picture gone", {Remove("pic/cg/cg01.pgx")}},
        {"an event picture in another format", {Png("pic/cg/cg01.pgx")}, nullptr, nullptr, "ending(2)"},
        {"a thumbnail gone",
         {Remove("pic/cg/cg01_tn.pgx")},
         kGalleryOnly},
        {"a stand gone", {Remove("pic/st/mio.stx")}},
        {"a stand cut short", {Cut("pic/st/nagi.stx", 5000)}},
        {"a stand misnamed in its table", {Replace("scenario/_stand.csv", "st/mio.stx,dress", "st/mio2.stx,dress")}},
        {"a character no table defines",
         {Replace("scenario/slope.csv", "ミオ,3,,,,,,ミオ,ミオ,,「おはよう", "ミヲ,3,,,,,,ミオ,ミオ,,「おはよう")},
         nullptr,
         nullptr,
         "slope(2)"},
        {"a costume no table defines",
         {Replace("scenario/lighthouse.csv", "\"ミオ,apron\"", "\"ミオ,apronn\"")},
         nullptr,
         nullptr,
         "lighthouse(13)"},
        {"a face no table defines",
         {Replace("scenario/slope.csv", "ミオ,3,,,,,,ミオ,ミオ,,「おはよう", "ミオ,9,,,,,,ミオ,ミオ,,「おはよう")},
         nullptr,
         nullptr,
         "slope(2)"},
        {"an overlay gone", {Remove("pic/ov/frame.pgx")}},
        {"an overlay cut short", {Cut("pic/ov/frame.pgx", 20)}},
        {"an overlay misnamed in a page", {Replace("scenario/ending.csv", "\"ov/frame.pgx,0", "\"ov/frame2.pgx,0")}},
        {"the sepia overlay in another format", {Png("pic/sys/sep.pgx")}},
        {"the grey overlay gone", {Remove("pic/sys/mono.pgx")}},

        // Files named in effects.
        {"a picture rule gone", {Remove("pic/rule/noise.pgx")}},
        {"an alpha map gone", {Remove("pic/rule/wipe.amap")}},
        {"an alpha map cut short", {Cut("pic/rule/blinds.amap", 20)}},
        {"an alpha map in another format", {Png("pic/rule/circle.amap")}},
        {"a rule misnamed in an effect", {Replace("scenario/lighthouse.csv", "rule/circle.amap", "rule/circel.amap")}},
        {"a sound effect gone", {Remove("se/wind.wav")}},
        {"a looped sound cut short", {Cut("se/wave.wav", 100)}},
        {"a sound effect in another format", {Png("se/gull.wav")}},
        {"a sound effect misnamed in an effect", {Replace("scenario/slope.csv", "file=gull.wav", "file=gul.wav")}},

        // Sounds named in page cells.
        {"a voice gone", {Remove("voice/nagi_001.wav")}},
        {"a voice cut short", {Cut("voice/mio_003.wav", 100)}},
        {"a second speaker's voice misnamed",
         {Replace("scenario/slope.csv", "mio_002.wav＠nagi_002.wav", "mio_002.wav＠nagi_02.wav")}},
        {.name = "the voice of a replaced name gone",
         .edits = {Remove("voice/call_b.wav")},
         .silent = "with names replaced, a page whose replaced voice is gone plays its own voice, and the check "
                   "looks for the page's own voice alone"},
        {"music gone", {Remove("music/m02.wav")}},
        {"music cut short", {Cut("music/m03.wav", 100)}},
        {"music misnamed in its table", {Replace("scenario/_music.csv", "m03.wav", "m3.wav")}},
        {.name = "music no table defines",
         .edits = {Replace("scenario/opening.csv", "time=200>,1,", "time=200>,5,")},
         .silent = "a music number no table defines stops the music, as number 0 does: the program does not "
                   "report it and the check does not look at music numbers"},

        // The title's own files, which no table names.
        {"the text window's frame gone", {Remove("pic/parts/frame/textwin.pgx")}},
        {"the name plate cut short", {Cut("pic/parts/frame/namewin.pgx", 50)}},
        {"the title picture gone", {Remove("pic/parts/title/title.pgx")}},
        {"the title's prompt cut short", {Cut("pic/parts/title/hitanykey.pgx", 50)}},
        {"the logo gone", {Remove("pic/parts/title/rune.pgx")}},
        {"the window's small icon gone", {Remove("pic/sys/icon102.pgx")}},
        {"the caution screen in another format", {Png("pic/caution.pgx")}},
        {"a gaiji sheet gone", {Remove("pic/parts/gaiji/g.pgx")}},
        {"the title music gone", {Remove("music/m01.wav")}},
        {"the text tick cut short", {Cut("se/text.wav", 100)}},

        // Macro calls and bodies.
        {"a macro call's background argument no table defines",
         {Replace("scenario/lighthouse.csv", kMemoryCall, "<macro label=m_memory param=\"\"9,#sep\"\">")},
         nullptr,
         kBuiltFromArguments},
        {"a macro call's overlay argument a file that is gone",
         {Replace("scenario/lighthouse.csv", kMemoryCall, "<macro label=m_memory param=\"\"5,ov/fog.pgx\"\">")},
         nullptr,
         kBuiltFromArguments},
        {"a macro body's literal overlay gone",
         {Replace("scenario/macro.csv", "<!arg1>,<!arg2>", "<!arg1>,ov/fog.pgx")}},
        {"a macro body's literal rule gone",
         {Replace("scenario/macro.csv", "2,,,,,,<!arg1>",
                  "2,,\"<s_fade type=cross time=300 param=\"\"file=rule/fog.amap\"\">\",,,,<!arg1>")}},
        {"a macro body whose effect is an argument",
         {Replace("scenario/macro.csv", "1,&m_memory,", "0,#macro_begin,,,,,,,,,,,,,,,,,,,,,\r\n1,&m_memory,"),
          Replace("scenario/macro.csv", "2,,,,,,<!arg1>", "2,,<!arg3>,,,,<!arg1>"),
          Replace("scenario/macro.csv", "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n",
                  "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n4,#macro_end,,,,,,,,,,,,,,,,,,,,,\r\n"),
          Replace("scenario/lighthouse.csv", kMemoryCall,
                  "<macro label=m_memory param=\"\"5,#sep,<s_fade type=cross time=300>\"\">")},
         nullptr,
         nullptr,
         kClean},

        // Labels in every command and effect that names one.
        {"$go to a label that is not there",
         {Replace("scenario/opening.csv", "$go slope", "$go slopx")},
         nullptr,
         nullptr,
         "opening(7)"},
        {"$go to a table's label that is not there",
         {Replace("scenario/lighthouse.csv", "31,$go lighthouse.ask", "31,$go lighthouse.asc")},
         nullptr,
         nullptr,
         "lighthouse(31)"},
        {"$on_input_goto a label that is not there",
         {Replace("scenario/lighthouse.csv", "$on_input_goto ending_fog,", "$on_input_goto ending_fogg,")},
         nullptr,
         nullptr,
         "lighthouse(27)"},
        {"a macro label that is not there",
         {Replace("scenario/lighthouse.csv", "label=m_memory", "label=m_memori")},
         nullptr,
         nullptr,
         "lighthouse(13)"},
        {"a jump into a table _project does not list",
         {Write("scenario/attic.csv", kScenarioHeader + CommandRow("1", "@attic") + CommandRow("2", "$go slope")),
          Replace("scenario/opening.csv", kOpeningToSlope, "7,$go attic")},
         nullptr,
         nullptr,
         "opening(7)"},
        {"$gosub to a label that is no subroutine",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$gosub slope,back\"") + CommandRow("8", "*back") + "9,$go slope")},
         nullptr,
         nullptr,
         "opening(7)"},
        {"forwarding labels on the way to the next table",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "$go xx") + CommandRow("8", "@xx") + "9,$go slope"),
          Replace("scenario/slope.csv", kSlopeToLighthouse,
                  CommandRow("11", "$go yy") + CommandRow("12", "@yy") + "13,$go lighthouse")},
         nullptr,
         nullptr,
         kClean},
        {"$gosub to a label that is not there",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$gosub nowhere_g,back\"") + CommandRow("8", "*back") + "9,$go slope")},
         nullptr,
         nullptr,
         "opening(7)"},
        {"$gosub's return label that is not there",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$gosub m_memory,nowhere_r\"") + "8,$go slope")},
         nullptr,
         nullptr,
         "opening(7)"},
        {"a menu item's label that is not there",
         {Replace("scenario/slope.csv", kSlopeToLighthouse,
                  MenuToLighthouse(CommandRow("↓", "\"$menu_item 1,灯台へ,lighthousx\"")))},
         nullptr,
         nullptr,
         "slope(12)"},
        {"$return with a word after it",
         {Replace("scenario/macro.csv", "3,$return,", "3,$return now,")},
         nullptr,
         nullptr,
         "macro(3)"},
        {"a menu item's show variable no table defines",
         {Replace("scenario/slope.csv", kSlopeToLighthouse,
                  MenuToLighthouse(CommandRow("↓", "\"$menu_item 1,灯台へ,lighthouse\"") +
                                   CommandRow("↓", "\"$menu_item 2,帰る,ending_fog,%zz%\"")))},
         nullptr,
         nullptr,
         "slope(13)"},
        {"a table _project lists that is not there",
         {Replace("scenario/_project.csv", "slope,", "slopes,")},
         kNotPlayed},

        // Variables.
        {"no variable table", {Remove("scenario/_variable.csv")}, nullptr, nullptr, "lighthouse(26)"},
        {"a typed-input variable not defined",
         {Replace("scenario/_variable.csv", "%c%,local,0\r\n", "")},
         nullptr,
         nullptr,
         "lighthouse(26)"},
        {.name = "a variable no table defines in a page's text",
         .edits = {Replace("scenario/slope.csv", "10%%", "10%x%")},
         .silent = "a page's text is shown as written, \"%%\" as one '%': \"%x%\" is text there, never a variable"},

        // Table texts.
        {"a scenario table in UTF-8", {Utf8("scenario/opening.csv")}, nullptr, nullptr, "opening(0)"},
        {"a data table in UTF-8", {Utf8("scenario/_stand.csv")}, nullptr, nullptr, "_stand(0)"},
        {"a scenario table with a byte order mark", {Bom("scenario/slope.csv")}, nullptr, nullptr, "slope(0)"},
        {"a data table with a byte order mark", {Bom("scenario/_bg.csv")}, nullptr, nullptr, "_bg(0)"},
        {"a quote left open in a scenario table",
         {Replace("scenario/ending.csv", "\"hide: the picture alone, a wait a click ends\"",
                  "\"hide: the picture alone, a wait a click ends")},
         kNotPlayed,
         nullptr,
         "ending(3)"},
        {"a quote left open in a data table",
         {Replace("scenario/_bg.csv", "bg01.pgx,霧の町", "bg01.pgx,\"霧の町")},
         nullptr,
         nullptr,
         "_bg(1)"},
        {"a stray lead byte in a scenario table",
         {LeadByte("scenario/ending.csv", ",,マッチを擦る")},
         nullptr,
         nullptr,
         "ending(2)"},
        {"a stray lead byte in a data table", {LeadByte("scenario/_bg.csv", ",\r\n2,")}, nullptr, nullptr, "_bg(1)"},
        {"mixed line ends in a scenario table",
         {Lf("scenario/opening.csv"), Replace("scenario/opening.csv", "fade\n3,", "fade\r\n3,")},
         nullptr,
         nullptr,
         "opening(2)"},
        {"mixed line ends in the project table",
         {Lf("scenario/_project.csv"), Replace("scenario/_project.csv", "slope,\n", "slope,\r\n")},
         nullptr,
         nullptr,
         "_project(2)"},
        {"mixed line ends in a data table",
         {Lf("scenario/_variable.csv"), Replace("scenario/_variable.csv", "%j%,local,0\n", "%j%,local,0\r\n")},
         nullptr,
         nullptr,
         "_variable(1)"},
        {"a CR alone in a cell of a scenario table",
         {Replace("scenario/ending.csv", "マッチを擦る。芯", "マッチを擦る。\r芯")},
         kNotPlayed,
         nullptr,
         "ending(2)"},
        {"a CR alone in a cell of a data table",
         {Replace("scenario/_bg.csv", "霧の町", "霧の\r町")},
         nullptr,
         nullptr,
         "_bg(1)"},
        {"a CR-alone table with a LF in a cell",
         {CrOnly("scenario/ending.csv"), Replace("scenario/ending.csv", "マッチを擦る。芯", "マッチを擦る。\n芯")},
         nullptr,
         nullptr,
         kClean},
        {"pages on three lines in a CR LF table, more bare LFs than rows",
         {Replace("scenario/slope.csv", "をやってる」,", "をやってる」\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "おはよう！」,", "おはよう！」\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "なんですって」,", "なんですって」\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "ほうからだ。,", "ほうからだ。\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "地震か？」,", "地震か？」\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "消えています！」,", "消えています！」\n二行目\n三行目,"),
          Replace("scenario/slope.csv", "行ってみよう」,", "行ってみよう」\n二行目\n三行目,")},
         nullptr,
         nullptr,
         // Every row ends with CR LF: the LFs are text in the pages' cells.
         kClean},
        {"a two-line data table, its header ended by LF and its row by CR LF",
         {Lf("scenario/_cg.csv"), Replace("scenario/_cg.csv", ",灯った灯台,1.0\n", ",灯った灯台,1.0\r\n")},
         nullptr,
         nullptr,
         // A table of LF rows whose last row alone ends with CR LF.
         kClean},
        {"a CR LF data table with a row ended by LF",
         {Replace("scenario/_music.csv", "町の霧,霧の町\r\n", "町の霧,霧の町\n")},
         nullptr,
         nullptr,
         "_music(1)"},
        {"a lone CR ending a table's last row",
         {Replace("scenario/opening.csv", CommandRow("7", "$go slope"), "7,$go slope" + std::string(21, ',') + "\r")},
         nullptr,
         nullptr,
         // The CR ends the last row as a CR LF would.
         kClean},
        {"a misspelt column in a scenario table",
         {Replace("scenario/opening.csv", "%text%,%comment%", "%txet%,%comment%")},
         nullptr,
         nullptr,
         "opening(0)"},
        {"a misspelt column in a data table",
         {Replace("scenario/_bg.csv", "%info%", "%ifno%")},
         nullptr,
         nullptr,
         "_bg(0)"},
        {"a misspelt column in the variable table",
         {Replace("scenario/_variable.csv", "%default%", "%defualt%")},
         nullptr,
         nullptr,
         "_variable(0)"},

        // Missing and empty tables.
        {"a scenario table gone", {Remove("scenario/slope.csv")}},
        {"a scenario table empty", {Write("scenario/lighthouse.csv", "")}, nullptr, nullptr, "lighthouse(0)"},
        {"a data table gone", {Remove("scenario/_bg.csv")}, nullptr, nullptr, "lighthouse(10)"},
        {"a data table empty", {Write("scenario/_stand.csv", "")}, nullptr, nullptr, "lighthouse(11)"},
        {"a scenario table of its header alone",
         {Write("scenario/ending.csv", kScenarioHeader)},
         nullptr,
         nullptr,
         "lighthouse(26)"},
        {"a data table of its header alone",
         {Write("scenario/_bg.csv", "%no%,%filename%,%info%,%defzoom%\r\n")},
         nullptr,
         nullptr,
         "lighthouse(10)"},

        // Archives and data folders.
        {"a data folder gone", {Remove("se")}},
        {"the settings' picture folder gone", {Replace("config.cfg", "pic=pic", "pic=nothere")}, kGalleryOnly},
        {"the settings' voice folder gone", {Replace("config.cfg", "voice=voice", "voice=nothere")}},
        {"an archive of the settings' list gone", {Replace("config.cfg", "music=music", "music=music.arc")}},
        {"the extra archive gone", {Remove("extra.arc")}},
        {"an extra archive of add= gone", {Replace("config.cfg", "add=extra.arc", "add=extra.arc,missing.arc")}},

        // The last row of a CR LF table ended by a LF alone, as a shell
        // appends one: it ends that row as a CR LF would.
        {"a CR LF data table's last row ended by LF", {LastEnd("scenario/_bg.csv", "\n")}, nullptr, nullptr, kClean},
        {"a CR LF data table ended by an empty LF line",
         {LastEnd("scenario/_bg.csv", "\r\n\n")},
         nullptr,
         nullptr,
         kClean},
        {"the project table's last row ended by LF", {LastEnd("scenario/_project.csv", "\n")}, nullptr, nullptr, kClean},
        // A row pasted with CR LF into a LF table is named where it is.
        {"a LF scenario table with its row 3 ended by CR LF",
         {Lf("scenario/opening.csv"), Replace("scenario/opening.csv", "ruby\"\n4,", "ruby\"\r\n4,")},
         nullptr,
         nullptr,
         "opening(3)"},
        // So is a header alone ended by CR LF; a last row alone ended by CR
        // LF, as a Windows tool appends one, ends that row.
        {"a LF scenario table with its header ended by CR LF",
         {Lf("scenario/opening.csv"), Replace("scenario/opening.csv", "%comment%\n", "%comment%\r\n")},
         nullptr,
         nullptr,
         "opening(0)"},
        {"a LF scenario table with its last row ended by CR LF",
         {Lf("scenario/opening.csv"),
          Replace("scenario/opening.csv", kOpeningToSlope + std::string(21, ',') + "\n",
                  kOpeningToSlope + std::string(21, ',') + "\r\n")},
         nullptr,
         nullptr,
         kClean},

        // Rings without a page, menus refused and calls without arguments:
        // named in the same words on the same row.
        {"a ring without a page through a refused jump",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "@ring") + CommandRow("8", "$go nosuch") + "9,$go ring")},
         nullptr,
         nullptr,
         "opening(9)"},
        // A round of five reports on every pass, longer than the fold of
        // the last few reports sees: each written a few times, not a pass.
        {"a ring without a page through five refused jumps",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "@ring") + CommandRow("8", "$go n1") + CommandRow("9", "$go n2") +
                      CommandRow("10", "$go n3") + CommandRow("11", "$go n4") + CommandRow("12", "$go n5") +
                      "13,$go ring")},
         nullptr,
         nullptr,
         "opening(13)"},
        {"a ring without a page through the return label of a call to a big label",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "@ring") + CommandRow("8", "\"$gosub slope,back\"") + CommandRow("9", "*back") +
                      "10,$go ring")},
         nullptr,
         nullptr,
         "opening(10)"},
        {"a menu refused on its item's own row, the item's label not there",
         {Replace("scenario/slope.csv", kSlopeToLighthouse,
                  CommandRow("11", "\"$menu_begin \"\"どうする？\"\"\"") +
                      CommandRow("12", "\"$menu_item 1,灯台へ,lighthousx\"") + CommandRow("13", "$menu_end") +
                      "14,$go lighthouse")},
         nullptr,
         nullptr,
         // Named once; the item's label is never gone to.
         "slope(11)"},
        {"a macro body called by $gosub, which passes no arguments",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$gosub m_memory,back\"") + CommandRow("8", "*back") + "9,$go slope")},
         nullptr,
         "the program also names the picture the missing argument leaves in the body's page as it shows it, where "
         "no row is known; the check builds no page from arguments",
         "opening(7)"},
        {"a macro body called by $gosub from inside a macro, whose arguments are there",
         {Replace("scenario/macro.csv", "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n",
                  "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n" + CommandRow("20", "&m_helper") +
                      CommandRow("21", "\"$gosub m_memory,h_back\"") + CommandRow("22", "*h_back") +
                      CommandRow("23", "$return")),
          Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$macro m_helper,back7,1,#sep\"") + CommandRow("8", "*back7") + "9,$go slope")},
         nullptr,
         nullptr,
         kClean},
        {"a macro body the run falls into",
         {Replace("scenario/opening.csv", kOpeningToSlope, BodyBeforeSlope("", 7, "nowhere_m"))},
         nullptr,
         nullptr,
         "opening(8)"},
        // A body the run enters only through a macro call, with its
        // arguments, and one past the story's end: no run falls into them.
        {"a macro body right under its subroutine label, entered by a page's macro",
         {Replace("scenario/macro.csv", "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n",
                  "3,$return,,,,,,,,,,,,,,,,,,,,,\r\n" + CommandRow("4", "&m_test") + CommandRow("5", "#macro_begin") +
                      "6,,<!arg3>,,,,<!arg1>" + std::string(15, ',') + "（回想）,\r\n" +
                      CommandRow("7", "#macro_end") + CommandRow("8", "$return")),
          Replace("scenario/opening.csv", "5,,<se file=wind.wav vol=-300>,",
                  "5,,\"<macro label=m_test param=\"\"3,#sep,<se file=wind.wav vol=-300>,ミオ\"\">\",")},
         nullptr,
         nullptr,
         kClean},
        // The request the row above posts ends the run at the
        // $request_proc: nothing turns requests off in the story.
        {"a macro body after the story's last request",
         {Replace("scenario/ending.csv", "10,$request_proc,,,,,,,,,,,,,,,,,,,,,\r\n",
                  "10,$request_proc,,,,,,,,,,,,,,,,,,,,,\r\n" + CommandRow("10", "#macro_begin") +
                      CommandRow("10", "$go nowhere_req") + CommandRow("10", "#macro_end"))},
         nullptr,
         nullptr,
         kClean},
        // The ways a run may take past a row that branches: the body under
        // each is named on its row by both.
        {"a macro body under a jump on a condition's row that a false flag skips",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", "$true") +
                                      CommandRow("↓", "$go slope"),
                                  8, "nowhere_i"))},
         nullptr,
         nullptr,
         "opening(11)"},
        {"a macro body under a menu choice's label",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(CommandRow("7", "\"$menu_begin \"\"どうする？\"\"\"") +
                                      CommandRow("↓", "\"$menu_item 1,坂へ,ch1\"") + CommandRow("↓", "$menu_end") +
                                      CommandRow("8", "*ch1"),
                                  9, "nowhere_mc"))},
         nullptr,
         nullptr,
         "opening(12)"},
        {"a macro body after $request_proc with no request pending",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(CommandRow("7", "$request_proc"), 8, "nowhere_rp"))},
         nullptr,
         nullptr,
         "opening(9)"},
        {"a macro body after a block on continuation rows that a false flag skips",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", "$true_begin") +
                                      CommandRow("↓", "$go slope") + CommandRow("↓", "$true_end"),
                                  8, "nowhere_b"))},
         nullptr,
         nullptr,
         "opening(12)"},
        // The flag that leaves the first group of an if/else, or the first
        // block of a pair, takes the run into the second: with both
        // jumping, no run comes past the pair.
        {"a macro body past an if/else whose groups both jump",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(IfElse("$true", "$go lighthouse", "$false", "$go slope"), 8, "nowhere_ie"))},
         nullptr,
         nullptr,
         kClean},
        {"a macro body past an if/else with $false first whose groups both jump",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(IfElse("$false", "$go slope", "$true", "$go lighthouse"), 8, "nowhere_ie"))},
         nullptr,
         nullptr,
         kClean},
        {"a macro body past a block pair whose blocks both jump",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(BlockPair("$true", "$go lighthouse", "$false", "$go slope"), 8, "nowhere_bp"))},
         nullptr,
         nullptr,
         kClean},
        {"a macro body past a block pair with $false_begin first whose blocks both jump",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(BlockPair("$false", "$go slope", "$true", "$go lighthouse"), 8, "nowhere_bp"))},
         nullptr,
         nullptr,
         kClean},
        // The flag the first group leaves is kept across a label and a
        // value command that writes another variable; and a request that
        // comes back, posted while requests are off, leaves the one that
        // ends the run pending.
        {"a macro body past an if/else whose groups both jump, a label and a value command between them",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  BodyBeforeSlope(CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", "$true") +
                                      CommandRow("↓", "$go lighthouse") + CommandRow("8", "*mid") +
                                      CommandRow("9", "\"$fset %c%,1\"") + CommandRow("10", "$false") +
                                      CommandRow("↓", "$go slope"),
                                  11, "nowhere_kl"))},
         nullptr,
         nullptr,
         kClean},
        {"a macro body after the story's last request, with one that comes back posted while requests are off",
         {Replace("scenario/ending.csv", "9,$request return,,,,,,,,,,,,,,,,,,,,,\r\n10,$request_proc,,,,,,,,,,,,,,,,,,,,,\r\n",
                  CommandRow("9", "$request_enable") + CommandRow("9", "$request return") +
                      CommandRow("9", "$request_disable") + CommandRow("9", "$request mute") +
                      CommandRow("10", "$request_proc") + CommandRow("10", "#macro_begin") +
                      CommandRow("10", "$go nowhere_rq") + CommandRow("10", "#macro_end"))},
         nullptr,
         nullptr,
         kClean},
        // Requests turned off and on again in the opening are on across
        // the pages that follow: the ending's last request ends the story
        // before its rows run onto the subroutine's label after them.
        {"a subroutine's label after the story's last request, requests turned off and on in the opening",
         {Replace("scenario/opening.csv", "6,$f3_logic_main",
                  CommandRow("6", "$request_disable") + CommandRow("6", "$request_enable") + "6,$f3_logic_main"),
          Replace("scenario/ending.csv", "15,$request_proc,,,,,,,,,,,,,,,,,,,,,\r\n",
                  CommandRow("15", "$request_proc") + CommandRow("16", "&m_end") + CommandRow("17", "$return"))},
         nullptr,
         nullptr,
         kClean},
        // A body only a page's macro plays, with the stand's name it
        // passes, under an if/else whose groups both jump.
        {"a macro body past an if/else, its stand named by the argument a page's macro passes",
         ArgumentBody("ナギ"),
         nullptr,
         nullptr,
         kClean},
        {"a macro body past an if/else, its stand named by an argument no table defines",
         ArgumentBody("ナギX"),
         nullptr,
         kBuiltFromArguments},
        // Skipped with a false flag across rows that are not continuation
        // rows, each named, up to the table's end, where the story ends.
        {"a $true_begin block on numbered rows of its own",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("8", "$true_begin") +
                      CommandRow("9", "$go slope") + CommandRow("10", "$true_end") + "11,$go slope")},
         nullptr,
         nullptr,
         "opening(8)"},
        // A big label's rows that run onto a subroutine's label end the run
        // there, the story with it: named on the label's row.
        {"a false flag's skip onto a subroutine's label",
         {Replace("scenario/opening.csv", kOpeningToSlope,
                  CommandRow("7", "\"$cmp %j%,==,5\"") + CommandRow("↓", "$true") + CommandRow("↓", "$go slope") +
                      CommandRow("8", "&m_tf") + "9,$return")},
         nullptr,
         nullptr,
         "opening(10)"},
        // A macro body's commands take nothing from the call's arguments:
        // checked as the lamp room's page macro plays them.
        {"a $true_begin block on rows of its own in a macro body a page's macro plays",
         {Replace("scenario/macro.csv", "3,$return,",
                  CommandRow("3", "#macro_begin") + CommandRow("4", "\"$cmp %j%,==,5\"") +
                      CommandRow("5", "$true_begin") + CommandRow("6", "#inside") + CommandRow("↓", "$true_end") +
                      CommandRow("7", "#macro_end") + "8,$return,")},
         nullptr,
         nullptr,
         "macro(5)"},
        // Header cells with blanks around a column's name, which name no
        // column; number cells that hold no number, read as 0.
        {"a column name with a space after it in a scenario table",
         {Replace("scenario/opening.csv", "%text%,%comment%", "%text% ,%comment%")},
         nullptr,
         nullptr,
         "opening(0)"},
        {"a column name with a space before it in a scenario table",
         {Replace("scenario/slope.csv", ",%voice%,", ", %voice%,")},
         nullptr,
         nullptr,
         "slope(0)"},
        {"a column name with a space after it in a data table",
         {Replace("scenario/_bg.csv", "%defzoom%", "%defzoom% ")},
         nullptr,
         nullptr,
         "_bg(0)"},
        {"a full-width digit in a page's background",
         {Replace("scenario/opening.csv", "\">\",,,,2,,ナギ", "\">\",,,,２,,ナギ")},
         nullptr,
         nullptr,
         "opening(4)"},
        {"a word in a page's background zoom",
         {Replace("scenario/ending.csv", "\"4,-200,-150,1.5\"", "\"4,-200,-150,大\"")},
         nullptr,
         nullptr,
         "ending(5)"},
        {"a full-width number in a page's overlay opacity",
         {Replace("scenario/ending.csv", "\"ov/frame.pgx,0,0,200\"", "\"ov/frame.pgx,0,0,２００\"")},
         nullptr,
         nullptr,
         "ending(6)"},
        {"a page's overlay opacity as a fraction",
         {Replace("scenario/ending.csv", "\"ov/frame.pgx,0,0,200\"", "\"ov/frame.pgx,0,0,0.5\"")},
         nullptr,
         nullptr,
         "ending(6)"},
        {"a page's overlay opacity past 255",
         {Replace("scenario/ending.csv", "\"ov/frame.pgx,0,0,200\"", "\"ov/frame.pgx,0,0,256\"")},
         nullptr,
         nullptr,
         "ending(6)"},
        {"a page's overlay opacity below 0",
         {Replace("scenario/ending.csv", "\"ov/frame.pgx,0,0,200\"", "\"ov/frame.pgx,0,0,-1\"")},
         nullptr,
         nullptr,
         "ending(6)"},
        {"a page's overlay opacity written 1.0, read as 1",
         {Replace("scenario/opening.csv", "\">\",,,,2,,ナギ", "\">\",,,,2,\"ov/frame.pgx,0,0,1.0\",ナギ")},
         nullptr,
         nullptr,
         "opening(4)"},
        {"a page's overlay opacity as a percentage",
         {Replace("scenario/opening.csv", "\">\",,,,2,,ナギ", "\">\",,,,2,\"ov/frame.pgx,0,0,80%\",ナギ")},
         nullptr,
         nullptr,
         "opening(4)"},
        {"a stand's opacity as a fraction",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,,", "nagi_001.wav,,,,ナギ,1,\"0,0,0.5\",")},
         nullptr,
         nullptr,
         "opening(3)"},
        // A third field the reading never reaches: past an empty field, or
        // past a comma typed with the input method on.
        {"a stand's opacity past an empty x",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,,", "nagi_001.wav,,,,ナギ,1,\",,128\",")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a stand's opacity past an empty y",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,,", "nagi_001.wav,,,,ナギ,1,\"0,,128\",")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a stand's opacity after a full-width comma",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,,", "nagi_001.wav,,,,ナギ,1,\"0,0，128\",")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a page's overlay opacity after a full-width comma",
         {Replace("scenario/ending.csv", "\"ov/frame.pgx,0,0,200\"", "\"ov/frame.pgx,0,0，200\"")},
         nullptr,
         nullptr,
         "ending(6)"},
        {"a space before a page's background number",
         {Replace("scenario/opening.csv", "\">\",,,,2,,ナギ", "\">\",,,, 2,,ナギ")},
         nullptr,
         nullptr,
         // The page shows background 2, which the check then calls used.
         kClean},
        {"a full-width digit in a page's event picture",
         {Replace("scenario/ending.csv", "time=1500>,,,1,", "time=1500>,,,１,")},
         nullptr,
         nullptr,
         "ending(2)"},
        {"a full-width digit in a page's music",
         {Replace("scenario/opening.csv", "time=200>,1,", "time=200>,１,")},
         nullptr,
         nullptr,
         "opening(2)"},
        {"a word in a page's voice volume",
         {Replace("scenario/opening.csv", ",nagi_001.wav,", ",\"nagi_001.wav,大きく\",")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a full-width digit in a stand's face",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,", "nagi_001.wav,,,,ナギ,１,")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a word in a stand's position",
         {Replace("scenario/opening.csv", "nagi_001.wav,,,,ナギ,1,,", "nagi_001.wav,,,,ナギ,1,左,")},
         nullptr,
         nullptr,
         "opening(3)"},
        {"a full-width number in the music table's volume",
         {Replace("scenario/_music.csv", "m03.wav,-300,", "m03.wav,－３００,")},
         nullptr,
         nullptr,
         "_music(2)"},
        {"a full-width digit in the variable table's default",
         {Replace("scenario/_variable.csv", "%j%,local,0", "%j%,local,０")},
         nullptr,
         nullptr,
         "_variable(1)"},
        {"a full-width digit in a background's default zoom",
         {Replace("scenario/_bg.csv", "4,bg/bg04.pgx,夜明けの海,", "4,bg/bg04.pgx,夜明けの海,１.５")},
         nullptr,
         nullptr,
         "_bg(4)"},
        {"a word in an event picture's default zoom",
         {Replace("scenario/_cg.csv", ",灯った灯台,1.0", ",灯った灯台,大")},
         nullptr,
         nullptr,
         "_cg(1)"},
        {"a full-width digit in the music table's start position",
         {Replace("scenario/_music.csv", "m03.wav,-300,0,", "m03.wav,-300,０,")},
         nullptr,
         nullptr,
         "_music(2)"},
        {"a full-width digit in a stand's face cell",
         {Replace("scenario/_stand.csv", ",,,scarf,@,@,@", ",,,scarf,@,２,@")},
         nullptr,
         nullptr,
         "_stand(3)"},
        // The stand table reads its face columns by their place: a label
        // over one names nothing, a column after the range is unknown.
        {"a label over the stand table's middle face column",
         {Replace("scenario/_stand.csv", "%fb%,,%fe%", "%fb%,%f2%,%fe%")},
         nullptr,
         nullptr,
         kClean},
        {"a column the stand table does not know after its face columns",
         {Replace("scenario/_stand.csv", "%fb%,,%fe%", "%fb%,,%fe%,%memo%")},
         nullptr,
         nullptr,
         "_stand(0)"},
        // Header cells typed with the input method on, in full-width
        // characters, which name no column.
        {"a column name with full-width percent signs in a scenario table",
         {Replace("scenario/opening.csv", "%text%,%comment%", "％text％,%comment%")},
         nullptr,
         nullptr,
         "opening(0)"},
        {"a column name in full-width characters in a data table",
         {Replace("scenario/_music.csv", "%title%", "％ｔｉｔｌｅ％")},
         nullptr,
         nullptr,
         "_music(0)"},
        // A column named twice in a first row: the later is read, and
        // every row loses the earlier.
        {"a column named twice in a scenario table",
         {Replace("scenario/opening.csv", "%text%,%comment%", "%text%,%text%")},
         nullptr,
         nullptr,
         "opening(0)"},
        {"a column named twice in a data table",
         {Replace("scenario/_bg.csv", "%defzoom%", "%info%")},
         nullptr,
         nullptr,
         "_bg(0)"},
        // The place names are read as the backgrounds' file names, which
        // name no picture.
        {"a data table's column written as another it holds",
         {Replace("scenario/_bg.csv", "%info%", "%filename%")},
         nullptr,
         nullptr,
         "_bg(0)"},
        // A data table's rows keyed by no whole number are left out: a
        // comment an author keeps says nothing, any other is named.
        {"comment rows at the top of a data table",
         {Replace("scenario/_bg.csv", "%defzoom%\r\n", "%defzoom%\r\n#背景の一覧,,,\r\n//背景,,,\r\n")},
         nullptr,
         nullptr,
         kClean},
        {.name = "a data row keyed by a full-width number",
         .edits = {Replace("scenario/_bg.csv", "螺旋階段,\r\n", "螺旋階段,\r\n２,bg/bg02.pgx,x,\r\n")},
         .named = "_bg(7)",
         .unboxed = "a row left out is no question for the reader, who could do nothing about it at every start"},
    };
    return slips;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const fs::path& p, const std::string& bytes) {
    fs::remove(p);  // a hard link to the build's file is not written through
    std::ofstream(p, std::ios::binary) << bytes;
}

// One fault: the names it gives (files without their data folder, tables
// without their extension, labels, variables, columns, quoted names), or
// when it gives none its own words; with its table and row when known.
struct Fault {
    std::set<std::string> names;
    bool after_refusal = false;  // a table not loaded as one before it was refused
    std::string text;
    std::string table;
    int row = -1;
    std::string line;  // as said
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

std::string NormalName(std::string name) {
    name = Lower(name);
    std::replace(name.begin(), name.end(), '\\', '/');
    static const std::regex folder("^(\\./)?(pic|se|voice|music|scenario|score)/");
    name = std::regex_replace(name, folder, "");
    static const std::regex table_file("\\.(csv|bcs)$");
    return std::regex_replace(name, table_file, "");
}

bool StartsWith(const std::string& s, const std::string& head) { return s.rfind(head, 0) == 0; }

// Reads a line's position prefix "[table(row):line] " or "[table(row)] ",
// leaving the rest.
void TakePosition(std::string& text, Fault& f) {
    static const std::regex position("^\\[([^\\[\\]()]+)\\((\\d+)\\)(:\\d+)?\\] ?");
    std::smatch m;
    if (!std::regex_search(text, m, position)) return;
    f.table = Lower(m[1].str());
    f.row = std::stoi(m[2].str());
    text = m.suffix().str();
}

Fault MakeFault(const std::string& line, std::string text) {
    Fault f;
    f.line = line;
    TakePosition(text, f);
    static const std::regex file("[A-Za-z0-9_./\\\\-]+\\.(pgx|png|jpe?g|bmp|amap|stx|wav|ogg|csv|bcs|arc|cfg)\\b",
                                 std::regex::icase);
    static const std::regex variable("%[A-Za-z0-9_]+%");
    static const std::regex label("\\(([A-Za-z_][A-Za-z0-9_.]*)\\)");
    static const std::regex quoted("\"([^\"]+)\"");
    for (std::sregex_iterator it(text.begin(), text.end(), file), end; it != end; ++it)
        f.names.insert(NormalName((*it)[0].str()));
    for (std::sregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it)
        f.names.insert(Lower((*it)[0].str()));
    for (std::sregex_iterator it(text.begin(), text.end(), label), end; it != end; ++it)
        f.names.insert(Lower((*it)[1].str()));
    for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it)
        f.names.insert(NormalName((*it)[1].str()));
    // A file a page names that is not there or does not load, and a
    // picture the program could not load: named whatever the name ends in.
    static const std::regex page_file("ファイルが(存在しない|読み込めない):(.+)$");
    static const std::regex not_loaded("\\[PictureNotLoaded:([^\\]]+)\\]");
    std::smatch m;
    if (std::regex_search(text, m, page_file)) f.names.insert(NormalName(m[2].str()));
    if (std::regex_search(text, m, not_loaded)) f.names.insert(NormalName(m[1].str()));
    while (!text.empty() && (text.back() == ';' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
    f.text = text;
    // A fault of a table's text names the table. One that names nothing
    // above gives what it names (an id, a number) after a colon, in words
    // the check and the program share; without them, it names its table.
    if (StartsWith(text, "the table ") && !f.table.empty()) f.names.insert(NormalName(f.table));
    if (f.names.empty() && text.find(':') != std::string::npos) f.names.insert(text);
    if (f.names.empty() && !f.table.empty()) f.names.insert(NormalName(f.table));
    return f;
}

// The lines of a text, their line ends taken off.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

// A line the program says of its own run rather than of the story, or
// one that sums up the lines before it. A wait on the way out named on a
// busy machine ("waiting for … (1 s so far)") is of the run too.
bool IsRunNote(const std::string& text) {
    return text.find("終了してもよろしいですか") != std::string::npos ||
           (text.find("waiting for ") != std::string::npos && text.find(" s so far)") != std::string::npos) ||
           text.find("running without the one-at-a-time lock") != std::string::npos ||
           text.find("(see above)") != std::string::npos;
}

// The program's words for the tables after a refused one, which the check
// names one by one.
const char kTablesAfterARefusal[] = "listed after it in _project are not loaded";

// What the program reports as it plays: its system log, each line once,
// a line that came again many times without the note of how many.
std::vector<Fault> ProgramFaults(const std::string& log) {
    std::vector<Fault> faults;
    std::set<std::string> seen;
    static const std::regex folded(" \\(came [0-9]+ more times; the repeats are not written\\)$");
    for (std::string line : Lines(log)) {
        line = std::regex_replace(line, folded, "");
        if (IsRunNote(line) || !seen.insert(line).second) continue;
        std::string text = line;
        for (const char* head : {"[エラー] ", "brume: "})
            if (StartsWith(text, head)) text = text.substr(std::string(head).size());
        faults.push_back(MakeFault(line, text));
    }
    return faults;
}

// What the check's report holds (UTF-8): every line but the section
// titles, the row headers and the entries no page uses.
std::vector<Fault> CheckFaults(const std::string& report) {
    std::vector<Fault> faults;
    for (const std::string& line : Lines(report)) {
        if (StartsWith(line, "§") || StartsWith(line, "■") || StartsWith(line, "[ファイル未使用]")) continue;
        std::string text = line;
        // "[kind]:" in front of a fault of the data files and tables, and
        // of what the program reported while the check ran.
        static const std::regex kind("^\\[(ファイルが存在しない|テーブル読み込みエラー|テーブルが存在しない|テーブル未読み込み|エラー報告)\\]:");
        std::smatch m;
        Fault named;
        if (std::regex_search(text, m, kind)) {
            const std::string k = m[1].str();
            text = m.suffix().str();
            if (k == "テーブルが存在しない" || k == "テーブル未読み込み") {
                Fault f = MakeFault(line, "");
                f.names.insert(NormalName(text));
                f.table = NormalName(text);
                f.text = text;
                f.after_refusal = k == "テーブル未読み込み";
                faults.push_back(f);
                continue;
            }
            if (k == "テーブル読み込みエラー") {
                // "table:what the loader said", or a data table's note.
                static const std::regex table_said("^([A-Za-z0-9_]+):");
                if (std::regex_search(text, m, table_said)) {
                    named.table = NormalName(m[1].str());
                    text = m.suffix().str();
                }
            }
            if (k == "エラー報告" && StartsWith(text, "brume: ")) text = text.substr(7);
            if (k == "ファイルが存在しない") {
                // "kind entry:file:info": the file, whatever its name ends in.
                static const std::regex file_said("^[A-Za-z]+ [^:]*:([^:]+):");
                if (std::regex_search(text, m, file_said)) named.names.insert(NormalName(m[1].str()));
            }
        }
        Fault f = MakeFault(line, text);
        if (f.table.empty()) f.table = named.table;
        if (!named.names.empty()) f.names = named.names;
        faults.push_back(f);
    }
    return faults;
}

// What the loader said while the check could not load the project.
std::vector<Fault> LoaderFaults(const std::string& said) {
    std::vector<Fault> faults;
    for (const std::string& line : Lines(said))
        if (StartsWith(line, "[エラー] ")) faults.push_back(MakeFault(line, line.substr(std::string("[エラー] ").size())));
    return faults;
}

// The same fault: a name in common (or, naming none, the same words), on
// the same table and row where both say them (with `rows`; the program
// names a fault once, on the first row that meets it).
bool SameFault(const Fault& a, const Fault& b, bool rows) {
    if (a.after_refusal || b.after_refusal) {
        const Fault& said = a.after_refusal ? b : a;
        return said.text.find(kTablesAfterARefusal) != std::string::npos;
    }
    bool named = false;
    for (const std::string& n : a.names)
        if (b.names.count(n)) named = true;
    if (a.names.empty() && b.names.empty()) named = a.text == b.text;
    if (!named) return false;
    if (!rows) return true;
    if (!a.table.empty() && !b.table.empty() && a.table != b.table) return false;
    if (a.row >= 0 && b.row >= 0 && a.row != b.row) return false;
    return true;
}

// The rows, as "table(row)", where the check and the program name the
// same fault.
std::set<std::string> RowsNamedByBoth(const std::vector<Fault>& reported, const std::vector<Fault>& said) {
    std::set<std::string> rows;
    for (const Fault& r : reported)
        for (const Fault& f : said)
            if (r.row >= 0 && f.row >= 0 && r.table == f.table && SameFault(f, r, true))
                rows.insert(r.table + "(" + std::to_string(r.row) + ")");
    return rows;
}

std::string Listed(const std::vector<Fault>& faults) {
    std::string out;
    for (const Fault& f : faults) out += "    " + f.line + "\n";
    return out.empty() ? "    (none)\n" : out;
}

// The walk, on the hand clock at 40 ms a frame. A click every third frame
// reads every page on (a click at the typed command's prompt does
// nothing); R held as the title starts the story selects romaji for the
// typed command. Each answer is typed well after its prompt is up.
std::string Walk() {
    e2e::Script s(40);
    auto at = [&](int frame) -> e2e::Script& { return s.At(frame * 40); };
    auto clicks = [&](int from, int to) {
        for (int frame = from; frame < to; frame += 3) at(frame).Click(400, 300);
    };
    auto answer = [&](int frame, const char* words) {
        at(frame).Type(words);
        at(frame + 30).Tap("Return");
    };
    at(255).Key("R", true);
    at(260).Tap("Return");
    at(270).Key("R", false);
    clicks(290, 1390);
    answer(1400, "A I U");  // three words: nothing happens
    clicks(1440, 1600);
    answer(1610, "KA");  // an unknown word: the hint
    clicks(1650, 1800);
    answer(1810, "HI TUKERU");  // the ending of the light, then the title
    clicks(1850, 3390);         // the title and the story again
    answer(3400, "KAERU");      // the ending of the fog, read on by itself
    at(3800).Close();
    return s.Text();
}

// Runs `argv` in `dir` with the environment the walk needs, its standard
// output and error into files there; its exit status, -1 when it had to be
// killed.
int RunIn(const fs::path& dir, std::vector<std::string> argv, const char* out_name, double seconds) {
    testproc::ChildStart child;
    child.argv = std::move(argv);
    child.folder = dir.string();
    child.out_file = (dir / (std::string(out_name) + ".out")).string();
    child.err_file = (dir / (std::string(out_name) + ".err")).string();
    child.env = {{"SDL_VIDEODRIVER", "dummy"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"BRUME_SCRIPT", (dir / "walk.txt").string()},
                 {"BRUME_RUNTIME_DIR", (dir / "run").string()}};
    const pid_t pid = child.Spawn();
    if (pid < 0) return -1;
    const int status = testdisplay::WaitOrKill(pid, seconds * e2e::kProgramTimeScale);
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// The demo's data copied from the program's folder: files hard-linked
// where the file system allows (an edit replaces a file, never writes
// into it), the settings file its own.
void CopyDemo(const fs::path& to) {
    const fs::path built = e2e::ProgramDir();
    fs::create_directories(to);
    for (const char* folder : {"scenario", "pic", "se", "voice", "music", "module"}) {
        for (const auto& e : fs::recursive_directory_iterator(built / folder)) {
            const fs::path target = to / folder / fs::relative(e.path(), built / folder);
            if (e.is_directory()) fs::create_directories(target);
            else {
                fs::create_directories(target.parent_path());
                e2e::LinkOrCopy(e.path(), target);
            }
        }
    }
    for (const char* file : {"brume", "extra.arc"}) e2e::LinkOrCopy(built / file, to / file);
    fs::copy_file(fs::path(BRUME_TEST_DATA) / ".." / ".." / ".." / "demo" / "config.cfg", to / "config.cfg");
    for (const char* folder : {"save", "savestream", "run"}) fs::create_directories(to / folder);
}

void Apply(const fs::path& copy, const Edit& e) {
    const fs::path file = copy / e.file;
    SCOPED_TRACE(e.file);
    std::string bytes = e.op == Op::kRemove || e.op == Op::kWrite ? std::string() : ReadFile(file);
    switch (e.op) {
        case Op::kReplace: {
            const std::string from = platform::Utf8ToSjis(e.from);
            const size_t at = bytes.find(from);
            ASSERT_NE(at, std::string::npos) << e.from;
            ASSERT_EQ(bytes.find(from, at + 1), std::string::npos) << e.from << " is there more than once";
            bytes.replace(at, from.size(), platform::Utf8ToSjis(e.to));
            break;
        }
        case Op::kRemove: fs::remove_all(file); return;
        case Op::kCut: bytes.resize(std::min(bytes.size(), e.keep)); break;
        case Op::kWrite: bytes = platform::Utf8ToSjis(e.to); break;
        case Op::kPng: bytes = ReadFile(e2e::ProgramDir() / "demo_rule_sources" / "wipe.png"); break;
        case Op::kUtf8: bytes = platform::SjisToUtf8(bytes); break;
        case Op::kBom: bytes = "\xEF\xBB\xBF" + bytes; break;
        case Op::kLf: std::erase(bytes, '\r'); break;
        case Op::kCrOnly:
            std::erase(bytes, '\r');
            std::replace(bytes.begin(), bytes.end(), '\n', '\r');
            break;
        case Op::kLeadByte: {
            const size_t at = bytes.find(platform::Utf8ToSjis(e.from));
            ASSERT_NE(at, std::string::npos) << e.from;
            bytes.insert(at, "\x94");
            break;
        }
        case Op::kLastEnd: {
            ASSERT_TRUE(bytes.ends_with("\r\n"));
            bytes.replace(bytes.size() - 2, 2, e.to);
            break;
        }
    }
    ASSERT_FALSE(bytes.empty() && e.op != Op::kWrite) << "an edit left nothing";
    WriteFile(file, bytes);
}

// The demo's table of effect macros.
const char kMacroTable[] = "macro";

// The slips run in shards, side by side as tests of their own.
constexpr int kShards = 8;

class Slips : public ::testing::TestWithParam<int> {};

TEST_P(Slips, TheCheckAndTheProgramReportTheSameFaults) {
    // The walks are played by the Release program: under the sanitizers
    // each would take minutes.
    const char* release = std::getenv("BRUME_PROGRAM_DIR");
    if (!release || !*release) GTEST_SKIP() << "run against the Release program only";
    const fs::path root = fs::temp_directory_path() / ("brume_slips_" + std::to_string(::getpid()) + "_" + std::to_string(GetParam()));
    const std::string walk = Walk();
    const std::vector<Slip>& slips = SlipTable();
    for (size_t i = size_t(GetParam()); i < slips.size(); i += kShards) {
        const Slip& slip = slips[i];
        SCOPED_TRACE(slip.name);
        const fs::path copy = root / std::to_string(i);
        fs::remove_all(copy);
        CopyDemo(copy);
        for (const Edit& e : slip.edits) Apply(copy, e);
        if (HasFatalFailure()) return;
        std::ofstream(copy / "walk.txt") << walk;

        const int checked = RunIn(copy, {(e2e::ProgramDir() / "brumetool").string(), "check", "."}, "check", 120);
        ASSERT_GE(checked, 0) << "the check did not end";
        // A project the check cannot load leaves no report: what the loader
        // said is on its standard error.
        const std::vector<Fault> reported =
            fs::exists(copy / "debug.txt") ? CheckFaults(platform::SjisToUtf8(ReadFile(copy / "debug.txt")))
                                           : LoaderFaults(ReadFile(copy / "check.err"));
        // A hang guard only: a story that goes round without a page plays
        // the walk's frames 4096 rows each, some 40 s of processor, and on a
        // busy machine four times that and more.
        const int played = RunIn(copy, {(copy / "brume").string()}, "brume", 600);
        ASSERT_GE(played, 0) << "the program did not end\n" << ReadFile(copy / "brume.err");
        const std::vector<Fault> said = ProgramFaults(ReadFile(copy / "log_system.txt"));
        const std::string both = "the check's report:\n" + Listed(reported) + "the program's log:\n" + Listed(said) +
                                 "the check's standard error:\n" + ReadFile(copy / "check.err");

        // A fault the program meets first on a macro body's page, as a
        // call's arguments build it, is named there; the check names it on
        // the pages that give it themselves.
        std::vector<const Fault*> unseen;
        for (const Fault& f : said)
            if (std::none_of(reported.begin(), reported.end(),
                             [&](const Fault& r) { return SameFault(f, r, f.table != kMacroTable); }))
                unseen.push_back(&f);
        if (!slip.unseen) {
            for (const Fault* f : unseen)
                ADD_FAILURE() << "the program reports what the check does not: " << f->line << "\n" << both;
        } else {
            EXPECT_FALSE(unseen.empty()) << "the check sees every fault, though the slip says: " << slip.unseen;
        }
        std::vector<const Fault*> unmet;
        for (const Fault& r : reported)
            if (std::none_of(said.begin(), said.end(), [&](const Fault& f) { return SameFault(f, r, false); }))
                unmet.push_back(&r);
        if (!slip.unmet) {
            for (const Fault* r : unmet)
                ADD_FAILURE() << "the check reports what the program does not on its walk: " << r->line << "\n"
                              << both;
        } else {
            EXPECT_FALSE(unmet.empty()) << "the walk meets every fault, though the slip says: " << slip.unmet;
        }
        EXPECT_EQ(checked, reported.empty() ? 0 : 1) << both;
        if (slip.edits.empty() || slip.named == kClean) {
            EXPECT_TRUE(reported.empty() && said.empty()) << both;
            // Every entry of the demo's tables is shown by a page, and
            // stays so through an edit that does no harm.
            if (fs::exists(copy / "debug.txt")) {
                const std::string report = platform::SjisToUtf8(ReadFile(copy / "debug.txt"));
                EXPECT_EQ(report.find("[ファイル未使用]"), std::string::npos)
                    << "the check lists an entry the pages show as unused\n"
                    << report;
            }
        } else if (slip.silent) {
            EXPECT_TRUE(reported.empty() && said.empty())
                << "a fault is named, though the slip says: " << slip.silent << "\n"
                << both;
        } else {
            // Silence on both sides would pass every comparison above.
            if (!slip.unseen) {
                EXPECT_FALSE(reported.empty()) << "the check names no fault\n" << both;
            }
            if (!slip.unmet) {
                EXPECT_FALSE(said.empty()) << "the program names no fault on its walk\n" << both;
            }
            const std::set<std::string> rows = RowsNamedByBoth(reported, said);
            if (!slip.named) {
                EXPECT_TRUE(rows.empty()) << "the slip names no row, though both name a fault at " << *rows.begin()
                                          << "\n"
                                          << both;
            } else {
                EXPECT_TRUE(rows.count(Lower(slip.named)))
                    << "the check and the program do not name the same fault at " << slip.named << "\n"
                    << both;
            }
        }
        if (slip.unboxed) {
            // A box is written to the log with its caption in front.
            const std::string err = ReadFile(copy / "brume.err");
            for (const Fault& f : said) {
                EXPECT_FALSE(StartsWith(f.line, "[エラー] ")) << "a box, though the slip says: " << slip.unboxed
                                                            << "\n"
                                                            << both;
                EXPECT_NE(err.find(f.line + "\n"), std::string::npos) << f.line << " is not on standard error\n"
                                                                      << err;
            }
        }
        if (!HasFailure()) fs::remove_all(copy);
    }
    if (!HasFailure()) fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(Shards, Slips, ::testing::Range(0, kShards));

}  // namespace
