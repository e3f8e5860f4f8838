// The small text tools of the scenario rows: the "$" command-line
// tokenizer, the comma splitter and the folder-path normaliser.
#include <cstring>

#include "core/sjis.h"
#include "platform/text_codec.h"
#include "scenario/scenario.h"

namespace {

// A name or parameter holds at most this many bytes.
constexpr size_t kMaxToken = 1023;

// The length of the character at text[i]: 2 for a lead byte followed by
// another byte, else 1.
size_t CharLength(const char* text, size_t i, size_t n) {
    return platform::IsSjisLead(static_cast<unsigned char>(text[i])) && i + 1 < n ? 2 : 1;
}

}  // namespace

HRESULT KestScenario::ParseCommandLine(const char* text, CommandLine& out) {
    if (!text || text[0] != '$') return E_FAIL;
    out.name.clear();
    out.params.clear();
    const size_t n = std::strlen(text);
    auto fail = [&]() -> HRESULT {
        ReportScriptError(this, SJIS("書式エラー [%s]"), text);
        return KEST_SC_E_FORMAT;
    };
    auto skip_blanks = [&](size_t& i) {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    };

    size_t i = 0;
    std::string current;
    // Copies the character at i into the parameter being read.
    auto take_char = [&]() {
        const size_t len = CharLength(text, i, n);
        current.append(text + i, len);
        i += len;
    };
    while (i < n && text[i] != ' ') ++i;  // no trail byte is a space
    if (i > kMaxToken) return fail();
    out.name.assign(text, i);
    skip_blanks(i);

    enum { kBetween, kUnquoted, kQuoted } state = kBetween;
    auto close = [&]() {
        out.params.push_back(current);
        current.clear();
    };
    while (true) {
        if (current.size() > kMaxToken) return fail();
        if (state == kBetween) {
            if (i >= n) return S_OK;
            if (text[i] == '"') {
                ++i;
                state = kQuoted;
            } else {
                state = kUnquoted;
            }
            continue;
        }
        if (state == kUnquoted) {
            if (i >= n) {
                close();
                return S_OK;
            }
            const char c = text[i];
            if (c == ',') {
                close();
                ++i;
                skip_blanks(i);
                state = kBetween;
            } else if (c == '\\') {
                current += '\\';
                ++i;
                if (i < n) i += CharLength(text, i, n);  // the escaped character is dropped
            } else if (c == '"') {
                return fail();
            } else {
                take_char();
            }
            continue;
        }
        // Quoted.
        if (i >= n) return fail();
        const char c = text[i];
        if (c == '"') {
            close();
            ++i;
            skip_blanks(i);
            state = kBetween;
        } else if (c == '\\') {
            ++i;
            if (i >= n) return fail();
            take_char();
        } else {
            take_char();
        }
    }
}

std::list<std::string> SplitAtCommas(const char* text) {
    std::list<std::string> items;
    const char* s = text ? text : "";
    const size_t n = std::strlen(s);
    std::string current;
    for (size_t i = 0; i < n;) {
        if (s[i] == ',') {
            items.push_back(current);
            current.clear();
            ++i;
            continue;
        }
        const size_t len = CharLength(s, i, n);
        current.append(s + i, len);
        i += len;
    }
    items.push_back(current);
    return items;
}

std::string NormalizeFolderPath(const char* path) {
    std::string out = path ? path : "";
    if (!out.empty() && out.back() != '/' && out.back() != '\\') out += '/';
    return out;
}
