/*
 * Checks the nibble and byte run-length codecs, then the drawing of icons and of 16- and 32-bit
 * images onto a Canvas. Each test builds small pictures whose pixels name their own source value,
 * draws them through one graphics call and reads logical pixels back with Canvas::At and
 * Canvas::Changed. The Palette guard installs colours 0x1000 + v for the length of a test and puts
 * the shared table back on destruction. Several tests draw one picture by two routes and compare
 * whole buffers, so any stray, missing or differently blended pixel fails.
 */
#include "gfx_canvas.h"
#include "graphics/g_icon.h"
#include "graphics/g_image.h"
#include "graphics/g_image32.h"
#include "graphics/u_rle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using gfxtest::Canvas;
using gfxtest::Pixels;

namespace {

// The stream is taken by value so its buffer lives as long as the decoder state reading from it;
// the caller says how many values to pull.
std::vector<int> Decode(std::vector<U8> bytes, int count)
{
    NIBBLE_RLE_STATE s;
    U_RLE_NIBBLE_vInit(&s, bytes.data());
    std::vector<int> out;
    for (int i = 0; i < count; i++)
        out.push_back(U_RLE_NIBBLE_u8GetNext(&s));
    return out;
}

TEST(NibbleRle, DecodesLiteralsRunsAndMarkerCopies)
{
    // In each stream the first nibble names the marker, as with kRle below; other values pass
    // through as literals, and the expected vectors pin down how the sequences starting with the
    // marker expand.
    EXPECT_EQ(Decode({0x1F, 0x15, 0x70}, 8), (std::vector<int>{0xF, 7, 7, 7, 7, 7, 7, 0}));
    EXPECT_EQ(Decode({0x20, 0x21}, 3), (std::vector<int>{0, 2, 2}));
    EXPECT_EQ(Decode({0x40, 0x49, 0x35, 0x10}, 22), [] {
        std::vector<int> v = {0};
        v.insert(v.end(), 20, 5);
        v.push_back(1);
        return v;
    }());
}

TEST(NibbleRle, CompressesRunsAndRoundTrips)
{
    U8 in[8], out[8];
    std::fill(in, in + 8, 0x55);
    // Eight bytes of 0x55 are sixteen equal nibbles and pack into 3 bytes; bVerify then checks the
    // packed stream against its source.
    ASSERT_EQ(U_RLE_NIBBLE_nCompress(in, out, 8), 3);
    EXPECT_EQ(out[0], 0x00);
    EXPECT_EQ(out[1], 0x8F);
    EXPECT_EQ(out[2] >> 4, 5);
    EXPECT_TRUE(U_RLE_NIBBLE_bVerify(in, out, 8));

    U8 noisy[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    // With every nibble different there is nothing to shorten, and the compressor reports -1
    // instead of a length.
    EXPECT_EQ(U_RLE_NIBBLE_nCompress(noisy, out, 8), -1);

    std::mt19937 rng(7);
    // A fixed seed keeps the inputs the same on every run; each byte starts a new value with
    // chance 1 in 5, else repeats the last, so pictures of 1 to 300 bytes hold mostly short runs,
    // and inputs the compressor refuses are skipped.
    for (int round = 0; round < 200; round++) {
        std::vector<U8> picture(1 + rng() % 300);
        U8 v = 0;
        for (U8& b : picture) {
            if (rng() % 5 == 0)
                v = (U8)rng();
            b = v;
        }
        // The packed buffer holds only picture.size() bytes, and the length check below holds the
        // compressor to that bound.
        std::vector<U8> packed(picture.size()), back(picture.size());
        int n = U_RLE_NIBBLE_nCompress(picture.data(), packed.data(), (int)picture.size());
        if (n < 0)
            continue;
        ASSERT_LE(n, (int)picture.size());
        ASSERT_TRUE(U_RLE_NIBBLE_bVerify(picture.data(), packed.data(), (int)picture.size()));
        U_RLE_NIBBLE_vDecompress(back.data(), packed.data(), (int)picture.size());
        ASSERT_EQ(back, picture);
    }
}

TEST(ByteRle, RoundTripsRunsAndMarkerBytes)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 100; round++) {
        std::vector<U8> in;
        // Values 0 to 5 come in runs of 1 to 4 two times in three, otherwise of 1 to 700, until
        // there are at least 2000 bytes; the packed buffer allows three times the input plus 8.
        while (in.size() < 2000) {
            U8 v = (U8)(rng() % 6);
            size_t run = rng() % 3 ? 1 + rng() % 4 : 1 + rng() % 700;
            in.insert(in.end(), run, v);
        }
        std::vector<U8> packed(in.size() * 3 + 8), back(in.size());
        int n = U_RLE_Compress(in.data(), packed.data(), (unsigned)in.size());
        ASSERT_GT(n, 0);
        // Decompression is driven by the packed length n, not by the output size.
        U_RLE_Uncompress(packed.data(), back.data(), (unsigned)n);
        ASSERT_EQ(back, in);
    }
    // An empty input compresses to 0 bytes, with null buffers.
    EXPECT_EQ(U_RLE_Compress(nullptr, nullptr, 0), 0);
}

// Palette of distinct colours: value v draws 0x1000 + v.
struct Palette {
    COLOR colors[16];
    // Distinct colours make each read-back pixel name the value drawn; the destructor restores
    // gCOLOR_pcolColorTable + 80 for the tests that follow.
    Palette()
    {
        for (int i = 0; i < 16; i++)
            colors[i] = (COLOR)(0x1000 + i);
        G_ICON_vSetIconPalette(colors);
    }
    ~Palette() { G_ICON_vSetIconPalette(gCOLOR_pcolColorTable + 80); }
};

// A 3 by 2 picture, top row first: 1 2 3 / 4 5 6.
const U8 kPacked[] = {0x12, 0x34, 0x56};
// The same as a nibble run-length stream with marker 0.
const U8 kRle[] = {0x01, 0x23, 0x45, 0x60};

TEST(Icon, EveryPaletteKindDrawsTheSamePicture)
{
    Palette pal;
    // Each 32-bit word holds one 8-pixel row of the padded bitmap, with the picture's three values
    // in its top nibbles and padding after.
    U32 padded[2] = {0x12300000, 0x45600000};
    BITMAP bm{};
    bm.pBuffer = padded;
    bm.__u32PixelWidthOfBuffer = 8;
    bm.__u32PixelHeightOfBuffer = 2;
    // 0xE appears nowhere in the picture, so the keyed kinds draw every pixel and must match the
    // plain ones.
    U8 noTransparency = 0xE;
    ICON icons[] = {
        {&bm, nullptr, 3, 2, ICON_PADDED_BITMAPS, 0, 0},
        {kPacked, nullptr, 3, 2, ICON_UNPADDED_BUFFERS, 3, 0},
        {kPacked, &noTransparency, 3, 2, ICON_TRANSPARENT_COLOR, 3, 0},
        {kRle, nullptr, 3, 2, ICON_RLE_BUFFERS, 4, 0},
        {kRle, &noTransparency, 3, 2, ICON_RLE_TRANSPARENT_COLOR, 0, 0},
    };
    for (const ICON& icon : icons) {
        Canvas c(8, 8);
        // The anchor is the picture's lower-left corner in y-up coordinates: the bottom row lands
        // on y = 3, the top row on y = 4, columns 2 to 4.
        POINT at = {2, 3};
        G_ICON_vPut(&c.bm, &icon, &at);
        // Exactly six changed pixels means the 3 by 2 picture is drawn once with nothing stray.
        EXPECT_EQ(c.Changed().size(), 6u) << icon.eCompression;
        EXPECT_EQ(c.At(2, 4), 0x1001) << icon.eCompression; // top-left
        EXPECT_EQ(c.At(4, 4), 0x1003) << icon.eCompression;
        EXPECT_EQ(c.At(2, 3), 0x1004) << icon.eCompression; // lower-left on the anchor
        EXPECT_EQ(c.At(4, 3), 0x1006) << icon.eCompression;
    }
}

TEST(Icon, MasksAndTransparentValuesLeaveTheDestination)
{
    Palette pal;
    const U8 mask[] = {0xF0, 0x00, 0x0F};      // hides pixels 1 and 6
    const U8 maskRle[] = {0x1F, 0x13, 0x0F};   // marker 1: F, 0 x4, F
    U8 five = 5;
    ICON icons[] = {
        {kPacked, mask, 3, 2, ICON_UNPADDED_BUFFERS, 0, 0},
        {kRle, maskRle, 3, 2, ICON_RLE_BUFFERS, 0, 0},
    };
    for (const ICON& icon : icons) {
        Canvas c(8, 8);
        POINT at = {0, 0};
        G_ICON_vPut(&c.bm, &icon, &at);
        // With pixel 1 at {0, 1} and pixel 6 at {2, 0} hidden, the four pixels drawn are the rest
        // of the 3 by 2 picture.
        EXPECT_EQ(c.Changed(), (Pixels{{1, 1}, {2, 1}, {0, 0}, {1, 0}})) << icon.eCompression;
    }
    Canvas t(8, 8);
    POINT at = {0, 0};
    // Keying on 5 skips the middle of the bottom row, {1, 0}, which keeps the white background
    // while the other five pixels draw.
    ICON keyed = {kRle, &five, 3, 2, ICON_RLE_TRANSPARENT_COLOR, 0, 0};
    G_ICON_vPut(&t.bm, &keyed, &at);
    EXPECT_EQ(t.Changed().size(), 5u);
    EXPECT_EQ(t.At(1, 0), 0xFFFF);
    ICON missingKey = {kRle, nullptr, 3, 2, ICON_RLE_TRANSPARENT_COLOR, 0, 0};
    // A keyed icon with no key and a null icon both draw nothing, so the count stays at five.
    G_ICON_vPut(&t.bm, &missingKey, &at);
    G_ICON_vPut(&t.bm, nullptr, &at);
    EXPECT_EQ(t.Changed().size(), 5u);
    EXPECT_EQ(G_ICON_u32GetWidth(nullptr), 0u);
    EXPECT_EQ(G_ICON_u32GetHeight(&keyed), 2u);
}

TEST(Icon, QuarterTurnsAboutTheAnchor)
{
    Palette pal;
    ICON icon = {kRle, nullptr, 3, 2, ICON_RLE_BUFFERS, 0, 0};
    POINT a = {10, 10};
    // Anchor {10, 10} always receives pixel 4, the bottom-left; offsets (dx, dy) map to (dy, −dx)
    // for 90, (−dx, −dy) for 180 and (−dy, dx) for 270, so at 90 pixel 1 at (0, 1) lands on {11,
    // 10}; the out-of-range value 7 draws as no turn.
    struct Case {
        G_ICON_ROTATION rot;
        POINT topLeft, lowerRight; // where icon pixels (0, 1) and (2, 0) land
    } cases[] = {
        {G_ICON_ROTATE_0, {10, 11}, {12, 10}},
        {G_ICON_ROTATE_90, {11, 10}, {10, 8}},
        {G_ICON_ROTATE_180, {10, 9}, {8, 10}},
        {G_ICON_ROTATE_270, {9, 10}, {10, 12}},
        {(G_ICON_ROTATION)7, {10, 11}, {12, 10}},
    };
    for (const Case& k : cases) {
        Canvas c(20, 20);
        G_ICON_vPutRotated(&c.bm, &icon, &a, k.rot);
        EXPECT_EQ(c.At(k.topLeft.x, k.topLeft.y), 0x1001) << k.rot;
        EXPECT_EQ(c.At(k.lowerRight.x, k.lowerRight.y), 0x1006) << k.rot;
        EXPECT_EQ(c.At(10, 10), 0x1004) << k.rot;
        EXPECT_EQ(c.Changed().size(), 6u);
    }
}

TEST(Icon, AnglesPickTheNearestQuarterTurn)
{
    Palette pal;
    ICON icon = {kRle, nullptr, 3, 2, ICON_RLE_BUFFERS, 0, 0};
    POINT a = {10, 10}, centre = {0, 0};
    // 0.7 and 0.8 straddle π/4 ≈ 0.785, halfway between no turn and a quarter turn; each angle's
    // drawing must equal the plain quarter-turn draw of its expected case.
    struct Case {
        double angle;
        G_ICON_ROTATION expected;
    } cases[] = {{0.7, G_ICON_ROTATE_0},   {0.8, G_ICON_ROTATE_90}, {3.1416, G_ICON_ROTATE_180},
                 {4.8, G_ICON_ROTATE_270}, {-1.0, G_ICON_ROTATE_0}, {5.6, G_ICON_ROTATE_0}};
    for (const Case& k : cases) {
        Canvas got(20, 20), want(20, 20);
        G_ICON_vPutRotatedAngle(&got.bm, &icon, &a, &centre, k.angle);
        G_ICON_vPutRotated(&want.bm, &icon, &a, k.expected);
        EXPECT_EQ(got.Changed(), want.Changed()) << k.angle;
        // Comparing whole buffers as well as changed sets also catches a pixel drawn in the wrong
        // colour.
        EXPECT_EQ(got.words, want.words) << k.angle;
    }
}

std::vector<U8> Entries(std::initializer_list<std::array<int, 4>> list)
{
    // Flattens each four-value entry into consecutive bytes; the image calls read an entry as red,
    // green, blue, alpha, as the expected colours below show.
    std::vector<U8> v;
    for (auto e : list)
        for (int b : e)
            v.push_back((U8)b);
    return v;
}

TEST(Image32, RunEscapesRepeatThePreviousPixelWithinTheRow)
{
    auto data = Entries({{255, 0, 0, 255}, {0x5A, 3, 0, 0}, {0, 0, 255, 255}, {0, 0, 0, 0}, {0x5A, 3, 0, 0},
                         {0x5A, 9, 0, 0}, {0, 255, 0, 255}});
    // Height 3 but only seven entries: the byte count tells the drawer where data ends, and image
    // row r lands at logical y = 1 + r, upward from the anchor.
    IMAGE32 im = {data.data(), nullptr, 5, 3, 0, (U32)data.size()};
    Canvas c(8, 8, 0x1111);
    POINT at = {1, 1};
    G_IMAGE32_vPut(&c.bm, &im, &at);
    // Row 0: red x4, blue. Row 1: transparent, run of 3 skipped, then a run cut at the row end.
    for (int x = 1; x <= 4; x++)
        EXPECT_EQ(c.At(x, 1), 0xF800) << x;
    EXPECT_EQ(c.At(5, 1), 0x001F);
    for (int x = 1; x <= 5; x++)
        EXPECT_EQ(c.At(x, 2), 0x1111) << x;
    EXPECT_EQ(c.At(1, 3), 0x07E0); // row 2 starts with the next entry
    EXPECT_EQ(c.Changed().size(), 6u); // the data ends early: the rest is not drawn
}

TEST(Image32, BlendingAKeepsEqualColoursBlendingBDropsAStep)
{
    auto data = Entries({{255, 255, 255, 200}});
    // A single white pixel at alpha 200 over a white background.
    IMAGE32 im = {data.data(), nullptr, 1, 1, 0, 4};
    ICON icon = {data.data(), nullptr, 1, 1, ICON_PNG_IMAGE32, 4, 0};
    Canvas a(4, 4, 0xFFFF), b(4, 4, 0xFFFF);
    POINT at = {1, 1};
    G_IMAGE32_vPutOld(&a.bm, &icon, &at);
    G_IMAGE32_vPut(&b.bm, &im, &at);
    EXPECT_EQ(a.At(1, 1), 0xFFFF);
    // vPutOld gives back white exactly, while vPut leaves each field one step below full scale:
    // red 30 of 31, green 62 of 63, blue 30 of 31.
    EXPECT_EQ(b.At(1, 1), (30 << 11) | (62 << 5) | 30);
}

TEST(Image32, WholeImageClipTestVersusPerPixelClipping)
{
    std::vector<U8> data;
    for (int i = 0; i < 6; i++)
        data.insert(data.end(), {0, 0, 0, 255});
    IMAGE32 im = {data.data(), nullptr, 3, 2, 0, (U32)data.size()};
    ICON icon = {data.data(), nullptr, 3, 2, ICON_PNG_IMAGE32, (U32)data.size(), 0};
    Canvas a(8, 8), b(8, 8);
    // Clip right edge 4, while the image spans x = 3 to 5.
    a.Clip(0, 0, 4, 7);
    b.Clip(0, 0, 4, 7);
    POINT at = {3, 2}; // the right column falls on x = 5, beyond the clip
    // vPut draws nothing here because the image crosses the clip, while the icon route clips pixel
    // by pixel and keeps columns 3 and 4 of both rows.
    G_IMAGE32_vPut(&a.bm, &im, &at);
    G_ICON_vPut(&b.bm, &icon, &at);
    EXPECT_TRUE(a.Changed().empty());
    EXPECT_EQ(b.Changed(), (Pixels{{3, 2}, {4, 2}, {3, 3}, {4, 3}}));
    // A height of 0 draws nothing either.
    IMAGE32 empty = {data.data(), nullptr, 3, 0, 0, 0};
    at = {0, 0};
    G_IMAGE32_vPut(&a.bm, &empty, &at);
    EXPECT_TRUE(a.Changed().empty());
}

TEST(Image32, HalfWindowsSplitRowsByHeightAndColumnsByWidth)
{
    std::vector<U8> data;
    for (int i = 0; i < 2 * 6; i++)
        data.insert(data.end(), {255, 255, 255, 255});
    IMAGE32 im = {data.data(), nullptr, 2, 6, 0, (U32)data.size()};
    // Top 1 keeps rows 0 to 3 of the 6-row image and top 2 rows 3 to 5, so row 3 belongs to both;
    // left 1 keeps both columns of this 2-wide image, left 2 only column 1, and zeros draw
    // everything.
    struct Case {
        U8 top, left;
        int rowFrom, rowTo, colFrom, colTo;
    } cases[] = {{1, 0, 0, 3, 0, 1}, {2, 0, 3, 5, 0, 1}, {0, 1, 0, 5, 0, 1}, {0, 2, 0, 5, 1, 1}, {0, 0, 0, 5, 0, 1}};
    for (const Case& k : cases) {
        Canvas c(8, 8, 0);
        POINT at = {1, 1};
        G_IMAGE32_vPut_Half(&c.bm, &im, &at, k.top, k.left);
        Pixels expected;
        for (int r = k.rowFrom; r <= k.rowTo; r++)
            for (int x = k.colFrom; x <= k.colTo; x++)
                expected.insert({1 + x, 1 + r});
        EXPECT_EQ(c.Changed(), expected) << (int)k.top << " " << (int)k.left;
    }
}

TEST(Image16, EscapesRepeatTheRowsPreviousColour)
{
    // 0xFFFF is an escape whose next word is a repeat count: blue then two repeats fills row 0;
    // row 1 opens with an escape, so three pixels of colour 0 follow, and the last word lies past
    // the picture and is never drawn.
    const COLOR data[] = {0x001F, 0xFFFF, 0x0002, 0xFFFF, 0x0003, 0x07E0};
    IMAGE im = {data, nullptr, 3, 2, 0, sizeof data};
    Canvas c(6, 6, 0x1111);
    POINT at = {0, 0};
    G_IMAGE_vPut(&c.bm, &im, &at);
    for (int x = 0; x < 3; x++) {
        EXPECT_EQ(c.At(x, 0), 0x001F);
        EXPECT_EQ(c.At(x, 1), 0x0000); // a run at the start of a row repeats colour 0
    }
    EXPECT_EQ(c.At(0, 2), 0x1111);

    Canvas p(6, 6, 0x1111);
    const COLOR plain[] = {1, 2, 3, 4, 5, 6};
    IMAGE pi = {plain, nullptr, 3, 2, 0, sizeof plain};
    // Width 3 * 0.67 = 2.01 keeps two columns, and both rows are drawn, giving a 2 by 2 block.
    G_IMAGE_PART_vPut(&p.bm, &pi, &at, 0.67f, 5.0f); // fractions above 1 are held at 1
    EXPECT_EQ(p.At(0, 0), 1);
    EXPECT_EQ(p.At(1, 0), 2);
    EXPECT_EQ(p.At(0, 1), 3); // rows follow one another at the drawn width
    EXPECT_EQ(p.Changed().size(), 4u);
}

// A 9 by 5 right-pointing arrow: shaft on row 2, head at the right.
std::vector<U8> Arrow()
{
    std::vector<U8> d;
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 9; x++) {
            // Row 2 is the shaft; the head takes x = 6 on rows 0 to 4, x = 7 on rows 1 to 3 and x
            // = 8 on row 2, opaque black where on and fully clear elsewhere.
            bool on = y == 2 || (x >= 6 && std::abs(y - 2) <= 8 - x);
            d.insert(d.end(), {0, 0, 0, (U8)(on ? 255 : 0)});
        }
    return d;
}

TEST(Image32, RotationByAQuarterTurnPointsTheArrowUp)
{
    std::vector<U8> d = Arrow();
    IMAGE32 im = {d.data(), nullptr, 9, 5, 0, (U32)d.size()};
    Canvas c(30, 30);
    POINT anchor = {15, 15}, centre = {4, 2};
    // Turns by π/2 about the arrow's middle {4, 2}, placed at {15, 15}.
    G_IMAGE32_vPutRotated(&c.bm, &im, &anchor, &centre, M_PI / 2);
    Pixels p = c.Changed();
    ASSERT_FALSE(p.empty());
    int minY = 99, maxY = -1, minX = 99, maxX = -1;
    for (auto q : p) {
        minX = std::min(minX, q.first);
        maxX = std::max(maxX, q.first);
        minY = std::min(minY, q.second);
        maxY = std::max(maxY, q.second);
    }
    EXPECT_GT(maxY - minY, maxX - minX); // now tall, not wide
    int topWidth = 0, bottomWidth = 0;
    for (auto q : p) {
        // Counts pixels in the three rows at each end of the bounding box; the head's rows hold
        // more than the shaft's tail, so the wider end must be the top.
        topWidth += q.second >= maxY - 2;
        bottomWidth += q.second <= minY + 2;
    }
    EXPECT_GT(topWidth, bottomWidth); // the head is at the top
}

TEST(Image32, ZeroAngleCopiesPixelForPixel)
{
    std::vector<U8> d;
    for (int i = 0; i < 12; i++)
        d.insert(d.end(), {(U8)(i * 20), (U8)(255 - i * 20), 128, 255});
    IMAGE32 im = {d.data(), nullptr, 4, 3, 0, (U32)d.size()};
    Canvas c(20, 20, 0x1111);
    POINT anchor = {5, 6}, centre = {0, 0};
    G_IMAGE32_vPutRotated(&c.bm, &im, &anchor, &centre, 0.0);
    EXPECT_EQ(c.Changed().size(), 12u);
    for (int y = 0; y < 3; y++)
        for (int x = 0; x < 4; x++) {
            const U8* e = &d[4 * (y * 4 + x)];
            // Each channel times 0xFF0000 then shifted scales 0 to 255 into 5 or 6 bits with
            // truncation: red 20 gives 20 * 255 / 2048 = 2.49, so 2, and 255 gives 31.
            COLOR want = (COLOR)((((U32)e[0] * 0xFF0000u) >> 27 << 11) | (((U64)e[1] * 0xFF0000u) >> 26 << 5) |
                                 (((U32)e[2] * 0xFF0000u) >> 27));
            // With no turn, image row y lands at logical y = 6 + y.
            EXPECT_EQ(c.At(5 + x, 6 + y), want) << x << "," << y;
        }
}

} // namespace

namespace {

// An icon drawn from its runs is the pixels of its plain draw, over a
// background of every shade (a blend in another order or rounding shows):
// opaque, part-transparent and clear pixels, run escapes, a run cut at the
// row's end, data that ends early, and places inside, at and across the
// clip's edges. Runs made from another icon's data are not used.
TEST(Image32, RunsDrawThePixelsOfThePlainDraw)
{
    // Fifteen entries for a 5-wide picture, mixing opaque, partly and fully clear pixels with 0x5A
    // run escapes, one of count 9 that runs past its row's end.
    auto data = Entries({{255, 0, 0, 255}, {0x5A, 2, 0, 0}, {10, 200, 30, 128}, {0, 0, 0, 0}, {0x5A, 1, 0, 0},
                         {250, 250, 250, 1}, {0, 0, 255, 255}, {1, 2, 3, 254}, {0x5A, 9, 0, 0},
                         {90, 60, 30, 255}, {0, 0, 0, 0}, {40, 40, 40, 255}, {0x5A, 2, 0, 0}, {0, 0, 0, 0},
                         {200, 100, 0, 77}});
    struct Case {
        const char* name;
        U32 bytes; // 0: trusted, as many entries as the picture takes
        S32 h;
        POINT at;
        bool draws;
    } cases[] = {
        {"inside", (U32)data.size(), 4, {3, 3}, true},
        {"trusted data", 0, 1, {3, 3}, true},
        {"data ending early", 9 * 4, 4, {3, 3}, true},
        {"at the clip's corner", (U32)data.size(), 4, {2, 1}, true},
        {"across the left edge", (U32)data.size(), 4, {0, 3}, true},
        {"across the top edge", (U32)data.size(), 4, {3, 9}, true},
        {"wholly outside", (U32)data.size(), 4, {20, 20}, false},
    };
    // Each canvas gets a distinct colour per pixel and the clip window left 2, bottom 1, right 12,
    // top 12, so any extra, missing or differently blended write changes the buffer.
    auto shaded = [] {
        Canvas c(16, 16);
        c.Shade();
        c.Clip(2, 1, 12, 12);
        return c;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ICON icon = {data.data(), nullptr, 5, k.h, ICON_PNG_IMAGE32, k.bytes, 0};
        // Runs are built once from this icon and released at the end of each case.
        G_IMAGE32_RUNS* runs = G_IMAGE32_pMakeRuns(&icon);
        ASSERT_NE(runs, nullptr);
        Canvas want = shaded(), got = shaded();
        // The plain draw is the reference; the runs draw must leave an identical buffer.
        G_IMAGE32_vPutOld(&want.bm, &icon, &k.at);
        G_IMAGE32_vPutRuns(&got.bm, &icon, runs, &k.at);
        EXPECT_EQ(got.words, want.words);
        // A fresh shaded canvas is the untouched state: only the case placed wholly outside the
        // clip must leave the buffer equal to it.
        EXPECT_EQ(want.words != shaded().words, k.draws);
        // Another icon's runs: its own pixels all the same.
        ICON other = icon;
        // Same data and runs, but the icon is one column narrower, so the runs no longer match its
        // layout.
        other.nWidth = 4;
        Canvas want2 = shaded(), got2 = shaded();
        G_IMAGE32_vPutOld(&want2.bm, &other, &k.at);
        G_IMAGE32_vPutRuns(&got2.bm, &other, runs, &k.at);
        EXPECT_EQ(got2.words, want2.words);
        G_IMAGE32_vFreeRuns(runs);
    }
    // No run table is made, and null comes back, for this RLE icon with a mask.
    ICON indexed = {data.data(), data.data(), 5, 3, ICON_RLE_BUFFERS, 0, 0};
    EXPECT_EQ(G_IMAGE32_pMakeRuns(&indexed), nullptr);
}

} // namespace
