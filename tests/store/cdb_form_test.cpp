/*
 * Pins down the binary and text forms of a node tree. SaveBytes, LoadBytes and DumpText run Save,
 * Load and Dump against a memory stream, while Build assembles the same binary layout by hand, so
 * tests can compare exact bytes or damage one field at a time. The layout is a 16-byte header,
 * 24-byte records, the names, then the value data. A bad header or broken tree structure makes
 * Load return 0 and leaves the node empty; a bad value only ends the reading of values. Fill
 * supplies the tree for the round trips.
 */
#include <cstring>
#include <string>
#include <vector>

#include "store/buffer.h"
#include "store/cdb_node_impl.h"
#include "store/stream.h"
#include "support/cdb_fixture.h"

namespace {

using CdbFormTest = CdbTest;

// The stream has to be rewound before the read, since saving moves its position forward. The
// optional result receives what Save returned, so a test can compare it with the real byte count.
std::string SaveBytes(IGCDBNode* n, int* result = nullptr) {
    ref_ptr<KestMemStream> m(new KestMemStream());
    int r = n->Save(m.get());
    if (result) *result = r;
    std::string out(m->GetSize(), '\0');
    m->Seek(0);
    m->Read(out.data(), uint32_t(out.size()));
    return out;
}

// The stream works on a local copy of the bytes, declared first so that it outlives the stream.
// pos_after tells how far Load read, which matters when more data follows the tree.
int LoadBytes(IGCDBNode* n, const std::string& bytes, uint32_t* pos_after = nullptr) {
    std::string copy = bytes;
    ref_ptr<KestMemStream> m(new KestMemStream(copy.data(), uint32_t(copy.size())));
    int r = n->Load(m.get());
    if (pos_after) *pos_after = m->GetPos();
    return r;
}

std::string DumpText(IGCDBNode* n, int depth = 0) {
    ref_ptr<KestMemStream> m(new KestMemStream());
    n->Dump(m.get(), depth);
    std::string out(m->GetSize(), '\0');
    m->Seek(0);
    m->Read(out.data(), uint32_t(out.size()));
    return out;
}

// Appends the low byte first, so 0x01020304 becomes 04 03 02 01 on every host.
void Put(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// Hand-made "CDBD" data for damaged and unusual files.
struct Rec {
    std::string name;
    // Index of the parent's record in the same list, or -1 for the top node. It may point forward
    // to a later record.
    int32_t parent;
    // -1 marks a node. The values used below are 1 for a long, 2 for a long array, 16 for a
    // string, 32 for a string array and 256 for a binary.
    int32_t type;
    std::string data;
    // Overrides of what the builder computes.
    int64_t name_offset = -1;
    // The overrides are 64-bit so that -1 can mean "compute it" while every 32-bit value, even
    // 0xFFFFFFFF, can still be forced.
    int64_t data_size = -1;
};

// Builds records, names and data side by side, so each record's offsets are simply the block sizes
// reached so far. Nodes get data offset 0. A negative count, table or data means the true figure;
// the table size covers the records plus the names, not the header.
std::string Build(const std::vector<Rec>& recs, int64_t count = -1, int64_t table = -1, int64_t data = -1) {
    std::string names, block, records;
    for (const Rec& r : recs) {
        Put(records, r.name_offset >= 0 ? uint32_t(r.name_offset) : uint32_t(names.size()));
        Put(records, 0);
        Put(records, uint32_t(r.parent));
        Put(records, uint32_t(r.type));
        Put(records, r.type == -1 ? 0 : uint32_t(block.size()));
        Put(records, r.data_size >= 0 ? uint32_t(r.data_size) : uint32_t(r.data.size()));
        names += r.name;
        names += '\0';
        block += r.data;
    }
    std::string out = "CDBD";
    Put(out, count >= 0 ? uint32_t(count) : uint32_t(recs.size()));
    Put(out, table >= 0 ? uint32_t(table) : uint32_t(records.size() + names.size()));
    Put(out, data >= 0 ? uint32_t(data) : uint32_t(block.size()));
    return out + records + names + block;
}

std::string U32(uint32_t v) {
    std::string s;
    Put(s, v);
    return s;
}

// A tree holding every value type, nested nodes and Shift-JIS names.
void Fill(IGCDBNode* root) {
    root->GetLong("x")->SetValue(5);
    root->GetLong("neg")->SetValue(-123456);
    root->GetString("a/s")->SetValue("t");
    // The second byte of this name, 0x5C, is also the backslash, so the path must be split by
    // character and not by byte.
    root->GetString("a/\x95\x5C")->SetValue("\x82\xa0\x82\xa2");
    IGCDBDataLongArray* la = root->GetLongArray("a/b/la");
    la->SetValue(1, 0);
    // Setting index 2 right after index 0 leaves a zero at index 1, so the array has three items.
    la->SetValue(-2, 2);
    IGCDBDataStringArray* sa = root->GetStringArray("a/b/sa");
    sa->SetValue("one", 0);
    sa->SetValue("", 1);
    sa->SetValue("three", 2);
    const unsigned char bin[] = {0x01, 0xAB, 0x00, 0xFF};
    root->GetBinary("c/bin")->SetData(bin, 4);
    // A binary that never got a buffer is still a value and has to survive the round trip with its
    // type.
    root->GetBinary("c/nobuf");
    for (int i = 0; i < 12; ++i) root->GetLong(("many/v" + std::to_string(i)).c_str())->SetValue(i);
    root->CreateNode("empty/child");
}

// 41 is the 16-byte header, one 24-byte record and the single zero byte that ends the empty name.
// The table size field is therefore 25, and the data size is 0.
TEST_F(CdbFormTest, EmptyTreeIs41Bytes) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    int r = 0;
    const std::string bytes = SaveBytes(root.get(), &r);
    EXPECT_EQ(r, 41);
    std::string want = "CDBD";
    Put(want, 1);
    Put(want, 25);
    Put(want, 0);
    for (uint32_t v : {0u, 0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0u, 0u}) Put(want, v);
    want += '\0';
    EXPECT_EQ(bytes, want);
}

// With three records the table takes 72 bytes plus 5 for the names (an empty one, "n" and "s",
// each zero-ended). The data takes 4 bytes for the long and 7 for the string, a 4-byte length and
// its text, so the whole form is 16 + 77 + 11 = 104 bytes.
TEST_F(CdbFormTest, LayoutOfValuesAndChildren) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    root->GetString("s")->SetValue("abc");
    root->GetLong("n")->SetValue(0x01020304);
    const std::string bytes = SaveBytes(root.get());
    // Record order: the node, then its values in table order (the hash
    // order puts "n" before "s" here); data: the same order.
    const std::string want = Build({{"", -1, -1, ""}, {"n", 0, 1, U32(0x01020304)}, {"s", 0, 16, U32(3) + "abc"}});
    EXPECT_EQ(bytes, want);
    // A String of 3 bytes has data size 7.
    EXPECT_EQ(bytes.substr(16 + 24 * 2 + 20, 4), U32(7));
}

TEST_F(CdbFormTest, SaveLoadSaveIsIdentical) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    Fill(root.get());
    int written = 0;
    const std::string first = SaveBytes(root.get(), &written);
    EXPECT_EQ(size_t(written), first.size());

    ref_ptr<IGCDBNode> copy = NewCDBNode();
    uint32_t pos = 0;
    // Load must stop at the end of its own data: the extra bytes are neither counted in the result
    // nor consumed from the stream.
    EXPECT_EQ(LoadBytes(copy.get(), first + "trailing", &pos), written);
    EXPECT_EQ(pos, uint32_t(written));
    EXPECT_EQ(SaveBytes(copy.get()), first);
    EXPECT_EQ(DumpText(copy.get()), DumpText(root.get()));

    EXPECT_EQ(copy->FindDataLong("neg")->GetValue(), -123456);
    EXPECT_EQ(copy->GetLongArray("a/b/la")->GetCount(), 3);
    EXPECT_STREQ(copy->GetStringArray("a/b/sa")->GetValue(2), "three");
    EXPECT_EQ(copy->GetBinary("c/bin")->GetSize(), 4u);
    EXPECT_EQ(copy->FindData("c/nobuf")->GetType(), KEST_CDB_TYPE_BINARY);
    EXPECT_NE(copy->FindNode("empty/child"), nullptr);
}

TEST_F(CdbFormTest, SavedChildLoadsDirectlyUnderTheTarget) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    Fill(root.get());
    const std::string bytes = SaveBytes(root->FindNode("a"));
    // Offset 8 in the first record is the parent field. A saved subtree starts with -1 there even
    // though the node has a parent in memory, which lets it be loaded anywhere.
    EXPECT_EQ(bytes.substr(16 + 8, 4), U32(0xFFFFFFFF));
    ref_ptr<IGCDBNode> other = NewCDBNode();
    IGCDBNode* target = other->CreateNode("t");
    target->GetLong("old");
    // Loading replaces the contents of the target, so "old" disappears, but the target keeps its
    // own name and its place under its parent.
    EXPECT_GT(LoadBytes(target, bytes), 0);
    EXPECT_STREQ(target->GetName(), "t");
    EXPECT_EQ(target->GetParent(), other.get());
    EXPECT_EQ(target->FindData("old"), nullptr);
    EXPECT_STREQ(target->FindDataString("s")->GetValue(), "t");
    EXPECT_EQ(target->GetLongArray("b/la")->GetValue(2), -2);
}

TEST_F(CdbFormTest, BuffersAndCopies) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    Fill(root.get());
    ref_ptr<IGBuffer> buf;
    const int written = root->SaveToBuffer(buf.out_ptr());
    ASSERT_TRUE(buf);
    EXPECT_EQ(buf->GetSize(), uint32_t(written));
    ref_ptr<IGCDBNode> back = NewCDBNode();
    EXPECT_EQ(back->LoadFromBuffer(buf.get()), written);
    EXPECT_EQ(SaveBytes(back.get()), SaveBytes(root.get()));

    ref_ptr<IGCDBNode> copy = NewCDBNode();
    IGCDBNode* into = copy->CreateNode("keep/me");
    EXPECT_EQ(into->CopyFrom(root.get()), S_OK);
    EXPECT_STREQ(into->GetName(), "me");
    EXPECT_EQ(into->GetRoot(), copy.get());
    // The dumps differ only in the first line, because the copy keeps the name "me" while the
    // source root has an empty name.
    EXPECT_EQ(DumpText(into), DumpText(root.get()).replace(0, 2, "+/me"));

    const std::string before = SaveBytes(root.get());
    EXPECT_EQ(root->CopyFrom(root.get()), S_OK);
    EXPECT_EQ(SaveBytes(root.get()), before);
    // From a descendant: the source is saved before the target is emptied.
    EXPECT_EQ(root->CopyFrom(root->FindNode("a")), S_OK);
    EXPECT_STREQ(root->FindDataString("s")->GetValue(), "t");
    EXPECT_EQ(root->FindNode("a"), nullptr);
    EXPECT_EQ(root->CopyFrom(nullptr), E_FAIL);
}

TEST_F(CdbFormTest, DumpText) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    root->GetLong("x")->SetValue(5);
    root->GetString("a/s")->SetValue("t");
    EXPECT_EQ(DumpText(root.get()), "+/\n      - x=5\n      +/a\n            - s=\"t\"\n");

    ref_ptr<IGCDBNode> n = NewCDBNode();
    const unsigned char bin[] = {0x01, 0xAB};
    n->GetBinary("b")->SetData(bin, 2);
    n->GetBinary("e");
    n->GetLongArray("la")->SetValue(-1, 2);
    n->GetStringArray("sa")->SetValue("q\"", 1);
    n->GetString("s")->SetValue("a\nb");
    // Made as d, c, b, the children are dumped as b, c, d: the walk does not follow creation
    // order. They also come after all values of the node.
    for (const char* c : {"d", "c", "b"}) n->CreateChild(c);
    // A starting depth of 2 shifts the output by six spaces, the same step that separates a node
    // from its contents. Strings are written raw, so a quote or line break inside one appears
    // unescaped.
    EXPECT_EQ(DumpText(n.get(), 2),
              "      +/\n"
              "            - b=01 ab \n"
              "            - e=\n"
              "            - la=0,0,-1\n"
              "            - s=\"a\nb\"\n"
              "            - sa=\"\",\"q\"\"\n"
              "            +/b\n"
              "            +/c\n"
              "            +/d\n");
}

TEST_F(CdbFormTest, BadHeadersLeaveTheNodeEmpty) {
    // The intact form is 16 + 48 + 3 + 4 = 71 bytes, and each case breaks one thing. The huge
    // count times 24 is exactly 3 * 2^32, which would wrap to 0 in 32-bit arithmetic and look
    // small enough. A table size of 50 cuts the names after "v", before its closing zero. In the
    // cycle, records 1 and 2 name each other as parent, so neither leads to the top node.
    const std::string good = Build({{"", -1, -1, ""}, {"v", 0, 1, U32(9)}});
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"short header", good.substr(0, 15)},
        {"magic", "CDBX" + good.substr(4)},
        {"short table", good.substr(0, 16 + 24 * 2 + 1)},
        {"table under the records", Build({{"", -1, -1, ""}, {"v", 0, 1, U32(9)}}, 2, 40)},
        {"huge count", Build({{"", -1, -1, ""}}, 0x20000000)},
        {"data beyond the file", Build({{"", -1, -1, ""}}, -1, -1, 0xFFFFFFF0)},
        {"name offset out of the block", Build({{"", -1, -1, ""}, {"v", 0, 1, U32(9), 1000}})},
        {"name not terminated", Build({{"", -1, -1, ""}, {"v", 0, 1, U32(9)}}, -1, 24 * 2 + 2)},
        {"parent out of range", Build({{"", -1, -1, ""}, {"v", 5, 1, U32(9)}})},
        {"parent below -1", Build({{"", -1, -1, ""}, {"v", -2, 1, U32(9)}})},
        {"parent is a value", Build({{"", -1, -1, ""}, {"v", 0, 1, U32(9)}, {"w", 1, 1, U32(9)}})},
        {"self parent", Build({{"", -1, -1, ""}, {"n", 1, -1, ""}})},
        {"cycle", Build({{"", -1, -1, ""}, {"n", 2, -1, ""}, {"m", 1, -1, ""}, {"v", 2, 1, U32(1)}})},
    };
    for (auto& c : cases) {
        ref_ptr<IGCDBNode> n = NewCDBNode();
        // The node starts with contents, so a size of 41 afterwards shows that a failed load also
        // removed what was there before.
        n->GetLong("old");
        n->CreateNode("kid");
        EXPECT_EQ(LoadBytes(n.get(), c.bytes), 0) << c.what;
        EXPECT_EQ(SaveBytes(n.get()).size(), 41u) << c.what;
    }
}

TEST_F(CdbFormTest, BadValuesStopTheValueReading) {
    // Values before the damaged one are there, later ones are not; the
    // load still reports the whole size.
    const std::string big_count = U32(0x40000000);
    // Several counts are picked to overflow: 0x40000000 items of 4 bytes make 2^32, which wraps to
    // 0, and a binary size of 0xFFFFFFFF plus its 4-byte length wraps to 3. A bad item inside a
    // string array drops the whole array, including the good item before it.
    struct Case {
        const char* what;
        Rec bad;
    } cases[] = {
        {"size too large", {"bad", 0, 1, U32(1) + "xxxx"}},
        {"size too small", {"bad", 0, 1, "\x01\x02"}},
        {"past the data block", {"bad", 0, 1, U32(1), -1, 100000}},
        {"string length", {"bad", 0, 16, U32(50) + "abc"}},
        {"long array count", {"bad", 0, 2, big_count + U32(1)}},
        {"string array count", {"bad", 0, 32, big_count}},
        {"string array item", {"bad", 0, 32, U32(2) + U32(1) + "a" + U32(9) + "b"}},
        {"binary size", {"bad", 0, 256, U32(0xFFFFFFFF) + "ab"}},
        {"unknown type", {"bad", 0, 77, U32(1)}},
        {"type 0 with data", {"bad", 0, 0, U32(1)}},
    };
    for (auto& c : cases) {
        const std::string bytes =
            Build({{"", -1, -1, ""}, {"first", 0, 1, U32(1)}, c.bad, {"last", 0, 1, U32(3)}});
        ref_ptr<IGCDBNode> n = NewCDBNode();
        EXPECT_EQ(LoadBytes(n.get(), bytes), int(bytes.size())) << c.what;
        EXPECT_NE(n->FindDataLong("first"), nullptr) << c.what;
        EXPECT_EQ(n->FindData("bad"), nullptr) << c.what;
        EXPECT_EQ(n->FindData("last"), nullptr) << c.what;
    }
}

TEST_F(CdbFormTest, UnusualButValidRecords) {
    // A parent stored after its child, two records of one name merging, a
    // name with separators, the empty name, and a value of type 0.
    const std::string bytes = Build({
        {"", -1, -1, ""},
        {"v", 3, 1, U32(7)},
        {"dup", 3, -1, ""},
        {"p", 0, -1, ""},
        {"dup", 3, -1, ""},
        {"w", 2, 16, U32(2) + "hi"},
        {"x", 4, 1, U32(8)},
        {"a/b", 0, -1, ""},
        {"", 7, 1, U32(9)},
        {"", 7, -1, ""},
        {"z", 9, 0, ""},
        {"arr", 0, 2, U32(2) + U32(5) + U32(6)},
        {"arr", 0, 2, U32(1) + U32(50)},
    });
    ref_ptr<IGCDBNode> n = NewCDBNode();
    ASSERT_EQ(LoadBytes(n.get(), bytes), int(bytes.size()));
    EXPECT_EQ(n->FindDataLong("p/v")->GetValue(), 7);
    // Records 2 and 4 are both called "dup" under "p". They become one node, so "w" from the first
    // and "x" from the second are found side by side.
    EXPECT_STREQ(n->FindDataString("p/dup/w")->GetValue(), "hi");
    EXPECT_EQ(n->FindDataLong("p/dup/x")->GetValue(), 8);
    // Record 7 is named "a/b" and is treated as a path, giving "b" inside "a". Its value has the
    // empty name, which a path reaches by ending in a separator.
    EXPECT_EQ(n->FindDataLong("a/b/")->GetValue(), 9);
    EXPECT_EQ(n->FindData("a/b/z"), nullptr);  // type 0 makes nothing
    // The second "arr" record writes into the first instead of replacing it: {5, 6} followed by
    // {50} gives {50, 6}. That it loads at all shows that the empty type 0 record before it did
    // not stop the reading.
    IGCDBDataLongArray* arr = n->GetLongArray("arr");
    EXPECT_EQ(arr->GetCount(), 2);
    EXPECT_EQ(arr->GetValue(0), 50);
    EXPECT_EQ(arr->GetValue(1), 6);
}

TEST_F(CdbFormTest, StringsEndAtTheirFirstZero) {
    // The explicit length 5 keeps the bytes after the inner zero, which a plain literal would
    // lose. The stored length is still 5, so the record is well formed and only the value's text
    // is shortened.
    const std::string bytes = Build({{"", -1, -1, ""}, {"s", 0, 16, U32(5) + std::string("ab\0cd", 5)}});
    ref_ptr<IGCDBNode> n = NewCDBNode();
    ASSERT_EQ(LoadBytes(n.get(), bytes), int(bytes.size()));
    EXPECT_STREQ(n->FindDataString("s")->GetValue(), "ab");
}

TEST_F(CdbFormTest, DeepTreesSaveAndDumpWithoutRecursion) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    std::string path;
    // With 20000 levels, code that called itself once per level could run out of stack in Save, in
    // Load or in the path walk.
    for (int i = 0; i < 20000; ++i) path += "n/";
    root->GetLong((path + "v").c_str())->SetValue(1);
    const std::string bytes = SaveBytes(root.get());
    ref_ptr<IGCDBNode> copy = NewCDBNode();
    ASSERT_EQ(LoadBytes(copy.get(), bytes), int(bytes.size()));
    EXPECT_EQ(copy->FindDataLong((path + "v").c_str())->GetValue(), 1);
}

}  // namespace
