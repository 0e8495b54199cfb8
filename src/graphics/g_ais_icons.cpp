/*
 * Builds every AIS image once, from geometry: each ship family and state is drawn by testing pixel
 * centres against a hull polygon and a 3 x 5 letter, at 36 rotations. Each rotation becomes a
 * run-length sprite with RGB565 colour and 8-bit alpha, and the upright render is also kept as a
 * 32-bit ICON. The circle and cross pictures take the same two paths. Pictures and sprite stores
 * sit in heap objects that the exported ICONs and the returned sprite pointers refer to. Every
 * getter calls G_AIS_ICONS_vInit first, and G_AIS_ICONS_vPut blends a sprite into a BITMAP within
 * its clip rectangle.
 */
#include "graphics/g_ais_icons.h"

#include <cmath>
#include <deque>
#include <mutex>
#include <vector>

#include "graphics/g_picture.h"

ICON dredge_boat_0, dredge_boat_grey0, dredge_boat_red0;
ICON cargo_boat_0, cargo_boat_grey0, cargo_boat_red0;
ICON passenger_boat_0, passenger_boat_grey0, passenger_boat_red0;
ICON tug_boat_0, tug_boat_grey0, tug_boat_red0;
ICON law_boat_0, law_boat_grey0, law_boat_red0;
ICON tow_boat_0, tow_boat_grey0, tow_boat_red0;
ICON sail_boat_0, sail_boat_grey0, sail_boat_red0;
ICON unknown_boat_0, unknown_boat_grey0, unknown_boat_red0;
ICON AIS_circle, red_x_icon;

namespace {

// Rows follow G_AIS_FAMILY and columns follow G_AIS_STATE (normal, grey, red), because Build
// renders through this table and G_AIS_ICONS_pShip returns from it.
ICON* const kShipIcons[G_AIS_FAMILY_COUNT][G_AIS_STATE_COUNT] = {
    {&dredge_boat_0, &dredge_boat_grey0, &dredge_boat_red0},
    {&cargo_boat_0, &cargo_boat_grey0, &cargo_boat_red0},
    {&passenger_boat_0, &passenger_boat_grey0, &passenger_boat_red0},
    {&tug_boat_0, &tug_boat_grey0, &tug_boat_red0},
    {&law_boat_0, &law_boat_grey0, &law_boat_red0},
    {&tow_boat_0, &tow_boat_grey0, &tow_boat_red0},
    {&sail_boat_0, &sail_boat_grey0, &sail_boat_red0},
    {&unknown_boat_0, &unknown_boat_grey0, &unknown_boat_red0},
};

// Components are red, green, blue, alpha; MakeSprite packs the first three into RGB565 and keeps
// the fourth as the sprite's alpha.
constexpr G_RGBA kWhite = {255, 255, 255, 255}, kDarkGrey = {70, 70, 70, 255}, kGrey = {150, 150, 150, 255},
                 kRed = {215, 0, 0, 255}, kBlack = {20, 20, 20, 255};
// The fill of the normal state, indexed by family.
constexpr G_RGBA kFamilyColour[G_AIS_FAMILY_COUNT] = {
    {140, 90, 20, 255}, {0, 120, 40, 255},  {0, 70, 180, 255},  {220, 120, 0, 255},
    {70, 40, 150, 255}, {0, 120, 130, 255}, {170, 0, 120, 255}, {60, 60, 60, 255},
};
// 3 x 5 letters, top row first, bit 2 the left column: D C P T L W S U.
constexpr U8 kLetters[G_AIS_FAMILY_COUNT][5] = {
    {6, 5, 5, 5, 6}, {7, 4, 4, 4, 7}, {7, 5, 7, 4, 4}, {7, 2, 2, 2, 2},
    {4, 4, 4, 4, 7}, {5, 5, 5, 7, 5}, {7, 4, 7, 1, 7}, {5, 5, 5, 5, 7},
};

// For 42-pixel pictures this is 21.0; pixels are sampled at x + 0.5, so the pixel grid is
// symmetric about it.
constexpr double kCentre = G_AIS_IMAGE_SIZE / 2.0;

// Even-odd ray test: each edge that straddles the horizontal line through y toggles the result
// when the point lies left of the crossing. The straddle test skips horizontal edges, so the
// division never has a zero denominator.
bool InPolygon(const double (*p)[2], int n, double x, double y)
{
    bool in = false;
    // j trails i, so the closing edge from the last vertex back to the first is tested first.
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            in = !in;
    return in;
}

// Hull in the ship's frame: origin at the picture centre, bow towards +v.
const double kHull[5][2] = {{-8, -17}, {8, -17}, {8, 6}, {0, 19}, {-8, 6}};

bool InHull(double u, double v) { return InPolygon(kHull, 5, u, v); }

// The family letter, two picture pixels per font pixel, in the hull's middle.
bool InLetter(U32 family, double u, double v)
{
    // Font pixels are 2 x 2 picture pixels, columns starting at u = -3 and rows going down from v
    // = 9. Example: u = 0, v = 4 gives col 1, row 2; row 2 of the D is 5 (binary 101), so the
    // middle bit is clear and the pixel is not part of the letter.
    const double x0 = -3, yTop = 9;
    const int col = (int)std::floor((u - x0) / 2), row = (int)std::floor((yTop - v) / 2);
    if (col < 0 || col > 2 || row < 0 || row > 4)
        return false;
    return (kLetters[family][row] & (4 >> col)) != 0;
}

// The ship turned clockwise by `degrees`: each picture pixel is taken back
// into the ship's frame.
G_PICTURE ShipPicture(U32 family, U32 state, double degrees)
{
    // frame rotates a picture offset from the centre into the ship's frame. At 0 degrees u = dx
    // and v = dy; at 90 degrees u = -dy and v = dx.
    const double a = degrees * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // Red and grey override the family colour, and only the grey state darkens the outline and the
    // letter.
    const G_RGBA fill = state == G_AIS_RED ? kRed : state == G_AIS_GREY ? kGrey : kFamilyColour[family];
    const G_RGBA edge = state == G_AIS_GREY ? kDarkGrey : kWhite;
    const G_RGBA letter = state == G_AIS_GREY ? kDarkGrey : kWhite;
    auto frame = [&](double x, double y, double* u, double* v) {
        const double dx = x - kCentre, dy = y - kCentre;
        *u = dx * c - dy * s;
        *v = dx * s + dy * c;
    };
    G_PICTURE p(G_AIS_IMAGE_SIZE, G_AIS_IMAGE_SIZE);
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w; x++) {
            const double cx = x + 0.5, cy = y + 0.5;
            double u, v;
            frame(cx, cy, &u, &v);
            if (!InHull(u, v))
                continue;
            // A hull pixel is rim when any of its four neighbours' centres falls outside the hull,
            // which gives a one-pixel outline just inside the shape.
            bool rim = false;
            static const double kNeighbours[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : kNeighbours) {
                double nu, nv;
                frame(cx + d[0], cy + d[1], &nu, &nv);
                rim = rim || !InHull(nu, nv);
            }
            // Rim wins over letter, and letter wins over fill; pixels outside the hull are never
            // Set.
            p.Set(x, y, rim ? edge : InLetter(family, u, v) ? letter : fill);
        }
    return p;
}

G_PICTURE CirclePicture()
{
    G_PICTURE p(G_AIS_IMAGE_SIZE, G_AIS_IMAGE_SIZE);
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w; x++) {
            // Pixels with radius 3 to 5.5 are drawn: black from 4 to 5 and white on either side,
            // giving a dark ring with light borders.
            const double r = std::hypot(x + 0.5 - kCentre, y + 0.5 - kCentre);
            if (r >= 3.0 && r <= 5.5)
                p.Set(x, y, r >= 4.0 && r <= 5.0 ? kBlack : kWhite);
        }
    return p;
}

G_PICTURE RedCrossPicture()
{
    G_PICTURE p(G_AIS_IMAGE_SIZE, G_AIS_IMAGE_SIZE);
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w; x++) {
            const double dx = x + 0.5 - kCentre, dy = y + 0.5 - kCentre;
            // Inside a 13 x 13 square, any pixel within 2.2 of either diagonal is red.
            if (std::fabs(dx) <= 6.5 && std::fabs(dy) <= 6.5 && (std::fabs(dx - dy) <= 2.2 || std::fabs(dx + dy) <= 2.2))
                p.Set(x, y, kRed);
        }
    return p;
}

// Owns the arrays that sprite points into. The pointers are set only after the vectors stop
// growing, because push_back may reallocate.
struct SpriteStore {
    std::vector<G_AIS_RUN> runs;
    std::vector<COLOR> colour;
    std::vector<U8> alpha;
    G_AIS_SPRITE sprite{};
};

void MakeSprite(const G_PICTURE& p, SpriteStore* out)
{
    for (S32 y = 0; y < p.h; y++)
        for (S32 x = 0; x < p.w;) {
            // Alpha 0 pixels are skipped, so runs hold only visible pixels.
            if (p.d[4 * ((size_t)y * p.w + x) + 3] == 0) {
                x++;
                continue;
            }
            G_AIS_RUN run{(S16)y, (S16)x, 0, (U32)out->colour.size()};
            for (; x < p.w && p.d[4 * ((size_t)y * p.w + x) + 3] != 0; x++, run.count++) {
                const U8* e = &p.d[4 * ((size_t)y * p.w + x)];
                // Packs to RGB565 by dropping low bits; for example, red 215 becomes 26 in bits
                // 15..11, and white becomes 0xFFFF.
                out->colour.push_back((COLOR)(((e[0] >> 3) << 11) | ((e[1] >> 2) << 5) | (e[2] >> 3)));
                out->alpha.push_back(e[3]);
            }
            out->runs.push_back(run);
        }
    out->sprite = {p.w, p.h, out->runs.data(), (U32)out->runs.size(), out->colour.data(), out->alpha.data()};
}

// Live as long as the process; icons and sprites point into them.
std::deque<G_PICTURE>* s_pPictures = new std::deque<G_PICTURE>;
SpriteStore (*s_pTurned)[G_AIS_STATE_COUNT][G_AIS_TURN_STEPS] =
    new SpriteStore[G_AIS_FAMILY_COUNT][G_AIS_STATE_COUNT][G_AIS_TURN_STEPS];
SpriteStore* s_pCircle = new SpriteStore;
SpriteStore* s_pRedCross = new SpriteStore;

void Keep(ICON& icon, G_PICTURE&& pic)
{
    // emplace_back on a deque leaves references to existing elements valid, so the earlier ICONs'
    // pointers into their pictures survive later Keeps.
    G_PICTURE& p = s_pPictures->emplace_back(std::move(pic));
    icon = {p.d.data(), nullptr, p.w, p.h, ICON_PNG_IMAGE32, (U32)p.d.size(), 0};
}

void Build()
{
    for (U32 f = 0; f < G_AIS_FAMILY_COUNT; f++)
        for (U32 s = 0; s < G_AIS_STATE_COUNT; s++) {
            for (U32 k = 0; k < G_AIS_TURN_STEPS; k++)
                MakeSprite(ShipPicture(f, s, 10.0 * k), &s_pTurned[f][s][k]);
            Keep(*kShipIcons[f][s], ShipPicture(f, s, 0.0));
        }
    // Sprites are made before the pictures are moved into Keep, because the locals are emptied by
    // the move.
    G_PICTURE circle = CirclePicture(), cross = RedCrossPicture();
    MakeSprite(circle, s_pCircle);
    MakeSprite(cross, s_pRedCross);
    Keep(AIS_circle, std::move(circle));
    Keep(red_x_icon, std::move(cross));
}

} // namespace

void G_AIS_ICONS_vInit(void)
{
    // Concurrent first callers wait until Build finishes, and later calls return at once.
    static std::once_flag once;
    std::call_once(once, Build);
}

const ICON* G_AIS_ICONS_pShip(G_AIS_FAMILY eFamily, G_AIS_STATE eState)
{
    // Range is checked before initialising, so bad arguments never trigger the build.
    if (eFamily >= G_AIS_FAMILY_COUNT || eState >= G_AIS_STATE_COUNT)
        return nullptr;
    G_AIS_ICONS_vInit();
    return kShipIcons[eFamily][eState];
}

const G_AIS_SPRITE* G_AIS_ICONS_pTurnedShip(G_AIS_FAMILY eFamily, G_AIS_STATE eState, U32 u32Step)
{
    if (eFamily >= G_AIS_FAMILY_COUNT || eState >= G_AIS_STATE_COUNT)
        return nullptr;
    G_AIS_ICONS_vInit();
    // Steps wrap; for example, step 37 gives step 1, which is 10 degrees.
    return &s_pTurned[eFamily][eState][u32Step % G_AIS_TURN_STEPS].sprite;
}

const G_AIS_SPRITE* G_AIS_ICONS_pCircle(void)
{
    G_AIS_ICONS_vInit();
    return &s_pCircle->sprite;
}

const G_AIS_SPRITE* G_AIS_ICONS_pRedCross(void)
{
    G_AIS_ICONS_vInit();
    return &s_pRedCross->sprite;
}

void G_AIS_ICONS_vPut(BITMAP* pDest, const G_AIS_SPRITE* pSprite, const POINT* pptLowerLeft)
{
    if (pDest == nullptr || pSprite == nullptr || pptLowerLeft == nullptr)
        return;
    // Clip edges are inclusive with top above bottom; S64 keeps the position sums from
    // overflowing.
    const S64 left = pDest->s32ClipLeft, right = pDest->s32ClipRight;
    const S64 bottom = pDest->s32ClipBottom, top = pDest->s32ClipTop;
    const S64 x0 = pptLowerLeft->x, y0 = pptLowerLeft->y;
    // Wholly off the clip rectangle: nothing to walk.
    if (x0 > right || y0 > top || x0 + pSprite->w - 1 < left || y0 + pSprite->h - 1 < bottom)
        return;
    for (U32 i = 0; i < pSprite->nRuns; i++) {
        const G_AIS_RUN& r = pSprite->pRuns[i];
        const S64 y = y0 + r.row;
        if (y < bottom || y > top)
            continue;
        S64 xa = x0 + r.x, xb = xa + r.count - 1;
        // Example: x0 = -5, run.x = 2, count 10 gives xa = -3 and xb = 6. With left = 0, skip is
        // 3, so seven pixels are copied starting at colour index first + 3.
        const S64 skip = xa < left ? left - xa : 0;
        if (xb > right)
            xb = right;
        xa += skip;
        if (xa > xb)
            continue;
        COLOR* q = G_BITMAP_pcolLogical(pDest, (PIXEL)xa, (PIXEL)y);
        const COLOR* c = pSprite->pColour + r.first + skip;
        const U8* a = pSprite->pAlpha + r.first + skip;
        for (S64 n = xb - xa + 1; n > 0; n--, q++, c++, a++) {
            // Opaque pixels are copied directly without blending.
            if (*a == 255) {
                *q = *c;
                continue;
            }
            const U32 k = *a, nk = 255 - k, s = *c, d = *q;
            // Each channel is a weighted mean with weights summing to 255, so it stays within its
            // 5- or 6-bit field; for example, alpha 128 with source red 31 over 0 gives 15.
            const U32 red = (k * (s >> 11) + nk * (d >> 11)) / 255;
            const U32 green = (k * ((s >> 5) & 0x3F) + nk * ((d >> 5) & 0x3F)) / 255;
            const U32 blue = (k * (s & 0x1F) + nk * (d & 0x1F)) / 255;
            *q = (COLOR)((red << 11) | (green << 5) | blue);
        }
    }
}
