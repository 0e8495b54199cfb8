// An RGBA picture being made by the program (rows from the bottom up), the
// raw material of the program-made 32-bit icons.
#pragma once
#include <vector>

#include "kernel/l_types.h"

struct G_RGBA {
    U8 r, g, b, a;
};

struct G_PICTURE {
    S32 w, h;
    std::vector<U8> d;
    G_PICTURE(S32 w_, S32 h_) : w(w_), h(h_), d((size_t)w_ * h_ * 4, 0) {}
    void Set(S32 x, S32 y, G_RGBA c)
    {
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        U8* e = &d[4 * ((size_t)y * w + x)];
        e[0] = c.r == 0x5A && c.a == 0 ? 0x5B : c.r; // clear of the run escape
        e[1] = c.g;
        e[2] = c.b;
        e[3] = c.a;
    }
};
