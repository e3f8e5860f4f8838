/*
 * Builds the 4 by 4 matrix that scales, skews, turns and foreshortens a sprite, on top of general
 * helpers for products, inverses and point transforms. Build reads params, skips neutral steps and
 * appends the others one by one to a Composer, each acting on the outcome of those before it. The
 * product is then moved about the sprite's origin, copied to result and handed to the sprite.
 * Changes to params show only after the next Build.
 */
#include "sprite/sprite_matrix.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "sprite/sprite.h"

namespace {

// Lands in element 11, so a point's divisor becomes 1 + 0.001 * z: at z = 1000 it is 2 and x and y
// are halved.
constexpr float kPerspectiveDepth = 0.001f;
// The screen centre a perspective of kind 2 is taken about.
constexpr float kScreenCentreX = 400.0f;
constexpr float kScreenCentreY = 300.0f;

void MakeScaleMatrix(float out[16], float sx, float sy) {
    MakeIdentityMatrix(out);
    out[0] = sx;
    out[5] = sy;
}

// K(p, q): the skew with q in row 0 times the skew with p in row 1.
void MakeSkewMatrix(float out[16], float p, float q) {
    MakeIdentityMatrix(out);
    out[1] = q;
    out[4] = p;
    // The p * q term comes from applying the p skew before the q skew. With p = 2 and q = 3 the
    // block is 1, 3, 2, 7, whose determinant is still 1.
    out[5] = p * q + 1.0f;
}

void MakePerspectiveMatrix(float out[16], float k) {
    MakeIdentityMatrix(out);
    out[11] = k;
}

// Puts a 2 by 2 block on rows and columns i and j of the identity.
void PlaceBlock(float out[16], int i, int j, const KestRotationBlock& r) {
    MakeIdentityMatrix(out);
    out[i * 4 + i] = r.b[0];
    out[i * 4 + j] = r.b[1];
    out[j * 4 + i] = r.b[2];
    out[j * 4 + j] = r.b[3];
}

bool IsAxis(char c) { return c == 'x' || c == 'y' || c == 'z'; }

// M under construction: the first factor replaces the identity, each later
// one is multiplied on the right.
struct Composer {
    float m[16];
    // Also read by Build: with no factor applied, the shift to the origin and back would cancel
    // out, so it is skipped.
    bool identity = true;
    Composer() { MakeIdentityMatrix(m); }
    void Times(const float f[16]) {
        if (identity)
            std::memcpy(m, f, sizeof m);
        else
            MultiplyMatrix4x4(m, m, f);
        identity = false;
    }
};

}  // namespace

void MakeIdentityMatrix(float out[16]) {
    for (int i = 0; i < 16; ++i) out[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void MakeTranslationMatrix(float out[16], float x, float y, float z) {
    MakeIdentityMatrix(out);
    out[12] = x;
    out[13] = y;
    out[14] = z;
}

void MultiplyMatrix4x4(float out[16], const float a[16], const float b[16]) {
    // Gathered apart from out, because Build passes one array as both input and output and later
    // rows still need the old values.
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] + a[i * 4 + 2] * b[2 * 4 + j] +
                           a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

void TransformPoint(float out[3], const float m[16], const float in[3]) {
    const float x = in[0], y = in[1], z = in[2];
    const float w = x * m[3] + y * m[7] + z * m[11] + m[15];
    const float ox = (x * m[0] + y * m[4] + z * m[8] + m[12]) / w;
    const float oy = (x * m[1] + y * m[5] + z * m[9] + m[13]) / w;
    const float oz = (x * m[2] + y * m[6] + z * m[10] + m[14]) / w;
    out[0] = ox;
    out[1] = oy;
    out[2] = oz;
}

// LU decomposition by Crout's method with implicit partial pivoting, then
// one forward and back substitution per unit column.
float* InvertMatrix(float out[16], const float m[16]) {
    // After the loops a holds both factors: the upper one on and above the diagonal, the lower one
    // below it, with its diagonal of ones not stored.
    float a[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i][j] = m[i * 4 + j];
    // Pivots are compared relative to their row's largest entry, so a row of big numbers does not
    // win by size alone.
    float scale[4];
    int index[4];
    for (int i = 0; i < 4; ++i) {
        float big = 0;
        for (int j = 0; j < 4; ++j) big = std::fmax(big, std::fabs(a[i][j]));
        // A zero row is singular; its pivot becomes tiny below.
        scale[i] = big == 0 ? 1.0f : 1.0f / big;
    }
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < j; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
        }
        float big = 0;
        int imax = j;
        for (int i = j; i < 4; ++i) {
            float sum = a[i][j];
            for (int k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
            a[i][j] = sum;
            const float d = scale[i] * std::fabs(sum);
            if (d >= big) {
                big = d;
                imax = i;
            }
        }
        if (imax != j) {
            // The whole row moves, including multipliers already stored in it, so that the swaps
            // can be replayed on the right-hand side from index.
            for (int k = 0; k < 4; ++k) std::swap(a[imax][k], a[j][k]);
            scale[imax] = scale[j];
        }
        index[j] = imax;
        // Keeps the divisions finite at this point; dividing by so small a pivot is what makes a
        // singular matrix's inverse huge.
        if (a[j][j] == 0) a[j][j] = 1.0e-20f;
        if (j != 3) {
            const float d = 1.0f / a[j][j];
            for (int i = j + 1; i < 4; ++i) a[i][j] *= d;
        }
    }
    float inv[16];
    for (int c = 0; c < 4; ++c) {
        float b[4] = {0, 0, 0, 0};
        b[c] = 1;
        int first = -1;  // first non-zero entry of b
        for (int i = 0; i < 4; ++i) {
            const int ip = index[i];
            // Replays the row swap recorded for this step while substituting forward. Entries
            // before first are zero, so their products are left out.
            float sum = b[ip];
            b[ip] = b[i];
            if (first >= 0)
                for (int k = first; k < i; ++k) sum -= a[i][k] * b[k];
            else if (sum != 0)
                first = i;
            b[i] = sum;
        }
        // Runs upwards because each row needs the unknowns below it already solved.
        for (int i = 3; i >= 0; --i) {
            float sum = b[i];
            for (int k = i + 1; k < 4; ++k) sum -= a[i][k] * b[k];
            b[i] = sum / a[i][i];
        }
        for (int i = 0; i < 4; ++i) inv[i * 4 + c] = b[i];
    }
    std::memcpy(out, inv, sizeof inv);
    return out;
}

KestRotationBlock MakeRotation2D(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{c, -s, s, c}};
}

KestRotationBlock MakeRotation2DInverse(float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    return {{c, s, -s, c}};
}

void MakeAxisRotation(float out[16], char axis, float angle) {
    switch (axis) {
        case 'x': PlaceBlock(out, 1, 2, MakeRotation2DInverse(angle)); break;
        // Rows 0 and 2 hold x and z, the reverse of the cyclic order, hence the opposite sign. A
        // quarter turn takes y to z about x, z to x about y, and x to y about z.
        case 'y': PlaceBlock(out, 0, 2, MakeRotation2D(angle)); break;
        case 'z': PlaceBlock(out, 0, 1, MakeRotation2DInverse(angle)); break;
        default: MakeIdentityMatrix(out); break;
    }
}

KestSpriteMatrix::KestSpriteMatrix() { MakeIdentityMatrix(result); }

void KestSpriteMatrix::SetScale(float sx, float sy) {
    params.scale[0] = sx;
    params.scale[1] = sy;
}

int KestSpriteMatrix::Build(KestSprite* sprite) {
    const Params& p = params;
    Composer m;
    float f[16];
    if (p.scale[0] != 1 || p.scale[1] != 1) {
        MakeScaleMatrix(f, p.scale[0], p.scale[1]);
        m.Times(f);
    }
    if (p.skew[0] != 0 || p.skew[1] != 0) {
        MakeSkewMatrix(f, p.skew[0], p.skew[1]);
        m.Times(f);
    }
    if (p.angles[0] != 0 || p.angles[1] != 0 || p.angles[2] != 0) {
        // Here angles are picked by axis; with an order given they are picked by position, so "zx"
        // turns about z by angles[0] and then about x by angles[1].
        if (p.order.empty()) {
            float rx[16], ry[16];
            MakeAxisRotation(f, 'z', p.angles[2]);
            MakeAxisRotation(rx, 'x', p.angles[0]);
            MakeAxisRotation(ry, 'y', p.angles[1]);
            MultiplyMatrix4x4(f, f, rx);
            MultiplyMatrix4x4(f, f, ry);
            m.Times(f);
        } else if (IsAxis(p.order[0])) {
            // An order that starts with another character rotates nothing.
            MakeAxisRotation(f, p.order[0], p.angles[0]);
            // Stops at the first character that is no axis: "x?y" turns about x only.
            for (size_t i = 1; i < 3 && i < p.order.size() && IsAxis(p.order[i]); ++i) {
                float r[16];
                MakeAxisRotation(r, p.order[i], p.angles[i]);
                MultiplyMatrix4x4(f, f, r);
            }
            m.Times(f);
        }
    }
    // Coming after the rotations, this stretches along the fixed axes, not along the sprite's
    // turned ones.
    if (p.scale2[0] != 1 || p.scale2[1] != 1) {
        MakeScaleMatrix(f, p.scale2[0], p.scale2[1]);
        m.Times(f);
    }
    if (p.perspective == 1) {
        MakePerspectiveMatrix(f, kPerspectiveDepth);
        m.Times(f);
    }
    if (!m.identity && sprite) {
        const float* o = sprite->GetOrigin();
        if (o[0] != 0 || o[1] != 0 || o[2] != 0) {
            float t[16];
            MakeTranslationMatrix(t, -o[0], -o[1], -o[2]);
            // Multiplied on the left so that it acts first, which keeps the origin in place. With
            // origin x = 10 and a scale of 2, x = 12 becomes 2, then 4, then 14.
            MultiplyMatrix4x4(m.m, t, m.m);
            MakeTranslationMatrix(t, o[0], o[1], o[2]);
            MultiplyMatrix4x4(m.m, m.m, t);
        }
    }
    if (p.perspective == 2 && sprite) {
        const float* c = sprite->GetPositionVec();
        // Measures from the screen centre, divides, and shifts back. For a sprite at (500, 300,
        // 1000), its local zero goes to x = 100 with divisor 2 and ends at -50, which is 450 on
        // screen, halfway to the centre.
        MakeTranslationMatrix(f, c[0] - kScreenCentreX, c[1] - kScreenCentreY, c[2]);
        m.Times(f);
        MakePerspectiveMatrix(f, kPerspectiveDepth);
        m.Times(f);
        MakeTranslationMatrix(f, kScreenCentreX - c[0], kScreenCentreY - c[1], -c[2]);
        m.Times(f);
    }
    std::memcpy(result, m.m, sizeof result);
    if (sprite) sprite->SetMatrix(result);
    return 0;
}
