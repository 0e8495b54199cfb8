/*
 * Draws the gillmap feature's icons in code and points the global ICON records at their pixels.
 * Each picture is a G_PICTURE filled pixel by pixel from a shape test on the pixel's centre:
 * FishPic for the match icon, and Plate with TabMark, Tri or a local lambda for the menu pieces.
 * Keep moves each finished picture into a deque that is never freed and fills the ICON with its
 * size and data. G_GILLMAP_ICONS_vInit runs Build once, and the ICONs hold zeroes until then.
 */
#include "graphics/g_gillmap_icons.h"

#include <cmath>
#include <deque>
#include <mutex>

#include "graphics/g_picture.h"

ICON Cvl_Tavro_Gillmap_Data_Icon;
ICON Cvl_Tavro_Gillmap_Tab_Icon_Options, Cvl_Tavro_Gillmap_Tab_Icon_Species, Cvl_Tavro_Gillmap_Tab_Icon_Advanced;
ICON Cvl_Tavro_Gillmap_Tab_Icon_Options_Over, Cvl_Tavro_Gillmap_Tab_Icon_Species_Over,
    Cvl_Tavro_Gillmap_Tab_Icon_Advanced_Over;
ICON Cvl_Tavro_Checkbox_On, Cvl_Tavro_Checkbox_Off;
ICON Cvl_Tavro_Execute_Search_Button;
ICON Cvl_Tavro_Gillmap_ProgressBar_Tray, Cvl_Tavro_Gillmap_ProgressBar_Fill;

namespace {

constexpr G_RGBA kFish = {255, 220, 40, 255}, kRim = {40, 30, 10, 255}, kEye = {20, 20, 20, 255};

// Allocated and never deleted, so no static destructor frees the pixels while ICONs still point at
// them. A deque keeps earlier elements in place as new ones are appended, so each stored data
// pointer stays put.
std::deque<G_PICTURE>* s_pPics = new std::deque<G_PICTURE>;

void Keep(ICON& icon, G_PICTURE&& pic)
{
    G_PICTURE& p = s_pPics->emplace_back(std::move(pic));
    // The ICON takes the picture's own buffer as 32-bit data with no mask. d's size goes in as
    // u32DataBytes, which the image32 drawing reads as a byte limit at 4 bytes per entry.
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

// A fish facing right: an elliptic body and a forked tail, both rimmed.
G_PICTURE FishPic()
{
    G_PICTURE p(20, 14);
    // Ellipse centred on (12, 7) with half-axes 7.5 by 5. grow widens both half-axes, so grow 1
    // gives the one-pixel rim around the body.
    auto body = [](double x, double y, double grow) {
        const double dx = (x - 12.0) / (7.5 + grow), dy = (y - 7.0) / (5.0 + grow);
        return dx * dx + dy * dy <= 1.0;
    };
    auto tail = [](double x, double y, double grow) {
        const double t = 6.0 - x; // from the tail's root towards the left edge
        // Wedge covering x from 1 to 6 (t 0 to 5), with half-height 1 + t widening leftwards into
        // the fork. At pixel (3, 7) the centre (3.5, 7.5) gives t 2.5 and 0.5 <= 3.5, so it takes
        // the body colour.
        return t >= -grow && t <= 5.0 + grow && std::fabs(y - 7.0) <= 1.0 + t * 1.0 + grow;
    };
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Body colour wins. A pixel only inside the grown shapes becomes rim, and one outside
            // both stays as G_PICTURE made it.
            if (body(cx, cy, 0) || tail(cx, cy, 0))
                p.Set(x, y, kFish);
            else if (body(cx, cy, 1.0) || tail(cx, cy, 1.0))
                p.Set(x, y, kRim);
        }
    // The eye is set last so it overwrites the body pixels beneath it.
    p.Set(16, 8, kEye);
    p.Set(16, 9, kEye);
    return p;
}

constexpr G_RGBA kFrame = {200, 200, 200, 255}, kPlate = {50, 90, 160, 255}, kMark = {255, 255, 255, 255},
                 kDim = {150, 150, 150, 255}, kGo = {40, 140, 60, 255}, kTray = {30, 30, 30, 255},
                 kBar = {60, 190, 80, 255};

// A w x h picture: a one-pixel frame (when framed) around a plate (alpha 0:
// none), then the mark's pixels (x, y from the lower-left, pixel centres).
template <typename Mark>
G_PICTURE Plate(S32 w, S32 h, bool framed, G_RGBA plate, G_RGBA mark, Mark in)
{
    G_PICTURE p(w, h);
    for (S32 y = 0; y < h; y++)
        for (S32 x = 0; x < w; x++) {
            const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1;
            // The frame takes the outer ring before the mark is tested, so any part of a mark
            // reaching the border is hidden there.
            if (framed && edge)
                p.Set(x, y, kFrame);
            else if (in(x + 0.5, y + 0.5))
                p.Set(x, y, mark);
            else if (plate.a != 0)
                p.Set(x, y, plate);
        }
    return p;
}

constexpr G_RGBA kNone = {0, 0, 0, 0};

// A triangle pointing along (dx, dy) (one of them 0) with its tip at (tx, ty), size s.
auto Tri(double tx, double ty, int dx, int dy, double s)
{
    return [=](double x, double y) {
        const double along = dx != 0 ? (tx - x) * dx : (ty - y) * dy; // distance back from the tip
        const double across = dx != 0 ? std::fabs(y - ty) : std::fabs(x - tx);
        // Width grows 0.6 per pixel back from the tip. For the search button (tip at 470, 27, size
        // 12, pointing right) x runs from 458 to 470 and the base reaches 7.2 either side of y 27.
        return along >= 0 && along <= s && across <= along * 0.6;
    };
}

// Tab marks: bars (options), a fish (species), knobs on rails (advanced).
bool TabMark(int tab, double x, double y)
{
    switch (tab) {
    // Three bars 3 pixels thick at y 12, 19.5 and 27, each spanning x 12 to 38.
    case 0: return x > 12 && x < 38 && (std::fabs(y - 12) < 1.5 || std::fabs(y - 19.5) < 1.5 || std::fabs(y - 27) < 1.5);
    case 1: {
        const double dx = (x - 28) / 11, dy = (y - 19.5) / 6;
        // Ellipse centred on (28, 19.5), 11 by 6, plus a wedge from x 11 to 18 whose half-height
        // (18 - x) * 0.9 reaches 6.3 at x 11.
        return dx * dx + dy * dy <= 1 || (x > 11 && x < 18 && std::fabs(y - 19.5) <= (18 - x) * 0.9);
    }
    default:
        // Two rails 2 wide at x 18 and 32, from y 8 to 31, each with an 8 by 6 knob: at height 24
        // on the left rail and 14 on the right.
        return (std::fabs(x - 18) < 1 || std::fabs(x - 32) < 1) && y > 8 && y < 31 ? true
               : (std::fabs(x - 18) < 4 && std::fabs(y - 24) < 3) || (std::fabs(x - 32) < 4 && std::fabs(y - 14) < 3);
    }
}

void Build()
{
    Keep(Cvl_Tavro_Gillmap_Data_Icon, FishPic());
    ICON* tabs[3] = {&Cvl_Tavro_Gillmap_Tab_Icon_Options, &Cvl_Tavro_Gillmap_Tab_Icon_Species,
                     &Cvl_Tavro_Gillmap_Tab_Icon_Advanced};
    ICON* over[3] = {&Cvl_Tavro_Gillmap_Tab_Icon_Options_Over, &Cvl_Tavro_Gillmap_Tab_Icon_Species_Over,
                     &Cvl_Tavro_Gillmap_Tab_Icon_Advanced_Over};
    for (int t = 0; t < 3; t++) {
        // Inactive tabs have no frame and no plate, with the mark in grey. The active versions
        // frame the same mark in white on the blue plate.
        Keep(*tabs[t], Plate(50, 39, false, kNone, kDim, [t](double x, double y) { return TabMark(t, x, y); }));
        Keep(*over[t], Plate(50, 39, true, kPlate, kMark, [t](double x, double y) { return TabMark(t, x, y); }));
    }
    auto box = [](double x, double y) {
        // The outer square 16 to 38 minus the inner 18 to 36 leaves a two-pixel outline.
        return (x > 16 && x < 38 && y > 16 && y < 38) && !(x > 18 && x < 36 && y > 18 && y < 36);
    };
    Keep(Cvl_Tavro_Checkbox_Off, Plate(54, 54, false, kNone, kMark, box));
    Keep(Cvl_Tavro_Checkbox_On, Plate(54, 54, false, kNone, kMark, [box](double x, double y) {
             // Tick drawn in two strokes about 3 pixels thick: down from (21, 33) to (27, 27),
             // then up to about (34, 35.4).
             const bool tick = (x >= 21 && x <= 27 && std::fabs(y - (33 - (x - 21))) < 1.6) ||
                               (x >= 27 && x <= 34 && std::fabs(y - (27 + (x - 27) * 1.2)) < 1.6);
             return box(x, y) || tick;
         }));
    Keep(Cvl_Tavro_Execute_Search_Button, Plate(486, 54, true, kGo, kMark, Tri(470, 27, 1, 0, 12)));
    // The mark test is never true, so only the tray colour shows inside the frame.
    Keep(Cvl_Tavro_Gillmap_ProgressBar_Tray, Plate(368, 30, true, kTray, kTray, [](double, double) { return false; }));
    // A single 1 by 26 column, entirely in the bar colour.
    Keep(Cvl_Tavro_Gillmap_ProgressBar_Fill, Plate(1, 26, false, kBar, kBar, [](double, double) { return true; }));
}

} // namespace

void G_GILLMAP_ICONS_vInit(void)
{
    // call_once makes concurrent first callers wait for a single Build; later calls return at
    // once.
    static std::once_flag once;
    std::call_once(once, Build);
}
