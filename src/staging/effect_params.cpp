/*
 * Turns the parameter texts of effect commands into maps, lists and numbers. The two parsers walk
 * the text with a scanner and report malformed input through the director if there is one, while
 * the numeric and name helpers judge plain strings without reporting. ReadParamMap takes its pairs
 * from a command node instead of a query text.
 */
#include "staging/effect_params.h"

#include <algorithm>
#include <climits>

#include "core/sjis.h"
#include "sprite/text_scanner.h"
#include "staging/director.h"
#include "store/cdb_node.h"

namespace {

void Report(KestScDirector* director, const char* text) {
    if (director) director->ReportScError("%s", text);
}

}  // namespace

HRESULT ParseParamQuery(KestScDirector* director, const char* text, EffectParamMap& out) {
    KestTextScanner scan(text ? text : "");
    if (scan.AtEnd()) return S_OK;
    for (;;) {
        std::string key;
        // A key needs its '=': "a=1&b" fails at b with a already stored, while "a=1&" succeeds
        // because the text ends right after the '&'.
        if (FAILED(scan.ReadUntil("=", &key, true))) {
            Report(director, SJIS("パラメータ解析エラー"));
            return E_FAIL;
        }
        scan.PostNext();
        std::string value;
        if (SUCCEEDED(scan.ReadUntil("&", &value, true))) {
            scan.PostNext();
        } else {
            // No further '&' means this is the last pair: the rest of the text is the value, and
            // the scanner is run to the end so that the check below returns.
            value = scan.GetPos();
            while (!scan.AtEnd()) scan.Next();
        }
        out[key] = value;
        if (scan.AtEnd()) return S_OK;
    }
}

HRESULT ParseParamList(KestScDirector* director, const char* text, std::vector<std::string>& out) {
    out.clear();
    KestTextScanner scan(text ? text : "");
    for (;;) {
        std::string item;
        scan.SkipSpace();
        if (scan.Match("\"", true)) {
            for (;;) {
                if (scan.AtEnd()) {
                    Report(director, SJIS("書式エラー"));
                    return E_FAIL;
                }
                const std::string c = scan.GetChar();
                if (c == "\"") break;
                item += c;
                scan.PostNext();
            }
            scan.PostNext();
        } else {
            // Leading spaces were skipped above, but spaces inside or after an unquoted item stay
            // in it.
            while (!scan.AtEnd()) {
                const std::string c = scan.GetChar();
                if (c == ",") break;
                item += c;
                scan.PostNext();
            }
        }
        // Empty items count: an empty text yields one empty item, and "1,2," yields three.
        out.push_back(item);
        if (scan.AtEnd()) return S_OK;
        scan.Match(",", true);
    }
}

// Only the first character is examined, so "3abc" and a lone "-" pass; ParamInt reads them as 3
// and 0.
bool IsNumericParam(const std::string& text) {
    const char c = text.empty() ? '\0' : text[0];
    return c == '-' || c == '+' || (c >= '0' && c <= '9');
}

int32_t ParamInt(const char* text) {
    if (!text) return 0;
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t v = 0;
    // Capped at 2147483648, one above the largest int32, so that "-2147483648" still reads exactly
    // and a long run of digits cannot overflow the 64-bit value.
    for (; *text >= '0' && *text <= '9'; ++text) v = std::min<int64_t>(v * 10 + (*text - '0'), int64_t(INT32_MAX) + 1);
    if (negative) v = -v;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

EffectParamMap ReadParamMap(IGCDBNode* command) {
    EffectParamMap out;
    IGCDBNode* param = command ? command->FindNode("param") : nullptr;
    if (!param) return out;
    KestCDBIter* it = param->BeginData();
    while (IGCDBData* value = param->NextData(it)) {
        if (value->GetType() != KEST_CDB_TYPE_STRING) continue;
        auto* text = dynamic_cast<IGCDBDataString*>(value);
        const char* name = value->GetName();
        if (text && name) out[name] = text->GetValue() ? text->GetValue() : "";
    }
    param->EndData(it);
    return out;
}

bool IsNodeName(const std::string& text) {
    if (text.empty()) return false;
    for (KestTextScanner scan(text.c_str()); !scan.AtEnd(); scan.Next()) {
        // Compared by whole characters, because the second byte of a Shift-JIS character can equal
        // the backslash.
        const std::string c = scan.GetChar();
        if (c == "/" || c == "\\") return false;
    }
    return true;
}
