// Every verb of brumetool, and every sub-verb its usage names, answers
// --help with its usage on stdout and status 0, never reading "--help" as
// a file name. The verbs come from the tool's own listing, so a new verb is
// covered without a change here.
#include "tools/verb_runner.h"

#include <cctype>
#include <set>
#include <sstream>

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;

// The verb names of `brumetool --help`: the indented lines after "verbs:".
std::vector<std::string> ListedVerbs(const std::string& listing) {
    std::vector<std::string> verbs;
    std::istringstream in(listing);
    std::string line;
    bool inList = false;
    while (std::getline(in, line)) {
        if (line == "verbs:") {
            inList = true;
        } else if (inList && line.rfind("  ", 0) == 0) {
            std::istringstream words(line);
            std::string name;
            words >> name;
            verbs.push_back(name);
        } else if (inList) {
            break;
        }
    }
    return verbs;
}

// The lower-case words that follow "brumetool VERB " in a usage text: the
// sub-verbs (placeholders are upper case, options start with '-').
std::set<std::string> SubVerbs(const std::string& usage, const std::string& verb) {
    std::set<std::string> subs;
    const std::string lead = "brumetool " + verb + " ";
    for (size_t at = usage.find(lead); at != std::string::npos; at = usage.find(lead, at + 1)) {
        size_t b = at + lead.size(), e = b;
        while (e < usage.size() && std::islower(static_cast<unsigned char>(usage[e]))) ++e;
        if (e > b && (e == usage.size() || usage[e] == ' ' || usage[e] == '\n')) subs.insert(usage.substr(b, e - b));
    }
    return subs;
}

TEST_F(DataVerbs, EveryVerbAndSubVerbAnswersHelp) {
    ToolRun all = Tool("--help");
    ASSERT_EQ(all.status, 0);
    const std::vector<std::string> verbs = ListedVerbs(all.out);
    ASSERT_GE(verbs.size(), 10u) << all.out;
    size_t subCount = 0;
    for (const std::string& verb : verbs) {
        ToolRun r = Tool(verb + " --help");
        EXPECT_EQ(r.status, 0) << verb << ": " << Err();
        EXPECT_NE(r.out.find("usage: brumetool " + verb), std::string::npos) << verb;
        for (const std::string& sub : SubVerbs(r.out, verb)) {
            ++subCount;
            const std::string args = verb + " " + sub + " --help";
            ToolRun s = Tool(args);
            EXPECT_EQ(s.status, 0) << args << ": " << Err();
            EXPECT_NE(s.out.find("usage: brumetool " + verb), std::string::npos) << args;
            EXPECT_EQ(Err(), "") << args;
        }
    }
    // The listing and the usages were read: cdb, arc, wav... have sub-verbs.
    EXPECT_GE(subCount, 8u);
}

}  // namespace
