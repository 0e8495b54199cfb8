#include "portinfo/htk_icons.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

enum Shape { kLeft, kHome, kRight };
enum Form { kNormal, kSel, kUnavail };

struct Rgb {
    double r, g, b;
};

// Plate shading top and bottom, its rim and the glyph, per form: blue, a deep amber
// when selected (dark enough for the white glyph), a flat grey with a dimmed glyph when
// the button leads nowhere.
struct Look {
    Rgb top, bottom, rim, glyph;
};
const Look kLooks[] = {
    {{86, 146, 222}, {28, 78, 160}, {14, 44, 104}, {255, 255, 255}},
    {{214, 112, 20}, {160, 64, 0}, {104, 38, 0}, {255, 255, 255}},
    {{118, 118, 118}, {92, 92, 92}, {66, 66, 66}, {168, 168, 168}},
};

using Inside = std::function<bool(double, double)>; // x right, y up, in pixels

// The share of pixel (x, y) the shape covers, from 4 x 4 samples.
double Cover(const Inside& in, int x, int y)
{
    int n = 0;
    for (int k = 0; k < 16; k++)
        n += in(x + (k % 4 + 0.5) / 4, y + (k / 4 + 0.5) / 4);
    return n / 16.0;
}

Inside RoundedRect(double x0, double y0, double x1, double y1, double r)
{
    return [=](double x, double y) {
        const double dx = std::max({x0 + r - x, 0.0, x - (x1 - r)}), dy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
        return x >= x0 && x <= x1 && y >= y0 && y <= y1 && dx * dx + dy * dy <= r * r;
    };
}

Inside Box(double x0, double y0, double x1, double y1)
{
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// Inside the triangle a, b, c (either winding).
Inside Triangle(double ax, double ay, double bx, double by, double cx, double cy)
{
    return [=](double x, double y) {
        const double d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
        const double d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
        const double d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
        return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
    };
}

// The glyph: an arrow pointing left or right, or a house with its roof, chimney and
// door, centred on the plate.
Inside Glyph(Shape s, int w, int h)
{
    const double cx = w / 2.0, cy = h / 2.0;
    if (s == kHome) {
        const Inside roof = Triangle(cx - 12.5, cy + 0.5, cx + 12.5, cy + 0.5, cx, cy + 11);
        const Inside walls = Box(cx - 8.5, cy - 10, cx + 8.5, cy + 1);
        const Inside door = Box(cx - 2.5, cy - 10, cx + 2.5, cy - 3);
        const Inside chimney = Box(cx + 4.5, cy + 2, cx + 7.5, cy + 9);
        return [=](double x, double y) { return roof(x, y) || chimney(x, y) || (walls(x, y) && !door(x, y)); };
    }
    const double dir = s == kRight ? 1 : -1;
    const Inside shaft = Box(cx - 6.5, cy - 2, cx + 1, cy + 2);
    const Inside head = Triangle(cx, cy - 6.5, cx, cy + 6.5, cx + 7, cy);
    // Drawn pointing right, mirrored about the middle for the left arrow.
    return [=](double x, double y) {
        const double u = dir > 0 ? x : 2 * cx - x;
        return shaft(u, y) || head(u, y);
    };
}

Rgb Mix(const Rgb& a, const Rgb& b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Rows from the bottom up: red, green, blue, alpha per pixel; clear pixels all zero.
std::vector<U8> Pixels(Shape s, Form f, int w, int h)
{
    const Look& look = kLooks[f];
    const double r = s == kHome ? 7 : 5;
    const Inside plate = RoundedRect(0.5, 0.5, w - 0.5, h - 0.5, r);
    const Inside inner = RoundedRect(1.5, 1.5, w - 1.5, h - 1.5, r - 1);
    const Inside glyph = Glyph(s, w, h);
    const Inside shadow = [glyph](double x, double y) { return glyph(x - 1, y + 1); };
    std::vector<U8> v((size_t)w * h * 4, 0);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            const double a = Cover(plate, x, y);
            if (a == 0)
                continue;
            Rgb c = Mix(look.bottom, look.top, (y + 0.5) / h);
            c = Mix(look.rim, c, Cover(inner, x, y));
            c = Mix(c, {0, 0, 0}, 0.35 * Cover(shadow, x, y));
            c = Mix(c, look.glyph, Cover(glyph, x, y));
            U8* p = &v[((size_t)y * w + x) * 4];
            p[0] = (U8)std::lround(c.r);
            p[1] = (U8)std::lround(c.g);
            p[2] = (U8)std::lround(c.b);
            p[3] = (U8)std::lround(a * 255);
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
