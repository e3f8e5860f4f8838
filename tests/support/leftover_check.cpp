// Every test program runs with a temp folder and a home of its own (the
// programs it starts too), made fresh under the real temp folder; a run
// whose tests passed but left a file in either fails, naming the files. A
// failed run keeps them for a look.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

class OwnTempAndHome : public ::testing::Environment {
public:
    void SetUp() override {
        // A program a test starts again (a death test's) runs in the folders
        // of the first, which checks them.
        if (std::getenv(kMark)) return;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "brume_run_XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return;  // then the tests run on the real ones
        root_ = pattern;
        // Open to other users as the real ones are: some tests run a part as
        // an unprivileged user.
        if (::chmod(root_.c_str(), 0755) != 0 || ::mkdir((root_ / "tmp").c_str(), 0700) != 0 ||
            ::chmod((root_ / "tmp").c_str(), 01777) != 0 || ::mkdir((root_ / "home").c_str(), 0755) != 0) {
            testfs::RemoveTree(root_);
            root_.clear();
            return;
        }
        ::setenv(kMark, root_.c_str(), 1);
        ::setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        // Caches, settings and data go under the home (a mesa shader cache,
        // a trash folder) unless a test names another place.
        for (const char* name : {"XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }

    void TearDown() override {
        if (root_.empty()) return;
        std::string left;
        for (const char* sub : {"tmp", "home"}) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(root_ / sub, ec))
                left += std::string("\n  ") + sub + "/" + e.path().filename().string();
        }
        if (!left.empty() && !::testing::UnitTest::GetInstance()->Passed()) {
            std::fprintf(stderr, "the failed run's temp folder and home are kept in %s\n", root_.c_str());
            return;
        }
        EXPECT_TRUE(left.empty()) << "passing tests left files in the temp folder or the home:" << left;
        testfs::RemoveTree(root_);
    }

private:
    static constexpr const char* kMark = "BRUME_TEST_OWN_TEMP";
    fs::path root_;
};

[[maybe_unused]] ::testing::Environment* const kOwnTempAndHome =
    ::testing::AddGlobalTestEnvironment(new OwnTempAndHome);

}  // namespace
