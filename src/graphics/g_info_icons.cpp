/*
 * Paints the instrument icons in code and points the four global ICON records at the results. Each
 * picture tests every pixel centre against a shape, first in the rim colour and then an inset copy
 * in the fill colour, leaving the outer band as the rim; a doubled letter goes on top.
 * G_INFO_ICONS_vInit runs Build once through std::call_once, even when several threads call it.
 */
#include "graphics/g_info_icons.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Bearing_needle_icon;
ICON XTE_boat_icon, XTE_boat_inverted_icon, XTE_boat_red_icon;

namespace {

constexpr G_RGBA kNeedle = {255, 210, 40, 255}, kNeedleEdge = {40, 40, 40, 255}, kWhite = {245, 245, 245, 255},
                 kDark = {30, 30, 40, 255}, kRed = {220, 30, 30, 255}, kTagOnLight = {30, 30, 40, 255},
                 kTagOnDark = {245, 245, 245, 255};

// 3 x 5 glyphs, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
constexpr Glyph kGlyphs[] = {{'B', {6, 5, 6, 5, 6}}, {'X', {5, 5, 2, 5, 5}}};

struct Pic : G_PICTURE {
    using G_PICTURE::G_PICTURE;
    template <typename In> void Paint(In in, G_RGBA c)
    {
        for (S32 y = 0; y < h; y++)
            for (S32 x = 0; x < w; x++)
                if (in(x + 0.5, y + 0.5))
                    Set(x, y, c);
    }
    // A glyph doubled in size with its lower-left corner at (x0, y0).
    void Letter(char ch, S32 x0, S32 y0, G_RGBA c)
    {
        // Each set bit becomes a 2 x 2 block, so a letter covers 6 x 10 pixels; row 0 lands
        // highest because y grows with 4 - row. A character not in kGlyphs draws nothing.
        for (const Glyph& g : kGlyphs)
            if (g.c == ch)
                for (int row = 0; row < 5; row++)
                    for (int col = 0; col < 3; col++)
                        if (g.rows[row] & (4 >> col))
                            for (int d = 0; d < 4; d++)
                                Set(x0 + 2 * col + d % 2, y0 + 2 * (4 - row) + d / 2, c);
    }
};

// A deque keeps its elements in place as it grows, so pixel data an icon already points at is not
// moved by later Keep calls; nothing in this file deletes it.
std::deque<Pic>* s_pPics = new std::deque<Pic>;

void Keep(ICON& icon, Pic&& pic)
{
    Pic& p = s_pPics->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// A wedge pointing down at the tape, with a dark rim.
Pic NeedlePic()
{
    Pic p(21, 28);
    auto wedge = [](double inset) {
        return [=](double x, double y) {
            // The half-width grows from -inset at y = inset to 10.5 - inset at the top, so the
            // point is at the bottom; with no inset, y = 14 gives 5.25, which is columns 5..15.
            const double half = (y - inset) * 10.5 / 28.0 - inset;
            return y >= inset && y <= 28 - inset && std::fabs(x - 10.5) <= half;
        };
    };
    p.Paint(wedge(0), kNeedleEdge);
    p.Paint(wedge(1.5), kNeedle);
    p.Letter('B', 8, 15, kNeedleEdge);
    return p;
}

// A hull from above: pointed bow up, square stern.
Pic BoatPic(G_RGBA hull, G_RGBA rim, G_RGBA tag)
{
    Pic p(30, 56);
    auto shape = [](double inset) {
        return [=](double x, double y) {
            if (y < inset || y > 56 - inset)
                return false;
            double half = y < 36 ? 14 - inset : (14 - inset) * (56 - inset - y) / (20 - inset);
            return std::fabs(x - 15) <= half;
        };
    };
    p.Paint(shape(0), rim);
    p.Paint(shape(2), hull);
    p.Letter('X', 12, 18, tag);
    return p;
}

void Build()
{
    Keep(Bearing_needle_icon, NeedlePic());
    Keep(XTE_boat_icon, BoatPic(kWhite, kDark, kTagOnLight));
    Keep(XTE_boat_inverted_icon, BoatPic(kDark, kWhite, kTagOnDark));
    Keep(XTE_boat_red_icon, BoatPic(kRed, kWhite, kTagOnDark));
}

} // namespace

void G_INFO_ICONS_vInit(void)
{
    static std::once_flag once;
    std::call_once(once, Build);
}
