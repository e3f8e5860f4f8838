#include "staging/plane_info.h"

#include "store/cdb_node.h"

namespace {
// The two elements of a LongArray value; a short array reads 0 past its
// end, as a grown array would, without growing the page's value.
bool ReadPair(IGCDBNode* node, const char* name, int32_t* first, int32_t* second) {
    IGCDBData* data = node->FindData(name);
    if (!data || data->GetType() != KEST_CDB_TYPE_LONG_ARRAY) return false;
    auto* array = static_cast<IGCDBDataLongArray*>(data);
    const int32_t count = array->GetCount();
    *first = count > 0 ? array->GetValue(0) : 0;
    *second = count > 1 ? array->GetValue(1) : 0;
    return true;
}
}  // namespace

HRESULT ReadPlaneInfo(IGCDBNode* node, PlaneInfo* out) {
    *out = PlaneInfo{};
    if (!node) return S_OK;
    ReadPair(node, "pos", &out->x, &out->y);
    if (IGCDBDataLong* alpha = node->FindDataLong("alpha")) out->alpha = static_cast<uint8_t>(alpha->GetValue());
    ReadPair(node, "zoom", &out->zoomX, &out->zoomY);
    return S_OK;
}
