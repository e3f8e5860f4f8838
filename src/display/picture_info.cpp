/*
 * Reads frame and layer rectangles from a picture's info node and cuts them to the picture.
 * KestBgInfo takes the node and the picture's rectangle once, in its constructor, and answers
 * later queries from them; GetBgLayerRect fetches both for a single call. The two share
 * ReadLayerRect, and rectangles built from node values pass through ClipRectToPicture, which the
 * nine-slice code uses too.
 */
#include "display/picture_info.h"

#include <algorithm>

#include "core/diag.h"
#include "display/bg.h"
#include "store/cdb_node.h"

namespace {

std::string LayerPath(const char* layer) { return KestFormat("LayerInfo/%s", layer ? layer : ""); }
std::string EntryPath(const char* layer, int32_t index) {
    return KestFormat("LayerInfo/%s/%d", layer ? layer : "", index);
}

HRESULT ReadLayerRect(IGCDBNode* node, const RECT& picture, const char* layer, int32_t index, RECT* out) {
    if (!node || !out) return E_FAIL;
    IGCDBNode* entry = node->FindNode(EntryPath(layer, index).c_str());
    if (!entry) return E_FAIL;
    IGCDBData* data = entry->FindData("rect");
    // The type test is what makes the cast below valid.
    if (!data || data->GetType() != KEST_CDB_TYPE_LONG_ARRAY) return E_FAIL;
    auto* items = static_cast<IGCDBDataLongArray*>(data);
    *out = ClipRectToPicture(items->GetValue(0), items->GetValue(1), items->GetValue(2), items->GetValue(3),
                             picture.right, picture.bottom);
    return S_OK;
}

}  // namespace

int32_t InfoLong(IGCDBNode* node, const char* path) {
    IGCDBDataLong* value = node ? node->GetLong(path) : nullptr;
    return value ? value->GetValue() : 0;
}

// The 64-bit inputs let products such as frame width times index arrive unwrapped; once clamped,
// they fit the 32-bit fields.
RECT ClipRectToPicture(int64_t left, int64_t top, int64_t right, int64_t bottom, int32_t width, int32_t height) {
    // A negative size counts as 0, since clamp needs its low bound at or below its high one.
    const int64_t w = std::max<int32_t>(width, 0), h = std::max<int32_t>(height, 0);
    RECT r;
    r.left = static_cast<int32_t>(std::clamp<int64_t>(left, 0, w));
    r.top = static_cast<int32_t>(std::clamp<int64_t>(top, 0, h));
    // The clamped left is the lower bound here, so {50, 0, 20, 10} in a 100 x 40 picture becomes
    // the empty {50, 0, 50, 10}.
    r.right = static_cast<int32_t>(std::clamp<int64_t>(right, r.left, w));
    r.bottom = static_cast<int32_t>(std::clamp<int64_t>(bottom, r.top, h));
    return r;
}

KestBgInfo::KestBgInfo(IGBg* picture) {
    if (!picture) return;
    if (IGCDBNode* node = picture->GetInfoNode()) node_ = ref_ptr<IGCDBNode>(node);
    if (const RECT* r = picture->GetRect()) rect_ = *r;
}

KestBgInfo::~KestBgInfo() = default;

int32_t KestBgInfo::GetFrameCount() {
    if (!node_.get()) return 1;
    const int32_t n = InfoLong(node_.get(), "PgxInfo/num");
    return n < 1 ? 1 : n;
}

HRESULT KestBgInfo::GetFrameRect(int32_t index, RECT* out) {
    // A null out is accepted and ignored here, whereas the layer calls answer it with E_FAIL.
    if (!out) return S_OK;
    if (!node_.get()) {
        *out = rect_;
        return S_OK;
    }
    const int64_t w = InfoLong(node_.get(), "PgxInfo/width");
    const int64_t h = InfoLong(node_.get(), "PgxInfo/height");
    const int32_t n = InfoLong(node_.get(), "PgxInfo/num");
    if (n <= 0) {
        *out = rect_;
        return S_OK;
    }
    // Only the upper end is limited: with 4 frames of width 32, index 7 becomes 3 and spans 96 to
    // 128. A negative index lies left of the picture and clips to an empty rectangle.
    const int64_t i = std::min(index, n - 1);
    *out = ClipRectToPicture(w * i, 0, w * (i + 1), h, rect_.right, rect_.bottom);
    return S_OK;
}

int32_t KestBgInfo::GetLayerCount(const char* layer) {
    if (!node_.get()) return 0;
    IGCDBNode* entries = node_->FindNode(LayerPath(layer).c_str());
    if (!entries) return 0;
    // The count doubles as the next name to look up, so entries 0, 1 and 3 give 2.
    int32_t count = 0;
    while (entries->FindChild(std::to_string(count).c_str())) ++count;
    return count;
}

HRESULT KestBgInfo::GetLayerRect(const char* layer, int32_t index, RECT* out) {
    return ReadLayerRect(node_.get(), rect_, layer, index, out);
}

const char* KestBgInfo::GetLayerOption(const char* layer, int32_t index) {
    if (!node_.get()) return nullptr;
    IGCDBNode* entry = node_->FindNode(EntryPath(layer, index).c_str());
    if (!entry) return nullptr;
    IGCDBDataString* option = entry->GetString("option");
    return option ? option->GetValue() : nullptr;
}

HRESULT GetBgLayerRect(IGBg* picture, const char* layer, int32_t index, RECT* out) {
    if (!picture) return E_FAIL;
    const RECT* r = picture->GetRect();
    // A picture without a rectangle counts as 0 x 0, so the layer's rectangle comes back empty and
    // the call still succeeds.
    return ReadLayerRect(picture->GetInfoNode(), r ? *r : RECT{}, layer, index, out);
}
