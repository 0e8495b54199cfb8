/*
 * Draws three small icons pixel by pixel on first init and keeps each picture in a deque that
 * lasts for the whole program. The exported ICON records point at those pictures' pixel data. Tag
 * stamps the letters, Line and Dot draw the strokes, Group, Route and Track compose them, and
 * Build runs once under call_once.
 */
#include "graphics/g_wpm_icons.h"

#include <stdlib.h>

#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON wpt_mngmnt_group_icon, wpt_mngmnt_route_icon, wpt_mngmnt_track_icon;

namespace {

constexpr S32 kW = G_WPM_ICON_W, kH = G_WPM_ICON_H;
constexpr G_RGBA kWhite = {255, 255, 255, 255}, kTag = {160, 160, 160, 255}, kAmber = {255, 184, 32, 255};

// 3 x 5 letters of the tags, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
constexpr Glyph kGlyphs[] = {{'E', {7, 4, 6, 4, 7}}, {'G', {7, 4, 5, 5, 7}}, {'K', {5, 5, 6, 5, 5}},
                             {'P', {7, 5, 7, 4, 4}}, {'R', {6, 5, 6, 5, 5}}, {'T', {7, 2, 2, 2, 2}}};

// Appending to the end of a deque never moves its existing elements, so the data pointers Keep
// hands out stay valid. The shown code never deletes the deque.
std::deque<G_PICTURE>* g_pics = new std::deque<G_PICTURE>;

void Tag(G_PICTURE& p, const char* text)
{
    S32 x = 1;
    // Each letter takes a 3-pixel cell plus a 1-pixel gap, so "GRP" fills columns 1 to 11. Glyph
    // row 0 lands at y 5 and row 4 at y 1.
    for (const char* s = text; *s != '\0'; ++s, x += 4)
        for (const Glyph& g : kGlyphs)
            if (g.c == *s)
                for (S32 row = 0; row < 5; ++row)
                    for (S32 col = 0; col < 3; ++col)
                        if (g.rows[row] & (4 >> col))
                            p.Set(x + col, 5 - row, kTag);
}

void Line(G_PICTURE& p, S32 x0, S32 y0, S32 x1, S32 y1, G_RGBA c, S32 dash = 0)
{
    // Steps along the longer axis, so each step moves at most one pixel on the shorter axis. Each
    // point is also set at y+1, giving a 2-pixel stroke.
    const S32 n = abs(x1 - x0) > abs(y1 - y0) ? abs(x1 - x0) : abs(y1 - y0);
    for (S32 i = 0; i <= n; i++) {
        // With dash 3, steps 0-2 draw, 3-5 skip and 6-8 draw.
        if (dash > 0 && (i / dash) % 2 == 1)
            continue;
        const S32 x = n == 0 ? x0 : x0 + (x1 - x0) * i / n;
        const S32 y = n == 0 ? y0 : y0 + (y1 - y0) * i / n;
        p.Set(x, y, c);
        p.Set(x, y + 1, c);
    }
}

void Dot(G_PICTURE& p, S32 cx, S32 cy, G_RGBA c)
{
    // x*x+y*y <= 5 keeps the 5x5 square without its four corners (each corner gives 8), a 21-pixel
    // disc.
    for (S32 y = -2; y <= 2; y++)
        for (S32 x = -2; x <= 2; x++)
            if (x * x + y * y <= 5)
                p.Set(cx + x, cy + y, c);
}

ICON Keep(G_PICTURE&& pic)
{
    G_PICTURE& p = g_pics->emplace_back(std::move(pic));
    return {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

G_PICTURE Group()
{
    G_PICTURE p(kW, kH);
    // A folder: the body, then the tab on its upper left.
    Line(p, 12, 9, 44, 9, kWhite);
    Line(p, 12, 9, 12, 31, kWhite);
    Line(p, 44, 9, 44, 30, kWhite);
    Line(p, 24, 30, 44, 30, kWhite);
    Line(p, 12, 31, 15, 34, kWhite);
    Line(p, 15, 34, 21, 34, kWhite);
    Line(p, 21, 34, 24, 30, kWhite);
    Tag(p, "GRP");
    return p;
}

G_PICTURE Route()
{
    G_PICTURE p(kW, kH);
    static const S32 pts[4][2] = {{14, 11}, {24, 30}, {34, 16}, {44, 32}};
    for (int i = 0; i < 3; i++)
        Line(p, pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1], kWhite);
    for (const auto& q : pts)
        Dot(p, q[0], q[1], kAmber);
    Tag(p, "RTE");
    return p;
}

G_PICTURE Track()
{
    G_PICTURE p(kW, kH);
    Line(p, 13, 12, 22, 30, kWhite, 3);
    Line(p, 22, 30, 33, 14, kWhite, 3);
    Line(p, 33, 14, 45, 31, kWhite, 3);
    Tag(p, "TRK");
    return p;
}

void Build()
{
    wpt_mngmnt_group_icon = Keep(Group());
    wpt_mngmnt_route_icon = Keep(Route());
    wpt_mngmnt_track_icon = Keep(Track());
}

} // namespace

void G_WPM_ICONS_vInit(void)
{
    static std::once_flag once;
    // Concurrent first callers wait until all three icons are built; later calls return at once.
    std::call_once(once, Build);
}
