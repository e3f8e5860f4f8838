// The parameter texts of effect commands: the "key=value&key=value" query
// of a scene transition, the comma list of a shake, the numeric check and
// the decimal reading every numeric parameter goes through.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/win_types.h"

class IGCDBNode;
class KestScDirector;

using EffectParamMap = std::map<std::string, std::string>;

// Pairs joined by '&' into out (a later key overwrites). A pair without
// '=' is reported through director (when given) and fails; the pairs
// before it stay in out.
HRESULT ParseParamQuery(KestScDirector* director, const char* text, EffectParamMap& out);
// Comma-separated items into out (cleared first); a double-quoted item
// keeps its commas and spaces. An unclosed quote is reported and fails.
HRESULT ParseParamList(KestScDirector* director, const char* text, std::vector<std::string>& out);

// A numeric parameter begins with '-', '+' or a digit; the empty text
// does not.
bool IsNumericParam(const std::string& text);
// The text as atoi reads it (blanks, sign, digits), held to the 32-bit
// range instead of overflowing; text that is no number reads as 0.
int32_t ParamInt(const char* text);
inline int32_t ParamInt(const std::string& text) { return ParamInt(text.c_str()); }

// The String values directly under the node's "param" node; values of
// other types are left out. Nothing is created.
EffectParamMap ReadParamMap(IGCDBNode* command);
// True when the text names one node: not empty and without a path
// separator ('/' or '\\' as a character of its own).
bool IsNodeName(const std::string& text);
