// Verbs of brumetool. Each verb's source file adds itself with
// BRUMETOOL_VERB; run gets argv with the verb name first and returns the
// exit status: 0 done, 1 bad data, 2 bad usage.
#pragma once
#include <vector>

struct BrumeToolVerb {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

std::vector<BrumeToolVerb>& BrumeToolVerbs();

struct BrumeToolVerbRegistrar {
    BrumeToolVerbRegistrar(const char* name, const char* summary, int (*run)(int, char**)) {
        BrumeToolVerbs().push_back({name, summary, run});
    }
};

#define BRUMETOOL_VERB(id, name, summary, fn) static const BrumeToolVerbRegistrar brumetool_verb_##id(name, summary, fn)
