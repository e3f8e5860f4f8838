// A picture that records the blits drawn onto it (their quads and
// opacities) and hands every call on to a real picture, so what it shows
// is what a plain picture would. Free of the test framework: the fuzz
// targets use it too.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/ref_counter.h"
#include "core/ref_ptr.h"
#include "display/bg.h"

// Each override forwards its arguments unchanged to the real picture held in bg_ and returns that
// picture's answer. Blt and BltQuad first append an entry to a public list, which a caller reads
// after drawing and empties with ClearRecord. The two lists are separate, so the order of a Blt
// relative to a BltQuad is not kept. Other drawing calls, such as FillQuad, change the picture but
// leave no entry.
class RecordingBg final : public kest_unknown<IGBg> {
public:
    // One BltQuad call: source[i] and destination[i] are the corners passed at the same index, in
    // the caller's order.
    struct Quad {
        std::array<POINT, 4> source;
        std::array<POINT, 4> destination;
        int32_t opacity = 0;
    };

    // Create is not called here, so the caller still has to call it through the wrapper.
    RecordingBg() : bg_(new KestBg()) {}

    // Forgets the calls but leaves the pixels alone. Create, Fill and Free do not empty the lists,
    // so entries add up until this is called.
    void ClearRecord() {
        quads.clear();
        blt_opacities.clear();
    }
    // Borrowed pointer, owned by this object. Drawing through it goes past the overrides and is
    // not recorded.
    KestBg* Inner() { return bg_.get(); }

    HRESULT Create(int32_t w, int32_t h, bool alpha, bool dib) override { return bg_->Create(w, h, alpha, dib); }
    HRESULT Resize(int32_t w, int32_t h) override { return bg_->Resize(w, h); }
    HRESULT SetAlpha(bool on) override { return bg_->SetAlpha(on); }
    void SetTag(int32_t tag) override { bg_->SetTag(tag); }
    int32_t GetTag() override { return bg_->GetTag(); }
    HRESULT Fill(uint32_t argb, const RECT* rect) override { return bg_->Fill(argb, rect); }
    HRESULT CopyFrom(IGBg* source) override { return bg_->CopyFrom(source); }
    void Free() override { bg_->Free(); }
    const SIZE* GetExtent() override { return bg_->GetExtent(); }
    HRESULT GetSize(int32_t* w, int32_t* h) override { return bg_->GetSize(w, h); }
    const RECT* GetRect() override { return bg_->GetRect(); }
    uint32_t* GetBuffer() override { return bg_->GetBuffer(); }
    uint32_t* GetBits() override { return bg_->GetBits(); }
    bool HasAlpha() override { return bg_->HasAlpha(); }
    int32_t GetPitch() override { return bg_->GetPitch(); }
    uint32_t** GetRowTable() override { return bg_->GetRowTable(); }
    uint32_t** GetRows() override { return bg_->GetRows(); }
    IGCDBNode* GetInfoNode() override { return bg_->GetInfoNode(); }
    HRESULT GetInfoAt(int32_t i, IGBuffer** name, IGBuffer** data) override { return bg_->GetInfoAt(i, name, data); }
    HRESULT GetInfo(const char* name, IGBuffer** data) override { return bg_->GetInfo(name, data); }
    HRESULT SetInfo(const char* name, IGBuffer* data) override { return bg_->SetInfo(name, data); }
    HRESULT ClearInfo() override { return bg_->ClearInfo(); }
    HRESULT GetInfoCount(int32_t* count) override { return bg_->GetInfoCount(count); }
    HDC GetDC() override { return bg_->GetDC(); }
    HBITMAP GetBitmap() override { return bg_->GetBitmap(); }
    HRESULT Blt(IGBg* source, int32_t x, int32_t y, int32_t opacity, const RECT* srcRect, const SIZE* size,
                const RECT* clip, int32_t mode) override {
        // Noted before the real call, so a blit that fails or is clipped away counts too.
        blt_opacities.push_back(opacity);
        return bg_->Blt(source, x, y, opacity, srcRect, size, clip, mode);
    }
    HRESULT BltQuad(IGBg* source, const POINT* srcQuad, const POINT* dstQuad, int32_t opacity, const RECT* clip,
                    bool exclusiveSpanEnd, int32_t mode) override {
        Quad q;
        // The points are copied, so the caller may reuse its arrays afterwards. Both pointers must
        // be non-null and hold four points, as they are read before the real picture sees them.
        for (int i = 0; i < 4; ++i) {
            q.source[size_t(i)] = srcQuad[i];
            q.destination[size_t(i)] = dstQuad[i];
        }
        q.opacity = opacity;
        quads.push_back(q);
        return bg_->BltQuad(source, srcQuad, dstQuad, opacity, clip, exclusiveSpanEnd, mode);
    }
    // Adds nothing to quads: whatever bg_ calls on itself to draw this runs on bg_, not on this
    // wrapper.
    HRESULT BltRectToQuad(IGBg* source, const RECT* srcRect, const POINT* dst, int32_t opacity, const RECT* clip,
                          int32_t mode) override {
        return bg_->BltRectToQuad(source, srcRect, dst, opacity, clip, mode);
    }
    HRESULT FillRect(uint32_t rgb, int32_t opacity, const RECT* rect, const RECT* clip, int32_t mode) override {
        return bg_->FillRect(rgb, opacity, rect, clip, mode);
    }
    HRESULT FillQuad(const POINT* quad, uint32_t rgb, int32_t opacity, const RECT* clip, int32_t mode) override {
        return bg_->FillQuad(quad, rgb, opacity, clip, mode);
    }
    HRESULT FillAlpha(IGBg* source, int32_t x, int32_t y, uint32_t rgb, int32_t opacity, const RECT* srcRect,
                      const SIZE* size, const RECT* clip) override {
        return bg_->FillAlpha(source, x, y, rgb, opacity, srcRect, size, clip);
    }
    HRESULT Blur(int32_t l, int32_t u, int32_t r, int32_t d, const RECT* rect) override { return bg_->Blur(l, u, r, d, rect); }

    // In call order. After BltQuad at 255, Blt at 64 and BltQuad at 128, quads holds opacities 255
    // and 128, and blt_opacities holds just 64.
    std::vector<Quad> quads;
    std::vector<int32_t> blt_opacities;

private:
    ref_ptr<KestBg> bg_;
};
