/*
 * Builds the data-box placeholder icons in memory on first call: each Pic is painted by testing
 * every pixel centre against a shape predicate, later paints overwriting earlier ones, and is then
 * moved into a deque that is never freed. Keep points each global ICON at its picture's pixel
 * data, which stays in place because adding at the deque's end does not move existing elements.
 * G_DATABOX_ICONS_vInit runs Build once through std::call_once; the globals are not set before
 * that.
 */
#include "graphics/g_databox_icons.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Cvl_Sunrise_Sunset_Icon;
ICON Cvl_Tavro_9_Moon_Phase_Databox_New, Cvl_Tavro_9_Moon_Phase_Databox_First, Cvl_Tavro_9_Moon_Phase_Databox_Full,
    Cvl_Tavro_9_Moon_Phase_Databox_Third;
ICON Cvl_Databox_Background;
ICON triplog_icon;

namespace {

constexpr G_RGBA kSun = {255, 190, 30, 255}, kHorizon = {230, 230, 230, 255}, kArrow = {255, 255, 255, 255},
                 kMoonLit = {240, 240, 215, 255}, kMoonDark = {60, 60, 75, 255}, kRim = {200, 200, 200, 255},
                 kPanel = {38, 38, 42, 200}, kPanelEdge = {120, 120, 120, 230}, kTag = {255, 80, 80, 255};

// 3 x 5 glyphs, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
// For 'N' the top row 5 is binary 101, lighting the left and right columns.
constexpr Glyph kGlyphs[] = {{'N', {5, 7, 7, 5, 5}}, {'F', {7, 4, 6, 4, 4}}, {'1', {2, 6, 2, 2, 7}},
                             {'3', {7, 1, 3, 1, 7}}, {'D', {6, 5, 5, 5, 6}}, {'B', {6, 5, 6, 5, 6}}};

struct Pic : G_PICTURE {
    using G_PICTURE::G_PICTURE;
    template <typename In> void Paint(In in, G_RGBA c)
    {
        // A pixel is set when its centre, x + 0.5 and y + 0.5, lies in the shape.
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
                if (in(x + 0.5, y + 0.5))
                    Set(x, y, c);
    }
    // Text with its lower-left corner at (x0, y0), one pixel per glyph pixel.
    void Text(const char* s, S32 x0, S32 y0, G_RGBA c)
    {
        // Characters advance 4 pixels, three of glyph and one gap; one without a glyph leaves its
        // cell blank. Glyph row 0 lands at y0 + 4, so text rises from y0.
        for (; *s != 0; s++, x0 += 4)
            for (const Glyph& g : kGlyphs)
                if (g.c == *s)
                    for (int row = 0; row < 5; row++)
                        for (int col = 0; col < 3; col++)
                            if (g.rows[row] & (4 >> col))
                                Set(x0 + col, y0 + 4 - row, c);
    }
};

std::deque<Pic>* s_pPics = new std::deque<Pic>;

void Keep(ICON& icon, Pic&& pic)
{
    // References to deque elements survive emplace_back, so the pointer handed to the icon keeps
    // pointing at this picture's data.
    Pic& p = s_pPics->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// An arrow of half-width 4 pointing up (or down) with its tip at (cx, tipY).
auto Arrow(double cx, double tipY, bool up)
{
    return [=](double x, double y) {
        double t = up ? tipY - y : y - tipY; // distance from the tip along the arrow
        // The head covers the first 5 units, its half-width growing 0.9 per unit (3.6 at t 4);
        // then a shaft of half-width 1.2 runs to t 12.
        if (t < 0 || t > 12)
            return false;
        if (t < 5)
            return std::fabs(x - cx) <= t * 0.9;
        return std::fabs(x - cx) <= 1.2;
    };
}

Pic SunPic()
{
    Pic p(40, 60);
    // The disc of radius 11 about (20, 24), cut to y 24 through 36, leaving the half above the
    // horizon.
    p.Paint([](double x, double y) { return y >= 24 && y <= 36 && std::hypot(x - 20, y - 24) <= 11; }, kSun);
    for (int k = 0; k < 5; k++) {
        // Five ray dots at 30 to 150 degrees, 15 pixels from the disc centre, all above it since
        // the sine is positive there.
        double a = M_PI * (k + 1) / 6.0;
        double cx = 20 + 15 * std::cos(a), cy = 24 + 15 * std::sin(a);
        p.Paint([=](double x, double y) { return std::hypot(x - cx, y - cy) <= 1.6; }, kSun);
    }
    // Painted after the disc, so the horizon bar covers its base.
    p.Paint([](double x, double y) { return y >= 22 && y <= 24 && x >= 2 && x <= 38; }, kHorizon);
    // An up arrow from y 47 to its tip at 59, then a down arrow from its tip at 1 to y 13.
    p.Paint(Arrow(20, 59, true), kArrow);
    p.Paint(Arrow(20, 1, false), kArrow);
    return p;
}

// litFrom: the part of the disc lit, by the sign of x - centre (0 none, 2 all).
Pic MoonPic(int lit, const char* tag)
{
    Pic p(26, 26);
    const double c = 13, r = 11.5;
    // Rim disc, then a dark disc one pixel smaller, then the lit part, leaving a one-pixel rim.
    p.Paint([=](double x, double y) { return std::hypot(x - c, y - c) <= r; }, kRim);
    p.Paint([=](double x, double y) { return std::hypot(x - c, y - c) <= r - 1; }, kMoonDark);
    p.Paint(
        [=](double x, double y) {
            if (std::hypot(x - c, y - c) > r - 1)
                return false;
            // lit 1 lights the right half, -1 the left, 2 all and 0 none.
            return lit == 2 || (lit == 1 && x > c) || (lit == -1 && x < c);
        },
        kMoonLit);
    p.Text(tag, 0, 0, kTag);
    return p;
}

// A dotted wake from the lower left, the boat's arrow at its upper-right end.
Pic TripLogPic()
{
    Pic p(26, 26);
    for (int k = 0; k < 4; k++) {
        // Dots of radius 1.6 centred at 3.5, 7.5, 11.5 and 15.5 on the diagonal.
        const double c = 3.5 + 4.0 * k;
        p.Paint([=](double x, double y) { return std::hypot(x - c, y - c) <= 1.6; }, kSun);
    }
    // The arrow's head: points along the diagonal towards (24, 24).
    p.Paint(
        [](double x, double y) {
            // Rotates into along- and across-diagonal coordinates; tip is the along value of (24,
            // 24), and the head is 9 long with half-width 0.7 per unit back from the tip, 6.3 at
            // its base.
            const double along = (x + y) / std::sqrt(2.0), across = (x - y) / std::sqrt(2.0);
            const double tip = 48.0 / std::sqrt(2.0);
            return along <= tip && along >= tip - 9.0 && std::fabs(across) <= (tip - along) * 0.7;
        },
        kArrow);
    return p;
}

Pic BackgroundPic()
{
    Pic p(158, 94);
    auto inside = [](double x, double y, double inset) {
        // A point is inside when it lies in the rectangle shrunk by inset and within r of its
        // nearest point in the rectangle shrunk by a further r, which rounds the corners.
        const double r = 5 - inset, x0 = inset, y0 = inset, x1 = 158 - inset, y1 = 94 - inset;
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        double nx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
        double ny = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
        return std::hypot(x - nx, y - ny) <= r;
    };
    p.Paint([&](double x, double y) { return inside(x, y, 0); }, kPanelEdge);
    // The panel sits one pixel in with corner radius 4, leaving a one-pixel edge.
    p.Paint([&](double x, double y) { return inside(x, y, 1); }, kPanel);
    // Two characters take 7 pixels, x 148 to 154.
    p.Text("DB", 148, 2, kPanelEdge);
    return p;
}

void Build()
{
    Keep(Cvl_Sunrise_Sunset_Icon, SunPic());
    Keep(Cvl_Tavro_9_Moon_Phase_Databox_New, MoonPic(0, "N"));
    Keep(Cvl_Tavro_9_Moon_Phase_Databox_First, MoonPic(1, "1"));
    Keep(Cvl_Tavro_9_Moon_Phase_Databox_Full, MoonPic(2, "F"));
    Keep(Cvl_Tavro_9_Moon_Phase_Databox_Third, MoonPic(-1, "3"));
    Keep(Cvl_Databox_Background, BackgroundPic());
    Keep(triplog_icon, TripLogPic());
}

} // namespace

void G_DATABOX_ICONS_vInit(void)
{
    static std::once_flag once;
    std::call_once(once, Build);
}
