/*
 * Multiplies row-vector affine transforms, derives a sphere from a box and loads matrices from
 * bytes.
 */
#include "common/vecmath.h"

#include "common/little_endian.h"

#include <cmath>
#include <cstring>

Matrix4 multiplyAffine(const Matrix4& a, const Matrix4& b)
{
    Matrix4 p;
    std::memset(&p, 0, sizeof(p));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] + a.m[i * 4 + 2] * b.m[2 * 4 + j];
            // The fourth column of a is taken as 0, 0, 0, 1 without being read, so only row 3
            // picks up b's translation.
            if (i == 3)
                s = s + b.m[12 + j];
            p.m[i * 4 + j] = s;
        }
    }
    p.m[15] = 1.0f;
    return p;
}

void sphereFromBox(const float boxMin[3], const float boxMax[3], float centre[3], float* radius)
{
    for (int i = 0; i < 3; ++i)
        centre[i] = (boxMin[i] + boxMax[i]) * 0.5f;
    float dx = boxMax[0] - boxMin[0];
    float dy = boxMax[1] - boxMin[1];
    float dz = boxMax[2] - boxMin[2];
    float p = dx > dy ? dx : dy;
    float small = dx < dy ? dx : dy;
    // p and q become the two largest extents: for 2, 5 and 3, p is 5, small is 2 and q is 3, which
    // gives a radius of half the root of 34, about 2.92.
    float q = small > dz ? small : dz;
    float sum = p * p + q * q;
    *radius = float(0.5 * std::sqrt(double(sum)));
}

Matrix4 loadMatrix(const uint8_t* bytes)
{
    Matrix4 m;
    loadLeF32s(bytes, m.m, 16);
    return m;
}
