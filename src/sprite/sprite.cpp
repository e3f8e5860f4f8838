/*
 * Keeps a sprite's settings and turns them into the state it is drawn and hit-tested with. Setters
 * write props alone; UpdateDrawState then combines props with the parent's state into current and
 * keeps the last result in previous to tell whether anything changed. HitTest, ScreenToLocal and
 * Invalidate read current, so a setter has no effect on them until the next pass. A parent has to
 * be updated before its children, because they read its finished position, matrix and clip.
 */
#include "sprite/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/geometry.h"
#include "display/draw_target.h"
#include "display/multi_rects.h"

namespace {

// The sums are made in 64 bits, so a clip edge near the end of the int range cannot wrap when it
// is moved.
RECT Offset(const int32_t clip[4], int32_t dx, int32_t dy) {
    return {SaturateToInt32(int64_t{clip[0]} + dx), SaturateToInt32(int64_t{clip[1]} + dy),
            SaturateToInt32(int64_t{clip[2]} + dx), SaturateToInt32(int64_t{clip[3]} + dy)};
}

void StoreRect(int32_t out[4], const RECT& r) {
    out[0] = r.left;
    out[1] = r.top;
    out[2] = r.right;
    out[3] = r.bottom;
}

}  // namespace

KestSprite::KestSprite() {
    current.computed = 1;
    previous.computed = 1;
    SetFlags(0x1);
}

// ---------------------------------------------------------------------------
// Properties

void KestSprite::SetVisible(bool visible) { props.visible = visible ? 1 : 0; }
bool KestSprite::IsVisible() { return props.visible != 0; }

// Copies three floats, so the pointer must not be null, unlike those of SetMatrix and SetClipRect.
void KestSprite::SetPositionVec(const float position[3]) { std::memcpy(props.position, position, sizeof props.position); }

void KestSprite::SetPosition(int32_t x, int32_t y, int32_t z) {
    props.position[0] = static_cast<float>(x);
    props.position[1] = static_cast<float>(y);
    props.position[2] = static_cast<float>(z);
}

const float* KestSprite::GetPositionVec() { return props.position; }

void KestSprite::SetPivotVec(const float pivot[3]) { std::memcpy(props.pivot, pivot, sizeof props.pivot); }

void KestSprite::SetPivot(int32_t x, int32_t y) {
    props.pivot[0] = static_cast<float>(x);
    props.pivot[1] = static_cast<float>(y);
    props.pivot[2] = 0;
}

const float* KestSprite::GetPivotVec() { return props.pivot; }

void KestSprite::GetPivot(int32_t* x, int32_t* y) {
    if (x) *x = KestTruncCoord(props.pivot[0]);
    if (y) *y = KestTruncCoord(props.pivot[1]);
}

void KestSprite::SetSize(int32_t width, int32_t height) {
    props.size[0] = width;
    props.size[1] = height;
}

void KestSprite::SetSizePtr(const int32_t size[2]) { SetSize(size[0], size[1]); }

void KestSprite::GetSize(int32_t* width, int32_t* height) {
    if (width) *width = props.size[0];
    if (height) *height = props.size[1];
}

const int32_t* KestSprite::GetSizePtr() { return props.size; }

void KestSprite::SetAlpha(uint8_t alpha) { props.alpha = alpha; }
uint8_t KestSprite::GetAlpha() { return props.alpha; }

// Null switches the matrix off. The old values stay in props.matrix, but GetMatrix and the state
// pass go by hasMatrix.
void KestSprite::SetMatrix(const float matrix[16]) {
    if (!matrix) {
        props.hasMatrix = 0;
        return;
    }
    std::memcpy(props.matrix, matrix, sizeof props.matrix);
    props.hasMatrix = 1;
}

const float* KestSprite::GetMatrix() { return props.hasMatrix ? props.matrix : nullptr; }

void KestSprite::SetClipRect(const int32_t clip[4]) {
    if (!clip) {
        props.hasClip = 0;
        return;
    }
    std::memcpy(props.clip, clip, sizeof props.clip);
    props.hasClip = 1;
}

// The clip as it was set, in the parent's coordinates; the moved and intersected one is in
// current.
const int32_t* KestSprite::GetClipRect() { return props.hasClip ? props.clip : nullptr; }

void KestSprite::SetInheritFlags(int32_t flags) { inheritFlags = flags; }
int32_t KestSprite::GetInheritFlags() { return inheritFlags; }

// The argument is ignored. The mark is copied into current by the next pass and cleared in props,
// so it forces at most one change report.
void KestSprite::MarkDirty(int32_t) { props.dirty = 1; }

HRESULT KestSprite::SetOriginVec(const float origin[3]) {
    std::memcpy(props.origin, origin, sizeof props.origin);
    // An explicit origin cancels the mode, which would otherwise override it in GetOrigin.
    props.originMode = 0;
    return S_OK;
}

HRESULT KestSprite::SetOriginFloat(float x, float y, float z) {
    const float v[3] = {x, y, z};
    return SetOriginVec(v);
}

HRESULT KestSprite::SetOrigin(int32_t x, int32_t y, int32_t z) {
    props.origin[0] = static_cast<float>(x);
    props.origin[1] = static_cast<float>(y);
    props.origin[2] = static_cast<float>(z);
    props.originMode = 0;
    return S_OK;
}

HRESULT KestSprite::SetOriginMode(int32_t mode) {
    // The stored origin is kept: GetOrigin still uses it for z and for an axis the mode says
    // nothing about.
    props.originMode = mode;
    return S_OK;
}

const float* KestSprite::GetOrigin() {
    // Worked out from the size at each call, so a later SetSize is followed. A 100 x 40 sprite
    // with KEST_ORIGIN_CENTER and KEST_ORIGIN_BOTTOM gives (50, 40). If several bits of one axis
    // are set, the first one tested wins. The pointer refers to a buffer in the sprite that the
    // next call overwrites.
    const int32_t mode = props.originMode;
    const float w = static_cast<float>(props.size[0]);
    const float h = static_cast<float>(props.size[1]);
    if (mode & KEST_ORIGIN_LEFT)
        resolvedOrigin[0] = 0;
    else if (mode & KEST_ORIGIN_CENTER)
        resolvedOrigin[0] = w * 0.5f;
    else if (mode & KEST_ORIGIN_RIGHT)
        resolvedOrigin[0] = w;
    else
        resolvedOrigin[0] = props.origin[0];
    if (mode & KEST_ORIGIN_TOP)
        resolvedOrigin[1] = 0;
    else if (mode & KEST_ORIGIN_MIDDLE)
        resolvedOrigin[1] = h * 0.5f;
    else if (mode & KEST_ORIGIN_BOTTOM)
        resolvedOrigin[1] = h;
    else
        resolvedOrigin[1] = props.origin[1];
    resolvedOrigin[2] = props.origin[2];
    return resolvedOrigin;
}

HRESULT KestSprite::GetOrigin3(int32_t* x, int32_t* y, int32_t* z) {
    if (z) *z = KestTruncCoord(props.origin[2]);
    return GetOrigin2(x, y);
}

HRESULT KestSprite::GetOrigin2(int32_t* x, int32_t* y) {
    // Reads the stored origin; the mode is not applied here.
    if (x) *x = KestTruncCoord(props.origin[0]);
    if (y) *y = KestTruncCoord(props.origin[1]);
    return S_OK;
}

// ---------------------------------------------------------------------------
// The state pass

bool KestSprite::UpdateDrawState(const DrawState* parent, IGDrawTarget* target) {
    // The order matters: the last result is saved before it is replaced, and dirty is cleared only
    // after current has taken it over.
    previous = current;
    current = props;
    props.dirty = 0;
    DrawState& c = current;
    // Without a parent the flags are 0, which keeps the parent reads guarded by f from being
    // reached.
    const int32_t f = parent ? inheritFlags : 0;
    c.target = target;
    if (f & KEST_INHERIT_VISIBLE) c.visible = (c.visible && parent->visible) ? 1 : 0;

    // Tests the sprite's own setting, not c.visible, so a sprite hidden only by its parent is
    // still placed. One hidden by itself keeps the plain copy of props.
    if (props.visible) {
        if (f & KEST_INHERIT_ALPHA) c.alpha = KestCombineOpacity(props.alpha, parent->alpha);
        if (f & (KEST_INHERIT_POSITION | KEST_INHERIT_MATRIX)) {
            if (!parent->hasMatrix && !props.hasMatrix) {
                // Plain offsets: the parent adds x and y, never z.
                if (f & KEST_INHERIT_POSITION) {
                    c.position[0] += parent->position[0];
                    c.position[1] += parent->position[1];
                }
            } else {
                // One matrix on either side is enough to move both onto matrices, and a parent
                // without one is turned into a translation. This time its z counts too.
                float p[16], t[16];
                if (parent->hasMatrix)
                    std::memcpy(p, parent->matrix, sizeof p);
                else
                    MakeTranslationMatrix(p, parent->position[0], parent->position[1], parent->position[2]);
                MakeTranslationMatrix(t, props.position[0], props.position[1], props.position[2]);
                if (props.hasMatrix) {
                    // The product runs own matrix, own position, parent. A parent matrix from this
                    // pass already contains the parent's position, so that is not added again. The
                    // second call uses c.matrix as input and result, which MultiplyMatrix4x4 has
                    // to allow.
                    MultiplyMatrix4x4(c.matrix, props.matrix, t);
                    MultiplyMatrix4x4(c.matrix, c.matrix, p);
                } else {
                    MultiplyMatrix4x4(c.matrix, t, p);
                }
                // Set even when the sprite has no matrix of its own, so its children take the
                // matrix path as well.
                c.hasMatrix = 1;
            }
        } else if (c.hasMatrix) {
            // No placement is inherited, but the own position still has to go into the matrix,
            // since the corners are computed from the matrix alone.
            float t[16];
            MakeTranslationMatrix(t, c.position[0], c.position[1], c.position[2]);
            MultiplyMatrix4x4(c.matrix, props.matrix, t);
        }
    }

    // Does not depend on the inherit flags: a value of 0 takes the parent's, any other is kept.
    if (parent && c.inputBlock == 0) c.inputBlock = parent->inputBlock;

    if (c.hasMatrix) {
        // Corners are measured from the pivot, in the order top-left, top-right, bottom-left,
        // bottom-right. A size of 100 x 40 with pivot (50, 20) runs from (-50, -20) to (50, 20)
        // before the matrix is applied.
        const float l = -c.pivot[0], t = -c.pivot[1], z = -c.pivot[2];
        const float r = static_cast<float>(c.size[0]) - c.pivot[0];
        const float b = static_cast<float>(c.size[1]) - c.pivot[1];
        const float local[4][3] = {{l, t, z}, {r, t, z}, {l, b, z}, {r, b, z}};
        for (int i = 0; i < 4; ++i) TransformPoint(c.corners[i], c.matrix, local[i]);
    }

    if (props.visible) {
        // The own clip is in the parent's coordinates.
        int32_t ox = 0, oy = 0;
        if (parent) {
            const float* corner = parent->hasMatrix ? parent->corners[0] : parent->position;
            ox = KestTruncCoord(corner[0]);
            oy = KestTruncCoord(corner[1]);
        }
        const RECT own = Offset(props.clip, ox, oy);
        // The parent's clip was already moved by its own pass, so only the own clip is shifted.
        // Under a parent at (10, 20), a clip of 0, 0, 50, 50 becomes 10, 20, 60, 70; cut by a
        // parent clip of 0, 0, 40, 40 it leaves 10, 20, 40, 40. An empty result keeps hasClip at
        // 1, so it hides everything instead of lifting the clip.
        if ((f & KEST_INHERIT_CLIP) && parent->hasClip) {
            c.hasClip = 1;
            const RECT outer = {parent->clip[0], parent->clip[1], parent->clip[2], parent->clip[3]};
            RECT r = outer;
            if (props.hasClip) IntersectRect(r, own, outer);  // all zero when apart
            StoreRect(c.clip, r);
        } else if (props.hasClip) {
            StoreRect(c.clip, own);
        } else {
            c.hasClip = 0;
        }
    }

    // Copying props replaced the earlier mark, so it is set again.
    c.computed = 1;
    return !SameDrawState(current, previous);
}

bool KestSprite::SameDrawState(const DrawState& now, const DrawState& before) {
    // Comes before the dirty test, so a sprite that stays hidden reports no change even when
    // marked.
    if (!now.visible && !before.visible) return true;
    if (now.dirty) return false;
    if (now.target != before.target || now.visible != before.visible || now.alpha != before.alpha) return false;
    // Floats as floats: a NaN never equals.
    for (int i = 0; i < 2; ++i)
        if (!(now.position[i] == before.position[i]) || !(now.pivot[i] == before.pivot[i])) return false;
    if (now.size[0] != before.size[0] || now.size[1] != before.size[1]) return false;
    if (now.hasClip != before.hasClip) return false;
    if (now.hasClip && std::memcmp(now.clip, before.clip, sizeof now.clip) != 0) return false;
    if (now.hasMatrix != before.hasMatrix) return false;
    // Compared as bytes, so 0 and -0 differ while identical NaNs match.
    if (now.hasMatrix && std::memcmp(now.matrix, before.matrix, sizeof now.matrix) != 0) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Input and areas

bool KestSprite::HitTest(const POINT* point) {
    if (!point) return false;
    const DrawState& s = current;
    if (!KestDrawStateIsFinite(s)) return false;
    const int64_t x = point->x, y = point->y;
    // Left and top are inside, right and bottom are not, so a point on the border of two adjoining
    // areas belongs to just one.
    if (s.hasClip && !(s.clip[0] <= x && x < s.clip[2] && s.clip[1] <= y && y < s.clip[3])) return false;
    if (!s.hasMatrix) {
        const RECT r = KestDrawStateRect(s);
        return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
    }
    const float px = static_cast<float>(x), py = static_cast<float>(y);
    // The quad's own bounds first: a quad collapsed to a point or a line
    // would otherwise have every point on the non-negative side.
    float min_x = s.corners[0][0], max_x = min_x, min_y = s.corners[0][1], max_y = min_y;
    for (int i = 1; i < 4; ++i) {
        min_x = std::min(min_x, s.corners[i][0]);
        max_x = std::max(max_x, s.corners[i][0]);
        min_y = std::min(min_y, s.corners[i][1]);
        max_y = std::max(max_y, s.corners[i][1]);
    }
    if (px < min_x || px > max_x || py < min_y || py > max_y) return false;
    // Cross products along the closed path top-left, top-right,
    // bottom-right, bottom-left; all of one sign (zero counts as
    // non-negative) means inside.
    const float* path[4] = {s.corners[0], s.corners[1], s.corners[3], s.corners[2]};
    float area = 0;
    int negative = 0;
    for (int i = 0; i < 4; ++i) {
        const float* a = path[i];
        const float* b = path[(i + 1) % 4];
        // Inside a 10 x 10 square, the point (5, 5) gives 50 for each of the four sides. A
        // mirrored quad runs the other way round and gives four negatives instead.
        const float v = (px - a[0]) * (py - b[1]) - (px - b[0]) * (py - a[1]);
        if (v < 0) ++negative;
        area += a[0] * b[1] - b[0] * a[1];
    }
    // area holds twice the signed area. Zero means a quad collapsed to a line, which the bounds
    // test cannot rule out when the line is slanted.
    if (area == 0) return false;
    return negative == 0 || negative == 4;
}

float* KestSprite::ScreenToLocal(float out[3], const float in[3]) {
    const DrawState& s = current;
    if (s.hasMatrix) {
        float inverse[16];
        // The matrix maps points measured from the pivot, so its inverse yields a point measured
        // from the pivot too.
        InvertMatrix(inverse, s.matrix);
        TransformPoint(out, inverse, in);
    } else {
        // Computed into a local array first, so out and in may be the same array here.
        const float local[3] = {in[0] - s.position[0], in[1] - s.position[1], in[2] - s.position[2]};
        std::memcpy(out, local, sizeof local);
    }
    return out;
}

void KestSprite::Invalidate(bool reset) {
    // This return also skips the reset, so a hidden or detached sprite keeps its states.
    if (!current.visible || !GetRoot()) return;
    // The area is added before the reset, which would wipe the position and size it is taken from.
    if (current.target)
        if (IGMultiRects* set = current.target->GetDirtyRects()) set->AddDrawArea(&current);
    if (reset) {
        previous = DrawState{};
        current = DrawState{};
    }
}
