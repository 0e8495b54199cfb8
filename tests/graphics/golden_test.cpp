// Composite drawings compared exactly with reference pictures in golden/.
// TARROW_UPDATE_GOLDEN=1 rewrites the references instead of comparing.
#include "gfx_canvas.h"
#include "graphics/g_arc.h"
#include "graphics/g_box.h"
#include "graphics/g_circle.h"
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"
#include "graphics/g_line.h"
#include "graphics/g_polygonfill.h"
#include "graphics/u_poly.h"
#include "graphics/u_rle.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "support/t_support.h"

using gfxtest::Canvas;

namespace {

// Takes the directory of this source file as tsupport::SourceFile reports it and appends
// golden/<name>.png, so "draw_icons" resolves to golden/draw_icons.png beside this test whatever
// the working directory.
std::string ReferencePath(const std::string& name)
{
    std::string here = tsupport::SourceFile(__FILE__);
    return here.substr(0, here.find_last_of('/')) + "/golden/" + name + ".png";
}

// RGB bytes of the canvas, top row first.
std::vector<png_byte> Rgb(const Canvas& c)
{
    std::vector<png_byte> out;
    // Logical y grows upward, so walking y from pixels_high - 1 down to 0 emits the top row first,
    // the row order a PNG file stores.
    for (int y = c.bm.pixels_high - 1; y >= 0; y--)
        for (int x = 0; x < c.bm.pixels_wide; x++) {
            COLOR v = c.At(x, y);
            // Splits an RGB565 colour and widens each field to 8 bits by repeating its high bits
            // in the low ones, so full scale maps to 255 and zero to 0: red 31 gives (31 << 3) |
            // (31 >> 2) = 248 | 7 = 255, green 63 gives 252 | 3 = 255.
            unsigned r = v >> 11, g = (v >> 5) & 0x3F, b = v & 0x1F;
            out.push_back((png_byte)((r << 3) | (r >> 2)));
            out.push_back((png_byte)((g << 2) | (g >> 4)));
            out.push_back((png_byte)((b << 3) | (b >> 2)));
        }
    return out;
}

void ExpectMatchesReference(const Canvas& c, const std::string& name)
{
    std::vector<png_byte> rgb = Rgb(c);
    std::string path = ReferencePath(name);
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    // With the variable set, the current canvas becomes the new reference and the test returns
    // without comparing, so a run in this mode passes whatever is drawn.
    if (std::getenv("TARROW_UPDATE_GOLDEN") != nullptr) {
        img.width = (png_uint_32)c.bm.pixels_wide;
        img.height = (png_uint_32)c.bm.pixels_high;
        img.format = PNG_FORMAT_RGB;
        ASSERT_TRUE(png_image_write_to_file(&img, path.c_str(), 0, rgb.data(), 0, nullptr)) << path;
        return;
    }
    ASSERT_TRUE(png_image_begin_read_from_file(&img, path.c_str())) << path;
    // Asking libpng for RGB before the final read converts whatever format the file was stored in,
    // so its bytes line up with Rgb's three per pixel.
    img.format = PNG_FORMAT_RGB;
    std::vector<png_byte> want(PNG_IMAGE_SIZE(img));
    ASSERT_TRUE(png_image_finish_read(&img, nullptr, want.data(), 0, nullptr));
    // The size checks come before the byte loop, which indexes rgb by want's length and needs both
    // to hold width * height * 3 bytes.
    ASSERT_EQ((int)img.width, c.bm.pixels_wide);
    ASSERT_EQ((int)img.height, c.bm.pixels_high);
    size_t diff = 0;
    for (size_t i = 0; i < want.size(); i++)
        diff += want[i] != rgb[i];
    EXPECT_EQ(diff, 0u) << name << ": " << diff << " bytes differ";
}

// A 9 by 9 waypoint flag as 4-bit palette values, top row first.
const char* const kFlag[9] = {
    "011111110", "012222210", "012333210", "012343210", "012343210",
    "012333210", "012222210", "011111110", "000010000",
};

std::vector<U8> FlagNibbles()
{
    // 81 palette values fill 41 bytes at two per byte, even indices in the high nibble, so the
    // last byte's low nibble stays 0; each digit is offset by 4, so the top row's first two cells
    // pack as 0x45.
    std::vector<U8> packed(41, 0);
    int i = 0;
    for (const char* row : kFlag)
        for (const char* p = row; *p; p++, i++)
            packed[i / 2] |= (U8)((*p - '0' + 4) << ((i & 1) ? 0 : 4));
    return packed;
}

TEST(Golden, Icons)
{
    G_ICON_vSetIconPalette(gCOLOR_pcolColorTable + 80);
    Canvas c(96, 48, gCOLOR_pcolColorTable[237]);
    std::vector<U8> flag = FlagNibbles();
    std::vector<U8> rle(flag.size());
    int n = U_RLE_NIBBLE_nCompress(flag.data(), rle.data(), (int)flag.size());
    ASSERT_GT(n, 0);
    // Value 4 is what the flag's '0' cells become after the offset in FlagNibbles, so the keyed
    // copies leave those cells showing the background.
    U8 transparent = 4;
    ICON plain = {rle.data(), nullptr, 9, 9, ICON_RLE_BUFFERS, (U32)n, 0};
    ICON keyed = {rle.data(), &transparent, 9, 9, ICON_RLE_TRANSPARENT_COLOR, (U32)n, 0};
    // Anchors chosen so that each turned flag lands in its own 9 by 9 cell.
    const POINT cellAnchor[4] = {{0, 0}, {0, 8}, {8, 8}, {8, 0}};
    for (int q = 0; q < 4; q++) {
        // Flags step 14 pixels right per quarter turn: for q = 2 the anchor is {4 + 28 + 8, 30 +
        // 8} = {40, 38}, and its keyed copy sits 20 rows lower at {40, 18}.
        POINT a = {4 + 14 * q + cellAnchor[q].x, 30 + cellAnchor[q].y};
        G_ICON_vPutRotated(&c.bm, &plain, &a, (G_ICON_ROTATION)q);
        POINT b = {a.x, a.y - 20};
        G_ICON_vPutRotated(&c.bm, &keyed, &b, (G_ICON_ROTATION)q);
    }
    // A 32-bit icon: soft-edged disc, drawn plain, partly off the right edge, and turned.
    std::vector<U8> disc;
    for (int y = 0; y < 16; y++)
        for (int x = 0; x < 16; x++) {
            double d = std::hypot(x - 7.5, y - 7.5);
            // Alpha stays 255 within radius 6 and falls linearly to 0 at radius 8: at d = 7 it is
            // 255 * 1 / 2, truncated to 127.
            int alpha = d < 6 ? 255 : d < 8 ? (int)(255 * (8 - d) / 2) : 0;
            disc.insert(disc.end(), {(U8)(16 * x), (U8)(200 - 8 * y), 40, (U8)alpha});
        }
    ICON image = {disc.data(), nullptr, 16, 16, ICON_PNG_IMAGE32, (U32)disc.size(), 0};
    // q at x = 88 puts the 16-wide disc's last column at 103, past the 96-pixel canvas, so the
    // right edge is exercised; r is turned by 0.6 radians about the disc's centre {8, 8}.
    POINT p = {62, 26}, q = {88, 26}, r = {70, 6}, centre = {8, 8};
    G_ICON_vPut(&c.bm, &image, &p);
    G_ICON_vPut(&c.bm, &image, &q);
    G_ICON_vPutRotatedAngle(&c.bm, &image, &r, &centre, 0.6);
    ExpectMatchesReference(c, "draw_icons");
}

TEST(Golden, Polygons)
{
    Canvas c(96, 64, 0x0000);
    // The raw filler addresses rows from the top; the canvas buffer has the same layout.
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(c.bm.pBuffer), 96, 64, 2};
    std::vector<int> star;
    for (int i = 0; i < 7; i++) {
        // Stepping 4π/7 per vertex visits every second corner of a regular heptagon, giving a
        // seven-pointed star of radius 27 about {30, 32} whose edges cross; the first vertex, at
        // angle −π/2, is {30, 5}.
        double a = i * 4 * M_PI / 7 - M_PI / 2;
        star.push_back((int)std::lround(30 + 27 * std::cos(a)));
        star.push_back((int)std::lround(32 + 27 * std::sin(a)));
    }
    int starCount = 7;
    polygonFill(&z, 0xFD20, 1, &starCount, star.data());
    // One call fills two rings from a single coordinate array: the first 4 pairs form a
    // quadrilateral and the last 3 a triangle.
    int ringCounts[2] = {4, 3};
    int rings[] = {60, 6, 92, 10, 88, 58, 64, 50, 70, 20, 84, 24, 76, 44};
    polygonFill(&z, 0x07FF, 2, ringCounts, rings);
    // A ring clipped to a window (y up) and filled through the flipped rows.
    SINT ring[2 * VERTEX_LIST_SIZE] = {40, -20, 110, 30, 60, 90, 20, 40};
    // U_POLY_nClip rewrites ring in place and returns the new vertex count; the array holds
    // VERTEX_LIST_SIZE points because the clipped polygon can have more corners than the 4 given.
    SINT clipped = U_POLY_nClip(50, 90, 60, 40, ring, 4);
    ASSERT_GE(clipped, 3);
    std::vector<int> flipped;
    for (SINT i = 0; i < clipped; i++) {
        flipped.push_back(ring[2 * i]);
        // Subtracting from 63 turns y-up coordinates into rows of the 64-row buffer counted from
        // the top: y = 40 becomes row 23.
        flipped.push_back(63 - ring[2 * i + 1]);
    }
    int nc = clipped;
    polygonFill(&z, 0xF81F, 1, &nc, flipped.data());
    POINT box = {50, 40};
    G_BOX_vDraw(&c.bm, 0xFFFF, &box, 41, 21);
    ExpectMatchesReference(c, "draw_polygons");
}

TEST(Golden, Primitives)
{
    Canvas c(96, 64, gCOLOR_pcolColorTable[236]);
    // Clip window left 2, bottom 2, right 93, top 61, so the spokes and the edge circle stop two
    // pixels inside each border.
    c.Clip(2, 2, 93, 61);
    POINT a = {4, 4}, b = {90, 58};
    G_LINE_vDrawThick(&c.bm, 0x001F, &a, &b, 3);
    for (int i = 0; i < 12; i++) {
        // Every spoke is 60 long from {48, 32}, farther than any canvas corner (the nearest exit
        // is under 58 away), so all twelve are cut by the clip; end points are truncated, not
        // rounded.
        POINT s = {48, 32}, e = {(int)(48 + 60 * std::cos(i * M_PI / 6)), (int)(32 + 60 * std::sin(i * M_PI / 6))};
        G_LINE_vDraw(&c.bm, 0xFFE0, &s, &e);
    }
    POINT box = {10, 36};
    // The same rounded box is filled green, darkened by black at alpha 128, then outlined in
    // white, so the reference checks that the three shapes share one outline.
    G_BOX_vDrawRoundedFilled(&c.bm, 0x07E0, &box, 30, 20, 6);
    G_BOX_vDrawRoundedFilledAlpha(&c.bm, 0x0000, &box, 30, 20, 6, 128);
    G_BOX_vDrawRounded(&c.bm, 0xFFFF, &box, 30, 20, 6);
    POINT ctr = {70, 20};
    G_CIRCLE_vDrawFilled(&c.bm, 0xF800, &ctr, 22);
    G_CIRCLE_vDraw(&c.bm, 0xFFFF, &ctr, 28);
    G_ARC_vDraw(&c.bm, 0x0000, &ctr, 18, 30, 300);
    POINT edge = {0, 10};
    // Centred on x = 0, this circle's left half lies off the canvas and its right half crosses the
    // clip's left edge at x = 2.
    G_CIRCLE_vDraw(&c.bm, 0xF81F, &edge, 30);
    POINT dim = {50, 44};
    // The 60 by 30 box from {50, 44} runs past the clip's right and top, so only the part inside
    // is dimmed.
    G_BOX_vDrawFilledAlpha(&c.bm, 0x0000, &dim, 60, 30, 100);
    ExpectMatchesReference(c, "draw_primitives");
}

} // namespace
