/*
 * Draws each navigation icon in code on first use and gives it out as a 32-bit RGBA ICON. Shapes
 * are inside-tests on continuous coordinates (Disc, Ring, Stroke, RoundRect, InPolygon), and
 * Pic::Paint fills them pixel by pixel with an optional rim colour, each later paint overwriting
 * earlier ones. Keep moves each finished Pic into a heap deque that the code never deletes and
 * points the ICON at its bytes; appending to a deque keeps earlier elements where they are. Build
 * runs once under G_NAV_ICONS_vInit, and G_NAV_ICONS_vPut calls that itself before drawing
 * waypoint icons from their decoded runs.
 */
#include "graphics/g_nav_icons.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "graphics/g_picture.h"

// These have static storage, so every field is zero until Build fills them in place.
ICON g_NAV_Icons_Large[G_NAV_ICON_COUNT];
ICON Waypoint_dctr_icon, WaypointStart_icon;
ICON boat_icon_stationary, boat_icon_no_gps, boat_icon_0, boat_icon_0_medium, boat_icon_0_small;
ICON NupBox, NupArrow;
ICON PBox_R, PBox_L, PBox_End_R, PBox_End_L, PBox_Middle;
ICON Cursor_icon, WhiteCursor_icon;

namespace {

using Rgba = G_RGBA;
constexpr Rgba kBlack = {20, 20, 20, 255}, kWhite = {255, 255, 255, 255}, kRed = {215, 0, 0, 255},
               kGrey = {150, 150, 150, 255}, kDarkGrey = {70, 70, 70, 255}, kGreen = {0, 130, 50, 255},
               kBar = {45, 45, 45, 255}, kBarEdge = {215, 215, 215, 255};

// Waypoint colours: dark enough for the white type number, distinct from the red of man overboard.
constexpr Rgba kWaypointColours[] = {{0, 50, 160, 255},  {0, 110, 40, 255},  {120, 30, 150, 255}, {140, 70, 0, 255},
                                     {0, 110, 120, 255}, {50, 50, 50, 255},  {170, 0, 110, 255}};

// 3 x 5 digits, top row first, bit 2 the left column.
constexpr U8 kDigits[10][5] = {{7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 3, 1, 7}, {5, 5, 7, 1, 1},
                               {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 2, 2}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7}};

// Shapes are tested at pixel centres in continuous coordinates, y up from the bottom edge.
using Shape = bool (*)(double x, double y, const double* k);

// Adds painting helpers to G_PICTURE: w and h are the size, and d holds four RGBA bytes per pixel,
// with row y starting at byte 4 * y * w.
struct Pic : G_PICTURE {
    using G_PICTURE::G_PICTURE;
    // Fills what `in` holds; pixels with a neighbour outside it take the edge colour.
    template <typename In>
    void Paint(In in, Rgba fill, Rgba edge)
    {
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++) {
                // Sampling at x + 0.5 keeps shapes symmetric. For Disc(14, 14, 13) on 28 pixels,
                // columns 0 and 27 sit 13.5 from the centre and stay clear, while columns 1 and 26
                // sit 12.5 away and are painted.
                double cx = x + 0.5, cy = y + 0.5;
                if (!in(cx, cy))
                    continue;
                // A neighbour past the picture border is judged by the shape alone, so a shape
                // that runs off the picture gets no rim on that side.
                bool rim = !in(cx - 1, cy) || !in(cx + 1, cy) || !in(cx, cy - 1) || !in(cx, cy + 1);
                Set(x, y, rim ? edge : fill);
            }
    }
    template <typename In>
    void Paint(In in, Rgba fill)
    {
        Paint(in, fill, fill);
    }
    // The number n centred on (cx, cy), one picture pixel per font pixel.
    void Number(U32 n, S32 cx, S32 cy, Rgba c)
    {
        // The buffer keeps at most the three lowest digits, least significant first. Because the
        // do loop always runs once, n = 0 still gives the digit 0.
        char s[4];
        int len = 0;
        do {
            s[len++] = (char)('0' + n % 10);
            n /= 10;
        } while (n != 0 && len < 3);
        // The text is 4 * len - 1 wide: 3-pixel digits with 1-pixel gaps. For n = 42 at cx 14 that
        // is 7 wide, so x0 = 11, the digits fill columns 11-13 and 15-17, and font row 0 lands at
        // y0 + 4 because y runs up.
        S32 x0 = cx - (4 * len - 1) / 2, y0 = cy - 2;
        for (int i = 0; i < len; i++)
            for (int row = 0; row < 5; row++)
                for (int col = 0; col < 3; col++)
                    if (kDigits[s[len - 1 - i] - '0'][row] & (4 >> col))
                        Set(x0 + 4 * i + col, y0 + 4 - row, c);
    }
    // Copies column w - 1 - x into column x, all four bytes of each pixel, which turns a
    // right-facing piece into a left-facing one.
    Pic Mirrored() const
    {
        Pic m(w, h);
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
                for (int k = 0; k < 4; k++)
                    m.d[4 * ((size_t)y * w + x) + k] = d[4 * ((size_t)y * w + (w - 1 - x)) + k];
        return m;
    }
};

auto Disc(double cx, double cy, double r)
{
    // Each builder returns a lambda that captures its numbers by value, so it can be stored and
    // combined after the call returns.
    return [=](double x, double y) { return std::hypot(x - cx, y - cy) <= r; };
}

auto Ring(double cx, double cy, double rIn, double rOut)
{
    return [=](double x, double y) {
        double r = std::hypot(x - cx, y - cy);
        return r >= rIn && r <= rOut;
    };
}

// A thick segment from (x0, y0) to (x1, y1).
auto Stroke(double x0, double y0, double x1, double y1, double half)
{
    return [=](double x, double y) {
        double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
        // t is the point's projection onto the segment, clamped to [0, 1]. Past either end the
        // distance is measured to that end, which gives round caps; a zero-length segment keeps t
        // at 0 and draws a disc.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        return std::hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= half;
    };
}

// Even-odd test against a closed polygon.
bool InPolygon(const double (*p)[2], int n, double x, double y)
{
    bool in = false;
    // j trails i and starts at the last vertex, so the closing side is tested too. The straddle
    // test makes sure p[j][1] - p[i][1] is never zero.
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            in = !in;
    return in;
}

// A rectangle with corners rounded by r; a side given as +-inf runs on (a bar continued by its next piece).
auto RoundRect(double x0, double y0, double x1, double y1, double r)
{
    return [=](double x, double y) {
        if (x < x0 || x > x1 || y < y0 || y > y1)
            return false;
        // (nx, ny) is the point clamped into the rectangle shrunk by r, so only the corners are
        // cut to radius r. With a side at -kInf or kInf that clamp never applies on that side, and
        // pixels past the border still test inside, so Paint draws no rim there.
        double nx = x < x0 + r ? x0 + r : (x > x1 - r ? x1 - r : x);
        double ny = y < y0 + r ? y0 + r : (y > y1 - r ? y1 - r : y);
        return std::hypot(x - nx, y - ny) <= r;
    };
}

// Lives as long as the process; the icons point into it.
std::deque<Pic>* s_pPics = new std::deque<Pic>;

// The waypoint icons' runs: by icon type, then decluttered and route start.
G_IMAGE32_RUNS* s_apRuns[G_NAV_ICON_COUNT + 2];

// Finds an icon's run slot by its address: g_NAV_Icons_Large[i] maps to slot i, then come the
// decluttered and route-start icons; any other icon gets nullptr.
G_IMAGE32_RUNS** ppRunsOf(const ICON* pIcon)
{
    if (pIcon >= g_NAV_Icons_Large && pIcon < g_NAV_Icons_Large + G_NAV_ICON_COUNT)
        return &s_apRuns[pIcon - g_NAV_Icons_Large];
    if (pIcon == &Waypoint_dctr_icon)
        return &s_apRuns[G_NAV_ICON_COUNT];
    if (pIcon == &WaypointStart_icon)
        return &s_apRuns[G_NAV_ICON_COUNT + 1];
    return nullptr;
}

void Keep(ICON& icon, Pic&& pic)
{
    // The ICON must point at the stored element's bytes, because pic's vector has been moved into
    // the deque.
    Pic& p = s_pPics->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

Pic WaypointPic(U32 i)
{
    if (i == G_NAV_ICON_MOB) {
        Pic p(32, 32);
        p.Paint(Disc(16, 16, 15.5), kWhite);
        p.Paint(Ring(16, 16, 10.5, 15.5), kRed);
        p.Paint(Stroke(10, 10, 22, 22, 1.6), kRed);
        p.Paint(Stroke(10, 22, 22, 10, 1.6), kRed);
        return p;
    }
    Pic p(28, 28);
    // The colour changes every six types and the shape every type. For example, i = 14 takes
    // kWaypointColours[2] and shape 2, the diamond. Colour and shape repeat after 42 types, where
    // only the number tells two icons apart.
    Rgba c = kWaypointColours[(i / 6) % (sizeof kWaypointColours / sizeof kWaypointColours[0])];
    S32 textY = 14;
    switch (i % 6) {
    case 0: p.Paint(Disc(14, 14, 13), c, kWhite); break;
    case 1: p.Paint(RoundRect(2, 2, 26, 26, 0.01), c, kWhite); break;
    case 2: p.Paint([](double x, double y) { return std::fabs(x - 14) + std::fabs(y - 14) <= 13.5; }, c, kWhite); break;
    case 3: {
        static const double up[3][2] = {{1, 2}, {27, 2}, {14, 27}};
        p.Paint([](double x, double y) { return InPolygon(up, 3, x, y); }, c, kWhite);
        // Because y runs up, this triangle is wide at the bottom, so its number sits low at row 9;
        // the downward triangle below puts its number at 19.
        textY = 9;
        break;
    }
    case 4: {
        static const double oct[8][2] = {{9, 1}, {19, 1}, {27, 9}, {27, 19}, {19, 27}, {9, 27}, {1, 19}, {1, 9}};
        p.Paint([](double x, double y) { return InPolygon(oct, 8, x, y); }, c, kWhite);
        break;
    }
    default: {
        static const double down[3][2] = {{1, 26}, {27, 26}, {14, 1}};
        p.Paint([](double x, double y) { return InPolygon(down, 3, x, y); }, c, kWhite);
        textY = 19;
        break;
    }
    }
    p.Number(i, 14, textY, kWhite);
    return p;
}

// The moving boat, bow up, about the picture's centre; scale 1 is 40 long and 20 wide.
Pic BoatPic(double scale, Rgba fill, Rgba edge)
{
    Pic p(50, 50);
    // Each vertex is scaled about the origin and then moved to (25, 25). The bow (0, 20) ends up
    // on top, so at scale 0.5 the hull runs from y 15 to 35.
    double hull[5][2] = {{-10, -20}, {10, -20}, {10, 2}, {0, 20}, {-10, 2}};
    for (auto& v : hull) {
        v[0] = 25 + v[0] * scale;
        v[1] = 25 + v[1] * scale;
    }
    // Captured by reference because hull is a local table rescaled on each call, unlike the static
    // tables, which captureless lambdas can name directly.
    p.Paint([&](double x, double y) { return InPolygon(hull, 5, x, y); }, fill, edge);
    return p;
}

Pic StationaryPic()
{
    Pic p(50, 50);
    p.Paint(Ring(25, 25, 6, 12), kBlack, kWhite);
    p.Paint(Disc(25, 25, 2.5), kBlack);
    return p;
}

Pic NoGpsPic()
{
    // The cross is painted after the hull so that it lies on top of it.
    Pic p = BoatPic(0.75, kGrey, kDarkGrey);
    p.Paint(Stroke(13, 13, 37, 37, 1.6), kDarkGrey);
    p.Paint(Stroke(13, 37, 37, 13, 1.6), kDarkGrey);
    return p;
}

Pic NupArrowPic()
{
    Pic p(46, 46);
    p.Paint(Disc(23, 23, 20), {245, 245, 245, 255}, kDarkGrey);
    static const double head[3][2] = {{23, 40}, {14, 25}, {32, 25}};
    p.Paint([](double x, double y) { return InPolygon(head, 3, x, y); }, kRed);
    p.Paint(RoundRect(20, 7, 26, 25, 0.01), kDarkGrey);
    return p;
}

// The flag bar spans rows 0 to 36 of its pieces (22 to 58 of the pointers).
constexpr double kInf = 1e9;

Pic PointerRightPic()
{
    Pic p(32, 59);
    // The stem is ORed into the bar's test, so the two share one outline with no edge where they
    // join. The bar's right side, at kInf, stays open to meet PBox_Middle.
    auto bar = RoundRect(8, 22, kInf, 59, 6);
    auto stem = Stroke(1.5, 1.5, 13, 24, 2.0);
    p.Paint([&](double x, double y) { return bar(x, y) || stem(x, y); }, kBar, kBarEdge);
    return p;
}

Pic EndRightPic()
{
    Pic p(13, 37);
    // Only the right corners round off; the left side, at -kInf, continues the middle piece with
    // no rim.
    p.Paint(RoundRect(-kInf, 0, 13, 37, 6), kBar, kBarEdge);
    return p;
}

Pic MiddlePic()
{
    Pic p(5, 37);
    // Open at both sides with r = 0, so only the top and bottom rows take the edge colour, and
    // copies placed side by side read as one bar.
    p.Paint(RoundRect(-kInf, 0, kInf, 37, 0), kBar, kBarEdge);
    return p;
}

Pic CursorPic(Rgba fill, Rgba edge)
{
    constexpr double c = 15.5;
    Pic p(31, 31);
    // The ring's inner radius of 6 leaves the centre at alpha 0. Each tick runs from the outer
    // radius 9 out to coordinate 1 or 30, and its round cap reaches the border.
    const auto shape = [=](double x, double y) {
        return Ring(c, c, 6, 9)(x, y) || Stroke(c, c + 9, c, 30, 1.5)(x, y) || Stroke(c, c - 9, c, 1, 1.5)(x, y) ||
               Stroke(c + 9, c, 30, c, 1.5)(x, y) || Stroke(c - 9, c, 1, c, 1.5)(x, y);
    };
    p.Paint(shape, fill, edge);
    return p;
}

void Build()
{
    for (U32 i = 0; i < G_NAV_ICON_COUNT; i++)
        Keep(g_NAV_Icons_Large[i], WaypointPic(i));
    Pic dctr(44, 44);
    dctr.Paint(Disc(22, 22, 4), kBlack, kWhite);
    Keep(Waypoint_dctr_icon, std::move(dctr));
    Pic start(54, 54);
    start.Paint(Ring(27, 27, 13, 17), kGreen, kWhite);
    start.Paint(Disc(27, 27, 8), kGreen, kWhite);
    Keep(WaypointStart_icon, std::move(start));
    // Runs are made only after Keep has pointed each ICON at its final bytes in the deque.
    for (const ICON* icon = g_NAV_Icons_Large; icon < g_NAV_Icons_Large + G_NAV_ICON_COUNT; icon++)
        *ppRunsOf(icon) = G_IMAGE32_pMakeRuns(icon);
    *ppRunsOf(&Waypoint_dctr_icon) = G_IMAGE32_pMakeRuns(&Waypoint_dctr_icon);
    *ppRunsOf(&WaypointStart_icon) = G_IMAGE32_pMakeRuns(&WaypointStart_icon);

    Keep(boat_icon_stationary, StationaryPic());
    Keep(boat_icon_no_gps, NoGpsPic());
    Keep(boat_icon_0, BoatPic(1.0, kBlack, kWhite));
    Keep(boat_icon_0_medium, BoatPic(0.75, kBlack, kWhite));
    Keep(boat_icon_0_small, BoatPic(0.5, kBlack, kWhite));

    Pic box(75, 30);
    box.Paint(RoundRect(0, 0, 75, 30, 3), kBar, kBarEdge);
    Keep(NupBox, std::move(box));
    Keep(NupArrow, NupArrowPic());

    // Mirrored must come before the move, which takes pointer's pixels away.
    Pic pointer = PointerRightPic();
    Keep(PBox_L, pointer.Mirrored());
    Keep(PBox_R, std::move(pointer));
    Pic end = EndRightPic();
    Keep(PBox_End_L, end.Mirrored());
    Keep(PBox_End_R, std::move(end));
    Keep(PBox_Middle, MiddlePic());

    Keep(Cursor_icon, CursorPic(kBlack, kWhite));
    Keep(WhiteCursor_icon, CursorPic(kWhite, kBlack));
}

} // namespace

void G_NAV_ICONS_vInit(void)
{
    // std::call_once also makes racing callers wait until Build has finished, so no caller sees
    // half-made icons.
    static std::once_flag once;
    std::call_once(once, Build);
}

void G_NAV_ICONS_vPut(BITMAP* pDest, const ICON* pIcon, const POINT* pptLowerLeft)
{
    if (pIcon == nullptr)
        return;
    // Initialising here means the runs exist before ppRunsOf is read, even if no caller
    // initialised first.
    G_NAV_ICONS_vInit();
    G_IMAGE32_RUNS** ppRuns = ppRunsOf(pIcon);
    // Only a waypoint icon still marked ICON_PNG_IMAGE32 is drawn from runs; every other icon goes
    // through G_ICON_vPut.
    if (ppRuns != nullptr && pIcon->eCompression == ICON_PNG_IMAGE32)
        G_IMAGE32_vPutRuns(pDest, pIcon, *ppRuns, pptLowerLeft);
    else
        G_ICON_vPut(pDest, pIcon, pptLowerLeft);
}

IMAGE32 G_NAV_ICONS_sImage32(const ICON* pIcon)
{
    // Any other compression gets an empty view, with null pixels and zero size, rather than its
    // bytes read as RGBA.
    if (pIcon == nullptr || pIcon->eCompression != ICON_PNG_IMAGE32)
        return {nullptr, nullptr, 0, 0, 0, 0};
    return {static_cast<const U8*>(pIcon->pBitmap), pIcon->pMask, pIcon->nWidth, pIcon->nHeight,
            (U32)pIcon->eCompression, pIcon->u32DataBytes};
}
