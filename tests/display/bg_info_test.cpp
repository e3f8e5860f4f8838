/*
 * Exercises the named data blocks a picture carries, and the parsed node it keeps beside them.
 * Buffers made through the interface manager go in with SetInfo and come back through GetInfo by
 * name or GetInfoAt by index. Both hand out references that the tests must drop, by attaching them
 * to a ref_ptr or by calling Release. Tests concerned with blocks alone use a picture of size 0 by
 * 0, since the blocks need no pixels.
 */
#include <cstring>
#include <string>

#include "display/support/bg_helpers.h"
#include "store/buffer.h"
#include "store/cdb_node.h"

namespace {

class BgInfoTest : public BgTestBase {
protected:
    // Alloc must come before GetData, which supplies the memory written to. An empty string skips
    // the copy and gives a buffer of size 0.
    ref_ptr<IGBuffer> Buf(const std::string& bytes) {
        ref_ptr<IGBuffer> b;
        EXPECT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestBuffer, b.out_ptr()), S_OK);
        b->Alloc(static_cast<uint32_t>(bytes.size()));
        if (!bytes.empty()) std::memcpy(b->GetData(), bytes.data(), bytes.size());
        return b;
    }
    // Takes the length from the buffer, so the bytes need no terminating zero.
    static std::string Str(IGBuffer* b) { return std::string(reinterpret_cast<char*>(b->GetData()), b->GetSize()); }
};

TEST_F(BgInfoTest, BlocksComeBackInByteOrderAsCopies) {
    ref_ptr<IGBg> bg = NewBg(0, 0, false);
    ref_ptr<IGBuffer> b = Buf("bee"), a = Buf("ant"), high = Buf("hi");
    EXPECT_EQ(bg->SetInfo("b", b.get()), S_OK);
    EXPECT_EQ(bg->SetInfo("a", a.get()), S_OK);
    EXPECT_EQ(bg->SetInfo("\xE3z", high.get()), S_OK);  // bytes above 0x7F sort last
    int32_t count = 0;
    EXPECT_EQ(bg->GetInfoCount(&count), S_OK);
    EXPECT_EQ(count, 3);

    const char* want_names[] = {"a", "b", "\xE3z"};
    const char* want_data[] = {"ant", "bee", "hi"};
    for (int i = 0; i < 3; ++i) {
        ref_ptr<IGBuffer> name, data;
        IGBuffer* n = nullptr;
        IGBuffer* d = nullptr;
        ASSERT_EQ(bg->GetInfoAt(i, &n, &d), S_OK);
        // attach takes over the reference that GetInfoAt handed out, so both buffers are released
        // at the end of each pass.
        name.attach(n);
        data.attach(d);
        // The name's size counts its terminating zero: "a" gives 2 and "\xE3z" gives 3. That zero
        // is what lets the next check read it as a C string.
        EXPECT_EQ(name->GetSize(), std::strlen(want_names[i]) + 1);
        EXPECT_STREQ(reinterpret_cast<char*>(name->GetData()), want_names[i]);
        EXPECT_EQ(Str(data.get()), want_data[i]);
    }
    IGBuffer* n = nullptr;
    IGBuffer* d = nullptr;
    // Three blocks make 0 to 2 the valid indexes, so 3 and -1 are the nearest misses on either
    // side.
    EXPECT_EQ(bg->GetInfoAt(3, &n, &d), E_FAIL);
    EXPECT_EQ(bg->GetInfoAt(-1, &n, &d), E_FAIL);
    EXPECT_EQ(n, nullptr);

    // A copy: writing into it leaves the picture's block alone; the picture
    // holds the caller's buffer itself.
    IGBuffer* got = nullptr;
    ASSERT_EQ(bg->GetInfo("a", &got), S_OK);
    ref_ptr<IGBuffer> copy;
    copy.attach(got);
    EXPECT_NE(copy.get(), a.get());
    copy->GetData()[0] = 'X';
    // The X went into the returned copy and the Y into the buffer given to SetInfo. The next read
    // gives "aYt": Y shows, X does not.
    a->GetData()[1] = 'Y';
    IGBuffer* again = nullptr;
    ASSERT_EQ(bg->GetInfo("a", &again), S_OK);
    ref_ptr<IGBuffer> again_held;
    again_held.attach(again);
    EXPECT_EQ(Str(again), "aYt");

    EXPECT_EQ(bg->GetInfo("missing", &got), E_FAIL);
    EXPECT_EQ(bg->ClearInfo(), S_OK);
    bg->GetInfoCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bg->GetInfo("a", &got), E_FAIL);
}

TEST_F(BgInfoTest, ReplacingAndNullBuffers) {
    ref_ptr<IGBg> bg = NewBg(0, 0, false);
    ref_ptr<IGBuffer> one = Buf("1"), two = Buf("22");
    bg->SetInfo("k", one.get());
    bg->SetInfo("k", two.get());
    int32_t count = 0;
    bg->GetInfoCount(&count);
    EXPECT_EQ(count, 1);
    IGBuffer* got = nullptr;
    ASSERT_EQ(bg->GetInfo("k", &got), S_OK);
    EXPECT_EQ(Str(got), "22");
    got->Release();

    // A name without a buffer reads back empty, without a fault.
    EXPECT_EQ(bg->SetInfo("none", nullptr), S_OK);
    ASSERT_EQ(bg->GetInfo("none", &got), S_OK);
    EXPECT_EQ(got->GetSize(), 0u);
    got->Release();
    IGBuffer* n = nullptr;
    IGBuffer* d = nullptr;
    // Blocks are in name order, so "k" has index 0 and "none" index 1.
    ASSERT_EQ(bg->GetInfoAt(1, &n, &d), S_OK);
    EXPECT_STREQ(reinterpret_cast<char*>(n->GetData()), "none");
    EXPECT_EQ(d->GetSize(), 0u);
    n->Release();
    d->Release();
}

TEST_F(BgInfoTest, InfoBlockIsAlsoKeptParsed) {
    ref_ptr<IGCDBNode> made;
    ASSERT_EQ(GetInterfaceManager()->CreateInstance(CLSID_KestCDBNode, made.out_ptr()), S_OK);
    made->GetLong("frame/count")->SetValue(12);
    IGBuffer* saved = nullptr;
    // SaveToBuffer reports success with a number above zero, not with S_OK.
    ASSERT_GT(made->SaveToBuffer(&saved), 0);
    ref_ptr<IGBuffer> form;
    form.attach(saved);

    ref_ptr<IGBg> bg = NewBg(2, 2, false);
    EXPECT_EQ(bg->GetInfoNode(), nullptr);
    bg->SetInfo("Info", form.get());  // the name is matched exactly
    EXPECT_EQ(bg->GetInfoNode(), nullptr);
    bg->SetInfo("info", form.get());
    // The node is used without a Release, unlike the buffers from GetInfo.
    IGCDBNode* node = bg->GetInfoNode();
    ASSERT_NE(node, nullptr);
    IGCDBData* value = node->FindData("frame/count");
    ASSERT_NE(value, nullptr);
    // The type is checked before the static_cast below, which checks nothing itself.
    ASSERT_EQ(value->GetType(), 1);
    EXPECT_EQ(static_cast<IGCDBDataLong*>(value)->GetValue(), 12);
    // Clearing the blocks or the pixels leaves the parsed node.
    bg->ClearInfo();
    bg->Free();
    // Comparing the pointer shows that it is still the same node, not one parsed again.
    EXPECT_EQ(bg->GetInfoNode(), node);
}

}  // namespace
