#include "common/vecmath.h"

#include "common/little_endian.h"

#include <cmath>
#include <cstring>

void normalizeVector(float v[3])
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

Matrix4 multiplyAffine(const Matrix4& a, const Matrix4& b)
{
    Matrix4 p;
    std::memset(&p, 0, sizeof(p));
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j) {
            float s = a.m[i * 4 + 0] * b.m[0 * 4 + j] + a.m[i * 4 + 1] * b.m[1 * 4 + j] + a.m[i * 4 + 2] * b.m[2 * 4 + j];
            if (i == 3)
                s = s + b.m[12 + j];
            p.m[i * 4 + j] = s;
        }
    }
    p.m[15] = 1.0f;
    return p;
}

void transformPoint(const Matrix4& m, const float p[3], float out[3])
{
    float r[3];
    for (int j = 0; j < 3; ++j)
        r[j] = p[0] * m.m[0 + j] + p[1] * m.m[4 + j] + p[2] * m.m[8 + j] + m.m[12 + j];
    out[0] = r[0];
    out[1] = r[1];
    out[2] = r[2];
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
    float q = small > dz ? small : dz;
    float sum = p * p + q * q;
    *radius = float(0.5 * std::sqrt(double(sum)));
}

uint8_t truncLow8(float v)
{
    // Truncate in 64 bits so values beyond the 32-bit range still keep well-defined low bits.
    if (!(v == v))
        return 0;
    double d = std::trunc(double(v));
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return uint8_t(uint64_t(int64_t(d)) & 0xFFu);
}

Matrix4 loadMatrix(const uint8_t* bytes)
{
    Matrix4 m;
    loadLeF32s(bytes, m.m, 16);
    return m;
}
