/*
 * Splits an overlay cell into one to four text fields and reads them into a file name, position
 * and opacity, leaving the struct's defaults where a field is missing.
 */
#include "scenario/overlap_spec.h"

#include <cstdlib>

std::vector<std::string> OverlapSpecFields(std::string_view text) {
    std::vector<std::string> fields;
    while (fields.size() < 4) {
        // The first field keeps its leading spaces; only those after a comma are dropped.
        if (!fields.empty())
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        const size_t comma = fields.size() < 3 ? text.find(',') : std::string_view::npos;
        if (comma == std::string_view::npos) {
            fields.emplace_back(text);
            break;
        }
        fields.emplace_back(text.substr(0, comma));
        text.remove_prefix(comma + 1);
    }
    return fields;
}

OverlapSpec ParseOverlapSpec(const char* text) {
    // Null reads as empty text, which still gives one empty field, so fields[0] exists.
    const std::vector<std::string> fields = OverlapSpecFields(text ? text : "");
    OverlapSpec spec;
    spec.file = fields[0];
    if (fields.size() > 1) spec.x = std::atoi(fields[1].c_str());
    if (fields.size() > 2) spec.y = std::atoi(fields[2].c_str());
    if (fields.size() > 3) spec.alpha = static_cast<uint8_t>(std::atoi(fields[3].c_str()));
    return spec;
}

bool IsOverlapPictureSpec(std::string_view cell) {
    return !cell.empty() && cell != "#sep" && cell != "#mono" && cell != "#obi";
}
