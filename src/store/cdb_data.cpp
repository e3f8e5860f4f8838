/*
 * Implements the Binary, Long array and String array values of a tree node. A Binary holds a
 * reference-counted buffer, which SetBuffer takes from the caller and SetData builds as a copy.
 * The arrays grow on demand up to kMaxItems, and an index outside that range fails on writing and
 * gives 0 or an empty text on reading.
 */
#include <cstring>

#include "store/buffer.h"
#include "store/cdb_node_impl.h"

HRESULT KestCDBDataBinary::SetBuffer(IGBuffer* buffer) {
    buffer_ = ref_ptr<IGBuffer>(buffer);
    return S_OK;
}

HRESULT KestCDBDataBinary::SetData(const void* data, uint32_t size) {
    // Filled completely before it replaces buffer_, so a failed call leaves the old value in
    // place.
    ref_ptr<IGBuffer> made = NewBuffer();
    if (!made) return E_FAIL;
    made->Alloc(size);
    if (size && (!data || !made->GetData())) return E_FAIL;
    if (size) std::memcpy(made->GetData(), data, size);
    buffer_ = made;
    return S_OK;
}

HRESULT KestCDBDataBinary::GetBuffer(IGBuffer** out) {
    if (!out) return E_FAIL;
    *out = nullptr;
    if (!buffer_) return E_FAIL;
    return buffer_.copy_to(out);
}

HRESULT KestCDBDataBinary::GetData(void** data, uint32_t* size) {
    if (!buffer_) {
        // Both results are cleared on failure, and either pointer may be null.
        if (data) *data = nullptr;
        if (size) *size = 0;
        return E_FAIL;
    }
    if (data) *data = buffer_->GetData();
    if (size) *size = buffer_->GetSize();
    return S_OK;
}

uint32_t KestCDBDataBinary::GetSize() { return buffer_ ? buffer_->GetSize() : 0; }

void* KestCDBDataBinary::GetDataPtr() { return buffer_ ? buffer_->GetData() : nullptr; }

HRESULT KestCDBDataLongArray::SetValue(int32_t value, int32_t index) {
    if (index < 0 || index >= kMaxItems) return E_FAIL;
    if (size_t(index) >= items_.size()) items_.resize(size_t(index) + 1, 0);
    items_[size_t(index)] = value;
    return S_OK;
}

int32_t KestCDBDataLongArray::GetValue(int32_t index) {
    if (index < 0 || index >= kMaxItems) return 0;
    // Reading grows the array too: GetValue(4) on an empty one leaves five zero items.
    if (size_t(index) >= items_.size()) items_.resize(size_t(index) + 1, 0);
    return items_[size_t(index)];
}

HRESULT KestCDBDataStringArray::SetValue(const char* text, int32_t index) {
    if (index < 0 || index >= kMaxItems) return E_FAIL;
    if (size_t(index) >= items_.size()) items_.resize(size_t(index) + 1);
    items_[size_t(index)] = text ? text : "";
    return S_OK;
}

const char* KestCDBDataStringArray::GetValue(int32_t index) {
    if (index < 0 || index >= kMaxItems) return "";
    if (size_t(index) >= items_.size()) items_.resize(size_t(index) + 1);
    // Points into the stored item, so a later SetValue on that index can invalidate it.
    return items_[size_t(index)].c_str();
}
