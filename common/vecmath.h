#pragma once
#include <cstdint>

// A 4 x 4 transform stored row by row; rows 0-2 rotation axes, row 3 translation (row-vector convention).
struct Matrix4 {
    float m[16];
};

// Normalises (x, y, z) in place: k = 1 / sqrt(q) in double rounded to float32; a zero vector becomes (0, 0, 1).
void normalizeVector(float v[3]);

// Product A * B of two affine transforms in the row-vector convention; the fourth column of the result is 0, 0, 0, 1.
Matrix4 multiplyAffine(const Matrix4& a, const Matrix4& b);

// Transforms the point p as a row vector by m (first three columns, row 3 added).
void transformPoint(const Matrix4& m, const float p[3], float out[3]);

// Bounding sphere of a box: centre halfway, radius half the diagonal over the two largest extents.
void sphereFromBox(const float boxMin[3], const float boxMax[3], float centre[3], float* radius);

// Low 8 bits of the truncated value, without undefined behaviour for out-of-range values.
uint8_t truncLow8(float v);

// Loads a little-endian 4 x 4 float matrix from 64 bytes.
Matrix4 loadMatrix(const uint8_t* bytes);
