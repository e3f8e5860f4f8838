// The engine's picture: 32-bit pixels 0xAARRGGBB (bytes B, G, R, A in
// memory), straight colour, rows contiguous top row first with no padding.
#pragma once
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/bg_store.h"
#include "display/surface.h"
#include "platform/win_types.h"

class IGBuffer;
class IGCDBNode;

// The pixel store could not be made.
constexpr HRESULT KEST_E_NOSURFACE = static_cast<HRESULT>(0x80010301u);

// Largest accepted side of a picture; width x height x 4 then stays far
// below what a 32-bit size could hold.
constexpr int32_t kMaxBgSide = 16384;
// Alignment of every picture's pixel store.
constexpr std::align_val_t kBgStoreAlign{64};

class IGBg : public IUnknown {
public:
    virtual HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDib) = 0;
    virtual HRESULT Resize(int32_t width, int32_t height) = 0;
    virtual HRESULT SetAlpha(bool on) = 0;
    virtual void SetTag(int32_t tag) = 0;
    virtual int32_t GetTag() = 0;
    virtual HRESULT Fill(uint32_t argb, const RECT* rect) = 0;
    virtual HRESULT CopyFrom(IGBg* source) = 0;
    virtual void Free() = 0;
    virtual const SIZE* GetExtent() = 0;
    virtual HRESULT GetSize(int32_t* width, int32_t* height) = 0;
    virtual const RECT* GetRect() = 0;
    virtual uint32_t* GetBuffer() = 0;
    virtual uint32_t* GetBits() = 0;
    virtual bool HasAlpha() = 0;
    virtual int32_t GetPitch() = 0;
    virtual uint32_t** GetRowTable() = 0;
    virtual uint32_t** GetRows() = 0;
    virtual IGCDBNode* GetInfoNode() = 0;
    virtual HRESULT GetInfoAt(int32_t index, IGBuffer** name, IGBuffer** data) = 0;
    virtual HRESULT GetInfo(const char* name, IGBuffer** data) = 0;
    virtual HRESULT SetInfo(const char* name, IGBuffer* data) = 0;
    virtual HRESULT ClearInfo() = 0;
    virtual HRESULT GetInfoCount(int32_t* count) = 0;
    virtual HDC GetDC() = 0;
    virtual HBITMAP GetBitmap() = 0;
    // Opacity arguments count only their low byte: 0 draws nothing.
    virtual HRESULT Blt(IGBg* source, int32_t x, int32_t y, int32_t opacity, const RECT* srcRect,
                        const SIZE* size, const RECT* clipRect, int32_t mode) = 0;
    // Quads are corners top-left, top-right, bottom-left, bottom-right.
    virtual HRESULT BltQuad(IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                            const RECT* clip, bool exclusiveSpanEnd, int32_t mode) = 0;
    // dstPoints: where the source rect's top-left, top-right and bottom-left land.
    virtual HRESULT BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT* dstPoints,
                                  int32_t opacity, const RECT* clip, int32_t mode) = 0;
    // Colours of the solid fills are 0x00RRGGBB.
    virtual HRESULT FillRect(uint32_t rgb, int32_t opacity, const RECT* rect, const RECT* clip,
                             int32_t mode) = 0;
    virtual HRESULT FillQuad(const POINT* quad, uint32_t rgb, int32_t opacity, const RECT* clip,
                             int32_t mode) = 0;
    virtual HRESULT FillAlpha(IGBg* source, int32_t x, int32_t y, uint32_t rgb, int32_t opacity,
                              const RECT* srcRect, const SIZE* size, const RECT* clip) = 0;
    virtual HRESULT Blur(int32_t leftExtent, int32_t upExtent, int32_t rightExtent, int32_t downExtent,
                         const RECT* rect) = 0;
    virtual ~IGBg() = default;
};

// Clipped and stepped geometry of one blit.
struct BltSetup {
    RECT srcRect{};
    RECT dstRect{};
    bool unscaled = true;
    int32_t errX = 0, errY = 0;
    int32_t remX = 0, remY = 0;
    int32_t stepX = 0, stepY = 0;
    int32_t denX = 0, denY = 0;
};

class KestBg final : public kest_unknown<IGBg> {
public:
    KestBg();
    ~KestBg() override;

    // Runs once, at the first picture ever constructed.
    static void InitOnce();

    HRESULT Create(int32_t width, int32_t height, bool hasAlpha, bool useDib) override;
    // Create without the fill, for a caller that writes every pixel before
    // any is read: the pixels start undefined.
    HRESULT CreateForOverwrite(int32_t width, int32_t height, bool hasAlpha, bool useDib);
    HRESULT Resize(int32_t width, int32_t height) override;
    HRESULT SetAlpha(bool on) override;
    void SetTag(int32_t tag) override { tag_ = tag; }
    int32_t GetTag() override { return tag_; }
    HRESULT Fill(uint32_t argb, const RECT* rect) override;
    HRESULT CopyFrom(IGBg* source) override;
    void Free() override;
    const SIZE* GetExtent() override { return &extent_; }
    HRESULT GetSize(int32_t* width, int32_t* height) override;
    const RECT* GetRect() override { return &rect_; }
    uint32_t* GetBuffer() override { return bits_; }
    uint32_t* GetBits() override { return bits_; }
    bool HasAlpha() override { return has_alpha_; }
    int32_t GetPitch() override { return pitch_; }
    uint32_t** GetRowTable() override { return GetRows(); }
    uint32_t** GetRows() override { return rows_.empty() ? nullptr : rows_.data(); }
    IGCDBNode* GetInfoNode() override;
    HRESULT GetInfoAt(int32_t index, IGBuffer** name, IGBuffer** data) override;
    HRESULT GetInfo(const char* name, IGBuffer** data) override;
    HRESULT SetInfo(const char* name, IGBuffer* data) override;
    HRESULT ClearInfo() override;
    HRESULT GetInfoCount(int32_t* count) override;
    // No GDI here: a "DIB" picture is an aligned heap block with its flag kept.
    HDC GetDC() override { return nullptr; }
    HBITMAP GetBitmap() override { return nullptr; }
    HRESULT Blt(IGBg* source, int32_t x, int32_t y, int32_t opacity, const RECT* srcRect, const SIZE* size,
                const RECT* clipRect, int32_t mode) override;
    HRESULT BltQuad(IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity,
                    const RECT* clip, bool exclusiveSpanEnd, int32_t mode) override;
    HRESULT BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT* dstPoints, int32_t opacity,
                          const RECT* clip, int32_t mode) override;
    HRESULT FillRect(uint32_t rgb, int32_t opacity, const RECT* rect, const RECT* clip, int32_t mode) override;
    HRESULT FillQuad(const POINT* quad, uint32_t rgb, int32_t opacity, const RECT* clip, int32_t mode) override;
    HRESULT FillAlpha(IGBg* source, int32_t x, int32_t y, uint32_t rgb, int32_t opacity, const RECT* srcRect,
                      const SIZE* size, const RECT* clip) override;
    HRESULT Blur(int32_t leftExtent, int32_t upExtent, int32_t rightExtent, int32_t downExtent,
                 const RECT* rect) override;

    // The nearest-sample set-up on pictures: 0 when something is left to
    // draw, else E_FAIL.
    HRESULT SetupBltClip(BltSetup* setup, IGBg* source, int32_t x, int32_t y, const RECT* srcRect,
                         const SIZE* size, const RECT* clipRect);

    bool UsesDib() const { return use_dib_; }
    BltSetup& GetBltSetup() { return blt_setup_; }

private:
    HRESULT CreateBuffer(int32_t width, int32_t height);

    bool use_dib_ = false;
    bool has_alpha_ = false;
    uint32_t* bits_ = nullptr;
    BgStore store_;
    RECT rect_{};
    SIZE extent_{};
    int32_t pitch_ = 0;
    std::vector<uint32_t*> rows_;
    int32_t tag_ = -1;
    BltSetup blt_setup_;
    std::map<std::string, ref_ptr<IGBuffer>> info_;
    ref_ptr<IGCDBNode> info_node_;
};

// Views of a picture's current store, for the drawing loops.
inline Surface<PixelARGB> ArgbView(IGBg* bg) {
    const SIZE s{bg->GetRect()->right, bg->GetRect()->bottom};
    return Surface<PixelARGB>(bg->GetBits(), s.cx, s.cy, bg->GetPitch(), bg->GetRows());
}
inline Surface<PixelXRGB> XrgbView(IGBg* bg) {
    const SIZE s{bg->GetRect()->right, bg->GetRect()->bottom};
    return Surface<PixelXRGB>(bg->GetBits(), s.cx, s.cy, bg->GetPitch(), bg->GetRows());
}
