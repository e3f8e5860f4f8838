#include "scenario/define_substitution.h"

#include "core/sjis.h"
#include "scenario/scenario.h"
#include "sprite/string_helpers.h"
#include "sprite/text_scanner.h"
#include "store/cdb_node.h"

namespace {

const char* LookUpDefine(IGCDBNode* tree, const std::string& path) {
    if (!tree) return nullptr;
    IGCDBDataString* value = tree->FindDataString(path.c_str());
    return value ? value->GetValue() : nullptr;
}

}  // namespace

const char* UnresolvedDefineText() { return SJIS("[置き換えエラー]"); }

std::string ExpandDefines(const char* text, IGCDBNode* local, IGCDBNode* table) {
    const std::string trimmed = TrimString(text ? text : "");
    std::string result;
    result.reserve(trimmed.size());
    KestTextScanner s(trimmed.c_str());
    while (!s.AtEnd()) {
        const char* reference = s.GetPos();
        if (!s.Match("<!", true)) {
            result += s.GetChar();
            s.Next();
            continue;
        }
        s.SkipSpace();
        std::string name;
        if (FAILED(s.ReadUntil(">", &name, true))) {
            result += reference;  // unclosed: the rest as written
            break;
        }
        s.Next();
        name = TrimString(name);
        const char* value = nullptr;
        if (!name.empty()) {
            const std::string path = "define/" + name;
            value = LookUpDefine(local, path);
            if (!value) value = LookUpDefine(table, path);
        }
        result += value ? value : UnresolvedDefineText();
    }
    return result;
}

std::string KestScenario::SubstituteDefines(const char* text) {
    return ExpandDefines(text, GetLocalCDB(), GetTableCDB());
}
