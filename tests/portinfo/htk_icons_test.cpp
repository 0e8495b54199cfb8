// The pilot-book pane's navigation buttons: shaded plates with smoothed edges, glyphs
// that read on them and point their way, three forms told apart, and their picture.
#include "portinfo/htk_icons.h"

#include "graphics/g_buffers.h"
#include "graphics/g_icon.h"
#include "support/t_golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Button {
    const char* name;
    const ICON* forms[3]; // normal, selected, unavailable
    int way;              // -1 previous, 0 home, +1 next
};

const Button kButtons[] = {
    {"previous", {&previous_arrow_icon, &previous_arrow_sel_icon, &previous_arrow_unavail_icon}, -1},
    {"home", {&Home_icon, &Home_sel_icon, &Home_unavail_icon}, 0},
    {"next", {&next_arrow_icon, &next_arrow_sel_icon, &next_arrow_unavail_icon}, 1},
};

struct Px {
    double r, g, b;
    int a;
};

Px At(const ICON& icon, int x, int y) // y up from the bottom row
{
    const U8* p = static_cast<const U8*>(icon.pBitmap) + ((size_t)y * icon.nWidth + x) * 4;
    return {(double)p[0], (double)p[1], (double)p[2], p[3]};
}

double Luminance(const Px& p)
{
    auto lin = [](double v) {
        v /= 255;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(p.r) + 0.7152 * lin(p.g) + 0.0722 * lin(p.b);
}

double Contrast(const Px& a, const Px& b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PilotBookButtons, SizesAndSmoothedPlates)
{
    for (const Button& b : kButtons)
        for (const ICON* icon : b.forms) {
            SCOPED_TRACE(b.name);
            ASSERT_EQ(icon->eCompression, ICON_PNG_IMAGE32);
            EXPECT_EQ(icon->nWidth, b.way == 0 ? 49 : 24);
            EXPECT_EQ(icon->nHeight, b.way == 0 ? 33 : 24);
            int clear = 0, partial = 0, solid = 0;
            for (int y = 0; y < icon->nHeight; y++)
                for (int x = 0; x < icon->nWidth; x++) {
                    const Px p = At(*icon, x, y);
                    (p.a == 0 ? clear : p.a == 255 ? solid : partial)++;
                }
            EXPECT_GT(clear, 0) << "the rounded corners are clear";
            EXPECT_GT(partial, 8) << "the plate's edges are smoothed";
            EXPECT_GT(solid, icon->nWidth * icon->nHeight / 2);
            EXPECT_EQ(At(*icon, 0, 0).a, 0);
            EXPECT_EQ(At(*icon, icon->nWidth / 2, icon->nHeight / 2).a, 255);
        }
}

// The glyph is the lightest part of the plate; it reads on the plate beside it, the arrows
// carry their head on the side they lead to, the house stands on the middle, and the
// unavailable glyph is dimmer than the others.
TEST(PilotBookButtons, GlyphsReadOnTheirPlatesAndPointTheirWay)
{
    for (const Button& b : kButtons) {
        SCOPED_TRACE(b.name);
        double glyphLight[3] = {};
        for (int f = 0; f < 3; f++) {
            const ICON& icon = *b.forms[f];
            const int w = icon.nWidth, h = icon.nHeight;
            double lightest = 0;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    lightest = std::max(lightest, Luminance(At(icon, x, y)));
            glyphLight[f] = lightest;
            // Glyph pixels: within a tenth of the lightest; their mass left and right.
            double left = 0, right = 0;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++)
                    if (Luminance(At(icon, x, y)) > lightest * 0.9)
                        (x < w / 2 ? left : right) += 1;
            if (b.way < 0)
                EXPECT_GT(left, right * 1.3) << "form " << f;
            else if (b.way > 0)
                EXPECT_GT(right, left * 1.3) << "form " << f;
            else
                EXPECT_LT(std::fabs(left - right), (left + right) / 4) << "form " << f;
            // The plate beside the glyph, a quarter in from the left edge at mid-height.
            const Px plate = At(icon, 3, h / 2);
            const Px glyph = At(icon, w / 2 + b.way * 3, h / 2 + (b.way == 0 ? 6 : 0));
            EXPECT_GE(Contrast(glyph, plate), f == 2 ? 1.8 : 3.0) << "form " << f;
        }
        EXPECT_LT(glyphLight[2], glyphLight[0]) << "the unavailable glyph is dimmed";
        // The selected plate is told from the normal one by its hue.
        const Px normal = At(*b.forms[0], 3, b.forms[0]->nHeight / 2), sel = At(*b.forms[1], 3, b.forms[1]->nHeight / 2);
        EXPECT_GT(normal.b, normal.r);
        EXPECT_GT(sel.r, sel.b);
    }
}

// The navigation bar's buttons in their three forms on the pane's ground.
TEST(PilotBookButtons, MatchTheirReferencePicture)
{
    constexpr int W = 3 * 60 + 10, H = 3 * 40 + 10;
    std::vector<U32> words((W + 1) / 2 * H, 0x39E739E7u);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    for (int k = 0; k < 3; k++)
        for (int f = 0; f < 3; f++) {
            const ICON* icon = kButtons[k].forms[f];
            POINT at{5 + k * 60 + (55 - icon->nWidth) / 2, H - 45 - f * 40 + (35 - icon->nHeight) / 2};
            G_ICON_vPut(&bm, icon, &at);
        }
    tsupport::ExpectMatchesGolden(bm, tsupport::GoldenPath(__FILE__, "pilot_book_buttons"), "pilot_book_buttons");
}

} // namespace
