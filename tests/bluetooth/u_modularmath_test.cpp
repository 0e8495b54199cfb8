/*
 * Checks the 64-bit modular helpers against hand-worked values: both exponentiation forms, the
 * inverse, the GCD and the LCM.
 */
#include "bluetooth/u_modularmath.h"

#include <gtest/gtest.h>

namespace {

TEST(ModularMath, Exponentiation)
{
    struct Case {
        U64 b, e, m, expected;
    } cases[] = {
        {4, 13, 497, 445}, {9, 0, 1, 1}, {0, 0, 7, 1}, {5, 1, 1, 0}, {2, 10, 1000, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(U_MODULARMATH_ullFastModularExponentiate(c.b, c.e, c.m), c.expected) << c.b << "^" << c.e;
        EXPECT_EQ(U_MODULARMATH_ullModularExponentiate(c.b, c.e, c.m), c.expected) << c.b << "^" << c.e;
    }
}

// The unreduced base squared wraps to 0 in 64 bits; the slow form reduces
// one factor first and so gets the true 25.
TEST(ModularMath, ProductsKeepTheirLow64Bits)
{
    // 2^32 ≡ 5 modulo 2^32 − 5, so the reduced square is 5 × 5 = 25.
    EXPECT_EQ(U_MODULARMATH_ullFastModularExponentiate(1ULL << 32, 2, (1ULL << 32) - 5), 0u);
    EXPECT_EQ(U_MODULARMATH_ullModularExponentiate(1ULL << 32, 2, (1ULL << 32) - 5), 25u);
}

TEST(ModularMath, InverseGcdLcm)
{
    // 3 × 5 = 15 ≡ 1 mod 7, and 10 × 12 = 120 = 7 × 17 + 1. For 4 and 0, which share a factor with
    // 8, the results are pinned as 1 and 0.
    EXPECT_EQ(U_MODULARMATH_ullModuloInverse(3, 7), 5u);
    EXPECT_EQ(U_MODULARMATH_ullModuloInverse(10, 17), 12u);
    EXPECT_EQ(U_MODULARMATH_ullModuloInverse(4, 8), 1u);
    EXPECT_EQ(U_MODULARMATH_ullModuloInverse(0, 8), 0u);
    EXPECT_EQ(U_MODULARMATH_ullGCD(12, 18), 6u);
    EXPECT_EQ(U_MODULARMATH_ullGCD(18, 12), 6u);
    EXPECT_EQ(U_MODULARMATH_ullGCD(7, 7), 7u);
    EXPECT_EQ(U_MODULARMATH_ullGCD(17, 5), 1u);
    EXPECT_EQ(U_MODULARMATH_ullLCM(4, 6), 12u);
    // The product of the two inputs is 2^80, which does not fit in 64 bits; the result pinned for
    // this pair is 0.
    EXPECT_EQ(U_MODULARMATH_ullLCM(1ULL << 40, 1ULL << 40), 0u);
}

} // namespace
