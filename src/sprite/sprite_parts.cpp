/*
 * Keeps a sprite's active states as a sorted set of names. Lists are cut at "|" by
 * SplitStateNames, and each name is then inserted or erased, so adding a name twice or removing an
 * absent one changes nothing.
 */
#include "sprite/sprite_parts.h"

#include <iterator>

#include "sprite/text_scanner.h"

std::vector<std::string> SplitStateNames(const char* names) {
    std::vector<std::string> out;
    KestTextScanner scan(names);
    std::string name;
    for (; !scan.AtEnd(); scan.Next()) {
        if (scan.Peek() == '|') {
            if (!name.empty()) out.push_back(std::move(name));
            // A moved-from string has no defined content, so it is emptied before the next name.
            name.clear();
        } else {
            name += scan.GetChar();
        }
    }
    // The last name has no "|" after it to push it.
    if (!name.empty()) out.push_back(std::move(name));
    return out;
}

KestSpriteParts::~KestSpriteParts() {
    nameList.clear();
    states.clear();
}

HRESULT KestSpriteParts::SetState(const char* names) {
    nameList.clear();
    states.clear();
    return AddState(names);
}

HRESULT KestSpriteParts::AddState(const char* names) {
    for (std::string& n : SplitStateNames(names)) states.insert(std::move(n));
    return S_OK;
}

HRESULT KestSpriteParts::RemoveState(const char* names) {
    for (const std::string& n : SplitStateNames(names)) states.erase(n);
    return S_OK;
}

const char* KestSpriteParts::GetStateName(int32_t index) {
    if (index < 0 || size_t(index) >= states.size()) return nullptr;
    // Points into the set's own string, so it holds only until that name is removed.
    return std::next(states.begin(), index)->c_str();
}

bool KestSpriteParts::HasState(const char* name) { return name && states.count(name) != 0; }

int32_t KestSpriteParts::GetNameListSize() { return int32_t(nameList.size()); }

bool KestSpriteParts::GetNameListFlag() { return false; }
