// Character-picture files (STX): an archive whose member "info" is a
// database tree of bases (body poses), clothes, faces and their picture
// layers, the other members being the layer pictures. KestStxFile opens one
// and composes a cloth and a face into a base picture and face frames.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/bg.h"
#include "platform/win_types.h"
#include "store/archive.h"
#include "store/cdb_node.h"

// Pictures composed from a file's data are refused past this side: the
// file's rectangles would otherwise size the pictures made for them.
inline constexpr int32_t kStxMaxPictureSide = 8192;

struct StxFaceFrame {
    ref_ptr<IGBg> picture;
    RECT rect{};
};

// A composed stand.
struct StxStandData {
    RECT frame{};     // the file's character frame
    RECT baseRect{};  // where the base picture lies
    ref_ptr<IGBg> base;
    std::vector<StxFaceFrame> faces;  // two or more: complete patches over the base
    std::string option;               // "eye": the faces blink
};

// A cloth and a face the file names.
struct StxStandName {
    std::string cloth;
    int32_t face = 0;
};

class KestStxFile : public kest_unknown<IUnknown> {
public:
    KestStxFile();
    ~KestStxFile() override;

    // Opens the name through the stream manager; E_FAIL when it does not.
    HRESULT OpenFile(const char* name);
    // Reads the archive and its "info" tree; a tree without "StxInfo" is
    // reported ("stxファイルが異常です") and refused. Nothing is kept on
    // failure.
    HRESULT Open(IGStream* stream);
    // The picture and "rect" of "LayerInfo/<layer>/<index>"; a missing node
    // or "filename" writes nothing and is no error, a member that is no
    // picture leaves picture empty.
    HRESULT LoadBg(const char* layer, int32_t index, ref_ptr<IGBg>* picture, RECT* rect);
    // "option" of "LayerInfo/<layer>/0", or "".
    std::string GetLayerOption(const char* layer);
    // Composes cloth and face; on failure out is left as it was.
    HRESULT GetData(const char* cloth, int32_t face, StxStandData* out);
    // Whether every picture GetData would compose for cloth and face loads
    // (through the picture manager): E_FAIL when the file has no such cloth
    // and face, or with the member that does not load in unreadable.
    HRESULT CheckStand(const char* cloth, int32_t face, std::string* unreadable);
    // Every face of "StxInfo/face" with every cloth of its base, in name
    // order (for the authoring tool and checks).
    std::vector<StxStandName> ListStands();

    IGCDBNode* GetInfo() const { return info_.get(); }
    IGArchive* GetArchive() const { return archive_.get(); }
    const RECT& GetFrame() const { return frame_; }
    const std::string& GetFileName() const { return file_name_; }

private:
    // The layers GetData composes: the body's first ("" without one) and
    // the face's; false when the file lacks the face or the cloth.
    bool StandLayers(const char* cloth, int32_t face, std::string* body, std::vector<std::string>* faces);

    ref_ptr<IGArchive> archive_;
    ref_ptr<IGCDBNode> info_;
    RECT frame_{};
    std::string file_name_;
};

// Whether a rectangle from a file can size a picture: not empty and no
// side past kStxMaxPictureSide.
bool StxRectMakesPicture(const RECT& rect);
