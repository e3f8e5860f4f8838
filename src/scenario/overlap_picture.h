// An overlay cell naming a picture, "file,x,y,alpha", read by the director as
// it shows the picture and by the page build, which names a number field
// that holds no number and an opacity not written as the byte it is read
// as (opacity_field.h).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// "file,x,y,alpha": spaces after a comma are skipped, the last field runs
// to the end of the text, numbers read like atoi.
struct OverlapPicture {
    std::string file;
    int32_t x = 0;
    int32_t y = 0;
    uint8_t alpha = 255;
};
OverlapPicture ParseOverlapPicture(const char* text);

// The cell's fields as the reading above takes them, one to four.
std::vector<std::string> OverlapPictureFields(std::string_view text);

// The opacity field as the reading above takes it: atoi cut to a byte, so
// "0.5" and "256" are 0, "300" is 44 and "-1" is 255.
uint8_t ReadOverlapOpacity(const std::string& field);

// Whether an overlay cell names a picture: not empty, and none of the
// drawn overlays "#sep", "#mono" and "#obi".
bool IsOverlapPicture(std::string_view cell);
