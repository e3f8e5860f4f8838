// brumetool: the authoring tool, one program with verbs.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/verbs.h"

static int Usage(FILE* out) {
    std::fprintf(out, "usage: brumetool VERB [ARGS...]\n\nverbs:\n");
    for (const BrumeToolVerb& v : BrumeToolVerbs()) std::fprintf(out, "  %-8s %s\n", v.name, v.summary);
    std::fprintf(out, "\nbrumetool VERB --help shows the usage of one verb.\n");
    // Help that was asked for is a success; the same text on stderr follows a mistake and gives 2.
    return out == stdout ? 0 : 2;
}

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    std::string verb = argv[1];
    if (verb == "--help" || verb == "-h" || verb == "help") return Usage(stdout);
    for (const BrumeToolVerb& v : BrumeToolVerbs()) {
        // Drops the program's name, so the verb finds its own name in argv[0]: "brumetool arc list
        // X" arrives with argc 3.
        if (verb == v.name) return v.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "brumetool: unknown verb '%s'\n", verb.c_str());
    return Usage(stderr);
}
