// Bitmap copies, clipping, rotation and transforms on small bitmaps whose
// expected pixels are worked out by hand.
#include "imagery/itl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the itl bitmap routines on tiny bitmaps whose expected pixels are worked out by hand:
// copies and scaling, rectangle clipping and intersection, rotation, matrix transforms, the
// per-format routines and allocation. Each test builds its bitmaps as Bmp values, whose ItlImage
// points into a vector the test owns, so every byte the routines write can be read back directly.
// The fixture calls itlInit before each test, and the first test reads gBiLin only after that.
// RedRow, Numbered and Gradient build the source pictures. Reds, PixelAs and PixelOf read results
// back, or convert source pixels into the format the destination should hold.
struct Bmp {
    std::vector<U8> bytes;
    ItlImage im;
    // im.data points into bytes, so bytes must never be resized after construction; imageSize is
    // the byte count, for example 4 x 1 x 3 = 12.
    Bmp(int w, int h, int d, U8 fill = 0) : bytes((size_t)w * h * d, fill)
    {
        im = ItlImage{bytes.data(), w, h, d, (unsigned)bytes.size()};
    }
    // Reads the first byte of a pixel, which these tests treat as red; for example, pixel (2, 1)
    // of a 4-wide 24-bit bitmap starts at (1 * 4 + 2) * 3 = 18.
    U8 R(int x, int y) const { return bytes[((size_t)y * im.width + x) * im.depth]; }
    U16 W(int x, int y) const
    {
        U16 v;
        // The stride is fixed at 2, so W and SetW only suit 16-bit bitmaps; the bytes are copied
        // in native order, the same order PixelAs uses for a 5-6-5 word.
        std::memcpy(&v, &bytes[((size_t)y * im.width + x) * 2], 2);
        return v;
    }
    void SetR(int x, int y, U8 r) { bytes[((size_t)y * im.width + x) * im.depth] = r; }
    void SetW(int x, int y, U16 v) { std::memcpy(&bytes[((size_t)y * im.width + x) * 2], &v, 2); }
};

Bmp RedRow(std::vector<U8> reds)
{
    // A 24-bit single-row bitmap whose green and blue stay 0.
    Bmp b((int)reds.size(), 1, 3);
    for (size_t i = 0; i < reds.size(); i++)
        b.SetR((int)i, 0, reds[i]);
    return b;
}

std::vector<int> Reds(const Bmp& b, int y)
{
    std::vector<int> v;
    for (int x = 0; x < b.im.width; x++)
        v.push_back(b.R(x, y));
    return v;
}

class Itl : public ::testing::Test {
protected:
    void SetUp() override { itlInit(); }
};

TEST_F(Itl, BilinearWeightsSumTo32)
{
    for (int fy = 0; fy < 8; fy++)
        for (int fx = 0; fx < 8; fx++) {
            // Each entry packs four byte weights. In entry [1][1] they are 25, 3, 3 and 1. In
            // entry [0][4] they are 16 and 16, with nothing in the upper two bytes.
            const U32 w = gBiLin[fy][fx];
            EXPECT_EQ((w & 255) + (w >> 8 & 255) + (w >> 16 & 255) + (w >> 24), 32u) << fx << "," << fy;
        }
    EXPECT_EQ(gBiLin[1][1], 25u | 3u << 8 | 3u << 16 | 1u << 24);
    EXPECT_EQ(gBiLin[0][4], 16u | 16u << 8);
}

TEST_F(Itl, ScaledRowCopies)
{
    struct Case {
        std::vector<U8> src;
        int dstWidth;
        int method;
        std::vector<int> want;
    } cases[] = {
        {{0, 80, 160, 240}, 8, 1, {0, 40, 80, 120, 160, 200, 240, 240}},
        {{0, 30, 60, 90, 120, 150, 180, 210}, 3, 0, {0, 60, 150}},
        {{0, 30, 60, 90, 120, 150, 180, 210}, 3, 1, {0, 78, 157}},
        {{7, 99, 200}, 3, 1, {7, 99, 200}}, // equal sizes: exact whatever the method
    };
    // Bilinear 4 to 8 fills the halfway values, 40, 120 and 200, and repeats 240 at the end, where
    // there is no right neighbour. Nearest 8 to 3 takes source columns 0, 2 and 5. Bilinear 8 to 3
    // lands between neighbours: 78 lies between 60 and 90, and 157 between 150 and 180.
    for (const Case& c : cases) {
        Bmp src = RedRow(c.src);
        Bmp dst(c.dstWidth, 1, 3);
        // Null rectangles here; the expected rows cover every destination column.
        EXPECT_EQ(itlCopyImage(&src.im, &dst.im, nullptr, nullptr, c.method), 1);
        EXPECT_EQ(Reds(dst, 0), c.want) << c.src.size() << " -> " << c.dstWidth << " method " << c.method;
    }
}

TEST_F(Itl, BilinearSquareKeepsLastRowAndColumnUnblended)
{
    Bmp src(2, 2, 3);
    src.SetR(0, 0, 0);
    src.SetR(1, 0, 64);
    src.SetR(0, 1, 128);
    src.SetR(1, 1, 255);
    Bmp dst(4, 4, 3);
    // Row 1, column 1 is 111, roughly the mean of 0, 64, 128 and 255, which is 111.75. Row 1,
    // column 2 is 159, halfway between 64 and 255. Column 3 and row 3 repeat the last source
    // column and row unblended.
    itlCopyImage(&src.im, &dst.im, nullptr, nullptr, 1);
    EXPECT_EQ(Reds(dst, 0), (std::vector<int>{0, 32, 64, 64}));
    EXPECT_EQ(Reds(dst, 1), (std::vector<int>{64, 111, 159, 159}));
    EXPECT_EQ(Reds(dst, 2), (std::vector<int>{128, 191, 255, 255}));
    EXPECT_EQ(Reds(dst, 3), (std::vector<int>{128, 191, 255, 255}));
}

TEST_F(Itl, ConversionTo565TruncatesEveryRoutine)
{
    Bmp src(2, 1, 3);
    const U8 px[6] = {0xFF, 0x87, 0x0F, 0x08, 0x04, 0x07};
    std::memcpy(src.bytes.data(), px, 6);
    // 0xFF >> 3 = 31, 0x87 >> 2 = 33 and 0x0F >> 3 = 1. The second pixel, 0x08, 0x04, 0x07,
    // becomes 1, 1, 0: low bits are dropped, never rounded up.
    const U16 want0 = (U16)((0xFF >> 3) << 11 | (0x87 >> 2) << 5 | (0x0F >> 3));
    for (int method : {0, 1}) {
        Bmp dst(2, 1, 2);
        itlCopyImage(&src.im, &dst.im, nullptr, nullptr, method);
        EXPECT_EQ(dst.W(0, 0), want0) << method;
        EXPECT_EQ(dst.W(1, 0), (U16)(1 << 11 | 1 << 5 | 0)) << method;
    }
    // 16-bit bilinear interpolates the 5-6-5 fields: red 0 and 31 halfway is 15.
    Bmp s16(2, 1, 2), d16(4, 1, 2);
    s16.SetW(0, 0, 0);
    s16.SetW(1, 0, 0xFFFF);
    itlCopyImage(&s16.im, &d16.im, nullptr, nullptr, 1);
    // Green runs 0 to 63, so halfway gives 31; blue 0 to 31 halfway gives 15.
    EXPECT_EQ(d16.W(1, 0), (U16)(15 << 11 | 31 << 5 | 15));
}

TEST_F(Itl, CheckRects)
{
    struct Case {
        int srcW, srcH, dstW, dstH;
        ItlRect s, d;
        int result;
        ItlRect wantS, wantD;
    } cases[] = {
        {100, 100, 50, 50, {-10, 0, 100, 100}, {0, 0, 50, 50}, 1, {0, 0, 90, 100}, {5, 0, 45, 50}},
        {100, 100, 200, 200, {0, 0, 10, 10}, {190, -7, 30, 30}, 1, {0, 2, 3, 8}, {190, 0, 10, 23}},
        {100, 100, 200, 200, {-20, 0, 10, 10}, {0, 0, 10, 10}, 0, {}, {}},
        {100, 100, 200, 200, {0, 0, 0, 10}, {0, 0, 10, 10}, 0, {}, {}},
        // Beyond 8,192 pixels the ratios stay exact: the same proportions at 100 times the size.
        {100000, 100, 5000, 50, {-1000, 0, 100000, 100}, {0, 0, 5000, 50}, 1, {0, 0, 99000, 100}, {50, 0, 4950, 50}},
    };
    // Case one: a 2:1 ratio. The 10 source columns left of 0 cost 5 destination columns. Case two:
    // the destination loses 7 rows above 0 and 20 columns past 200, and the source shrinks to {0,
    // 2, 3, 8}. Case three is wholly left of the source bitmap, and case four has zero width; both
    // are refused.
    for (const Case& c : cases) {
        // Only the sizes matter for itlCheckRects; the 1 x 1 pixel buffers are never drawn into
        // here.
        Bmp src(1, 1, 3), dst(1, 1, 3);
        src.im.width = c.srcW;
        src.im.height = c.srcH;
        dst.im.width = c.dstW;
        dst.im.height = c.dstH;
        ItlRect s = c.s, d = c.d;
        ASSERT_EQ(itlCheckRects(&src.im, &dst.im, &s, &d), c.result);
        // On a 0 result the rectangles are left unchecked.
        if (c.result) {
            EXPECT_EQ((std::vector<int>{s.left, s.top, s.width, s.height}),
                      (std::vector<int>{c.wantS.left, c.wantS.top, c.wantS.width, c.wantS.height}));
            EXPECT_EQ((std::vector<int>{d.left, d.top, d.width, d.height}),
                      (std::vector<int>{c.wantD.left, c.wantD.top, c.wantD.width, c.wantD.height}));
        }
    }
}

TEST_F(Itl, RectIntersect)
{
    ItlRect a{0, 0, 10, 10}, touching{10, 0, 5, 5}, over{5, 5, 10, 10}, out;
    // The two rectangles share the edge x = 10 but no pixel. The overlapping pair meets in columns
    // and rows 5 to 9.
    EXPECT_EQ(itlRectIntersect(&a, &touching, &out), 0);
    EXPECT_EQ(itlRectIntersect(&a, &over, &out), 1);
    EXPECT_EQ((std::vector<int>{out.left, out.top, out.width, out.height}), (std::vector<int>{5, 5, 5, 5}));
}

TEST_F(Itl, ClippedCopyStaysInsideTheDestination)
{
    // A destination rectangle half outside: only the inside columns change.
    Bmp src = RedRow({10, 20, 30, 40});
    // The 0xEE fill marks columns the copy must leave alone. The rectangle reaches column 5 of a
    // 4-wide bitmap, so only columns 2 and 3 receive source columns 0 and 1.
    Bmp dst(4, 1, 3, 0xEE);
    ItlRect d{2, 0, 4, 1};
    itlCopyImage(&src.im, &dst.im, nullptr, &d, 0);
    EXPECT_EQ(Reds(dst, 0), (std::vector<int>{0xEE, 0xEE, 10, 20}));
}

Bmp Numbered(int w, int h)
{
    // Values run 1 to w * h with no repeats, so any misplaced read shows up, and 0 never occurs.
    Bmp b(w, h, 2);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            b.SetW(x, y, (U16)(y * w + x + 1));
    return b;
}

TEST_F(Itl, RotationByZeroCopiesTheOverlapAndLeavesTheRest)
{
    Bmp src = Numbered(4, 3);
    Bmp dst(6, 5, 2, 0xAB);
    for (int method : {0, 1}) {
        // The destination is reused between methods, so it is refilled to 0xAB (read as the word
        // 0xABAB).
        std::fill(dst.bytes.begin(), dst.bytes.end(), 0xAB);
        // Centres at (1, 1) in both bitmaps and no angle, so destination (x, y) reads source (x,
        // y).
        itlRotateImage(&src.im, &dst.im, 1, 1, 1, 1, 0.0f, method);
        for (int y = 0; y < 5; y++)
            for (int x = 0; x < 6; x++) {
                // Bilinear stops one column and row before the source's last.
                const int lastX = method ? 2 : 3, lastY = method ? 1 : 2;
                const U16 want = x <= lastX && y <= lastY ? (U16)(y * 4 + x + 1) : 0xABAB;
                EXPECT_EQ(dst.W(x, y), want) << x << "," << y << " method " << method;
            }
    }
}

TEST_F(Itl, QuarterTurnMovesRowsToColumns)
{
    // Destination (x, y) reads source (cx + u c - v s, cy + u s + v c): at 90 degrees
    // the source pixel (cx - v, cy + u).
    Bmp src = Numbered(3, 3);
    Bmp dst(3, 3, 2);
    itlRotateImage(&src.im, &dst.im, 1, 1, 1, 1, 90.0f, 0);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 3; x++) {
            // For example, destination (0, 0) gives u = -1, v = -1, so the source is (2, 0), which
            // holds 3.
            const int sx = 1 - (y - 1), sy = 1 + (x - 1);
            EXPECT_EQ(dst.W(x, y), src.W(sx, sy)) << x << "," << y;
        }
}

TEST_F(Itl, TransformNeverSamplesTheLastColumnOrRow)
{
    Bmp src = Numbered(3, 3);
    Bmp dst(3, 3, 2, 0);
    const float identity[4] = {1, 0, 0, 1};
    // Identity with zero centres: (1, 1) matches, yet (2, 1) and (1, 2) stay 0, although source
    // column and row 2 exist.
    itlTransformImage(&src.im, &dst.im, 0, 0, 0, 0, identity, 0);
    EXPECT_EQ(dst.W(1, 1), src.W(1, 1));
    EXPECT_EQ(dst.W(2, 1), 0);
    EXPECT_EQ(dst.W(1, 2), 0);
    // Scaled by 2 through itlScaleRotateImage: destination (2, 2) reads source (1, 1).
    Bmp big(4, 4, 2, 0);
    itlScaleRotateImage(&src.im, &big.im, 0, 0, 0, 0, 2.0f, 2.0f, 0.0f, 0);
    EXPECT_EQ(big.W(2, 2), src.W(1, 1));
}

TEST_F(Itl, UnsupportedPairsDrawNothing)
{
    // A 16-bit source into a 24-bit destination, a pair the test expects to be refused by every
    // entry point, both scaled and same size.
    Bmp src(4, 4, 2, 0x11);
    Bmp dst(4, 4, 3, 0x55);
    ItlRect s{0, 0, 4, 4}, d{0, 0, 2, 2};
    EXPECT_EQ(itlCopyImage(&src.im, &dst.im, &s, &d, 0), 0);
    EXPECT_EQ(itlCopyImage(&src.im, &dst.im, &s, &s, 0), 0);
    itlRotateImage(&src.im, &dst.im, 2, 2, 2, 2, 30.0f, 1);
    const float m[4] = {1, 0, 0, 1};
    itlTransformImage(&src.im, &dst.im, 2, 2, 2, 2, m, 0);
    for (U8 b : dst.bytes)
        ASSERT_EQ(b, 0x55);
}

// A 4 x 4 picture whose pixels all differ, in either depth.
Bmp Gradient(int depth)
{
    Bmp b(4, 4, depth);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // At x = 3, y = 3 blue is 200 - 90 - 30 = 80, so every channel stays within 0..255.
            const U8 r = (U8)(40 + 60 * x), g = (U8)(20 + 70 * y), bl = (U8)(200 - 30 * x - 10 * y);
            if (depth == 3) {
                U8* p = &b.bytes[((size_t)y * 4 + x) * 3];
                p[0] = r, p[1] = g, p[2] = bl;
            } else {
                b.SetW(x, y, (U16)((r >> 3) << 11 | (g >> 2) << 5 | (bl >> 3)));
            }
        }
    return b;
}

// The bytes of source pixel (x, y) as the destination's format holds them.
std::vector<U8> PixelAs(const Bmp& src, int x, int y, int dstDepth)
{
    const U8* p = &src.bytes[((size_t)y * src.im.width + x) * src.im.depth];
    if (src.im.depth == dstDepth)
        return std::vector<U8>(p, p + dstDepth);
    // Only 24 to 16 is converted, the one mixed pair in kFormats, with the same truncation as
    // Gradient's 16-bit branch.
    const U16 v = (U16)((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
    U8 out[2];
    std::memcpy(out, &v, 2);
    return std::vector<U8>(out, out + 2);
}

std::vector<U8> PixelOf(const Bmp& b, int x, int y)
{
    const U8* p = &b.bytes[((size_t)y * b.im.width + x) * b.im.depth];
    return std::vector<U8>(p, p + b.im.depth);
}

using RotateFn = void (*)(const ItlImage*, ItlImage*, int, int, int, int, float);
using TransformFn = void (*)(const ItlImage*, ItlImage*, int, int, int, int, const float[4]);

struct FormatCase {
    const char* name;
    int srcDepth, dstDepth, method;
    RotateFn rotate;
    TransformFn transform;
};

// Nearest comes before bilinear for each depth pair; the loop below compares k with k + 1 on that
// order.
const FormatCase kFormats[] = {
    {"16to16Near", 2, 2, 0, itlRotateImage_16to16Near, itlTransformImage_16to16Near},
    {"16to16Linear", 2, 2, 1, itlRotateImage_16to16Linear, itlTransformImage_16to16Linear},
    {"24to16Near", 3, 2, 0, itlRotateImage_24to16Near, itlTransformImage_24to16Near},
    {"24to16Linear", 3, 2, 1, itlRotateImage_24to16Linear, itlTransformImage_24to16Linear},
    {"24to24Near", 3, 3, 0, itlRotateImage_24to24Near, itlTransformImage_24to24Near},
    {"24to24Linear", 3, 3, 1, itlRotateImage_24to24Linear, itlTransformImage_24to24Linear},
};

// The front functions hand each depth pair and method to its own routine: the
// front's picture is the routine's, differs between nearest and bilinear, and
// keeps the format's pixel where the map hits a source pixel exactly.
TEST_F(Itl, RotationAndTransformChooseTheRoutineOfTheirFormat)
{
    const float half[4] = {0.5f, 0, 0, 0.5f};
    std::vector<U8> rotated[6], transformed[6];
    for (int k = 0; k < 6; k++) {
        const FormatCase& f = kFormats[k];
        const Bmp src = Gradient(f.srcDepth);
        // Both start as 0xEE, so bytes that neither call writes compare equal as well.
        Bmp front(4, 4, f.dstDepth, 0xEE), direct(4, 4, f.dstDepth, 0xEE);
        // 30 degrees about (1, 1): the centre maps onto source pixel (1, 1).
        itlRotateImage(&src.im, &front.im, 1, 1, 1, 1, 30.0f, f.method);
        f.rotate(&src.im, &direct.im, 1, 1, 1, 1, 30.0f);
        EXPECT_EQ(front.bytes, direct.bytes) << "rotation " << f.name;
        EXPECT_EQ(PixelOf(front, 1, 1), PixelAs(src, 1, 1, f.dstDepth)) << "rotation " << f.name;
        rotated[k] = front.bytes;

        // Half size: destination column 1 falls between source columns 0 and 1.
        Bmp tFront(4, 4, f.dstDepth, 0xEE), tDirect(4, 4, f.dstDepth, 0xEE);
        itlTransformImage(&src.im, &tFront.im, 0, 0, 0, 0, half, f.method);
        f.transform(&src.im, &tDirect.im, 0, 0, 0, 0, half);
        EXPECT_EQ(tFront.bytes, tDirect.bytes) << "transform " << f.name;
        EXPECT_EQ(PixelOf(tFront, 0, 0), PixelAs(src, 0, 0, f.dstDepth)) << "transform " << f.name;
        transformed[k] = tFront.bytes;
    }
    // Within each pair, bilinear must give a different picture from nearest.
    for (int k = 0; k < 6; k += 2) {
        EXPECT_NE(rotated[k], rotated[k + 1]) << kFormats[k].name;
        EXPECT_NE(transformed[k], transformed[k + 1]) << kFormats[k].name;
    }
    // A routine handed bitmaps of another format leaves the destination alone.
    const Bmp s16 = Gradient(2);
    Bmp d24(4, 4, 3, 0xEE);
    // s16 is 16-bit, which matches neither routine's source depth.
    itlRotateImage_24to24Near(&s16.im, &d24.im, 1, 1, 1, 1, 0.0f);
    itlTransformImage_24to16Linear(&s16.im, &d24.im, 0, 0, 0, 0, half);
    for (U8 b : d24.bytes)
        ASSERT_EQ(b, 0xEE);
}

TEST_F(Itl, AllocateRefusesWhatThePoolsCannotHold)
{
    ItlImage im;
    // 16 * 8 * 3 = 384 bytes; with the last argument 1 the final byte, index 383, is expected to
    // read 0.
    ASSERT_EQ(itlAllocateImage(&im, 16, 8, 3, 1), 1);
    EXPECT_EQ(im.imageSize, 384u);
    EXPECT_EQ(im.data[383], 0);
    itlDeallocateImage(&im);
    EXPECT_EQ(im.data, nullptr);
    // 20000 * 20000 * 3 is 1.2 billion bytes and is refused; a zero width is refused too.
    EXPECT_EQ(itlAllocateImage(&im, 20000, 20000, 3, 0), 0);
    EXPECT_EQ(itlAllocateImage(&im, 0, 10, 3, 0), 0);
}

} // namespace
