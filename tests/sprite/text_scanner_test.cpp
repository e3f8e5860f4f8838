/*
 * Checks a cursor that walks Shift-JIS text by whole characters, where a lead byte and its trail
 * byte count as one. Peek and GetChar look without moving, Next steps, and Match and the Read and
 * Skip calls move the cursor according to what they find. Several tests compare GetPos with
 * addresses in the caller's buffer, which works because a scanner made without the copy flag reads
 * that buffer directly; such a buffer must outlive it.
 */
#include "sprite/text_scanner.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextScanner, StepsWholeCharactersAndStopsAtTheEnd) {
    // The literal is split because c is a hex digit and would otherwise be read as part of the
    // escape before it.
    const char text[] = "ab\x82\xA0" "c";
    KestTextScanner s(text);
    const int codes[] = {'a', 'b', 0x82A0, 'c', 0, 0};
    // The two-byte character moves the position from 2 to 4. The last entry repeats text + 5: Next
    // at the end stays on the terminator.
    const char* positions[] = {text, text + 1, text + 2, text + 4, text + 5, text + 5};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(s.Peek(), codes[i]) << i;
        EXPECT_EQ(s.GetPos(), positions[i]) << i;
        EXPECT_EQ(s.AtEnd(), i >= 4) << i;
        s.Next();
    }
}

// The terminator must not be taken as the trail byte, or the cursor would step past the end of the
// buffer.
TEST(TextScanner, LoneLeadByteAtTheEndIsOneCharacter) {
    const char text[] = "x\x82";
    KestTextScanner s(text);
    s.Next();
    EXPECT_EQ(s.Peek(), 0x82);
    EXPECT_EQ(s.GetChar(), "\x82");
    s.Next();
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.GetPos(), text + 2);
    s.Next();
    EXPECT_EQ(s.GetPos(), text + 2);
}

TEST(TextScanner, GetCharGivesOneOrTwoBytesAndNothingAtTheEnd) {
    KestTextScanner s("\x88\x9F" "a");
    EXPECT_EQ(s.GetChar(), "\x88\x9F");
    s.Next();
    EXPECT_EQ(s.GetChar(), "a");
    s.Next();
    EXPECT_EQ(s.GetChar(), "");
}

TEST(TextScanner, PostNextReturnsTheScannerAsItWas) {
    KestTextScanner s("\x82\xA0z", true);
    // The returned scanner has a cursor of its own, so stepping it later does not move s.
    KestTextScanner before = s.PostNext();
    EXPECT_EQ(before.Peek(), 0x82A0);
    EXPECT_EQ(s.Peek(), 'z');
    before.Next();
    EXPECT_EQ(before.GetPos(), s.GetPos());  // a copied text is shared
}

TEST(TextScanner, CopiedTextOutlivesTheCaller) {
    std::string* text = new std::string("<tag>");
    KestTextScanner s(text->c_str(), true);
    // Freed before the first read, so the calls below can only work on the scanner's own copy.
    delete text;
    EXPECT_TRUE(s.Match("<", true));
    EXPECT_EQ(s.ReadUntilString(">", true), "tag");
}

// Case is ignored only for single-byte letters. Bytes 61 and 41 would be a and A alone, but as
// trail bytes they belong to different characters.
TEST(TextScanner, MatchWithAndWithoutCase) {
    struct Case {
        const char* text;
        const char* pattern;
        bool exact;
        bool matches;
    } cases[] = {
        {"FONT x", "font", false, true},
        {"Font", "font", false, true},
        {"Font", "font", true, false},
        {"fon", "font", false, false},              // the end differs from every character
        {"\x82\xA0" "b", "\x82\xA0", true, true},
        {"\x82\xA1", "\x82\xA0", false, false},     // two-byte characters compare exactly
        {"\x82\x61", "\x82\x41", false, false},     // a trail byte is no letter
        {"\x82\x41", "A", false, false},            // nor is it matched alone
        {"abc", "", true, true},
    };
    for (const Case& c : cases) {
        KestTextScanner s(c.text);
        EXPECT_EQ(s.Match(c.pattern, c.exact), c.matches) << c.text << " / " << c.pattern;
        // A match moves past the whole pattern, 4 bytes for "FONT x", and a mismatch moves
        // nothing. Both sides are pointers, so this compares addresses, not text.
        EXPECT_EQ(s.GetPos(), c.matches ? c.text + std::string(c.pattern).size() : c.text) << c.text;
    }
}

// Blanks, line breaks and a sign are passed before the digits. A sign without digits fails but
// stays consumed, and the value becomes 0. The long number keeps its low 32 bits, 1215752191.
TEST(TextScanner, ReadInt) {
    struct Case {
        const char* text;
        HRESULT result;
        int value;
        int rest;  // bytes left unread
    } cases[] = {
        {"  -12x", S_OK, -12, 1},
        {" +x", E_FAIL, 0, 1},
        {"\r\n42", S_OK, 42, 0},
        {"7", S_OK, 7, 0},
        {"99999999999", S_OK, static_cast<int>(99999999999LL & 0xFFFFFFFF), 0},  // wraps, no fault
    };
    for (const Case& c : cases) {
        KestTextScanner s(c.text);
        int v = 123;
        EXPECT_EQ(s.ReadInt(&v), c.result) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(std::string(s.GetPos()).size(), static_cast<size_t>(c.rest)) << c.text;
    }
    KestTextScanner empty("  ");
    // Text that ends before any sign or digit leaves the caller's value alone, unlike the lone
    // sign above.
    int v = 5;
    EXPECT_EQ(empty.ReadInt(&v), E_FAIL);
    EXPECT_EQ(v, 5);
}

TEST(TextScanner, ReadUntilLeavesTheDelimiterUnread) {
    KestTextScanner s("ab=c");
    // The old content shows that the output is replaced, not appended to; when the delimiter is
    // missing it is emptied and the cursor stays put.
    std::string out = "junk";
    EXPECT_EQ(s.ReadUntil("=", &out, true), S_OK);
    EXPECT_EQ(out, "ab");
    EXPECT_EQ(s.Peek(), '=');

    KestTextScanner none("abc");
    out = "junk";
    EXPECT_EQ(none.ReadUntil("=", &out, true), E_FAIL);
    EXPECT_EQ(out, "");
    EXPECT_EQ(none.Peek(), 'a');
    EXPECT_EQ(none.ReadUntilString("=", true), "");
}

TEST(TextScanner, ReadUntilNeverSplitsACharacter) {
    // 0x83 0x5C is one character whose trail byte is a backslash.
    KestTextScanner s("\x83\x5C" "a\\b");
    // The search passes over the trail byte 5C and stops at the real backslash, three bytes in.
    EXPECT_EQ(s.ReadUntilString("\\", true), "\x83\x5C" "a");
    KestTextScanner upper("xTAGx");
    EXPECT_EQ(upper.ReadUntilString("tag", false), "x");
}

TEST(TextScanner, SkipSpaceAndLineBreaks) {
    KestTextScanner s("\r\n\r\nx");
    EXPECT_TRUE(s.SkipLineBreaks());
    EXPECT_EQ(s.Peek(), 'x');
    EXPECT_FALSE(s.SkipLineBreaks());

    KestTextScanner blanks(" \t\r\n y");
    EXPECT_EQ(blanks.SkipSpace(), S_OK);
    EXPECT_EQ(blanks.Peek(), 'y');
    KestTextScanner onlyBlanks(" \t\n");
    // Reaching the end counts as failure, though the blanks have been consumed by then.
    EXPECT_EQ(onlyBlanks.SkipSpace(), E_FAIL);
    EXPECT_TRUE(onlyBlanks.AtEnd());

    const char* p = " \t\r\nz";
    // With true the skip stops at a line break, where SkipSpace above runs across it; the caller's
    // pointer itself is moved.
    EXPECT_EQ(KestTextScanner::SkipBlanks(&p, true), S_OK);
    EXPECT_EQ(*p, '\r');
}

// A null pointer acts as an empty string, so callers can scan without checking first.
TEST(TextScanner, NullTextIsEmpty) {
    KestTextScanner s(nullptr);
    EXPECT_TRUE(s.AtEnd());
    EXPECT_EQ(s.Peek(), 0);
    EXPECT_FALSE(s.Match("a", false));
}
