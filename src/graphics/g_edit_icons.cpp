/*
 * Builds the edit-window placeholder icons once: each G_PICTURE is drawn with small fill, frame,
 * line and tag helpers, moved into a deque that is never freed, and described by an ICON pointing
 * at its pixel data. Build fills the swatches and styles through the pointer tables
 * g_apEditTrackColor and g_apEditTrackStyle, so table position i names the icon built from
 * Swatch(i) or Style(i). G_EDIT_ICONS_vInit runs Build through std::call_once, so the icons are
 * set only once its first call returns.
 */
#include "graphics/g_edit_icons.h"

#include <stdlib.h>

#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Cvl_Tavro_Track_Color_Tray;
ICON Cvl_Tavro_Track_Color_Black, Cvl_Tavro_Track_Color_Dark_Red, Cvl_Tavro_Track_Color_Light_Green,
    Cvl_Tavro_Track_Color_Beige, Cvl_Tavro_Track_Color_Navy, Cvl_Tavro_Track_Color_Maroon,
    Cvl_Tavro_Track_Color_Light_Blue, Cvl_Tavro_Track_Color_Gray, Cvl_Tavro_Track_Color_Dark_Gray,
    Cvl_Tavro_Track_Color_Red, Cvl_Tavro_Track_Color_Lime, Cvl_Tavro_Track_Color_Yellow,
    Cvl_Tavro_Track_Color_Bright_Blue, Cvl_Tavro_Track_Color_Magenta, Cvl_Tavro_Track_Color_Teal,
    Cvl_Tavro_Track_Color_White, Cvl_Tavro_Track_Color_Orange;
ICON Cvl_Tavro_Track_Style_Dot_Large, Cvl_Tavro_Track_Style_Dot_Small, Cvl_Tavro_Track_Style_Line_Small,
    Cvl_Tavro_Track_Style_Line_Large;
ICON Cvl_Tavro_Text_Editor_Highlight, Cvl_Tavro_Text_Editor_CheckKey;

// Entry i receives the swatch painted with kSwatch[i], so both orders must agree.
const ICON* const g_apEditTrackColor[G_EDIT_TRACK_COLORS] = {
    &Cvl_Tavro_Track_Color_Black,      &Cvl_Tavro_Track_Color_Dark_Red, &Cvl_Tavro_Track_Color_Light_Green,
    &Cvl_Tavro_Track_Color_Beige,      &Cvl_Tavro_Track_Color_Navy,     &Cvl_Tavro_Track_Color_Maroon,
    &Cvl_Tavro_Track_Color_Light_Blue, &Cvl_Tavro_Track_Color_Gray,     &Cvl_Tavro_Track_Color_Dark_Gray,
    &Cvl_Tavro_Track_Color_Red,        &Cvl_Tavro_Track_Color_Lime,     &Cvl_Tavro_Track_Color_Yellow,
    &Cvl_Tavro_Track_Color_Bright_Blue, &Cvl_Tavro_Track_Color_Magenta, &Cvl_Tavro_Track_Color_Teal,
    &Cvl_Tavro_Track_Color_White,      &Cvl_Tavro_Track_Color_Orange,
};
const ICON* const g_apEditTrackStyle[G_EDIT_TRACK_STYLES] = {
    &Cvl_Tavro_Track_Style_Dot_Large, &Cvl_Tavro_Track_Style_Dot_Small, &Cvl_Tavro_Track_Style_Line_Small,
    &Cvl_Tavro_Track_Style_Line_Large};

namespace {

constexpr G_RGBA kWhite = {255, 255, 255, 255}, kTag = {160, 160, 160, 255}, kAmber = {255, 184, 32, 255},
                 kDark = {24, 24, 24, 255}, kGreen = {40, 200, 60, 255};

// 3 x 5 letters and digits of the tags, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'A', {7, 5, 7, 5, 5}}, {'C', {7, 4, 4, 4, 7}},
    {'H', {5, 5, 7, 5, 5}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}}, {'O', {7, 5, 5, 5, 7}},
    {'R', {6, 5, 6, 5, 5}}, {'S', {7, 4, 7, 1, 7}}, {'T', {7, 2, 2, 2, 2}}, {'Y', {5, 5, 2, 2, 2}},
};

std::deque<G_PICTURE>* g_pics = new std::deque<G_PICTURE>;

void Tag(G_PICTURE& p, const char* text, G_RGBA c = kTag)
{
    // Tags start one pixel in and advance 4 pixels a character; glyph row 0 lands at y 5, so a tag
    // fills y 1 to 5.
    S32 x = 1;
    for (const char* s = text; *s != '\0'; ++s, x += 4)
        for (const Glyph& g : kGlyphs)
            if (g.c == *s)
                for (S32 row = 0; row < 5; ++row)
                    for (S32 col = 0; col < 3; ++col)
                        if (g.rows[row] & (4 >> col))
                            p.Set(x + col, 5 - row, c);
}

void Fill(G_PICTURE& p, S32 x0, S32 y0, S32 x1, S32 y1, G_RGBA c)
{
    // Both ends are inclusive; x0 above x1 or y0 above y1 draws nothing.
    for (S32 y = y0; y <= y1; y++)
        for (S32 x = x0; x <= x1; x++)
            p.Set(x, y, c);
}

void Frame(G_PICTURE& p, S32 x0, S32 y0, S32 x1, S32 y1, G_RGBA c)
{
    Fill(p, x0, y0, x1, y0, c);
    Fill(p, x0, y1, x1, y1, c);
    Fill(p, x0, y0, x0, y1, c);
    Fill(p, x1, y0, x1, y1, c);
}

void Line(G_PICTURE& p, S32 x0, S32 y0, S32 x1, S32 y1, G_RGBA c, S32 thick)
{
    // Steps along the longer axis, one square per step; n 0 gives a single square.
    const S32 n = abs(x1 - x0) > abs(y1 - y0) ? abs(x1 - x0) : abs(y1 - y0);
    for (S32 i = 0; i <= n; i++) {
        // Integer division truncates: for (5, 13) to (9, 8), n is 5, step 1 lands at (5, 12) and
        // step 2 at (6, 11).
        const S32 x = n == 0 ? x0 : x0 + (x1 - x0) * i / n;
        const S32 y = n == 0 ? y0 : y0 + (y1 - y0) * i / n;
        // Each point becomes a thick by thick square growing right and up from it.
        Fill(p, x, y, x + thick - 1, y + thick - 1, c);
    }
}

ICON Keep(G_PICTURE&& pic)
{
    // Deque elements stay put as the deque grows at its end, so the returned ICON's data pointer
    // stays valid.
    G_PICTURE& p = g_pics->emplace_back(std::move(pic));
    return {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// Swatch colours, in the order of the colour values.
constexpr G_RGBA kSwatch[G_EDIT_TRACK_COLORS] = {
    {0, 0, 0, 255},       {139, 0, 0, 255},   {144, 238, 144, 255}, {245, 245, 220, 255}, {0, 0, 128, 255},
    {128, 0, 0, 255},     {173, 216, 230, 255}, {128, 128, 128, 255}, {64, 64, 64, 255},  {255, 0, 0, 255},
    {0, 255, 0, 255},     {255, 255, 0, 255}, {0, 128, 255, 255},  {255, 0, 255, 255},  {0, 128, 128, 255},
    {255, 255, 255, 255}, {255, 165, 0, 255},
};
constexpr S32 kTrayW = 60, kTrayH = 36, kSwatchW = 44, kSwatchH = 22;

// A swatch: the colour with a white frame and its number on a dark strip.
G_PICTURE Swatch(S32 i)
{
    G_PICTURE p(kSwatchW, kSwatchH);
    Fill(p, 0, 0, kSwatchW - 1, kSwatchH - 1, kSwatch[i]);
    Frame(p, 0, 0, kSwatchW - 1, kSwatchH - 1, kWhite);
    // The dark strip under the tag: three characters span x 1 to 11 and y 1 to 5.
    Fill(p, 1, 1, 12, 7, kDark);
    // Below 10 the tag is C and one digit; from 10 the digits are 1 and i % 10, so 16 gives C16.
    char tag[4] = {'C', (char)('0' + i % 10), 0, 0};
    if (i >= 10) {
        tag[1] = '1';
        tag[2] = (char)('0' + i % 10);
    }
    Tag(p, tag);
    return p;
}

G_PICTURE Tray()
{
    G_PICTURE p(kTrayW, kTrayH);
    Frame(p, 0, 0, kTrayW - 1, kTrayH - 1, kTag);
    // A dark frame just inside the grey one.
    Frame(p, 1, 1, kTrayW - 2, kTrayH - 2, kDark);
    Tag(p, "TRAY");
    return p;
}

// A style: a row of large dots, small dots, a thin or a thick line.
G_PICTURE Style(S32 i)
{
    G_PICTURE p(60, 30);
    if (i == 0 || i == 1) {
        // Large dots are 7 x 7 squares, small ones 3 x 3, five of them at x 8, 19, 30, 41 and 52
        // around y 17.
        const S32 r = i == 0 ? 3 : 1;
        for (S32 cx = 8; cx <= 52; cx += 11)
            Fill(p, cx - r, 17 - r, cx + r, 17 + r, kWhite);
    } else {
        // A 1- or 4-pixel line; the thick one reaches x 59, the last column.
        Line(p, 4, 17, 56, 17, kWhite, i == 2 ? 1 : 4);
    }
    const char tag[3] = {'S', (char)('0' + i), 0};
    Tag(p, tag);
    return p;
}

// The cursor cell: an amber cell the character is drawn on.
G_PICTURE Highlight()
{
    G_PICTURE p(26, 34);
    Fill(p, 0, 0, 25, 33, kAmber);
    Frame(p, 0, 0, 25, 33, kWhite);
    Tag(p, "HL", kDark);
    return p;
}

// The check key: a key cap with a green tick.
G_PICTURE CheckKey()
{
    G_PICTURE p(24, 24);
    Frame(p, 0, 0, 23, 23, kWhite);
    // Two tick strokes, 3 pixels thick, meeting at (9, 8).
    Line(p, 5, 13, 9, 8, kGreen, 3);
    Line(p, 9, 8, 18, 19, kGreen, 3);
    Tag(p, "OK");
    return p;
}

void Build()
{
    Cvl_Tavro_Track_Color_Tray = Keep(Tray());
    for (S32 i = 0; i < G_EDIT_TRACK_COLORS; i++)
        *const_cast<ICON*>(g_apEditTrackColor[i]) = Keep(Swatch(i));
    for (S32 i = 0; i < G_EDIT_TRACK_STYLES; i++)
        *const_cast<ICON*>(g_apEditTrackStyle[i]) = Keep(Style(i));
    Cvl_Tavro_Text_Editor_Highlight = Keep(Highlight());
    Cvl_Tavro_Text_Editor_CheckKey = Keep(CheckKey());
}

} // namespace

void G_EDIT_ICONS_vInit(void)
{
    static std::once_flag once;
    std::call_once(once, Build);
}
