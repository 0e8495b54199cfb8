/*
 * Builds the highway view's icons at run time: boats at 36 headings, AIS vessels for each family
 * and state, waypoint pins, track dots and posts. Pic extends G_PICTURE with two helpers. Paint
 * fills a shape, given as a test on pixel centres, and gives it a one-pixel edge. Text prints with
 * a 3 by 5 font. Shapes come from InPolygon or circle tests. Keep parks every finished Pic in a
 * never-freed deque and points the global ICON at its data. G_HIGHWAY_ICONS_vInit runs Build once.
 */
#include "graphics/g_highway_icons.h"

#include <stdio.h>

#include <cmath>
#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON g_aBirdsEyeArrow[G_HIGHWAY_BOAT_COUNT];
ICON g_aAisBirdsEye[G_AIS_FAMILY_COUNT][G_AIS_STATE_COUNT];
ICON Wpt_pin_blk_icon, Wpt_pin_start_icon, Wpt_pin_end_icon;
ICON Wpt_pin_icon, Wpt_pin_start_wht_icon, Wpt_pin_end_wht_icon;
ICON g_aWptTemp[G_HIGHWAY_DOT_COUNT];
ICON g_aWptSave[G_HIGHWAY_DOT_COUNT];
ICON PostLrg_icon, PostSm_icon;

namespace {

using Rgba = G_RGBA;
constexpr Rgba kBlack = {20, 20, 20, 255}, kWhite = {255, 255, 255, 255}, kRed = {215, 0, 0, 255},
               kGrey = {150, 150, 150, 255}, kNavy = {0, 50, 160, 255}, kGreen = {0, 130, 50, 255},
               kOrange = {240, 120, 0, 255}, kTeal = {0, 140, 150, 255}, kYellow = {250, 220, 40, 255};

// 3 x 5 glyphs, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
// Lookup scans the whole table and takes the last match. A character that is not listed draws
// nothing but still takes its place in the line.
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 3, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 2, 2}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {2, 5, 7, 5, 5}}, {'C', {7, 4, 4, 4, 7}},
    {'D', {6, 5, 5, 5, 6}}, {'E', {7, 4, 6, 4, 7}}, {'G', {7, 4, 5, 5, 7}}, {'L', {4, 4, 4, 4, 7}},
    {'N', {5, 7, 7, 5, 5}}, {'O', {7, 5, 5, 5, 7}}, {'P', {7, 5, 7, 4, 4}}, {'R', {6, 5, 6, 5, 5}},
    {'S', {7, 4, 7, 1, 7}}, {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}, {'W', {5, 5, 7, 7, 5}},
    {'B', {6, 5, 6, 5, 6}}, {'Y', {5, 5, 2, 2, 2}},
};

struct Pic : G_PICTURE {
    using G_PICTURE::G_PICTURE;
    template <typename In>
    void Paint(In in, Rgba fill, Rgba edge)
    {
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++) {
                double cx = x + 0.5, cy = y + 0.5;
                if (!in(cx, cy))
                    continue;
                // A pixel counts as edge when any of its four neighbours' centres fails the test,
                // so the edge lies inside the shape.
                bool rim = !in(cx - 1, cy) || !in(cx + 1, cy) || !in(cx, cy - 1) || !in(cx, cy + 1);
                Set(x, y, rim ? edge : fill);
            }
    }
    // Text centred on (cx, cy), each font pixel k x k picture pixels.
    void Text(const char* s, S32 cx, S32 cy, Rgba c, S32 k = 1)
    {
        S32 len = 0;
        while (s[len] != 0)
            len++;
        // Each glyph takes 4k columns (3 plus a gap), and the last gap is dropped. For "30" at k 2
        // centred on (37, 37) the text is 14 wide, so x0 is 30 and y0 is 32; the glyphs start at x
        // 30 and 38 and cover rows 32 to 41.
        S32 x0 = cx - (k * (4 * len - 1)) / 2, y0 = cy - (5 * k) / 2;
        for (S32 i = 0; i < len; i++) {
            const U8* rows = nullptr;
            for (const Glyph& g : kGlyphs)
                if (g.c == s[i])
                    rows = g.rows;
            if (rows == nullptr)
                continue;
            for (S32 row = 0; row < 5; row++)
                for (S32 col = 0; col < 3; col++)
                    if (rows[row] & (4 >> col))
                        for (S32 a = 0; a < k; a++)
                            for (S32 b = 0; b < k; b++)
                                Set(x0 + 4 * k * i + k * col + a, y0 + k * (4 - row) + b, c);
        }
    }
};

bool InPolygon(const double (*v)[2], int n, double x, double y)
{
    bool in = false;
    // Even-odd rule: each edge that straddles the horizontal through y and crosses it right of x
    // flips the result. Edges that do not straddle are skipped, which also keeps horizontal edges
    // from dividing by zero.
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((v[i][1] > y) != (v[j][1] > y) &&
            x < (v[j][0] - v[i][0]) * (y - v[i][1]) / (v[j][1] - v[i][1]) + v[i][0])
            in = !in;
    return in;
}

std::deque<Pic>* s_pPics = new std::deque<Pic>;

void Keep(ICON& icon, Pic&& pic)
{
    Pic& p = s_pPics->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// The boat from behind: a stern seen low, its bow pointing the turned way,
// the angle printed on the hull.
Pic BoatPic(U32 angle)
{
    Pic p(75, 75);
    const double a = angle * M_PI / 180.0, s = std::sin(a), c = std::cos(a);
    // Hull outline about (37.5, 37.5): stern wide at the bottom, bow up; turned by the angle.
    static const double hull[5][2] = {{-16, -28}, {16, -28}, {18, 6}, {0, 32}, {-18, 6}};
    double v[5][2];
    for (int i = 0; i < 5; i++) {
        // Turns each vertex clockwise by the angle in y-up coordinates. At 90 the bow (0, 32)
        // moves to (69.5, 37.5), pointing right.
        v[i][0] = 37.5 + hull[i][0] * c + hull[i][1] * s;
        v[i][1] = 37.5 - hull[i][0] * s + hull[i][1] * c;
    }
    p.Paint([&](double x, double y) { return InPolygon(v, 5, x, y); }, kNavy, kWhite);
    char t[4];
    // t holds up to three digits plus the terminator, enough for 0 to 350.
    snprintf(t, sizeof t, "%u", angle);
    p.Text(t, 37, 37, kYellow, 2);
    return p;
}

Pic AisPic(G_AIS_FAMILY f, G_AIS_STATE st)
{
    static const char* const kCode[G_AIS_FAMILY_COUNT] = {"DR", "CA", "PA", "TU", "LA", "TO", "SA", "UN"};
    // Any state other than red or grey, normal included, is drawn green.
    const Rgba fill = st == G_AIS_RED ? kRed : st == G_AIS_GREY ? kGrey : kGreen;
    Pic p(24, 24);
    static const double hull[5][2] = {{4, 1}, {20, 1}, {20, 15}, {12, 23}, {4, 15}};
    p.Paint([](double x, double y) { return InPolygon(hull, 5, x, y); }, fill, kBlack);
    // The family's two-letter code is taken from kCode, indexed by the enum value.
    p.Text(kCode[f], 12, 9, kWhite);
    return p;
}

Pic PinPic(const char* letter, Rgba head, Rgba edge)
{
    Pic p(15, 24);
    p.Paint([](double x, double y) { return std::hypot(x - 7.5, y - 16.5) <= 7.0; }, head, edge);
    p.Paint([](double x, double y) { return std::fabs(x - 7.5) <= 1.0 && y <= 10.0; }, edge, edge);
    // A light head gets a dark letter. White sums to 765, which is over 384, so its letter is
    // black; green sums to 180, so its letter is white.
    p.Text(letter, 7, 17, head.r + head.g + head.b > 384 ? kBlack : kWhite);
    return p;
}

Pic DotPic(U32 i, Rgba c)
{
    // Index 0 (top rows, far away) is the smallest.
    const double r = 1.0 + 2.0 * i / (G_HIGHWAY_DOT_COUNT - 1);
    Pic p(6, 6);
    // Fill and edge share one colour, so the dot shows no rim.
    p.Paint([r](double x, double y) { return std::hypot(x - 3.0, y - 3.0) <= r; }, c, c);
    return p;
}

Pic PostPic(S32 h)
{
    Pic p(3, h);
    // The test holds everywhere, so no neighbour test fails and every pixel takes the white fill.
    p.Paint([](double, double) { return true; }, kWhite, kBlack);
    return p;
}

void Build()
{
    for (U32 i = 0; i < G_HIGHWAY_BOAT_COUNT; i++)
        Keep(g_aBirdsEyeArrow[i], BoatPic(i * 10));
    for (U32 f = 0; f < G_AIS_FAMILY_COUNT; f++)
        for (U32 s = 0; s < G_AIS_STATE_COUNT; s++)
            Keep(g_aAisBirdsEye[f][s], AisPic((G_AIS_FAMILY)f, (G_AIS_STATE)s));
    Keep(Wpt_pin_blk_icon, PinPic("P", kBlack, kWhite));
    Keep(Wpt_pin_start_icon, PinPic("S", kGreen, kBlack));
    Keep(Wpt_pin_end_icon, PinPic("E", kRed, kBlack));
    Keep(Wpt_pin_icon, PinPic("P", kWhite, kBlack));
    Keep(Wpt_pin_start_wht_icon, PinPic("S", kWhite, kGreen));
    Keep(Wpt_pin_end_wht_icon, PinPic("E", kWhite, kRed));
    for (U32 i = 0; i < G_HIGHWAY_DOT_COUNT; i++) {
        Keep(g_aWptTemp[i], DotPic(i, kOrange));
        Keep(g_aWptSave[i], DotPic(i, kTeal));
    }
    Keep(PostLrg_icon, PostPic(14));
    Keep(PostSm_icon, PostPic(8));
}

} // namespace

void G_HIGHWAY_ICONS_vInit(void)
{
    // Concurrent first callers wait for a single Build; later calls return at once.
    static std::once_flag once;
    std::call_once(once, Build);
}
