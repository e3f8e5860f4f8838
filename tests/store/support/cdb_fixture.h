// A registry with the start-up factories for tests that make nodes and
// buffers by class id.
#pragma once
#include <gtest/gtest.h>

#include "core/interface_mng.h"
#include "store/cdb_node.h"

class CdbTest : public ::testing::Test {
protected:
    KestInterfaceMng registry_;
};
