/*
 * Creates the picture that a decoder fills, handing it out only once its pixels exist; a failed
 * Create and a thrown bad_alloc both come back as the no-memory code.
 */
#include "modules/loader/loader_common.h"

#include <new>

#include "core/creation.h"

HRESULT NewLoadedBg(int64_t width, int64_t height, bool alpha, ref_ptr<IGBg>& out) {
    out.reset();
    if (!PictureSizeFits(width, height)) return KEST_E_PICTURE_SIZE;
    ref_ptr<IGBg> bg = NewById<IGBg>(CLSID_KestBg);
    if (!bg.get()) return KEST_E_PICTURE_NOMEMORY;
    try {
        if (FAILED(bg->Create(static_cast<int32_t>(width), static_cast<int32_t>(height), alpha, false)))
            return KEST_E_PICTURE_NOMEMORY;
    } catch (const std::bad_alloc&) {
        return KEST_E_PICTURE_NOMEMORY;
    }
    out = bg;
    return S_OK;
}
