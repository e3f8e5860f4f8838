// A sprite carrying a set of active state names, set and read as lists of
// names separated by "|" (on|focus). Buttons write their state into it;
// derived sprites show what the names ask for.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "sprite/sprite.h"

class KestSpriteParts : public KestSprite {
public:
    KestSpriteParts() = default;
    ~KestSpriteParts() override;

    // Names are whole Shift-JIS characters up to a one-byte "|": a trail
    // byte 0x7C never splits a name. Empty names are skipped.
    virtual HRESULT SetState(const char* names);
    virtual HRESULT AddState(const char* names);
    virtual HRESULT RemoveState(const char* names);
    // In byte order; null past the end.
    virtual const char* GetStateName(int32_t index);
    virtual bool HasState(const char* name);
    virtual int32_t GetNameListSize();
    virtual bool GetNameListFlag();

protected:
    std::vector<std::string> nameList;
    std::set<std::string> states;
};

// The names of a "|"-separated list, in order, empty ones left out.
std::vector<std::string> SplitStateNames(const char* names);
