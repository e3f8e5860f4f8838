/*
 * Reads character pictures from an archive whose "info" member is a tree of layers, rects and the
 * layers that belong to a cloth and a face. Open has to succeed first: it sets archive, tree and
 * frame together, and without the tree the lookups fail or come back empty. GetData takes layer
 * names from StandLayers, loads them with LoadBg and has Compose turn them into one merged base or
 * a set of face patches. CheckStand follows the same lookup to find a file that gives no picture,
 * while ListStands needs nothing but the tree.
 */
#include "staging/stx_file.h"

#include <algorithm>
#include <cstdlib>

#include "core/class_ids.h"
#include "core/creation.h"
#include "core/diag.h"
#include "core/geometry.h"
#include "core/instance_mng.h"
#include "core/sjis.h"
#include "display/bg.h"
#include "display/bg_mng.h"
#include "sprite/string_helpers.h"
#include "store/archive.h"
#include "store/cdb_node.h"
#include "store/stream_mng.h"

namespace {

IGCDBDataLongArray* FindLongArray(IGCDBNode* node, const char* path) {
    IGCDBData* data = node ? node->FindData(path) : nullptr;
    // A value of another type is treated like a missing one, so callers have a single case to
    // handle.
    if (!data || data->GetType() != KEST_CDB_TYPE_LONG_ARRAY) return nullptr;
    return dynamic_cast<IGCDBDataLongArray*>(data);
}

IGCDBDataStringArray* FindStringArray(IGCDBNode* node, const char* path) {
    IGCDBData* data = node ? node->FindData(path) : nullptr;
    if (!data || data->GetType() != KEST_CDB_TYPE_STRING_ARRAY) return nullptr;
    return dynamic_cast<IGCDBDataStringArray*>(data);
}

// Names of a node's values, in name order.
std::vector<std::string> ValueNames(IGCDBNode* node) {
    std::vector<std::string> names;
    if (!node) return names;
    KestCDBIter* it = node->BeginData();
    while (IGCDBData* data = node->NextData(it)) names.push_back(data->GetName());
    node->EndData(it);
    // The order is that of text, not of numbers: face "10" comes before "2".
    std::sort(names.begin(), names.end());
    return names;
}

// Items 0 to 3; missing items read 0 and are not made.
RECT ReadRect(IGCDBDataLongArray* array) {
    int32_t v[4] = {};
    const int32_t n = array ? std::min(array->GetCount(), 4) : 0;
    for (int32_t i = 0; i < n; ++i) v[i] = array->GetValue(i);
    return {v[0], v[1], v[2], v[3]};
}

// A transparent picture the size of rect.
ref_ptr<IGBg> NewClearPicture(const RECT& rect) {
    // The subtractions stay within 32 bits because both callers pass only rects that
    // StxRectMakesPicture has accepted.
    ref_ptr<IGBg> picture = NewEmptyBg();
    if (!picture || FAILED(picture->Create(rect.right - rect.left, rect.bottom - rect.top, true, false))) return {};
    return picture;
}

// Where one layer lies in another's picture; rects from a damaged file that
// lie further apart than 32 bits can say land as far off as they can.
int32_t Offset(int32_t at, int32_t origin) { return SaturateToInt32(int64_t{at} - origin); }

void Draw(IGBg* target, IGBg* source, int32_t x, int32_t y) {
    // A layer without a picture is simply not drawn, so callers need no test of their own.
    if (target && source) target->Blt(source, x, y, 255, nullptr, nullptr, nullptr, 0);
}

// One face frame is merged into a copy of the base (the cached base is
// never drawn on); an empty base merges onto a clear picture of its rect.
bool MergeFace(StxStandData& data) {
    // Must be a copy, as the next line destroys the list's element. The list stays empty
    // afterwards: the result of a single face is in the base alone.
    const StxFaceFrame face = data.faces.front();
    data.faces.clear();
    if (!face.picture) return true;  // an empty layer adds nothing
    ref_ptr<IGBg> merged;
    if (data.base) {
        merged = NewEmptyBg();
        if (!merged || FAILED(merged->CopyFrom(data.base.get()))) return false;
    } else {
        if (!StxRectMakesPicture(data.baseRect)) return true;  // nothing to merge onto
        merged = NewClearPicture(data.baseRect);
        if (!merged) return false;
    }
    // A face at left 120 over a base at left 100 is drawn at x = 20 in the base's picture.
    Draw(merged.get(), face.picture.get(), Offset(face.rect.left, data.baseRect.left),
         Offset(face.rect.top, data.baseRect.top));
    data.base = merged;
    return true;
}

// Each frame becomes a complete patch of the stand where it lies: the base
// under the frame's own picture.
bool MakePatches(StxStandData& data) {
    for (StxFaceFrame& face : data.faces) {
        ref_ptr<IGBg> patch = NewClearPicture(face.rect);
        if (!patch) return false;
        // The offset runs the other way than in MergeFace: with the base at left 100 and the face
        // at 120, the base is drawn at -20, which brings the part behind the face to the patch's
        // corner. The face goes on second, at 0, 0, as the patch has its rect.
        Draw(patch.get(), data.base.get(), Offset(data.baseRect.left, face.rect.left),
             Offset(data.baseRect.top, face.rect.top));
        Draw(patch.get(), face.picture.get(), 0, 0);
        face.picture = patch;
    }
    return true;
}

bool Compose(StxStandData& data) {
    // The count is tested again after the removal, so two frames of which one is bad end up in
    // MergeFace. A frame that was alone from the start skips the rect test, since its rect sizes
    // no picture.
    if (data.faces.size() >= 2) {
        // A frame's rect sizes its patch: one that makes no picture is left out.
        auto bad = [](const StxFaceFrame& f) { return !StxRectMakesPicture(f.rect); };
        data.faces.erase(std::remove_if(data.faces.begin(), data.faces.end(), bad), data.faces.end());
    }
    if (data.faces.size() == 1) return MergeFace(data);
    if (data.faces.size() >= 2) return MakePatches(data);
    return true;
}

}  // namespace

bool StxRectMakesPicture(const RECT& rect) {
    // Widened before subtracting: a right edge of 2147483647 and a left of -1 would overflow 32
    // bits. Reversed and empty rects give zero or less and are refused.
    const int64_t w = int64_t(rect.right) - rect.left, h = int64_t(rect.bottom) - rect.top;
    return w > 0 && h > 0 && w <= kStxMaxPictureSide && h <= kStxMaxPictureSide;
}

KestStxFile::KestStxFile() = default;

KestStxFile::~KestStxFile() {
    info_.reset();
    archive_.reset();
}

HRESULT KestStxFile::OpenFile(const char* name) {
    // Set before opening because LoadBg builds its cache key from it.
    file_name_ = name ? name : "";
    ref_ptr<IGStream> stream = OpenStream(file_name_.c_str());
    if (!stream) return E_FAIL;
    return Open(stream.get());
}

HRESULT KestStxFile::Open(IGStream* stream) {
    // Everything is prepared in locals and stored at the end, so a failed call leaves the archive,
    // tree and frame of an earlier one in place.
    ref_ptr<IGArchive> archive = NewById<IGArchive>(CLSID_KestArchive2);
    ref_ptr<IGCDBNode> info = NewCDBNode();
    if (!archive || !info || !stream) return E_FAIL;
    HRESULT hr = archive->Open(stream);
    if (FAILED(hr)) return hr;
    ref_ptr<IGStream> member;
    hr = archive->OpenEntry("info", member.out_ptr());
    if (FAILED(hr)) return hr;
    // A member that is no tree loads as an empty one, refused below.
    info->Load(member.get());
    IGCDBNode* stx_info = info->FindNode("StxInfo");
    if (!stx_info) {
        ShowErrorMessage(ErrorBox(), "%s", SJIS("stxファイルが異常です"));
        return E_FAIL;
    }
    RECT frame = ReadRect(stx_info->GetLongArray("rect"));
    // A path, not a format: the two percent signs are the layer's name.
    if (IGCDBNode* set = info->FindNode("LayerInfo/%%set/0")) {
        const RECT r = ReadRect(FindLongArray(set, "rect"));
        // The set's rect wins over the one in StxInfo only if it has both width and height. A
        // missing one reads as four zeros and changes nothing.
        if (r.left != r.right && r.bottom != r.top) frame = r;
    }
    archive_ = archive;
    info_ = info;
    frame_ = frame;
    return S_OK;
}

// Success does not promise a picture: an empty name, an unknown layer, a layer without a file name
// and data that is no picture all return S_OK. Failure means nothing is open, the name is null or
// the named member cannot be opened. Callers that need a picture must test for one, as CheckStand
// does.
HRESULT KestStxFile::LoadBg(const char* layer, int32_t index, ref_ptr<IGBg>* picture, RECT* rect) {
    if (!info_ || !layer) return E_FAIL;
    // An empty name would make the path reach the root.
    if (!*layer) return S_OK;
    IGCDBNode* node = info_->FindNode(FormatString("LayerInfo/%s/%d", layer, index).c_str());
    if (!node) return S_OK;
    if (IGCDBDataString* file = node->FindDataString("filename")) {
        ref_ptr<IGStream> member;
        const HRESULT opened = archive_->OpenEntry(file->GetValue(), member.out_ptr());
        if (FAILED(opened) || !member) return E_FAIL;
        ref_ptr<IGBg> loaded;
        // The load's own result does not matter: what is no picture stays empty.
        if (IGBgMng* mng = KestIfSingleton<IGBgMng>::GetSingleton(KEY_BgMng)) {
            // The key joins file and layer name. Without a file name, equal layer names from two
            // streams would get the same key, so such pictures bypass the cache.
            if (!file_name_.empty()) {
                const std::string key = FormatString("[%s:%s]", file_name_.c_str(), layer);
                mng->LoadFromStream(member.get(), loaded.out_ptr(), key.c_str(), kPictureCacheTag);
            } else {
                mng->LoadFromStreamNoCache(member.get(), loaded.out_ptr());
            }
        }
        if (picture) *picture = loaded;
    }
    // If the layer has no rect, the caller's value is left as it was.
    if (IGCDBDataLongArray* r = FindLongArray(node, "rect"); r && rect) *rect = ReadRect(r);
    return S_OK;
}

std::string KestStxFile::GetLayerOption(const char* layer) {
    if (!info_ || !layer) return "";
    IGCDBDataString* option = info_->FindDataString(FormatString("LayerInfo/%s/0/option", layer).c_str());
    return option ? option->GetValue() : "";
}

// Works in two steps: the face number gives a base number, and that base lists the layers. If face
// 3 has base 1, cloth "a" is looked up at StxInfo/base/1/cloth/a and the face at
// StxInfo/base/1/face/3. Both lists must exist, though they may be empty, and the outputs are
// written only after every lookup has succeeded.
bool KestStxFile::StandLayers(const char* cloth, int32_t face, std::string* body, std::vector<std::string>* faces) {
    if (!info_ || !cloth) return false;
    IGCDBDataLong* base_of_face = info_->FindDataLong(FormatString("StxInfo/face/%d", face).c_str());
    if (!base_of_face) return false;
    const int32_t b = base_of_face->GetValue();
    IGCDBDataStringArray* bodies = FindStringArray(info_.get(), FormatString("StxInfo/base/%d/cloth/%s", b, cloth).c_str());
    if (!bodies) return false;
    // Files may carry a cloth mask; it changes nothing here.
    info_->FindData(FormatString("StxInfo/base/%d/clothmask/%s", b, cloth).c_str());
    IGCDBDataStringArray* layers = FindStringArray(info_.get(), FormatString("StxInfo/base/%d/face/%d", b, face).c_str());
    if (!layers) return false;
    *body = bodies->GetCount() > 0 ? bodies->GetValue(0) : "";
    faces->clear();
    for (int32_t i = 0; i < layers->GetCount(); ++i) faces->push_back(layers->GetValue(i));
    return true;
}

HRESULT KestStxFile::GetData(const char* cloth, int32_t face, StxStandData* out) {
    std::string body;
    std::vector<std::string> layers;
    if (!StandLayers(cloth, face, &body, &layers)) return E_FAIL;
    // Built apart from out, which is therefore untouched when any step fails.
    StxStandData work;
    work.frame = frame_;
    if (!body.empty() && FAILED(LoadBg(body.c_str(), 0, &work.base, &work.baseRect))) return E_FAIL;
    // The first face layer alone decides the option; those of later layers are not read.
    if (!layers.empty()) work.option = GetLayerOption(layers[0].c_str());
    for (const std::string& layer : layers) {
        StxFaceFrame frame;
        if (FAILED(LoadBg(layer.c_str(), 0, &frame.picture, &frame.rect))) return E_FAIL;
        work.faces.push_back(frame);
    }
    if (!Compose(work)) return E_FAIL;
    // A null out is allowed; the stand is then loaded and composed just for the result code.
    if (out) *out = work;
    return S_OK;
}

// Stricter than GetData, which lets a file that yields no picture pass as an empty layer. The
// output names the first such file and is not set when the cloth or face itself is unknown.
HRESULT KestStxFile::CheckStand(const char* cloth, int32_t face, std::string* unreadable) {
    std::string body;
    std::vector<std::string> layers;
    if (!StandLayers(cloth, face, &body, &layers)) return E_FAIL;
    // The body goes in front, so its file is tested and reported before those of the faces.
    layers.insert(layers.begin(), body);
    for (const std::string& layer : layers) {
        IGCDBDataString* file =
            layer.empty() ? nullptr
                          : info_->FindDataString(FormatString("LayerInfo/%s/0/filename", layer.c_str()).c_str());
        // A layer without a file has nothing to read and does not count as a failure.
        if (!file) continue;
        ref_ptr<IGBg> picture;
        if (FAILED(LoadBg(layer.c_str(), 0, &picture, nullptr)) || !picture) {
            if (unreadable) *unreadable = file->GetValue();
            return E_FAIL;
        }
    }
    return S_OK;
}

// Pairs each face with the cloths of its base. If faces 0 and 1 both use a base with cloths "a"
// and "b", the result is a 0, b 0, a 1, b 1. Neither layer lists nor pictures are looked at, so
// CheckStand may still refuse a pair listed here.
std::vector<StxStandName> KestStxFile::ListStands() {
    std::vector<StxStandName> out;
    IGCDBNode* faces = info_ ? info_->FindNode("StxInfo/face") : nullptr;
    for (const std::string& face : ValueNames(faces)) {
        IGCDBDataLong* base = faces->FindDataLong(face.c_str());
        if (!base) continue;
        IGCDBNode* cloths = info_->FindNode(FormatString("StxInfo/base/%d/cloth", base->GetValue()).c_str());
        for (const std::string& cloth : ValueNames(cloths)) out.push_back({cloth, std::atoi(face.c_str())});
    }
    return out;
}
