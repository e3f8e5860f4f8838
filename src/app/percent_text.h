// Page text, names and prompts are shown as written, never used as a
// printf format: "%%" still shows one '%' (scenarios write it so), and any
// other '%' stays as it stands.
#pragma once
#include <string>

std::string UnescapePercents(const char* text);
