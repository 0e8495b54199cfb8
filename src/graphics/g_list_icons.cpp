#include "graphics/g_list_icons.h"


#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Cvl_List_Footer_Both, Cvl_List_Footer_Up, Cvl_List_Footer_Down;

namespace {

constexpr S32 kW = 56, kH = 21;
constexpr G_RGBA kWhite = {255, 255, 255, 255}, kTag = {160, 160, 160, 255};

// 3 x 5 letters of the tags, top row first, bit 2 the left column.
struct Glyph {
    char c;
    U8 rows[5];
};
constexpr Glyph kGlyphs[] = {{'B', {6, 5, 6, 5, 6}}, {'D', {6, 5, 5, 5, 6}}, {'H', {5, 5, 7, 5, 5}},
                             {'N', {5, 7, 7, 7, 5}}, {'O', {7, 5, 5, 5, 7}}, {'P', {7, 5, 7, 4, 4}},
                             {'T', {7, 2, 2, 2, 2}}, {'U', {5, 5, 5, 5, 7}}};

// Lives as long as the process; the icons point into it.
std::deque<G_PICTURE>* g_pics = new std::deque<G_PICTURE>;

void Tag(G_PICTURE& p, const char* text)
{
    S32 x = 2;
    for (const char* s = text; *s != '\0'; ++s, x += 4)
        for (const Glyph& g : kGlyphs)
            if (g.c == *s)
                for (S32 row = 0; row < 5; ++row)
                    for (S32 col = 0; col < 3; ++col)
                        if (g.rows[row] & (4 >> col))
                            p.Set(x + col, 12 - row, kTag);
}

// A triangle of half width `half` with its point up (dy 1) or down (dy -1),
// centred on column cx and on the icon's middle row.
void Arrow(G_PICTURE& p, S32 cx, S32 dy, S32 half)
{
    const S32 cy = kH / 2;
    for (S32 i = 0; i <= half; ++i) {
        const S32 y = cy - dy * half / 2 + dy * i;
        for (S32 x = cx - (half - i); x <= cx + (half - i); ++x)
            p.Set(x, y, kWhite);
    }
}

void Make(ICON& icon, const char* tag, bool up, bool down)
{
    G_PICTURE& p = g_pics->emplace_back(kW, kH);
    Tag(p, tag);
    if (up && down) {
        Arrow(p, 30, 1, 6);
        Arrow(p, 46, -1, 6);
    } else {
        Arrow(p, 36, up ? 1 : -1, 7);
    }
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

void Build()
{
    Make(Cvl_List_Footer_Both, "BOTH", true, true);
    Make(Cvl_List_Footer_Up, "UP", true, false);
    Make(Cvl_List_Footer_Down, "DN", false, true);
}

} // namespace

void G_LIST_ICONS_vInit(void)
{
    static std::once_flag once;
    std::call_once(once, Build);
}
