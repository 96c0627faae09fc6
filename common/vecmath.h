#pragma once
#include <cmath>
#include <cstdint>

// A 4 x 4 transform stored row by row; rows 0-2 rotation axes, row 3 translation (row-vector convention).
struct Matrix4 {
    float m[16];
};

// Normalises (x, y, z) in place: k = 1 / sqrt(q) in double rounded to float32; a zero vector becomes (0, 0, 1).
// Inline, with transformPoint and truncLow8, because the converters call them once per vertex.
inline void normalizeVector(float v[3])
{
    float q = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    if (q > 0.0f) {
        float k = float(1.0 / std::sqrt(double(q)));
        v[0] *= k;
        v[1] *= k;
        v[2] *= k;
    } else {
        v[0] = 0.0f;
        v[1] = 0.0f;
        v[2] = 1.0f;
    }
}

// Product A * B of two affine transforms in the row-vector convention; the fourth column of the result is 0, 0, 0, 1.
Matrix4 multiplyAffine(const Matrix4& a, const Matrix4& b);

// Transforms the point p as a row vector by m (first three columns, row 3 added). p and out may be the same.
inline void transformPoint(const Matrix4& m, const float p[3], float out[3])
{
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m.m[0 + j] + p[1] * m.m[4 + j] + p[2] * m.m[8 + j] + m.m[12 + j];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
}

// Bounding sphere of a box: centre halfway, radius half the diagonal over the two largest extents.
void sphereFromBox(const float boxMin[3], const float boxMax[3], float centre[3], float* radius);

// Low 8 bits of the truncated value, without undefined behaviour for out-of-range values: NaN and values whose
// truncation lies beyond +-9.2e18 give 0. The conversion to 64 bits truncates toward zero itself, and a value
// that large is an integer already, so the limits are tested on the value as it is.
inline uint8_t truncLow8(float v)
{
    if (!(v == v))
        return 0;
    double d = double(v);
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return uint8_t(uint64_t(int64_t(d)) & 0xFFu);
}

// Loads a little-endian 4 x 4 float matrix from 64 bytes.
Matrix4 loadMatrix(const uint8_t* bytes);
