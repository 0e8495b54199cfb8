// Fixed-point matrices against the sine, the Part's samples and a float
// reference of the camera and perspective matrices.
#include "chart3d/tsmatrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kPi = 3.14159265358979323846;

// SinTab holds a quarter sine wave in entries 0 to 1024, scaled so that sin 90 degrees is 16384;
// the test pins some samples exactly and bounds the rest against the exact curve.
TEST(TsMatrixSinTab, SamplesExactAndTheRestFollowTheSine)
{
    const struct { int i; int v; } samples[] = {
        {0, 0}, {1, 25}, {7, 176}, {64, 1607}, {256, 6275}, {512, 11594}, {768, 15144},
        {960, 16307}, {1020, 16383}, {1021, 16383}, {1022, 16383}, {1023, 16384}, {1024, 16384},
    };
    for (auto s : samples)
        EXPECT_EQ(SinTab[s.i], s.v) << "entry " << s.i;
    for (int i = 0; i <= 1024; ++i) {
        // Entry i stands for i/1024 of a quarter turn. Entry 512 is 45 degrees, where 16384 *
        // 0.70711 rounds to 11585; the stored 11594 is 9 off, which is the widest gap this test
        // allows.
        const long exact = std::lround(16384.0 * std::sin(i * kPi / 2048.0));
        EXPECT_LE(std::abs(SinTab[i] - exact), 9) << "entry " << i;
        if (i > 0) {
            // The table must never fall, so a lookup rises steadily across the quadrant.
            EXPECT_LE(SinTab[i - 1], SinTab[i]) << "entry " << i;
        }
    }
}

TEST(TsMatrixTrig, QuadrantsAndWrap)
{
    // An angle of 0x10000 is a quarter turn; the low 16 bits divided by 64 give the table entry,
    // so 0x8000 selects entry 512 (45 degrees). Results come back as table values shifted left by
    // 16, so 1.0 is 2^30.
    const struct { i32 angle; i32 sin; i32 cos; } cases[] = {
        {0, 0, 16384 << 16},
        {0x10000, 16384 << 16, 0},
        {0x20000, 0, -(16384 << 16)},
        {0x30000, -(16384 << 16), 0},
        {0x40000, 0, 16384 << 16},        // a whole turn is angle 0
        {0x40000 + 0x8000, 11594 << 16, 11594 << 16},
        {0x28000, -(11594 << 16), -(11594 << 16)},
        {-0x10000, -(16384 << 16), 0},    // only the low 18 bits count
        {64 << 6, 1607 << 16, 16307 << 16 /* entry 1024-64=960 */},
        {(64 << 6) + 63, 1607 << 16, 16305 << 16}, // truncated (cos from entry 959), no interpolation
    };
    for (auto c : cases) {
        i32 t[2];
        // t[0] receives the sine and t[1] the cosine.
        tsMatrix_Trig(c.angle, t);
        EXPECT_EQ(t[0], c.sin) << c.angle;
        EXPECT_EQ(t[1], c.cos) << c.angle;
    }
}

// Row vector times matrix, as the renderer's transform does.
void Transform(const tsMatrix& m, const double p[3], double out[4])
{
    // Rows 0 to 2 are 16.16 fixed point and are divided by 65536; row 3 is added unscaled, so it
    // carries the translation in plain units and m[3][3] = 0x10000 makes w come out as 65536.
    for (int c = 0; c < 4; ++c)
        out[c] = (p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c]) / 65536.0 + m.m[3][c];
}

TEST(TsMatrixSet, ZeroAnglesGiveIdentityRotationWithTranslation)
{
    tsMatrix m;
    const i32 center[3] = {123456, -7890, 42};
    tsMatrix_Set(&m, 0, 0, 0, center);
    // With zero angles the rotation rows are the 16.16 identity and the center is stored raw in
    // row 3.
    const i64 want[4][4] = {
        {0x10000, 0, 0, 0}, {0, 0x10000, 0, 0}, {0, 0, 0x10000, 0}, {123456, -7890, 42, 0x10000},
    };
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(m.m[i][j], want[i][j]) << i << "," << j;
}

TEST(TsMatrixSet, YawThenPitchMatchesFloatReference)
{
    const struct { i32 yaw; i32 pitch; } cases[] = {
        {0, 245396}, {0x10000, 245396}, {12345, 245396}, {200000, 10000}, {0x30000, 0x8000},
    };
    const i32 center[3] = {300000, -5000, -250000};
    for (auto c : cases) {
        tsMatrix m;
        tsMatrix_Set(&m, c.yaw, c.pitch, 999, center); // roll is ignored
        // Matrix angles use 262144 (2^18) steps per turn; this converts them to radians for the
        // float reference.
        const double y = c.yaw * 2 * kPi / 262144.0, p = c.pitch * 2 * kPi / 262144.0;
        const double pts[][3] = {{0, 0, 0}, {1000, 0, 0}, {0, 1000, 0}, {0, 0, 1000}, {-700, 300, 900}};
        for (auto& pt : pts) {
            // (p + center) turned by yaw about the vertical axis, then by pitch.
            const double q[3] = {pt[0] + center[0], pt[1] + center[1], pt[2] + center[2]};
            const double x1 = q[0] * std::cos(y) - q[2] * std::sin(y);
            const double z1 = q[0] * std::sin(y) + q[2] * std::cos(y);
            // Pitch turns the plane of y and the yawed z, leaving x1 as it is.
            const double ref[3] = {x1, q[1] * std::cos(p) + z1 * std::sin(p), z1 * std::cos(p) - q[1] * std::sin(p)};
            double got[4];
            Transform(m, pt, got);
            for (int k = 0; k < 3; ++k)
                // one step of the 1/4096-turn table on coordinates near 400,000
                EXPECT_NEAR(got[k], ref[k], 800) << "yaw " << c.yaw << " axis " << k;
            EXPECT_EQ(got[3], 65536.0);
        }
    }
}

TEST(TsMatrixSet, FixedPitchLooksDown)
{
    tsMatrix m;
    const i32 center[3] = {0, 0, 0};
    tsMatrix_Set(&m, 0, 245396, 0, center);
    i32 t[2];
    // 245396 / 262144 is about 0.936 turn, or 337 degrees.
    tsMatrix_Trig(245396, t);
    EXPECT_LT(t[0], 0);           // 337 degrees: negative sine
    // Trig values are scaled by 2^30, and shifting right by 14 brings them to the matrix's 16.16
    // scale, so a sine of 1.0 would become 0x10000.
    EXPECT_EQ(m.m[1][2], -(i64)(t[0] >> 14));
    EXPECT_GT(m.m[1][2], 0);
}

TEST(TsMatrixMultiply, ProductOrderIsSecondTimesFirst)
{
    tsMatrix a, b, r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            // Neither a nor b is symmetric, so b*a and a*b differ and the product order shows in
            // the result.
            a.m[i][j] = (i + 1) * 0x10000 + j * 0x8000;
            b.m[i][j] = (i == j ? 0x20000 : 0) - j * 0x4000;
        }
    tsMatrix_Multiply(&r, &a, &b);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            i64 s = 0;
            for (int k = 0; k < 4; ++k)
                s += b.m[i][k] * a.m[k][j];
            // Each sum of 16.16 products carries 32 fraction bits, and shifting by 16 returns it
            // to 16.16.
            EXPECT_EQ(r.m[i][j], s >> 16);
        }
    tsMatrix id;
    tsMatrix_Identity(&id);
    // The identity's 0x10000 entries give x * 0x10000 >> 16 = x exactly, so the product leaves a
    // unchanged.
    tsMatrix_Multiply(&r, &a, &id);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(r.m[i][j], a.m[i][j]);
    // The shift is arithmetic: a negative product rounds toward minus infinity.
    tsMatrix n = id;
    n.m[0][0] = -1;
    tsMatrix_Multiply(&r, &n, &n); // (-1 * -1) >> 16 = 0
    EXPECT_EQ(r.m[0][0], 0);
    n.m[0][0] = -0x10000;
    tsMatrix half = id;
    half.m[0][0] = 1;
    tsMatrix_Multiply(&r, &half, &n); // (-0x10000 * 1) >> 16 = -1
    EXPECT_EQ(r.m[0][0], -1);
}

TEST(TsMatrixSetFOV, PerspectiveOfTheView)
{
    tsMatrix m;
    // The arguments are a 35 degree vertical field of view, the aspect ratio, and near and far
    // planes at 0.1 and 10000.
    tsMatrix_SetFOV(&m, 35.0f, 800.0f / 480.0f, 0.1f, 10000.0f);
    const double f = 1.0 / std::tan(17.5 * kPi / 180.0);
    EXPECT_NEAR(m.m[0][0], f / (800.0 / 480.0) * 65536, 2);
    EXPECT_NEAR(m.m[1][1], f * 65536, 2);
    // far / (far - near) = 10000 / 9999.9, which is about 1.00001. Its companion m[3][2] is -near
    // * far / (far - near), about -0.1.
    EXPECT_NEAR(m.m[2][2], 1.00001 * 65536, 1);
    // A 1.0 here copies z into w for the perspective divide.
    EXPECT_EQ(m.m[2][3], 0x10000);
    EXPECT_NEAR(m.m[3][2], -0.1 * 65536, 1);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (!((i == j && i < 3) || (i == 2 && j == 3) || (i == 3 && j == 2))) {
                EXPECT_EQ(m.m[i][j], 0) << i << "," << j;
            }
}

TEST(TsMatrixConvert, TranslateToFloatToFix)
{
    tsMatrix m;
    tsMatrix_Identity(&m);
    // Translations add into row 3: 0x18000 + 0x8000 gives 0x20000, and 5 - 10 gives -5.
    tsMatrix_Translatex(&m, 0x18000, -0x10000, 5);
    tsMatrix_Translatex(&m, 0x8000, 0, -10);
    EXPECT_EQ(m.m[3][0], 0x20000);
    EXPECT_EQ(m.m[3][1], -0x10000);
    EXPECT_EQ(m.m[3][2], -5);
    float f[16];
    // Output is row-major, with f[i*4+j] = m[i][j] / 65536, so f[12] = 0x20000 / 65536 = 2.0.
    tsMatrix_ToFloat(f, &m);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[12], 2.0f);
    EXPECT_EQ(f[13], -1.0f);
    EXPECT_EQ(f[1], 0.0f);
    m.m[1][2] = 0x123456789LL; // only the low 32 bits survive
    i32 x[16];
    // The same row-major layout applies here, but entries are kept in fixed point and narrowed to
    // i32, so x[6] comes from m[1][2].
    tsMatrix_ToFix(x, &m);
    EXPECT_EQ(x[6], 0x23456789);
    EXPECT_EQ(x[14], -5);
    EXPECT_EQ(x[15], 0x10000);
}

} // namespace
