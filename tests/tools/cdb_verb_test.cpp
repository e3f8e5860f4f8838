// brumetool's cdb verb given what is no file.
#include "tools/verb_runner.h"

namespace {

using verbs_test::DataVerbs;
using verbs_test::ToolRun;
namespace fs = std::filesystem;

// A folder given where a file is read is told as such, not thrown.
TEST_F(DataVerbs, CdbGivenAFolderSaysItCannotBeRead) {
    fs::create_directories(dir_ / "folder");
    for (const std::string& args : {"cdb dump " + P("folder"), "cdb text " + P("folder"),
                                    "cdb build " + P("folder") + " " + P("out.cdbd")}) {
        SCOPED_TRACE(args);
        const ToolRun r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(Err().find("folder: cannot be read"), std::string::npos) << Err();
        EXPECT_FALSE(fs::exists(dir_ / "out.cdbd"));
    }
}

}  // namespace
