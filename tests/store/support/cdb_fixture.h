// A registry with the start-up factories for tests that make nodes and
// buffers by class id; message boxes are collected instead of shown.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/interface_mng.h"
#include "platform/window_system.h"
#include "store/cdb_node.h"

class CdbTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMessageBoxHandler([this](const platform::MessageBoxRequest& r) {
            boxes_.push_back(r.text);
            return 1;
        });
    }
    void TearDown() override { platform::SetMessageBoxHandler(nullptr); }

    KestInterfaceMng registry_;
    std::vector<std::string> boxes_;  // Shift-JIS texts
};
