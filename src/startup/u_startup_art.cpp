/*
 * Builds the three start-up pictures in memory the first time any of them is asked for: an 800×480
 * sea picture, a 240×64 badge and a 96×96 round key. Each is an RGBA pixel vector stored with rows
 * from the bottom up. Get runs the three builders once under std::call_once, then fills an IMAGE32
 * and two ICON descriptors whose data pointers point into those vectors. The accessors return
 * pointers into one function-static Art, so they stay valid for the rest of the program.
 */
#include "startup/u_startup_art.h"

#include <math.h>

#include <mutex>
#include <vector>

namespace {

// The descriptors hold data() pointers into the vectors, so the vectors must not be resized or
// reassigned after Get has filled them.
struct Art {
    std::vector<U8> splash, logo, cursor;
    IMAGE32 splashImage;
    ICON logoIcon, cursorIcon;
};

constexpr S32 kLogoW = 240, kLogoH = 64;
constexpr S32 kCursorW = 96, kCursorH = 96;

// Rows from the bottom up, RGBA; alpha 0 stays clear of the run escape
// because every opaque entry has alpha 255.
void Put(std::vector<U8>& d, S32 w, S32 x, S32 y, U8 r, U8 g, U8 b, U8 a)
{
    // The entry sits at byte 4*(y*w+x). For example, x 3, y 2 and w 800 give byte 6412. A clear
    // pixel whose red is 0x5A is stored with 0x5B, so no clear entry carries that red value.
    U8* e = &d[4 * ((size_t)y * w + x)];
    if (a == 0 && r == 0x5A)
        r = 0x5B;
    e[0] = r;
    e[1] = g;
    e[2] = b;
    e[3] = a;
}

void MakeSplash(std::vector<U8>& d)
{
    const S32 w = 800, h = 480;
    d.assign((size_t)w * h * 4, 0);
    for (S32 y = 0; y < h; y++)
        for (S32 x = 0; x < w; x++) {
            // t runs from 0 on the bottom row to 1 on the top row. On row 479 the colour is 28,
            // 90, 180.
            double t = (double)y / (h - 1);
            U8 r = (U8)(8 + 20 * t), g = (U8)(30 + 60 * t), b = (U8)(70 + 110 * t);
            // A sea below the horizon with a few swell lines.
            if (y < 150) {
                // Rows below 150 are replaced by a sine pattern that varies along x and y.
                double wave = sin(x * 0.035 + y * 0.5) * 0.5 + 0.5;
                r = (U8)(5 + 10 * wave);
                g = (U8)(40 + 30 * wave * (y / 150.0));
                b = (U8)(90 + 40 * wave);
            }
            // A low sun on the horizon.
            double dx = x - 620, dy = y - 150;
            // A disc of radius 55 centred on (620,150), drawn only from row 150 upward, leaves a
            // half disc standing on the row-150 line.
            if (y >= 150 && dx * dx + dy * dy < 55 * 55) {
                r = 240;
                g = 190;
                b = 90;
            }
            Put(d, w, x, y, r, g, b, 255);
        }
}

// A rounded badge with a stylised chart line across it.
void MakeLogo(std::vector<U8>& d)
{
    d.assign((size_t)kLogoW * kLogoH * 4, 0);
    const double rad = 16;
    for (S32 y = 0; y < kLogoH; y++)
        for (S32 x = 0; x < kLogoW; x++) {
            // Clamping the pixel into the rectangle inset by rad finds the nearest inner point.
            // Pixels more than 16 from it fall outside the rounded corners and stay clear.
            double cx = x < rad ? rad : (x > kLogoW - 1 - rad ? kLogoW - 1 - rad : x);
            double cy = y < rad ? rad : (y > kLogoH - 1 - rad ? kLogoH - 1 - rad : y);
            double dist = hypot(x - cx, y - cy);
            if (dist > rad) {
                Put(d, kLogoW, x, y, 0, 0, 0, 0);
                continue;
            }
            bool edge = dist > rad - 3 || x < 3 || y < 3 || x > kLogoW - 4 || y > kLogoH - 4;
            // The line makes 1.5 sine periods across the 240-pixel width, 14 pixels either side of
            // row 32, and is under 3 pixels either side of its centre.
            double line = kLogoH / 2.0 + 14 * sin(x * 2 * M_PI / kLogoW * 1.5);
            bool onLine = fabs(y - line) < 3;
            if (edge)
                Put(d, kLogoW, x, y, 240, 190, 90, 255);
            else if (onLine)
                Put(d, kLogoW, x, y, 255, 255, 255, 255);
            else
                Put(d, kLogoW, x, y, 12, 60, 120, 255);
        }
}

// A round key with an arrow to each side.
void MakeCursor(std::vector<U8>& d)
{
    d.assign((size_t)kCursorW * kCursorH * 4, 0);
    // Centre and radius are both 47.5, so the disc touches all four edges. The outermost 3 pixels
    // form the rim.
    const double c = (kCursorW - 1) / 2.0;
    for (S32 y = 0; y < kCursorH; y++)
        for (S32 x = 0; x < kCursorW; x++) {
            double dx = x - c, dy = y - c, r = hypot(dx, dy);
            if (r > c) {
                Put(d, kCursorW, x, y, 0, 0, 0, 0);
                continue;
            }
            double ax = fabs(dx), ay = fabs(dy);
            // Each arrow is a triangle on one axis, from 22 to 40 pixels out. Its half-width is 40
            // minus that distance, so it narrows to a point at 40.
            bool arrow = (ax > 22 && ax < 40 && ay < 40 - ax) || (ay > 22 && ay < 40 && ax < 40 - ay);
            if (r > c - 3)
                Put(d, kCursorW, x, y, 200, 200, 200, 255);
            else if (arrow)
                Put(d, kCursorW, x, y, 255, 255, 255, 255);
            else
                Put(d, kCursorW, x, y, 60, 60, 60, 255);
        }
}

Art& Get()
{
    static Art art;
    static std::once_flag once;
    // call_once runs the builders exactly once, even when several threads make the first call
    // together. Later calls return the finished art.
    std::call_once(once, [] {
        MakeSplash(art.splash);
        MakeLogo(art.logo);
        MakeCursor(art.cursor);
        art.splashImage = {art.splash.data(), nullptr, 800, 480, 0, (U32)art.splash.size()};
        // Sizes are given in bytes: 240*64*4 = 61440 for the logo.
        art.logoIcon = {art.logo.data(), nullptr, kLogoW, kLogoH, ICON_PNG_IMAGE32, (U32)art.logo.size(), 0};
        art.cursorIcon = {art.cursor.data(), nullptr, kCursorW, kCursorH, ICON_PNG_IMAGE32, (U32)art.cursor.size(), 0};
    });
    return art;
}

} // namespace

const IMAGE32* U_STARTUP_ART_pSplash(void) { return &Get().splashImage; }
const ICON* U_STARTUP_ART_pLogo(void) { return &Get().logoIcon; }
const ICON* U_STARTUP_ART_pCursorKey(void) { return &Get().cursorIcon; }
