// Sprite matrices: 16 floats, row-major, applied to row vectors (a point
// (x, y, z, 1) times M, then divided by its fourth component). A product
// A times B applies A first; a translation sits in the fourth row.
#pragma once
#include <cstdint>
#include <string>

#include "core/kest_object.h"

class KestSprite;

// The 2 by 2 part of an axis rotation, row-major.
struct KestRotationBlock {
    float b[4];
};

void MakeIdentityMatrix(float out[16]);
void MakeTranslationMatrix(float out[16], float x, float y, float z);
// out = a times b; out may be a or b.
void MultiplyMatrix4x4(float out[16], const float a[16], const float b[16]);
// out = in times m, divided by w; w near 0 gives non-finite values.
void TransformPoint(float out[3], const float m[16], const float in[3]);
// The inverse in single precision. A singular matrix is not reported: its
// inverse holds huge or non-finite values, which callers must expect.
float* InvertMatrix(float out[16], const float m[16]);
// {cos, -sin, sin, cos} and {cos, sin, -sin, cos}.
KestRotationBlock MakeRotation2D(float angle);
KestRotationBlock MakeRotation2DInverse(float angle);
// Rotation about the axis 'x', 'y' or 'z' (any other letter gives the
// identity).
void MakeAxisRotation(float out[16], char axis, float angle);

// Composes scale, skew, rotations, a second scale and a perspective into
// one matrix about a sprite's transform origin, and hands it to the sprite.
class KestSpriteMatrix : public KestObject {
public:
    struct Params {
        float angles[3] = {0, 0, 0};  // radians; see order
        float scale[2] = {1, 1};
        float scale2[2] = {1, 1};  // after the rotations
        float skew[2] = {0, 0};    // p, q
        // 0 none, 1 about the origin, 2 centred on the screen.
        int32_t perspective = 0;
        // Up to three of x, y, z; the i-th letter takes angles[i]. Empty:
        // z by angles[2], then x by angles[0], then y by angles[1].
        std::string order;
    };

    KestSpriteMatrix();

    void SetScale(float sx, float sy);
    // Always sets a matrix on the sprite, the identity when nothing is set.
    int Build(KestSprite* sprite);

    Params params;
    float result[16];
};
