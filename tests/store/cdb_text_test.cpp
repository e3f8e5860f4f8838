/*
 * Checks the conversion between a readable text form of a node tree and its stored bytes, in both
 * directions, plus a dump of the stored form. The converters return a success flag and fill
 * strings owned by the caller with the result or an error message. The tests repeat the round
 * trip, load the stored bytes as a node to check its values, compare exact output, and feed in bad
 * text and damaged bytes.
 */
#include <fstream>
#include <iterator>
#include <string>

#include "core/sjis.h"
#include "store/cdb_node.h"
#include "store/cdb_text.h"
#include "store/stream.h"
#include "support/cdb_fixture.h"

namespace {

using CdbTextTest = CdbTest;

std::string Sample() {
    std::ifstream f(std::string(BRUME_TEST_DATA) + "/cdb_sample.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Load must report the full byte count, so a tree that stops early fails here. The check is an
// EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
ref_ptr<IGCDBNode> LoadNode(const std::string& bytes) {
    std::string copy = bytes;
    ref_ptr<IGCDBNode> n = NewCDBNode();
    ref_ptr<KestMemStream> m(new KestMemStream(copy.data(), uint32_t(copy.size())));
    EXPECT_EQ(n->Load(m.get()), int(bytes.size()));
    return n;
}

TEST_F(CdbTextTest, BuildTextBuildIsIdentical) {
    std::string file, text, again, text2, error;
    ASSERT_TRUE(CdbTextToFile(Sample(), file, error)) << error;
    ASSERT_TRUE(CdbFileToText(file, text, error)) << error;
    ASSERT_TRUE(CdbTextToFile(text, again, error)) << error << "\n" << text;
    // The sample isn't compared with the text, since the writer has its own layout and may reorder
    // values. From the first stored file on, each pass must repeat exactly.
    EXPECT_EQ(again, file);
    ASSERT_TRUE(CdbFileToText(again, text2, error));
    EXPECT_EQ(text2, text);

    // The values arrive with their types and Shift-JIS bytes.
    ref_ptr<IGCDBNode> n = LoadNode(file);
    EXPECT_EQ(n->FindDataLong("neg")->GetValue(), INT32_MIN);
    EXPECT_EQ(n->GetLongArray("la")->GetCount(), 3);
    EXPECT_EQ(n->FindData("empty")->GetType(), KEST_CDB_TYPE_LONG_ARRAY);
    EXPECT_STREQ(n->FindDataString("s")->GetValue(), "abc \"quoted\"\tand\\slash");
    // The first character, 表, is 0x95 0x5C, and 0x5C is also the backslash that starts an escape,
    // so converting byte by byte would break this value.
    EXPECT_STREQ(n->FindDataString(SJIS("名前"))->GetValue(), SJIS("表示する"));
    EXPECT_STREQ(n->GetStringArray("sa")->GetValue(2), SJIS("三"));
    EXPECT_EQ(n->GetBinary("bin")->GetSize(), 4u);
    EXPECT_STREQ(n->FindDataString("a/raw")->GetValue(), "\x81\x20\xff");
    EXPECT_EQ(n->FindDataLong((std::string("a/") + SJIS("表") + "/v").c_str())->GetValue(), 9);
    // The stored node keeps its name in record 0.
    EXPECT_NE(file.find(std::string("sample\0", 7)), std::string::npos);
}

TEST_F(CdbTextTest, TextShowsTypesAndEscapes) {
    std::string file, text, error;
    ASSERT_TRUE(CdbTextToFile("+ \"\"\n      string \"s\" \"q\\\"\\x81\"\n      longs \"l\" 7\n"
                              "      + \"c\"\n            binary \"b\" 0A\n",
                              file, error))
        << error;
    ASSERT_TRUE(CdbFileToText(file, text, error));
    // Here l moves ahead of s and 0A becomes 0a. The byte 0x81 stays an escape: written raw, it
    // would take the closing quote as its second byte.
    EXPECT_EQ(text,
              "# brume cdb text\n"
              "+ \"\"\n"
              "      longs \"l\" 7\n"
              "      string \"s\" \"q\\\"\\x81\"\n"
              "      + \"c\"\n"
              "            binary \"b\" 0a\n");

    std::string dump;
    ASSERT_TRUE(CdbFileToDump(file, dump, error));
    EXPECT_EQ(dump, "+/\n      - l=7\n      - s=\"q\"\x81\"\n      +/c\n            - b=0a \n");
}

TEST_F(CdbTextTest, BadTextNamesItsLine) {
    // Lines count from 1 and each level is indented by six spaces, so three spaces fit no level
    // and twelve skip one. A text holding only a comment has no line to blame.
    struct Case {
        const char* text;
        const char* want;
    } cases[] = {
        {"      long \"x\" 1\n", "line 1: a value before the first node"},
        {"+ \"\"\n   long \"x\" 1\n", "line 2: indentation"},
        {"+ \"\"\n      nope \"x\" 1\n", "line 2: unknown kind"},
        {"+ \"\"\n      long \"a/b\" 1\n", "line 2: a name may not hold"},
        {"+ \"\"\n      + \"\"\n", "line 2: a child node needs a name"},
        {"+ \"\"\n      + \"\\x81\"\n", "line 2: a name may not end inside"},
        {"+ \"\"\n      long \"x\" 99999999999\n", "line 2: bad number"},
        {"+ \"\"\n      long \"x\" 1 2\n", "line 2: text after the value"},
        {"+ \"\"\n      string \"x\" \"open\n", "line 2: unterminated"},
        {"+ \"\"\n      string \"x\" \"\\q\"\n", "line 2: unknown escape"},
        {"+ \"\"\n      string \"x\" \"\\x00\"\n", "line 2: a text may not hold a zero byte"},
        {"+ \"\"\n      string \"x\" \"\xF0\x9F\x98\x80\"\n", "line 2: a character has no Shift-JIS form"},
        {"+ \"\"\n      binary \"x\" 0g\n", "line 2: bad hex digit"},
        {"+ \"\"\n      binary \"x\" 012\n", "line 2: odd number"},
        {"+ \"\"\n            + \"deep\"\n", "line 2: node indented too deep"},
        {"+ \"\"\n+ \"again\"\n", "line 2: only one top node"},
        {"+ \"\"\n      long \"a\\x00b\" 1\n", "line 2: a name may not hold a zero byte"},
        {"+ \"\\x00\"\n", "line 1: a name may not hold a zero byte"},
        {"# nothing\n", "no node"},
    };
    for (auto& c : cases) {
        std::string file, error;
        EXPECT_FALSE(CdbTextToFile(c.text, file, error)) << c.text;
        // Searching backwards from position 0 can match only at the start, so this compares a
        // prefix and leaves the rest of the message free.
        EXPECT_EQ(error.rfind(c.want, 0), 0u) << c.text << " -> " << error;
    }
}

TEST_F(CdbTextTest, DamagedFilesAreRefused) {
    std::string file, text, error;
    ASSERT_TRUE(CdbTextToFile("+ \"\"\n      long \"a\" 1\n      long \"b\" 2\n", file, error));
    EXPECT_FALSE(CdbFileToText("CDBX" + file.substr(4), text, error));
    EXPECT_FALSE(CdbFileToText(file + "x", text, error));
    EXPECT_EQ(error, "trailing bytes after the stored tree");
    std::string damaged = file;
    // Byte 60 is overwritten in place, so the file keeps its length and its magic.
    damaged[16 + 24 + 20] = 9;  // first value's data size
    EXPECT_FALSE(CdbFileToText(damaged, text, error));
    EXPECT_EQ(error, "damaged value data");
}

}  // namespace
