#include "portinfo/htk_icons.h"

#include <stdlib.h>

#include <vector>

namespace {

enum Shape { kLeft, kHome, kRight };
enum Form { kNormal, kSel, kUnavail };

struct Rgb {
    U8 r, g, b;
};
const Rgb kPlate[] = {{40, 90, 200}, {240, 140, 20}, {110, 110, 110}};

bool bInShape(Shape s, int x, int y, int w, int h)
{
    int cx = w / 2, cy = h / 2;
    if (s == kHome) {
        // Roof above the middle, walls below it.
        if (y >= cy)
            return abs(x - cx) <= (h - 4 - y) * 3 / 2 && y <= h - 5;
        return x >= cx - 10 && x <= cx + 10 && y >= 5;
    }
    int dx = s == kRight ? x - 5 : w - 6 - x; // distance from the flat side
    return dx >= 0 && abs(y - cy) <= (w - 10 - dx) / 2 + 1 && dx <= w - 10;
}

// Rows from the bottom up: red, green, blue, alpha per pixel.
std::vector<U8> Pixels(Shape s, Form f, int w, int h)
{
    std::vector<U8> v((size_t)w * h * 4);
    for (int y = 0; y < h; y++) {
        for (int x = 0; x < w; x++) {
            U8* p = &v[((size_t)y * w + x) * 4];
            bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (edge) {
                p[0] = p[1] = p[2] = p[3] = 0; // transparent border
            } else if (bInShape(s, x, y, w, h)) {
                p[0] = p[1] = p[2] = 255;
                p[3] = 255;
            } else {
                p[0] = kPlate[f].r;
                p[1] = kPlate[f].g;
                p[2] = kPlate[f].b;
                p[3] = 255;
            }
        }
    }
    return v;
}

const std::vector<U8>& Data(Shape s, Form f)
{
    static std::vector<U8> cache[3][3];
    std::vector<U8>& v = cache[s][f];
    if (v.empty())
        v = s == kHome ? Pixels(s, f, 49, 33) : Pixels(s, f, 24, 24);
    return v;
}

ICON Make(Shape s, Form f)
{
    const std::vector<U8>& v = Data(s, f);
    int w = s == kHome ? 49 : 24, h = s == kHome ? 33 : 24;
    return ICON{v.data(), nullptr, w, h, ICON_PNG_IMAGE32, (U32)v.size(), 0};
}

} // namespace

const ICON previous_arrow_icon = Make(kLeft, kNormal);
const ICON previous_arrow_sel_icon = Make(kLeft, kSel);
const ICON previous_arrow_unavail_icon = Make(kLeft, kUnavail);
const ICON Home_icon = Make(kHome, kNormal);
const ICON Home_sel_icon = Make(kHome, kSel);
const ICON Home_unavail_icon = Make(kHome, kUnavail);
const ICON next_arrow_icon = Make(kRight, kNormal);
const ICON next_arrow_sel_icon = Make(kRight, kSel);
const ICON next_arrow_unavail_icon = Make(kRight, kUnavail);
