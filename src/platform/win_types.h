// Basic types, result codes and the IUnknown convention the engine is built on.
// Written for this engine; the numbers are the ones its data and modules use.
#pragma once
#include <cstddef>
#include <cstdint>

using HRESULT = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

struct HWND__;
using HWND = HWND__*;
using HMODULE = void*;
struct HDC__;
using HDC = HDC__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;

struct POINT {
    int32_t x;
    int32_t y;
};
struct SIZE {
    int32_t cx;
    int32_t cy;
};

// Rectangles: right and bottom exclusive.
struct RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
// Engine-specific codes.
constexpr HRESULT KEST_E_BADARG = static_cast<HRESULT>(0x80010001u);
constexpr HRESULT KEST_E_NOOBJECT = static_cast<HRESULT>(0x80010002u);
constexpr HRESULT KEST_E_MODULE = static_cast<HRESULT>(0x80010100u);
constexpr HRESULT KEST_S_MODULE_LOADED = static_cast<HRESULT>(0x00010100u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

constexpr bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}

namespace guid_detail {
constexpr uint32_t hexval(char c) {
    return (c >= '0' && c <= '9') ? uint32_t(c - '0')
         : (c >= 'a' && c <= 'f') ? uint32_t(c - 'a' + 10)
         : (c >= 'A' && c <= 'F') ? uint32_t(c - 'A' + 10)
         : throw "bad hex digit in GUID";
}
constexpr uint32_t hexrun(const char* s, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 4) | hexval(s[i]);
    return v;
}
}  // namespace guid_detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" (braces optional) at compile time.
constexpr GUID MakeGUID(const char* s) {
    if (s[0] == '{') ++s;
    GUID g{};
    g.Data1 = guid_detail::hexrun(s, 8);
    g.Data2 = static_cast<uint16_t>(guid_detail::hexrun(s + 9, 4));
    g.Data3 = static_cast<uint16_t>(guid_detail::hexrun(s + 14, 4));
    g.Data4[0] = static_cast<uint8_t>(guid_detail::hexrun(s + 19, 2));
    g.Data4[1] = static_cast<uint8_t>(guid_detail::hexrun(s + 21, 2));
    for (int i = 0; i < 6; ++i) g.Data4[2 + i] = static_cast<uint8_t>(guid_detail::hexrun(s + 24 + 2 * i, 2));
    return g;
}

// The root of every engine interface: three slots, QueryInterface always
// fails (interfaces are found through the registry), counts are plain ints.
class IUnknown {
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

protected:
    ~IUnknown() = default;
};
