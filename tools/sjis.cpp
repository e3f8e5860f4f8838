// brumetool sjis: text written in UTF-8 (the demo's tables) as the Shift-JIS
// the engine reads.
#include <cstdio>
#include <string>

#include "platform/text_codec.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

const char kUsage[] =
    "usage: brumetool sjis IN.txt OUT.txt\n"
    "\n"
    "Writes the UTF-8 text of IN as Shift-JIS (code page 932) to OUT, byte for\n"
    "byte otherwise (line ends are kept; a leading byte order mark is dropped).\n"
    "A character code page 932 lacks is refused with its line number, and\n"
    "nothing is written.\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

int RunSjis(int argc, char** argv) {
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc != 3) return brumetool::UsageError(kUsage, "sjis takes IN and OUT");
    brumetool::RegistryScope registry;  // the file streams
    std::string text;
    if (!brumetool::ReadWholeFile(argv[1], text)) return brumetool::DataError("sjis", "%s: cannot be read", argv[1]);
    // Editors that save UTF-8 may begin it with a byte order mark; a table
    // beginning with one would not read.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::string out;
    out.reserve(text.size());
    size_t line_start = 0;
    int line = 1;
    // Line by line, so that a character that does not survive the round
    // trip is named by its line.
    while (line_start < text.size()) {
        size_t end = text.find('\n', line_start);
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string_view piece(text.data() + line_start, end - line_start);
        const std::string sjis = platform::Utf8ToSjis(piece);
        if (platform::SjisToUtf8(sjis) != piece)
            return brumetool::DataError("sjis", "%s:%d: not UTF-8, or a character code page 932 lacks", argv[1], line);
        out += sjis;
        line_start = end;
        ++line;
    }
    std::string why;
    if (!brumetool::WriteOutFile(argv[2], out, &why))
        return brumetool::DataError("sjis", "%s: cannot be written: %s", argv[2], why.c_str());
    return 0;
}

}  // namespace

BRUMETOOL_VERB(sjis, "sjis", "write UTF-8 text as Shift-JIS, refusing what code page 932 lacks", RunSjis);
