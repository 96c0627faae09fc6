/*
 * Pins the name hash to known values and checks the vector helpers against results worked out by
 * hand or, for truncLow8, by a second calculation in double. The hash cases cover letter case,
 * slashes, quotes and bytes above 0x7F. The tests share no state and can run in any order.
 */
#include "common/namehash.h"
#include "common/vecmath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

TEST(NameHash, KnownValues)
{
    EXPECT_EQ(NameHash("abc"), 0xED131F5Bu);
    EXPECT_EQ(NameHash("ABC"), 0xED131F5Bu);
    EXPECT_EQ(NameHash(""), 0u);
    EXPECT_EQ(NameHash("a\\b"), 0x88D8A887u);
    EXPECT_EQ(NameHash("a/b"), 0x88D8A887u);
    // A leading double quote is skipped and the hash stops at the next one.
    EXPECT_EQ(NameHash("\"abc\"def"), 0xED131F5Bu);
    EXPECT_EQ(NameHash("\"abc"), 0xED131F5Bu);
}

TEST(NameHash, HighBytesCountAsSigned)
{
    // Bytes 0x80-0xFF count as byte - 256 whatever the signedness of char; only A-Z are lower-cased.
    struct Case {
        const char* text;
        uint32_t hash;
    };
    // For example 0xE9 enters the hash as 233 - 256 = -23 and 0xFF as -1.
    const Case cases[] = {
        {"\xE9", 0x409848FFu},
        {"caf\xE9", 0xCDC7B50Fu},
        {"\x80", 0xC31D4E27u},
        {"\xFF", 0xAE65A494u},
        {"\xC3\xA9t\xC3\xA9", 0x7FCB4B35u},
        {"Tex\\\xD6l\xFF/a", 0x91CBABC0u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameHash(c.text), c.hash) << c.text;
}

TEST(VecMath, SphereFromBox)
{
    float mn[3] = {0, 0, 0}, mx[3] = {4, 3, 12}, c[3], r;
    sphereFromBox(mn, mx, c, &r);
    EXPECT_FLOAT_EQ(c[0], 2.0f);
    EXPECT_FLOAT_EQ(c[1], 1.5f);
    EXPECT_FLOAT_EQ(c[2], 6.0f);
    // The half extents are 2, 1.5 and 6, and 6.3246 is sqrt(2*2 + 6*6), so the 1.5 does not enter
    // the expected radius. Likewise the cube below, with half extents of 1, expects sqrt(2).
    EXPECT_NEAR(r, 6.3246f, 1e-4f);
    float mx2[3] = {2, 2, 2};
    sphereFromBox(mn, mx2, c, &r);
    EXPECT_NEAR(r, 1.41421f, 1e-5f);
    sphereFromBox(mx, mx, c, &r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_EQ(c[2], 12.0f);
}

TEST(VecMath, NormalizeAndTruncate)
{
    float v[3] = {0, 0, 0};
    // A zero vector has no length to divide by; the result is expected to have z = 1.
    normalizeVector(v);
    EXPECT_EQ(v[2], 1.0f);
    float w[3] = {3, 0, 4};
    normalizeVector(w);
    EXPECT_FLOAT_EQ(w[0], 0.6f);
    EXPECT_FLOAT_EQ(w[2], 0.8f);
    // The fraction is dropped towards zero before the low byte is taken: 300 - 256 = 44, and -1
    // has the low byte 255. Values beyond the limit, such as 1e30, give 0.
    EXPECT_EQ(truncLow8(300.7f), 44);
    EXPECT_EQ(truncLow8(-1.5f), 255);
    EXPECT_EQ(truncLow8(1e30f), 0);
}

TEST(VecMath, TruncLow8AtItsLimits)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const float below = std::nextafter(9.2e18f, 0.0f); // 9.2e18f itself rounds up, past the limit
    const struct {
        float value;
        int expected;
    } cases[] = {
        {0.0f, 0},
        {-0.0f, 0},
        {0.99f, 0},
        {-0.99f, 0},
        {255.9f, 255},
        {256.0f, 0},
        {-256.5f, 0},
        {-255.5f, 1},
        {2147483648.0f, 0},
        {-2147483904.0f, 0x00},
        {4294967552.0f, 0},
        {1099511693312.0f, 0x00},
        {nan, 0},
        {inf, 0},
        {-inf, 0},
        {9.2e18f, 0},
        {-9.2e18f, 0},
        {below, int(uint64_t(int64_t(double(below))) & 0xFF)},
        {-below, int(uint64_t(int64_t(-double(below))) & 0xFF)},
        {16777217.0f, 0},
        {16777218.0f, 2},
        {-16777218.0f, 254},
    };
    for (const auto& c : cases)
        EXPECT_EQ(truncLow8(c.value), c.expected) << c.value;

    // Against truncation in double over every exponent and both signs (all bit patterns with 12 low bits
    // stepped).
    for (uint64_t bits = 0; bits <= 0xFFFFFFFFull; bits += 4093) {
        const uint32_t b = uint32_t(bits);
        float v;
        std::memcpy(&v, &b, 4);
        int expected = 0;
        // Only NaN differs from itself, so it keeps the expected 0. The range check below must
        // precede the cast, because converting a double outside the range of int64_t is undefined.
        if (v == v) {
            double d = std::trunc(double(v));
            if (d < 9.2e18 && d > -9.2e18)
                expected = int(uint64_t(int64_t(d)) & 0xFF);
        }
        ASSERT_EQ(truncLow8(v), expected) << std::hex << b;
    }
}

TEST(VecMath, MultiplyAffineComposesTranslations)
{
    Matrix4 a{}, b{};
    for (int i = 0; i < 4; ++i)
        a.m[i * 5] = b.m[i * 5] = 1.0f;
    a.m[12] = 1.0f; // translate x by 1
    b.m[0] = 0;
    b.m[1] = 1; // rotate x axis onto y
    b.m[4] = -1;
    b.m[5] = 0;
    b.m[13] = 5.0f; // then translate y by 5
    // The left matrix applies first: the origin moves to (1, 0, 0), turns to (0, 1, 0) and ends at
    // (0, 6, 0). In the opposite order it would end at (1, 5, 0).
    Matrix4 p = multiplyAffine(a, b);
    float in[3] = {0, 0, 0}, out[3];
    transformPoint(p, in, out);
    EXPECT_FLOAT_EQ(out[0], 0.0f);
    EXPECT_FLOAT_EQ(out[1], 6.0f);
}
