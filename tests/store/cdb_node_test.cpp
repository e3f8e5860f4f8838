/*
 * Exercises the in-memory node tree from its parts upward: the key hash and name check, the bucket
 * table that fixes the walk order, then paths, child and value handling, and iteration. Nodes own
 * their children and hold a parent link that must be cleared when the parent goes away, so several
 * tests keep a reference to a node past its removal or its root's death. Get and Create calls make
 * what is missing, while Find calls leave the tree as it is. The fixture collects reported name
 * errors in boxes_.
 */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/sjis.h"
#include "store/buffer.h"
#include "store/cdb_node_impl.h"
#include "support/cdb_fixture.h"

namespace {

using CdbNodeTest = CdbTest;

// A walk is a Begin, repeated Next calls until null, and an End that takes the iterator back. The
// names are copied out, so the result does not depend on the nodes staying alive.
std::vector<std::string> ValueNames(IGCDBNode* n) {
    std::vector<std::string> out;
    KestCDBIter* it = n->BeginData();
    while (IGCDBData* d = n->NextData(it)) out.push_back(d->GetName());
    n->EndData(it);
    return out;
}

std::vector<std::string> ChildNames(IGCDBNode* n) {
    std::vector<std::string> out;
    KestCDBIter* it = n->BeginChildren();
    while (IGCDBNode* c = n->NextChild(it)) out.push_back(c->GetName());
    n->EndChildren(it);
    return out;
}

// Each byte takes the hash to hash * 97 + byte - 32, modulo 2^32, starting from the value of the
// empty string. For "a" that adds 97 - 32 = 65 to the multiplied start and gives 0xD73A874A. Since
// hashes decide the walk order, and with it the saved record order, a changed hash changes saved
// files.
TEST(KeyHash, KnownValues) {
    EXPECT_EQ(KestKeyHash(""), 0x04DBA7A9u);
    EXPECT_EQ(KestKeyHash("a"), 0xD73A874Au);
    EXPECT_EQ(KestKeyHash("abc"), 0x7E26800Fu);
    // Bytes above 0x7F count as negative.
    uint32_t h = 0x04DBA7A9u * 97u + uint32_t(-128) - 32u;
    EXPECT_EQ(KestKeyHash("\x80"), h);
}

TEST_F(CdbNodeTest, SeparatorsOutsideTwoByteCharactersAreInvalid) {
    EXPECT_TRUE(keyName::IsValid(""));
    EXPECT_TRUE(keyName::IsValid(SJIS("表")));  // 0x95 0x5C
    EXPECT_FALSE(keyName::IsValid("a/b"));
    EXPECT_FALSE(keyName::IsValid("a\\b"));
    keyName k;
    EXPECT_EQ(k.assign("x/y"), E_FAIL);
    EXPECT_EQ(k.str(), "x/y");  // the text is kept, the hash is not computed
    EXPECT_EQ(k.hash(), 0x04DBA7A9u);
    EXPECT_EQ(k.assign("abc"), S_OK);
    EXPECT_EQ(k.hash(), 0x7E26800Fu);
    // One entry only: the failed assign reports the bad name, while the IsValid calls that
    // answered false reported nothing.
    EXPECT_EQ(boxes_, std::vector<std::string>{std::string(SJIS("キー名として異常です ")) + "x/y"});
}

// Five entries make two buckets. One-letter hashes rise by 1 from letter to letter, and that of
// "a" is even, so a, c and e share the even bucket and b and d the odd one; inside a bucket, names
// are sorted.
TEST(CdbTable, BucketOrderFollowsLinearHashing) {
    // Whatever the insertion order, five values walk as a, c, e, b, d.
    for (const char* order : {"abcde", "edcba", "cadeb"}) {
        KestCDBNode n;
        for (const char* p = order; *p; ++p) n.GetLong(std::string(1, *p).c_str());
        EXPECT_EQ(ValueNames(&n), (std::vector<std::string>{"a", "c", "e", "b", "d"})) << order;
    }
}

TEST(CdbTable, SplitsMatchAFullRecomputation) {
    // After every insertion the walk equals a sort by (bucket, name) with
    // the bucket count 1 + (N - 1) / 4.
    KestCDBTable<int> t;
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        // 7919 and 1000 have no common factor, so the 300 names are all different (k0, k919, k838
        // and so on). A repeated name would make names.size() larger than the number of entries.
        std::string name = "k" + std::to_string(i * 7919 % 1000);
        names.push_back(name);
        t.Set(keyName(name), i);
        // A bucket is added each time the entries pass another multiple of four: 4 entries give 1
        // bucket, 5 give 2, and 300 give 1 + 299 / 4 = 75.
        const uint32_t count = uint32_t(1 + (names.size() - 1) / 4);
        ASSERT_EQ(t.bucket_count(), count);
        // The mask is the smallest run of one bits that covers the last bucket index, and at least
        // 1. For 6 buckets it goes 1, 3, 7 and stops, since 7 covers index 5.
        uint32_t mask = 1;
        while (mask < count - 1) mask = mask * 2 + 1;
        std::vector<std::pair<uint32_t, std::string>> want;
        for (auto& s : names) want.push_back({KestCDBBucket(KestKeyHash(s), count, mask), s});
        std::sort(want.begin(), want.end());
        std::vector<std::pair<uint32_t, std::string>> got;
        t.ForEach([&](const KestCDBTable<int>::Entry& e) {
            got.push_back({KestCDBBucket(e.key.hash(), count, mask), e.key.str()});
        });
        ASSERT_EQ(got, want) << "after " << names.size();
    }
    // Removing never shrinks.
    int out = 0;
    EXPECT_TRUE(t.Erase(keyName(names[0]), &out));
    EXPECT_FALSE(t.Erase(keyName(names[0]), &out));
    EXPECT_EQ(t.bucket_count(), 75u);
}

TEST_F(CdbNodeTest, FactoryMakesAnEmptyRoot) {
    ref_ptr<IGCDBNode> n = NewCDBNode();
    ASSERT_TRUE(n);
    EXPECT_STREQ(n->GetName(), "");
    EXPECT_EQ(n->GetParent(), nullptr);
    EXPECT_EQ(n->GetRoot(), n.get());
    ref_ptr<IGBuffer> b = NewBuffer();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->GetSize(), 0u);
}

TEST_F(CdbNodeTest, PathForms) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBNode* x = root->CreateNode("x");
    IGCDBNode* y = root->CreateNode("y");
    IGCDBNode* xz = root->CreateNode("x/z");
    ASSERT_TRUE(x && y && xz);
    EXPECT_EQ(xz->GetParent(), x);
    EXPECT_EQ(xz->GetRoot(), root.get());

    // An empty path means the starting node, and a separator at the front restarts at the root. So
    // does a doubled one in the middle: "x//y" forgets "x" and finds the root's "y". A single
    // separator at the end changes nothing, and both slash kinds count.
    struct Case {
        IGCDBNode* from;
        std::string path;
        IGCDBNode* want;
    } cases[] = {
        {xz, "", xz},         {xz, "/", root.get()}, {root.get(), "x//y", y},
        {root.get(), "x\\z", xz}, {xz, "/x/z/", xz},    {xz, "/y", y},
        {root.get(), "x/q", nullptr}, {x, "z", xz},
    };
    for (auto& c : cases) EXPECT_EQ(c.from->FindNode(c.path.c_str()), c.want) << c.path;
    EXPECT_EQ(root->FindNode(nullptr), root.get());
}

TEST_F(CdbNodeTest, TrailByte5CIsPartOfTheName) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    const std::string hyo = SJIS("表");
    ASSERT_EQ(hyo, "\x95\x5C");
    IGCDBNode* n = root->CreateNode((hyo + "/a").c_str());
    ASSERT_TRUE(n);
    EXPECT_EQ(ChildNames(root.get()), std::vector<std::string>{hyo});
    // The bytes are 95 5C 5C 61: the first 5C belongs to the character, and only the second
    // separates the two names.
    EXPECT_EQ(root->FindNode((hyo + "\\a").c_str()), n);
    root->GetLong((hyo + "\\v").c_str())->SetValue(3);
    EXPECT_EQ(root->FindChild(hyo.c_str())->FindDataLong("v")->GetValue(), 3);
}

// 0x81 opens a two-byte character, but the string ends before the second byte. Find and Create
// answer null for it, while RemoveNode has nothing to remove and answers S_OK.
TEST_F(CdbNodeTest, LoneLeadByteMakesNothing) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    EXPECT_EQ(root->FindNode("a/\x81"), nullptr);
    EXPECT_EQ(root->CreateNode("a/\x81"), nullptr);
    EXPECT_EQ(root->RemoveNode("\x81"), S_OK);
    // "a" was made before the malformed component was reached.
    EXPECT_EQ(ChildNames(root.get()), std::vector<std::string>{"a"});
}

TEST_F(CdbNodeTest, CreateFindRemoveChildren) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBNode* a = root->CreateChild("a");
    ASSERT_TRUE(a);
    // CreateChild refuses a name that is already taken, whereas CreateNode hands back the existing
    // node.
    EXPECT_EQ(root->CreateChild("a"), nullptr);
    EXPECT_EQ(root->CreateNode("a"), a);
    EXPECT_EQ(root->FindChild("a"), a);
    EXPECT_EQ(root->FindChild("b"), nullptr);
    EXPECT_EQ(root->CreateChild("x/y"), nullptr);  // invalid name, reported
    EXPECT_EQ(root->FindChild("x\\y"), nullptr);
    EXPECT_EQ(boxes_.size(), 2u);
    EXPECT_EQ(root->RemoveChild("b"), S_OK);

    // Removing a missing child succeeds, but a path whose parent node is missing fails.
    EXPECT_EQ(root->RemoveNode("q/r"), E_FAIL);
    EXPECT_EQ(root->RemoveNode(""), S_OK);
    EXPECT_EQ(root->RemoveNode("/"), S_OK);
    // The doubled separator leads back to the root, so no child is named and "a" must still be
    // there afterwards.
    EXPECT_EQ(root->RemoveNode("a//"), S_OK);
    EXPECT_EQ(root->FindChild("a"), a);

    IGCDBNode* c = a->CreateNode("b/c");
    // Without this reference the removal below could free "b" and, with it, the node that c points
    // to.
    ref_ptr<IGCDBNode> keep(a->FindChild("b"));
    EXPECT_EQ(root->RemoveNode("a/b/"), S_OK);
    EXPECT_EQ(root->FindNode("a/b"), nullptr);
    EXPECT_EQ(root->FindNode("a"), a);
    // The detached node becomes a root; its subtree stays below it.
    EXPECT_EQ(keep->GetParent(), nullptr);
    EXPECT_EQ(c->GetParent(), keep.get());
    EXPECT_EQ(c->GetRoot(), keep.get());
}

TEST_F(CdbNodeTest, DestroyedParentLeavesNoDanglingLink) {
    ref_ptr<IGCDBNode> child;
    {
        ref_ptr<IGCDBNode> root = NewCDBNode();
        // This reference keeps "b" alive after the block ends, while its parent "a" goes down with
        // the root. The parent link must be cleared at that moment, because "b" does not keep "a"
        // alive.
        child = ref_ptr<IGCDBNode>(root->CreateNode("a/b"));
        root->CreateNode("a/c/d");
    }
    // Under ASan a dangling link would be a use after free here.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(child->GetRoot(), child.get());

    ref_ptr<IGCDBNode> kept;
    ref_ptr<IGCDBNode> root = NewCDBNode();
    kept = ref_ptr<IGCDBNode>(root->CreateNode("x"));
    root->Load(nullptr);  // empties the node even without a stream
    EXPECT_EQ(kept->GetParent(), nullptr);
}

TEST_F(CdbNodeTest, DeepChainDiesWithoutRecursion) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBNode* n = root.get();
    // Each node is held only by its parent, so dropping the root releases all 200000 in one go.
    // Destructors nested one per level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) n = n->CreateChild("n");
    ASSERT_TRUE(n);
    root.reset();
}

TEST_F(CdbNodeTest, ValuePaths) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    // GetLong makes the missing nodes "a" and "b" as well as the value, which starts at 0. Later
    // calls by any equal path return the same object.
    IGCDBDataLong* c = root->GetLong("a/b/c");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->GetValue(), 0);
    EXPECT_STREQ(c->GetName(), "c");
    EXPECT_NE(root->FindNode("a/b"), nullptr);
    c->SetValue(7);
    EXPECT_EQ(root->GetLong("a\\b\\c"), c);
    EXPECT_EQ(root->FindNode("a")->GetLong("/a/b/c"), c);

    // The empty value name is a name like any other.
    root->GetString("a/")->SetValue("dir");
    EXPECT_STREQ(root->FindDataString("a/")->GetValue(), "dir");
    EXPECT_EQ(root->FindNode("a")->FindData(""), root->FindData("a/"));

    // A node and a value may share a name.
    root->GetLong("a")->SetValue(1);
    EXPECT_EQ(root->FindDataLong("a")->GetValue(), 1);
    EXPECT_NE(root->FindNode("a"), nullptr);
}

TEST_F(CdbNodeTest, TypedGettersReplaceOtherTypes) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    root->GetLong("v")->SetValue(5);
    // A typed getter that meets another type replaces the value with a fresh, empty one of its own
    // type, so the 5 is lost. The typed Find calls further down answer null in that case and leave
    // the value alone.
    IGCDBDataString* s = root->GetString("v");
    ASSERT_TRUE(s);
    EXPECT_STREQ(s->GetValue(), "");
    EXPECT_EQ(root->FindData("v")->GetType(), KEST_CDB_TYPE_STRING);
    EXPECT_EQ(root->FindDataLong("v"), nullptr);
    EXPECT_EQ(root->FindDataString("v"), s);

    EXPECT_EQ(root->FindDataString("missing/path"), nullptr);
    EXPECT_EQ(root->FindNode("missing"), nullptr);
    root->GetLong("n")->SetValue(1);
    EXPECT_EQ(root->FindDataString("n"), nullptr);
    EXPECT_EQ(root->FindDataLong("n")->GetValue(), 1);
    EXPECT_EQ(root->FindDataLong("v"), nullptr);
    EXPECT_EQ(root->FindData("v")->GetType(), KEST_CDB_TYPE_STRING);

    // Unlike RemoveNode, RemoveData accepts a path whose nodes are missing, and it must not create
    // them on the way.
    EXPECT_EQ(root->RemoveData("q/r/s"), S_OK);
    EXPECT_EQ(root->FindNode("q"), nullptr);
    EXPECT_EQ(root->RemoveData("v"), S_OK);
    EXPECT_EQ(root->FindData("v"), nullptr);
    root->GetLong("d/e");
    EXPECT_EQ(root->RemoveData("d/e"), S_OK);
    EXPECT_EQ(root->FindData("d/e"), nullptr);
}

TEST_F(CdbNodeTest, ValueSetNameDoesNotMove) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBDataLong* v = root->GetLong("a");
    // SetName changes only the name the value reports. The table still files it under "a", so
    // lookups by the new name find nothing.
    EXPECT_EQ(v->SetName("b"), S_OK);
    EXPECT_STREQ(v->GetName(), "b");
    EXPECT_EQ(root->FindData("a"), v);
    EXPECT_EQ(root->FindData("b"), nullptr);
    EXPECT_EQ(v->SetName("x/y"), E_FAIL);
}

TEST_F(CdbNodeTest, Arrays) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBDataLongArray* la = root->GetLongArray("la");
    EXPECT_EQ(la->GetCount(), 0);
    // Reading past the end also grows the array: asking for index 5 fills it with zeros up to six
    // items.
    EXPECT_EQ(la->GetValue(5), 0);
    EXPECT_EQ(la->GetCount(), 6);
    EXPECT_EQ(la->SetValue(-4, 7), S_OK);
    EXPECT_EQ(la->GetCount(), 8);
    EXPECT_EQ(la->GetValue(7), -4);
    EXPECT_EQ(la->GetValue(6), 0);
    // Negative and huge indexes are refused without growth.
    EXPECT_EQ(la->SetValue(1, -1), E_FAIL);
    EXPECT_EQ(la->GetValue(-3), 0);
    EXPECT_EQ(la->SetValue(1, 0x7FFFFFFF), E_FAIL);
    // kMaxItems is itself refused as an index, so the highest index that can be used is one less.
    EXPECT_EQ(la->GetValue(IGCDBDataLongArray::kMaxItems), 0);
    EXPECT_EQ(la->GetCount(), 8);

    IGCDBDataStringArray* sa = root->GetStringArray("sa");
    EXPECT_STREQ(sa->GetValue(2), "");
    EXPECT_EQ(sa->GetCount(), 3);
    EXPECT_EQ(sa->SetValue("two", 2), S_OK);
    EXPECT_EQ(sa->SetValue(nullptr, 0), S_OK);
    EXPECT_STREQ(sa->GetValue(2), "two");
    EXPECT_STREQ(sa->GetValue(0), "");
    EXPECT_EQ(sa->SetValue("x", -1), E_FAIL);
    EXPECT_STREQ(sa->GetValue(-1), "");
    EXPECT_EQ(sa->GetCount(), 3);
}

TEST_F(CdbNodeTest, Binary) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    IGCDBDataBinary* b = root->GetBinary("b");
    EXPECT_EQ(b->GetSize(), 0u);
    EXPECT_EQ(b->GetDataPtr(), nullptr);
    // The outputs start with junk values to show that a failing getter still overwrites them with
    // null and 0.
    void* p = reinterpret_cast<void*>(1);
    uint32_t size = 9;
    EXPECT_EQ(b->GetData(&p, &size), E_FAIL);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(size, 0u);
    IGBuffer* out = reinterpret_cast<IGBuffer*>(1);
    EXPECT_EQ(b->GetBuffer(&out), E_FAIL);
    EXPECT_EQ(out, nullptr);

    const unsigned char bytes[] = {1, 0xAB, 0};
    EXPECT_EQ(b->SetData(bytes, 3), S_OK);
    EXPECT_EQ(b->GetSize(), 3u);
    EXPECT_EQ(b->GetData(&p, &size), S_OK);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(p, bytes, 3), 0);

    ref_ptr<IGBuffer> shared;
    EXPECT_EQ(b->GetBuffer(shared.out_ptr()), S_OK);
    IGCDBDataBinary* c = root->GetBinary("c");
    // Both values now refer to the same buffer, so the data pointers are equal and no bytes were
    // copied. Passing null afterwards detaches only "c".
    c->SetBuffer(shared.get());
    EXPECT_EQ(c->GetDataPtr(), b->GetDataPtr());
    c->SetBuffer(nullptr);
    EXPECT_EQ(c->GetSize(), 0u);
}

TEST_F(CdbNodeTest, IterationSurvivesRemovalDuringWalk) {
    ref_ptr<IGCDBNode> root = NewCDBNode();
    for (const char* n : {"a", "b", "c", "d", "e", "f"}) root->CreateChild(n);
    KestCDBIter* it = root->BeginChildren();
    int seen = 0;
    while (IGCDBNode* c = root->NextChild(it)) {
        std::string name = c->GetName();
        root->RemoveChild(name.c_str());
        // The node is read after its removal, so the walk must keep the current node alive until
        // the next step. It must also still reach the remaining children, giving six visits in
        // all.
        EXPECT_EQ(name, c->GetName());
        ++seen;
    }
    root->EndChildren(it);
    EXPECT_EQ(seen, 6);
    EXPECT_TRUE(ChildNames(root.get()).empty());
}

}  // namespace
