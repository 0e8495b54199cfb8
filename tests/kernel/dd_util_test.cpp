/*
 * Checks the byte utilities against plain loops: copy at every small size and offset, 32-bit
 * byte-order swap, base-36 digit conversion both ways, and a 16-bit blit that replaces
 * key-coloured pixels. Each case builds its expected buffer by hand and compares it with the
 * result as a whole.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "kernel/dd_util.h"

namespace {

TEST(DdUtil, CopyMatchesAByteLoopAtEverySizeAndAlignment)
{
    // Sizes sit on either side of 16 and 32, plus zero and one long run.
    const U32 sizes[] = {0, 1, 15, 16, 17, 31, 32, 33, 1000};
    // 1100 bytes holds the largest copy, 1000, plus source or destination offsets up to 15.
    std::vector<U8> src(1100), dst(1100), ref(1100);
    for (size_t i = 0; i < src.size(); i++)
        src[i] = (U8)(i * 7 + 3);
    for (U32 n : sizes)
        for (U32 so = 0; so < 16; so++)
            for (U32 d = 0; d < 16; d++) {
                // Filling with 0xEE before each copy makes any byte written outside [d, d+n)
                // differ from ref.
                std::fill(dst.begin(), dst.end(), 0xEE);
                ref = dst;
                for (U32 i = 0; i < n; i++)
                    ref[d + i] = src[so + i];
                // The call must return the destination pointer, not the source pointer or the end
                // of the copy.
                EXPECT_EQ(DD_UTIL_Memcpy(&dst[d], &src[so], n), &dst[d]);
                ASSERT_EQ(dst, ref) << "n " << n << " src+" << so << " dst+" << d;
            }
}

TEST(DdUtil, EndianSwap)
{
    const U8 bytes[4] = {0x12, 0x34, 0x56, 0x78};
    U32 v;
    memcpy(&v, bytes, 4);
    U32 s = DD_UTIL_EndianSwap(v);
    U8 out[4];
    memcpy(out, &s, 4);
    EXPECT_EQ(out[0], 0x78);
    EXPECT_EQ(out[1], 0x56);
    EXPECT_EQ(out[2], 0x34);
    EXPECT_EQ(out[3], 0x12);
    EXPECT_EQ(DD_UTIL_EndianSwap(s), v);
}

TEST(DdUtil, Base36Digits)
{
    struct Case {
        U8 c;
        U32 v;
    };
    // Lowercase letters and the characters between '9' and 'A' give 0, and the top bit is ignored,
    // so 'Z'|0x80 gives 35.
    const Case xlat[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'a', 0}, {'/', 0}, {':', 0}, {'@', 0},
                         {(U8)('Z' | 0x80), 35}, {(U8)('5' | 0x80), 5}};
    for (const Case& c : xlat)
        EXPECT_EQ(DD_UTIL_XlatCapNumeric(c.c), c.v) << (int)c.c;
    // 36 is one past the digit range and gives '[', the character after 'Z'.
    const Case form[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'Z', 35}, {'[', 36}};
    for (const Case& c : form)
        EXPECT_EQ(DD_UTIL_FormCapNumeric(c.v), c.c) << c.v;
    for (U32 v = 0; v < 36; v++)
        EXPECT_EQ(DD_UTIL_XlatCapNumeric(DD_UTIL_FormCapNumeric(v)), v);
}

TEST(DdUtil, ChromaBlitReplacesKeyPixelsOnlyWithinCount)
{
    constexpr U16 KEY = 0x8401;
    // Counts of 16, 5, 0 and 17 cover one full run of 16, a short run, an empty one, and one pixel
    // past 16.
    for (U32 count : {16u, 5u, 0u, 17u}) {
        // Exactly count pixels, so the rows end right after them.
        std::vector<U16> dst(count), src(count);
        for (U32 i = 0; i < count; i++) {
            // Every third pixel, starting with pixel 0, holds the key: for count 5 these are
            // pixels 0 and 3.
            dst[i] = (i % 3 == 0) ? KEY : (U16)(0x1000 + i);
            src[i] = (U16)(0x2000 + i);
        }
        std::vector<U16> want = dst;
        for (U32 i = 0; i < count; i++)
            if (want[i] == KEY)
                want[i] = src[i];
        EXPECT_EQ(Neon_ChromaBlit16(dst.data(), src.data(), count, KEY), dst.data());
        EXPECT_EQ(dst, want) << count;
    }
}

} // namespace
