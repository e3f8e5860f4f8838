// Finding the face file for a face name through fontconfig. The Japanese
// system faces the engine names are not known to fontconfig, so a fixed
// table maps them to the IPA faces; any other name is taken when a face of
// exactly that family covers Japanese text, else the best Japanese face.
#pragma once
#include <string>
#include <vector>

namespace platform {

struct FaceFile {
    std::string path;    // UTF-8 file path
    int index = 0;       // face index inside the file
    std::string family;  // fontconfig's first family name, UTF-8
    bool fixed_pitch = false;
};

// face_sjis is a Shift-JIS face name (null or empty: the default face).
// False when no face covering Japanese text is installed. Answers are kept
// per name, so asking again costs a lookup.
bool FindJapaneseFace(const char* face_sjis, FaceFile* out);

// One face per family that covers Japanese, by family name.
std::vector<FaceFile> ListJapaneseFaces();

}  // namespace platform
