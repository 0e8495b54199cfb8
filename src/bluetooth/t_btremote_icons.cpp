#include "bluetooth/t_btremote_icons.h"

#include <stdlib.h>

#include <vector>

namespace {

enum Shape { kBolt, kRemote };

// Whether a pixel (rows from the bottom up) belongs to the shape's white mark.
bool bInShape(Shape s, int x, int y, int w, int h)
{
    switch (s) {
    case kBolt: {
        // A lightning bolt right of the gauge's middle: two slanted halves.
        const int cx = w * 3 / 4, cy = h / 2;
        if (y >= cy)
            return abs(x - (cx + (y - cy) / 6)) <= 2;
        return abs(x - (cx - (cy - y) / 6)) <= 2;
    }
    case kRemote:
    default: {
        // A remote's body with a round key pad and two arrow keys.
        const int bx0 = w / 2 - 28, bx1 = w / 2 + 28, by0 = 10, by1 = h - 10;
        const bool body = x >= bx0 && x <= bx1 && y >= by0 && y <= by1;
        const int dx = x - w / 2, dy = y - (h * 2 / 3);
        const bool pad = dx * dx + dy * dy <= 18 * 18 && dx * dx + dy * dy >= 12 * 12;
        const bool keys = y >= by0 + 20 && y <= by0 + 32 && (abs(x - (w / 2 - 14)) <= 6 || abs(x - (w / 2 + 14)) <= 6);
        return body && !pad && !keys;
    }
    }
}

struct Rgb {
    U8 r, g, b;
};

// Rows from the bottom up: red, green, blue, alpha per pixel; a transparent
// border, the mark in white on a coloured plate (none for the battery mark).
std::vector<U8> Pixels(Shape s, int w, int h, Rgb plate, bool plateOn)
{
    std::vector<U8> v((size_t)w * h * 4);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            U8* p = &v[((size_t)y * w + x) * 4];
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            if (edge) {
                p[0] = p[1] = p[2] = p[3] = 0;
            } else if (bInShape(s, x, y, w, h)) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else if (plateOn) {
                p[0] = plate.r;
                p[1] = plate.g;
                p[2] = plate.b;
                p[3] = 255;
            } else {
                p[0] = p[1] = p[2] = p[3] = 0;
            }
        }
    return v;
}

ICON Make(const std::vector<U8>& v, int w, int h)
{
    return ICON{v.data(), nullptr, w, h, ICON_PNG_IMAGE32, (U32)v.size(), 0};
}

const std::vector<U8> kBattery = Pixels(kBolt, 34, 52, {0, 0, 0}, false);
const std::vector<U8> kSync = Pixels(kRemote, 160, 220, {40, 90, 200}, true);

} // namespace

const ICON Remote_Battery_Symbol = Make(kBattery, 34, 52);
const ICON Remote_Sync_Graphic = Make(kSync, 160, 220);
