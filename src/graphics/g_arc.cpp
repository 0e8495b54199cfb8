/*
 * Draws the part of a circle outline between two angles. G_ARC_vDraw marks each of eight slots as
 * unused, full, or holding the start and/or end angle. G_BOX_vTraceOutline then yields outline
 * points, and each is mirrored into eight symmetric positions. arc_plot decides whether each
 * position is drawn by comparing one of its coordinates with the matching coordinate of the start
 * and end points.
 */
#include "graphics/g_arc.h"

#include "graphics/g_box.h"
#include "graphics/g_pixel.h"

#include <cmath>

// Where both thresholds fall in one slot with the end below the start, STARTS_ENDS_HERE uses OR,
// leaving a gap between them. Callers negate the test and the thresholds together to reverse the
// comparisons.
void arc_plot(BITMAP* pDest, PIXEL x, PIXEL y, S32 test, ARC_CONDITIONS condition, COLOR color, S32 startTest,
              S32 endTest)
{
    bool plot = false;
    switch (condition) {
    case ENTIRELY_FILLED: plot = true; break;
    case STARTS_HERE: plot = test >= startTest; break;
    case ENDS_HERE: plot = test <= endTest; break;
    case ALL_HERE: plot = test >= startTest && test <= endTest; break;
    case STARTS_ENDS_HERE: plot = test <= endTest || test >= startTest; break;
    case NO_PART: break;
    }
    if (plot)
        G_PIXEL_vPut(pDest, x, y, color);
}

void G_ARC_vDraw(BITMAP* pDest, COLOR color, POINT* pCenter, U32 u32Radius, float fStartAngle, float fEndAngle)
{
    // The negated comparisons also reject NaN; negative and infinite angles are rejected too.
    if (!(fStartAngle >= 0.0f) || !(fEndAngle >= 0.0f) || std::isinf(fStartAngle) || std::isinf(fEndAngle))
        return;
    // A zero radius, and any radius with bit 30 set, draws nothing.
    if (u32Radius == 0 || (u32Radius & (1u << 30)) != 0)
        return;
    // For example, 370 becomes 10 and 360 becomes 0, so each slot index below is between 0 and 7.
    fStartAngle = std::fmod(fStartAngle, 360.0f);
    fEndAngle = std::fmod(fEndAngle, 360.0f);

    ARC_CONDITIONS oct[8] = {NO_PART, NO_PART, NO_PART, NO_PART, NO_PART, NO_PART, NO_PART, NO_PART};
    int so = (int)fStartAngle / 45, eo = (int)fEndAngle / 45;
    // Example: start 30 and end 100 give slots 0 and 2, so slot 0 is STARTS_HERE, slot 1 is filled
    // and slot 2 is ENDS_HERE; the loop wraps past slot 7 to 0.
    if (so != eo) {
        oct[so] = STARTS_HERE;
        for (int k = (so + 1) % 8; k != eo; k = (k + 1) % 8)
            oct[k] = ENTIRELY_FILLED;
        oct[eo] = ENDS_HERE;
    } else if (fEndAngle < fStartAngle) {
        for (int k = 0; k < 8; k++)
            oct[k] = ENTIRELY_FILLED;
        oct[so] = STARTS_ENDS_HERE;
    } else {
        oct[so] = ALL_HERE;
    }

    S64 cx = pCenter->x, cy = pCenter->y, r = u32Radius;
    const double toRad = 0.017453;
    S32 xs = (S32)(cx + std::cos(fStartAngle * toRad) * r), xe = (S32)(cx + std::cos(fEndAngle * toRad) * r);
    S32 ys = (S32)(cy + std::sin(fStartAngle * toRad) * r), ye = (S32)(cy + std::sin(fEndAngle * toRad) * r);

    auto P = [](S64 v) { return G_BOX_pixClamp(v); };
    G_BOX_vTraceOutline(r, [&](S64 X, S64 Y) {
        PIXEL px, py;
        px = P(cx + Y); py = P(cy + X); arc_plot(pDest, px, py, py, oct[0], color, ys, ye);
        px = P(cx + X); py = P(cy + Y); arc_plot(pDest, px, py, -px, oct[1], color, -xs, -xe);
        px = P(cx - X); py = P(cy + Y); arc_plot(pDest, px, py, -px, oct[2], color, -xs, -xe);
        px = P(cx - Y); py = P(cy + X); arc_plot(pDest, px, py, -py, oct[3], color, -ys, -ye);
        px = P(cx - Y); py = P(cy - X); arc_plot(pDest, px, py, -py, oct[4], color, -ys, -ye);
        px = P(cx - X); py = P(cy - Y); arc_plot(pDest, px, py, px, oct[5], color, xs, xe);
        px = P(cx + X); py = P(cy - Y); arc_plot(pDest, px, py, px, oct[6], color, xs, xe);
        px = P(cx + Y); py = P(cy - X); arc_plot(pDest, px, py, py, oct[7], color, ys, ye);
    });
}
