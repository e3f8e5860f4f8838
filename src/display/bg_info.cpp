// Named information blocks; the one named "info" is also kept parsed.
#include <cstring>

#include "core/class_ids.h"
#include "core/interface_mng.h"
#include "display/bg.h"
#include "store/buffer.h"
#include "store/cdb_node.h"

namespace {

// A new buffer holding a copy of size bytes, or null.
ref_ptr<IGBuffer> NewBufferWith(const void* data, uint32_t size) {
    // Each failure, whether no manager, a refused CreateInstance or a null result, comes back as
    // an empty pointer, so callers need test only that.
    ref_ptr<IGBuffer> buffer;
    IGInterfaceMng* mng = GetInterfaceManager();
    if (!mng || FAILED(mng->CreateInstance(CLSID_KestBuffer, buffer.out_ptr())) || !buffer) return {};
    buffer->Alloc(size);
    // A zero size skips the copy, so NewBufferWith(nullptr, 0) gives an empty buffer rather than a
    // failure.
    if (size && data) std::memcpy(buffer->GetData(), data, size);
    return buffer;
}

HRESULT HandOut(const ref_ptr<IGBuffer>& buffer, IGBuffer** out) {
    if (!buffer) return E_FAIL;
    return buffer.copy_to(out);
}

}  // namespace

// The pointer is borrowed from the member and is null until SetInfo has built a node for "info".
// SetInfo on that name drops the node, so don't keep the pointer across it.
IGCDBNode* KestBg::GetInfoNode() { return info_node_.get(); }

HRESULT KestBg::SetInfo(const char* name, IGBuffer* data) {
    if (!name) return E_FAIL;
    if (std::strcmp(name, "info") == 0) {
        // Dropped first, so that a node that can't be created leaves null and not the parse of the
        // previous block.
        info_node_.reset();
        if (IGInterfaceMng* mng = GetInterfaceManager()) {
            ref_ptr<IGCDBNode> node;
            if (SUCCEEDED(mng->CreateInstance(CLSID_KestCDBNode, node.out_ptr())) && node) {
                // With null data the fresh node is still kept, unfilled.
                if (data) node->LoadFromBuffer(data);
                info_node_ = node;
            }
        }
    }
    // The caller's buffer itself is kept, not a copy.
    ref_ptr<IGBuffer>& slot = info_[name];
    slot.reset();
    // With null data the name stays in the map holding no buffer, so it still counts in
    // GetInfoCount and GetInfoAt.
    if (data) slot = ref_ptr<IGBuffer>(data);
    return S_OK;
}

HRESULT KestBg::GetInfo(const char* name, IGBuffer** data) {
    if (!name || !data) return E_FAIL;
    auto it = info_.find(name);
    if (it == info_.end()) return E_FAIL;
    // A name entered without a buffer reads back as an empty block.
    IGBuffer* held = it->second.get();
    return HandOut(held ? NewBufferWith(held->GetData(), held->GetSize()) : NewBufferWith(nullptr, 0), data);
}

HRESULT KestBg::GetInfoAt(int32_t index, IGBuffer** name, IGBuffer** data) {
    if (index < 0 || static_cast<size_t>(index) >= info_.size() || !name || !data) return E_FAIL;
    auto it = info_.begin();
    // The index follows the map's own iteration order, so adding a name may shift the entries
    // after it.
    std::advance(it, index);
    // The size takes in the closing zero, so "info" is handed out as 5 bytes.
    ref_ptr<IGBuffer> name_copy =
        NewBufferWith(it->first.c_str(), static_cast<uint32_t>(it->first.size() + 1));
    IGBuffer* held = it->second.get();
    ref_ptr<IGBuffer> data_copy = held ? NewBufferWith(held->GetData(), held->GetSize()) : NewBufferWith(nullptr, 0);
    // Both copies must exist before either output is written; a failure leaves the caller's
    // pointers untouched.
    if (!name_copy || !data_copy) return E_FAIL;
    name_copy.copy_to(name);
    data_copy.copy_to(data);
    return S_OK;
}

HRESULT KestBg::ClearInfo() {
    info_.clear();
    return S_OK;
}

HRESULT KestBg::GetInfoCount(int32_t* count) {
    if (count) *count = static_cast<int32_t>(info_.size());
    return S_OK;
}
