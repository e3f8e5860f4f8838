#include "display/bg.h"

// Named information blocks: kept once the buffer and database classes exist.
IGCDBNode* KestBg::GetInfoNode() { return nullptr; }
HRESULT KestBg::GetInfoAt(int32_t, IGBuffer**, IGBuffer**) { return E_FAIL; }
HRESULT KestBg::GetInfo(const char*, IGBuffer**) { return E_FAIL; }
HRESULT KestBg::SetInfo(const char*, IGBuffer*) { return S_OK; }
HRESULT KestBg::ClearInfo() { return S_OK; }
HRESULT KestBg::GetInfoCount(int32_t* count) {
    if (count) *count = 0;
    return S_OK;
}
