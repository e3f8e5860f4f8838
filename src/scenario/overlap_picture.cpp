/*
 * Splits an overlay cell into one to four text fields and reads them into a picture's file name,
 * position and opacity. The split and the opacity reading are functions of their own, so code that
 * checks a cell can take the same values as ParseOverlapPicture.
 */
#include "scenario/overlap_picture.h"

#include <cstdlib>

std::vector<std::string> OverlapPictureFields(std::string_view text) {
    std::vector<std::string> fields;
    while (fields.size() < 4) {
        if (!fields.empty())
            while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        // Once three fields are taken no further comma splits: "a,1,2,3,4" leaves "3,4" as the
        // fourth, which atoi reads as 3.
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

OverlapPicture ParseOverlapPicture(const char* text) {
    const std::vector<std::string> fields = OverlapPictureFields(text ? text : "");
    OverlapPicture picture;
    picture.file = fields[0];
    if (fields.size() > 1) picture.x = std::atoi(fields[1].c_str());
    if (fields.size() > 2) picture.y = std::atoi(fields[2].c_str());
    if (fields.size() > 3) picture.alpha = ReadOverlapOpacity(fields[3]);
    return picture;
}

uint8_t ReadOverlapOpacity(const std::string& field) { return static_cast<uint8_t>(std::atoi(field.c_str())); }

bool IsOverlapPicture(std::string_view cell) {
    return !cell.empty() && cell != "#sep" && cell != "#mono" && cell != "#obi";
}
