/*
 * Makes, frees, clears and copies a picture's pixel memory. CreateBuffer takes one block from the
 * store and points bits_ and the row table into it, so Free drops all three together. Create and
 * CopyFrom both reach it through CreateForOverwrite; Create then clears the pixels where the block
 * needs it, while CopyFrom skips that because it writes over them. A null bits_ means the picture
 * is empty, and Free sets rect_ to zero size to match.
 */
#include "display/bg.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/builtin_factories.h"
#include "display/bg_store.h"
#include "display/pixel_ops.h"

KEST_BUILTIN_FACTORY(KestBg);

namespace {
// The product tables must exist before the first picture does.
const struct BlendTablesHook {
    BlendTablesHook() { SetAfterBgFactoryHook(&BuildBlendMulTables); }
} blend_tables_hook;

bool ClipTo(RECT* out, const RECT& a, const RECT& b) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    // Right and bottom edges are exclusive, so rects that merely touch give an empty result and
    // false.
    return out->left < out->right && out->top < out->bottom;
}
}  // namespace

KestBg::KestBg() {
    static bool initialised = false;
    if (!initialised) {
        initialised = true;
        InitOnce();
    }
}

KestBg::~KestBg() {
    Free();
    info_node_.reset();
    info_.clear();
}

HRESULT KestBg::CreateBuffer(int32_t width, int32_t height) {
    Free();
    // The old store is already gone here, so a refused size leaves an empty picture. The largest
    // accepted one takes 16384 * 16384 * 4 bytes, which is 1 GiB.
    if (width < 1 || height < 1 || width > kMaxBgSide || height > kMaxBgSide) return KEST_E_BADARG;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4u;
    // The section-backed store reports its own failure code.
    const BgStore store = TakeBgStore(bytes, use_dib_);
    if (!store.block) return KEST_E_NOSURFACE;
    store_ = store;
    bits_ = static_cast<uint32_t*>(store.block);
    rect_ = {0, 0, width, height};
    extent_ = {width, height};
    pitch_ = 4 * width;
    rows_.resize(static_cast<size_t>(height));
    for (int32_t i = 0; i < height; ++i) rows_[i] = bits_ + static_cast<size_t>(i) * static_cast<size_t>(width);
    return S_OK;
}

HRESULT KestBg::Create(int32_t width, int32_t height, bool hasAlpha, bool useDib) {
    HRESULT hr = CreateForOverwrite(width, height, hasAlpha, useDib);
    if (FAILED(hr)) return hr;
    // New memory from the system reads 0 already; its pages are first
    // touched by whoever draws.
    if (!store_.zeroed) Fill(0, nullptr);
    // The flag holds only for the fresh block; once the picture is handed out, its pixels may
    // change.
    store_.zeroed = false;
    return S_OK;
}

HRESULT KestBg::CreateForOverwrite(int32_t width, int32_t height, bool hasAlpha, bool useDib) {
    has_alpha_ = hasAlpha;
    use_dib_ = useDib;
    return CreateBuffer(width, height);
}

HRESULT KestBg::Resize(int32_t width, int32_t height) {
    // An equal size keeps the pixels; any other size goes through Create, which replaces the store
    // and does not carry the old content over.
    if (width == rect_.right && height == rect_.bottom) return S_OK;
    return Create(width, height, has_alpha_, use_dib_);
}

void KestBg::Free() {
    ReleaseBgStore(store_);
    store_ = BgStore{};
    bits_ = nullptr;
    rows_.clear();
    rows_.shrink_to_fit();
    rect_ = {0, 0, 0, 0};
}

HRESULT KestBg::SetAlpha(bool on) {
    const size_t n = static_cast<size_t>(rect_.right) * static_cast<size_t>(rect_.bottom);
    if (bits_) {
        // Only a real change of the flag touches the pixels: turning alpha off zeroes the top
        // byte, turning it on makes each pixel opaque.
        if (has_alpha_ && !on) {
            for (size_t i = 0; i < n; ++i) bits_[i] &= 0x00FFFFFFu;
        } else if (!has_alpha_ && on) {
            for (size_t i = 0; i < n; ++i) bits_[i] |= 0xFF000000u;
        }
    }
    has_alpha_ = on;
    return S_OK;
}

HRESULT KestBg::Fill(uint32_t argb, const RECT* rect) {
    if (!bits_) return E_FAIL;
    if (!rect) {
        std::fill_n(bits_, static_cast<size_t>(rect_.right) * static_cast<size_t>(rect_.bottom), argb);
        return S_OK;
    }
    // A rect reaching outside the picture is cut to it.
    RECT area;
    if (!ClipTo(&area, *rect, rect_)) return S_OK;
    for (int32_t y = area.top; y < area.bottom; ++y) std::fill(rows_[y] + area.left, rows_[y] + area.right, argb);
    return S_OK;
}

HRESULT KestBg::CopyFrom(IGBg* source) {
    if (!source) return E_FAIL;
    if (source == static_cast<IGBg*>(this)) return S_OK;
    int32_t sw = 0, sh = 0, w = 0, h = 0;
    source->GetSize(&sw, &sh);
    GetSize(&w, &h);
    if (sw != w || sh != h) {
        // Every pixel is copied over at once: no fill first.
        CreateForOverwrite(sw, sh, false, false);
        GetSize(&w, &h);
    }
    const uint32_t* from = source->GetBits();
    if (w == sw && h == sh && bits_ && from)
        std::memcpy(bits_, from, static_cast<size_t>(w) * static_cast<size_t>(h) * 4u);
    // Set directly rather than through SetAlpha, which would rewrite the alpha bytes just copied.
    has_alpha_ = source->HasAlpha();
    return S_OK;
}

HRESULT KestBg::GetSize(int32_t* width, int32_t* height) {
    const bool empty = bits_ == nullptr;
    if (width) *width = empty ? 0 : rect_.right;
    if (height) *height = empty ? 0 : rect_.bottom;
    return S_OK;
}
