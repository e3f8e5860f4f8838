/*
 * Checks that ReadPlaneInfo starts from the defaults on every call and takes over only those
 * values of the node that have the expected type.
 */
#include "staging/plane_info.h"

#include <gtest/gtest.h>

#include "core/interface_mng.h"
#include "store/cdb_node.h"

namespace {

TEST(PlaneInfo, ReadsEachValueOnlyWithItsType) {
    // Declared before the nodes, so it is destroyed after them.
    KestInterfaceMng registry;
    ref_ptr<IGCDBNode> node = NewCDBNode();
    PlaneInfo info;
    // A stale value, which shows that reading a null node resets the struct rather than leaving it
    // alone.
    info.x = 9;
    EXPECT_EQ(ReadPlaneInfo(nullptr, &info), S_OK);
    EXPECT_EQ(info, PlaneInfo{});
    EXPECT_EQ(ReadPlaneInfo(node.get(), &info), S_OK);
    EXPECT_EQ(info, PlaneInfo{});

    node->GetLongArray("pos")->SetValue(-12, 0);
    node->GetLongArray("pos")->SetValue(34, 1);
    node->GetLong("alpha")->SetValue(0x1280);  // its low byte
    node->GetLongArray("zoom")->SetValue(8192, 0);  // a short array reads 0 past its end
    ReadPlaneInfo(node.get(), &info);
    EXPECT_EQ(info.x, -12);
    EXPECT_EQ(info.y, 34);
    EXPECT_EQ(info.alpha, 0x80);
    EXPECT_EQ(info.zoomX, 8192);
    EXPECT_EQ(info.zoomY, 0);
    EXPECT_EQ(node->GetLongArray("zoom")->GetCount(), 1);  // the page is not changed

    // Values of another type keep the defaults.
    ref_ptr<IGCDBNode> odd = NewCDBNode();
    odd->GetString("pos")->SetValue("1,2");
    odd->GetLongArray("alpha")->SetValue(5, 0);
    odd->GetLong("zoom")->SetValue(1);
    // The struct still holds -12, 34 and the rest from the read above, so equality also proves the
    // reset.
    ReadPlaneInfo(odd.get(), &info);
    EXPECT_EQ(info, PlaneInfo{});

    PlaneInfo other;
    // Differs from the defaults in this field alone, so the comparison has to include it.
    other.zoomY = 4095;
    EXPECT_FALSE(other == PlaneInfo{});
}

}  // namespace
