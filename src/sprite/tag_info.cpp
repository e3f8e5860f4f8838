/*
 * Reads a text of tags into names and attribute maps in one forward pass. ParseTagList drives the
 * scanner and the two helpers, which differ in what they leave unread: CollectUntil stays on its
 * stop character, so the caller can tell "=", a space and ">" apart. The code returned tells where
 * the text broke off.
 */
#include "sprite/tag_info.h"

#include "sprite/text_scanner.h"

namespace {

// Characters up to one of the one-byte stops (left unread). False when the
// text ends first.
bool CollectUntil(KestTextScanner& s, const char* stops, std::string& out) {
    out.clear();
    while (!s.AtEnd()) {
        int c = s.Peek();
        for (const char* p = stops; *p; ++p) {
            if (c == static_cast<unsigned char>(*p)) return true;
        }
        out += s.GetChar();
        s.Next();
    }
    return false;
}

// A value after "="; quote is 0 for an unquoted one. The closing quote is
// consumed, an unquoted value's stop is not.
KestTagError ReadValue(KestTextScanner& s, int quote, std::string& out) {
    KestTagError inside = quote == '"'    ? KEST_TAG_END_IN_DQUOTE
                          : quote == '\'' ? KEST_TAG_END_IN_SQUOTE
                                          : KEST_TAG_END_IN_VALUE;
    KestTagError afterEscape = quote == '"'    ? KEST_TAG_END_AFTER_DQUOTE_ESC
                               : quote == '\'' ? KEST_TAG_END_AFTER_SQUOTE_ESC
                                               : KEST_TAG_END_AFTER_VALUE_ESC;
    out.clear();
    if (quote) s.Next();
    for (;;) {
        if (s.AtEnd()) return inside;
        int c = s.Peek();
        if (quote ? c == quote : (c == ' ' || c == '>')) break;
        if (c == '\\') {
            s.Next();
            // The character after a backslash skips the stop test, so "a\"b" in double quotes
            // reads as a"b.
            if (s.AtEnd()) return afterEscape;
        }
        out += s.GetChar();
        s.Next();
    }
    if (quote) s.Next();
    return KEST_TAG_OK;
}

}  // namespace

KestTagError ParseTagList(const char* text, std::vector<TagInfo>& out) {
    KestTextScanner s(text ? text : "", false);
    TagInfo tag;
    std::string attribute;
    std::string value;
    for (;;) {
        s.SkipSpace();
        // The only successful end: the text may run out between tags, not within one.
        if (s.AtEnd()) return KEST_TAG_OK;
        if (!s.Match("<", true)) return KEST_TAG_NOT_A_TAG;
        s.SkipSpace();
        if (s.Peek() == '>') return KEST_TAG_NO_NAME;
        if (!CollectUntil(s, " >", tag.name)) return KEST_TAG_END_IN_NAME;
        for (;;) {
            s.SkipSpace();
            if (s.Match(">", true)) break;
            if (!CollectUntil(s, "= >", attribute)) return KEST_TAG_END_IN_ATTRIBUTE;
            if (FAILED(s.SkipSpace())) return KEST_TAG_END_AFTER_ATTRIBUTE;
            if (s.Match("=", true)) {
                // Blanks may stand on both sides of "=". A ">" right after it gives an empty
                // value.
                s.SkipSpace();
                int c = s.Peek();
                KestTagError e = ReadValue(s, (c == '"' || c == '\'') ? c : 0, value);
                if (e != KEST_TAG_OK) return e;
            } else {
                value = "true";
            }
            // A repeated attribute keeps its last value.
            tag.attributes[attribute] = value;
        }
        out.push_back(std::move(tag));
        // Starts the next tag with no name or attributes left from the one moved away.
        tag = TagInfo();
    }
}

std::vector<TagInfo> ParseTagAttributes(const char* text) {
    std::vector<TagInfo> tags;
    // Drops the tags read before the fault, which ParseTagList leaves in place.
    if (ParseTagList(text, tags) != KEST_TAG_OK) tags.clear();
    return tags;
}
