// brumetool cdb: configuration-database files ("CDBD") to text and back.
#include <cstdio>
#include <cstring>
#include <string>

#include "core/interface_mng.h"
#include "platform/text_codec.h"
#include "store/cdb_text.h"
#include "tools/data_io.h"
#include "tools/verbs.h"

namespace {

const char kHelp[] =
    "usage: brumetool cdb dump [--sjis] FILE.cdbd      the engine's indented dump (UTF-8, or\n"
    "                                                  Shift-JIS as written with --sjis)\n"
    "       brumetool cdb text FILE.cdbd [OUT.txt]     the lossless text form (to stdout without OUT)\n"
    "       brumetool cdb build IN.txt OUT.cdbd        a CDBD file from the lossless text form\n"
    "\n"
    "The dump loses types and does not escape texts; use text/build to edit files.\n"
    "A file built, turned into text and built again is byte-identical.\n"
    "\n"
    "Lossless text form (UTF-8; names and texts are stored as Shift-JIS):\n"
    "  # comment                 comment and blank lines are ignored\n"
    "  + \"name\"                  a node; the first line is the stored node itself\n"
    "        long \"n\" -5          its values, indented six spaces per level\n"
    "        longs \"n\" 1 2 3      long array (zero or more items)\n"
    "        string \"n\" \"text\"\n"
    "        strings \"n\" \"a\" \"b\" string array (zero or more items)\n"
    "        binary \"n\" 01ab      bytes in hex (spaces allowed; nothing for none)\n"
    "        + \"child\"            a child node, six spaces deeper than its parent\n"
    "Quoted texts escape \\\" \\\\ \\n \\r \\t, and \\xHH gives one raw byte (for bytes\n"
    "that are no Shift-JIS character). Names may not hold / or \\ outside a\n"
    "two-byte character; child nodes need a name.\n"
    "\n"
    "Exit status: 0 done, 1 bad data, 2 bad usage.\n";

// A folder or an unreadable file is told as such, never thrown.
bool ReadFile(const char* path, std::string& out) { return brumetool::ReadWholeFile(path, out); }

// On failure the reason is the system's.
bool WriteFile(const char* path, const std::string& bytes, std::string& reason) {
    return brumetool::WriteOutFile(path, bytes, &reason);
}

// Errors in files and data end here with status 1, unlike wrong arguments, which go to Usage and
// give 2.
int Fail(const char* path, const std::string& why) {
    std::fprintf(stderr, "brumetool cdb: %s: %s\n", path, why.c_str());
    return 1;
}

// For wrong arguments only; a request for help prints the same text to stdout and returns 0.
int Usage() {
    std::fputs(kHelp, stderr);
    return 2;
}

// Each verb reads its whole input into in, converts it to out and writes only after that has
// worked, so input that does not convert leaves an existing output file as it was.
int RunCdb(int argc, char** argv) {
    if (brumetool::WantsHelp(argc, argv)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    // Every verb needs at least a file after its name. This also makes argv[2] valid for the tests
    // below.
    if (argc < 3) return Usage();
    // A local of the whole function, so that it outlives the conversions in all three branches.
    KestInterfaceMng registry;  // values' buffers are made by class id
    const std::string verb = argv[1];
    std::string in, out, error;
    if (verb == "dump") {
        bool sjis = false;
        int at = 2;
        if (!std::strcmp(argv[at], "--sjis")) {
            sjis = true;
            ++at;
        }
        // The file must be the last argument. Without --sjis, at is 2 and argc must be 3; with it,
        // 3 and 4. A lone "dump --sjis" has at 3 and argc 3, and is refused before argv[at] is
        // read.
        if (at + 1 != argc) return Usage();
        if (!ReadFile(argv[at], in)) return Fail(argv[at], "cannot be read");
        if (!CdbFileToDump(in, out, error)) return Fail(argv[at], error);
        // The dump is made in Shift-JIS, so the option means leaving the bytes as they are.
        if (!sjis) out = platform::SjisToUtf8(out);
        // Written by length, so a zero byte in the text would not cut the output short.
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (verb == "text") {
        if (argc != 3 && argc != 4) return Usage();
        if (!ReadFile(argv[2], in)) return Fail(argv[2], "cannot be read");
        if (!CdbFileToText(in, out, error)) return Fail(argv[2], error);
        // The fourth argument is the optional OUT; without it the text goes to stdout and nothing
        // else is printed there.
        if (argc == 4) {
            std::string why;
            if (!WriteFile(argv[3], out, why)) return Fail(argv[3], "cannot be written: " + why);
        } else {
            std::fwrite(out.data(), 1, out.size(), stdout);
        }
        return 0;
    }
    if (verb == "build") {
        // OUT is required here: build has no stdout form, unlike text.
        if (argc != 4) return Usage();
        if (!ReadFile(argv[2], in)) return Fail(argv[2], "cannot be read");
        if (!CdbTextToFile(in, out, error)) return Fail(argv[2], error);
        std::string why;
        if (!WriteFile(argv[3], out, why)) return Fail(argv[3], "cannot be written: " + why);
        return 0;
    }
    // Reached when the verb is none of the three.
    return Usage();
}

}  // namespace

BRUMETOOL_VERB(cdb, "cdb", "configuration-database files: dump, text form, build", RunCdb);
