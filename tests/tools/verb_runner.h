// Runs the built brumetool on a scratch folder for the verb tests.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/temp_folder.h"

namespace verbs_test {

namespace fs = std::filesystem;

struct ToolRun {
    int status = -1;
    std::string out;
};

class DataVerbs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Made());
        dir_ = folder_.path();
    }

    // Runs brumetool with args (shell-quoted here), stdout captured.
    ToolRun Tool(const std::string& args) {
        std::string cmd = std::string(BRUME_BINARY_DIR) + "/brumetool " + args + " 2>" + (dir_ / "stderr").string();
        ToolRun r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return r;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
        int st = ::pclose(p);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return r;
    }
    std::string Err() { return ReadPath(dir_ / "stderr"); }

    std::string P(const std::string& rel) { return "'" + (dir_ / rel).string() + "'"; }
    void Write(const std::string& rel, const std::string& bytes) {
        fs::path p = dir_ / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::string ReadPath(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    std::string Read(const std::string& rel) { return ReadPath(dir_ / rel); }

    // `bcs` given a table it will not pack: exit 1, nothing on standard
    // output, the cause named, and the OUT written before left whole.
    void ExpectBcsRefuses(const std::string& table, const std::string& said) {
        SCOPED_TRACE(said);
        Write("t.bcs", "earlier");
        Write("t.csv", table);
        ToolRun r = Tool("bcs " + P("t.csv") + " " + P("t.bcs"));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(Err().find(said), std::string::npos) << Err();
        EXPECT_EQ(Read("t.bcs"), "earlier");
    }

    testfs::TempFolder folder_{"brume_verbs"};
    fs::path dir_;
};

}  // namespace verbs_test
