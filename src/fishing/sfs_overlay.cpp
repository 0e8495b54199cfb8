/*
 * Draws the finished fish-search result of the loaded lake over a chart bitmap, and draws the
 * lake's preview picture. T_Sfs_vRenderSfsOverlay first checks that the lake's box overlaps the
 * chart window. It then clips that box to the window, turns its corners into UTM values and picks
 * one of two drawers by chart scale. DrawIcons asks the engine for one match per block of about 32
 * pixels and puts an icon there; DrawSquares reads the match raster cell by cell and stamps a
 * square for each marked cell. Both place positions through View, which converts degrees to chart
 * units, wraps across the 180th meridian and applies the view's rotation and scale. The square
 * image is file-wide state: it is filled once and resized before each square pass.
 */
#include "fishing/sfs_overlay.h"

#include <math.h>

#include <algorithm>
#include <mutex>

#include "fishing/sfs_fishsearch.h"
#include "fishing/sfs_utm.h"
#include "geo/nv_calc.h"
#include "geo/u_nav.h"
#include "graphics/g_gillmap_icons.h"
#include "graphics/g_icon.h"
#include "graphics/g_image32.h"
#include "graphics/g_pixel.h"

namespace {

// Side of the square pixel buffer. Squares with a larger side cannot come from the image, so
// FillSquare paints them directly.
constexpr int kSquareImageSide = 100;
constexpr COLOR kMatchColour = 0xF81F; // opaque magenta

// The match square: opaque magenta, its side set before each drawing.
U32 pRedSquare[kSquareImageSide * kSquareImageSide];
// A single zero byte passed as the transparent colour of both the square image and the preview
// image.
const U8 transparent_color = 0;
// Width, height and byte count are rewritten by DrawSquares before each pass. Every pixel of the
// buffer is the same, so a smaller width and height read only a prefix of it and still give a
// uniform square.
IMAGE32 sTestSfs = {reinterpret_cast<const U8*>(pRedSquare), &transparent_color, kSquareImageSide,
                    kSquareImageSide, ICON_PNG_IMAGE32, 0};

// Writes the bytes 255, 0, 255, 255 into every 4-byte pixel, in red, green, blue, alpha order.
// T_Sfs_vRenderSfsOverlay runs this once, through std::call_once.
void InitRedSquare()
{
    U8* p = reinterpret_cast<U8*>(pRedSquare);
    // sizeof gives bytes, not pixels: 100 × 100 × 4 = 40000 bytes, stepped by 4, which fills 10000
    // pixels.
    for (size_t i = 0; i < sizeof pRedSquare; i += 4) {
        p[i] = 255;     // red
        p[i + 1] = 0;   // green
        p[i + 2] = 255; // blue
        p[i + 3] = 255; // alpha
    }
}

// Rotated bilinear blit of a 32-bit image; the graphics library's is the
// same algorithm.
void G_IMAGE32_vPutRotatedSfs(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor,
                              const POINT* pptRotateCenter, double dRotateAngle)
{
    // DrawSquares only ever calls this with angle 0 and the rotation centre at the origin.
    G_IMAGE32_vPutRotated(pDest, pImage32, pptAnchor, pptRotateCenter, dRotateAngle);
}

// Squares wider than the image are uniform: filled as a box, clipped.
void FillSquare(BITMAP* b, const POINT& ll, int side)
{
    // Computed in S64 so that ll.x + side cannot overflow. For example, ll.x = -10, side 400 and
    // clip 0..799 give columns 0..389. A square wholly outside the clip gives x0 > x1 and writes
    // nothing.
    const S64 x0 = std::max<S64>(ll.x, b->s32ClipLeft), x1 = std::min<S64>((S64)ll.x + side - 1, b->s32ClipRight);
    // s32ClipBottom is used as the smallest y and s32ClipTop as the largest.
    const S64 y0 = std::max<S64>(ll.y, b->s32ClipBottom), y1 = std::min<S64>((S64)ll.y + side - 1, b->s32ClipTop);
    for (S64 y = y0; y <= y1; y++) {
        // Each row is written by stepping a pointer from its first pixel, so one row's pixels are
        // written one after another.
        COLOR* row = G_BITMAP_pcolLogical(b, (PIXEL)x0, (PIXEL)y);
        for (S64 x = x0; x <= x1; x++)
            *row++ = kMatchColour;
    }
}

// A point in chart units relative to the view's centre, to pixels in place.
void U_NAV_vConvertMMToPixelSfsRotation(POINT* pPoint, const GP_ROTCONTEXT* pRotContext, int nPixelsPerMMM,
                                        int offsetX, int offsetY)
{
    // The result works out to point × p / 2^20, rounded, plus the offset.
    S64 p = nPixelsPerMMM;
    // For p above 65536 the point is multiplied by 16 and p divided by 16 before the rotation,
    // which leaves the product unchanged apart from p's low 4 bits. For example, p = 131072 and x
    // = 1000 become x = 16000 and p = 8192, and both give 125 pixels.
    if (p > 65536) {
        pPoint->x *= 16;
        pPoint->y *= 16;
        p >>= 4;
    }
    // The rotation takes separate source and destination pointers, so the point is first copied.
    if (pRotContext != nullptr) {
        const POINT before = *pPoint;
        U_NAV_vRotatePoint(pRotContext, &before, pPoint);
    }
    // Adding 524288, half of 2^20, makes the shift round to nearest instead of down. The offset
    // then moves the origin from the view's centre to the bitmap's middle.
    pPoint->x = (S32)((((S64)pPoint->x * p + 524288) >> 20) + offsetX);
    pPoint->y = (S32)((((S64)pPoint->y * p + 524288) >> 20) + offsetY);
}

// Built once per render and passed by reference to both drawers.
struct View {
    NAV_VIEW_INFO* pNVI;
    BITMAP* pBitmap;
    // cx and cy are the chart position shown at the bitmap's middle; positions are measured from
    // them.
    int cx, cy;

    // Degrees to the bitmap's pixel; FALSE for a position the chart cannot hold.
    bool Pixel(double dLat, double dLon, POINT* pPixel) const
    {
        // POSITION takes latitude first.
        const POSITION pos{dLat, dLon};
        POINT mm{};
        if (!NV_bSucceeded(nv_DegrToMeter(&pos, &mm)))
            return false;
        S64 dx = (S64)mm.x - cx;
        const S64 dy = (S64)mm.y - cy;
        // A difference of more than half a world is brought back by one world width. For example,
        // a point just east of -180 seen from a centre just west of +180 gives a large negative
        // dx; adding NV_WORLD_MM puts it just right of the centre.
        if (dx > NV_HALF_WORLD_MM) // across the 180th meridian: the near side
            dx -= NV_WORLD_MM;
        else if (dx < -NV_HALF_WORLD_MM)
            dx += NV_WORLD_MM;
        // Narrowed to S32 only after the wrap. The offsets passed on are half the bitmap's width
        // and height.
        POINT pt{(S32)dx, (S32)dy};
        U_NAV_vConvertMMToPixelSfsRotation(&pt, &pNVI->RotContext, pNVI->nPixelsPerMMM, pBitmap->pixels_wide / 2,
                                           pBitmap->pixels_high / 2);
        *pPixel = pt;
        // The pixel is not checked against the bitmap's size here.
        return true;
    }
};

// Splits the clipped UTM window into blocks and asks bHasFishInBoundary about each one. An icon is
// centred on the first marked cell found in each block.
void DrawIcons(CFishSearch* e, const View& view, double W, double S, double E, double N, double dUnitsX,
               double dUnitsY)
{
    const double cell = e->s32GetCellSize();
    // A block is about 32 pixels' worth of chart units, truncated. For example, dUnitsX = 2.5
    // gives bw = 80.
    double bw = trunc(dUnitsX * 32 / cell * cell), bh = trunc(dUnitsY * 32 / cell * cell);
    // A block is at least one cell, so that it can contain a raster cell.
    bw = std::max(bw, cell);
    bh = std::max(bh, cell);
    double cols, rows;
    // When one block is wider or taller than the window, the whole window is treated as a single
    // block.
    if (bw > E - W || bh > N - S) {
        bw = trunc(E - W);
        bh = trunc(N - S);
        cols = rows = 1;
    } else {
        // The + 1 counts a partial block at the east or north end. For example, E − W = 250 and bw
        // = 80 give trunc(4.125) = 4 columns, and the last one is clamped to 10 wide.
        cols = trunc((E - W) / bw + 1);
        rows = trunc((N - S) / bh + 1);
    }
    if (cols < 1)
        return;
    G_GILLMAP_ICONS_vInit();
    const ICON& icon = Cvl_Tavro_Gillmap_Data_Icon;
    for (double i = 0; i < cols; i++) {
        // Block edges are clamped to E and N, so the last block does not reach past the window.
        const double l = W + i * bw, r = std::min(W + (i + 1) * bw, E);
        for (double j = 0; j < rows; j++) {
            const double b = S + j * bh, t = std::min(S + (j + 1) * bh, N);
            double lon = 0, lat = 0;
            POINT pt{};
            // A block with no marked cell, or whose match cannot become a pixel, gets no icon.
            if (!e->bHasFishInBoundary(l, b, r, t, &lon, &lat) || !view.Pixel(lat, lon, &pt))
                continue;
            // Shifted by half the icon so that the icon is centred on the match.
            pt.x -= icon.nWidth / 2;
            pt.y -= icon.nHeight / 2;
            G_ICON_vPut(view.pBitmap, &icon, &pt);
        }
    }
}

// Walks every cell-size UTM step inside the window and stamps a square wherever the match raster
// is set.
void DrawSquares(CFishSearch* e, const View& view, double W, double S, double E, double N, double dUnitsX,
                 double dUnitsY)
{
    const double cell = e->s32GetCellSize();
    // v is the cell's size in pixels along the axis where it is larger. For example, cell 5 with
    // dUnitsX 0.5 and dUnitsY 1 gives 10 and 5, so v = 10.
    double v = cell / dUnitsY;
    if (cell / dUnitsX > v)
        v = cell / dUnitsX;
    // Written as !(v >= 1) so that NaN also becomes 1. Cells smaller than a pixel are drawn as one
    // pixel.
    if (!(v >= 1))
        v = 1;
    // Above 99 pixels per cell, nothing is drawn.
    if (v > 99)
        return;
    // iv ranges over 1..99, so side ranges over 4..396. For example, v = 10 gives a 40-pixel
    // square.
    const int iv = (int)v, side = 4 * iv;
    // The image is clamped to the buffer and its byte count recomputed. For example, side 40 gives
    // 40 × 40 × 4 = 6400 bytes.
    sTestSfs.s32Width = sTestSfs.s32Height = std::min(side, kSquareImageSide);
    sTestSfs.u32DataBytes = (U32)(sTestSfs.s32Width * sTestSfs.s32Height * 4);
    double lakeW = 0, lakeS = 0, lakeE = 0, lakeN = 0;
    // The lake's south-west UTM corner is the raster's origin. The caller has already had this
    // call succeed.
    e->bGetLakeBoundaryinUTM(&lakeW, &lakeS, &lakeE, &lakeN);
    const int zone = e->s32GetUtmZone();
    const POINT origin{0, 0};
    // Raster rows count cells north of the lake's south edge. For example, lakeS = 1000, cell 5
    // and n = 1012 give row trunc(12 / 5) = 2.
    for (double n = trunc(S); n < N; n += cell) {
        const double row = trunc((n - lakeS) / cell);
        if (row < 0 || row >= SFS_RASTER_ROWS)
            continue; // outside the raster: nothing marked
        for (double east = trunc(W); east < E; east += cell) {
            double col = trunc((east - lakeW) / cell);
            // Positions west of the lake read column 0, while rows outside the raster are skipped.
            if (col < 0)
                col = 0;
            if (col >= SFS_RASTER_COLUMNS || !CFishSearch::bReadMatchPixel((int)col, (int)row))
                continue;
            double lat = 0, lon = 0;
            // Converted back to degrees in the engine's UTM zone, so that View can place the
            // point.
            ConvertUTMtoLatLonDouble(east, n, &lat, &lon, zone);
            POINT pt{};
            if (!view.Pixel(lat, lon, &pt))
                continue;
            // The anchor moves back by iv / 2, not side / 2. A square of side 4 · iv therefore
            // spans from iv / 2 before the cell's pixel to 3.5 · iv after it on each axis.
            pt.x -= iv / 2;
            pt.y -= iv / 2;
            // Squares that fit the buffer use the image blit; larger ones are filled directly.
            if (side <= kSquareImageSide)
                G_IMAGE32_vPutRotatedSfs(view.pBitmap, &sTestSfs, &pt, &origin, 0.0);
            else
                FillSquare(view.pBitmap, pt, side);
        }
    }
}

} // namespace

// Runs in this order: one-time square init, argument check, engine state, overlap test, scale,
// clip to the window, conversion to UTM, drawing, then storing the sequence number.
int T_Sfs_vRenderSfsOverlay(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, int ChartRelativeCenterXMM,
                            int ChartRelativeCenterYMM, int ChartLeftXMM, int ChartBottomYMM, int ChartRightXMM,
                            int ChartTopYMM, int* ps32SequenceNo)
{
    // The static once flag fills the square buffer exactly once, even across threads, and it runs
    // before the argument check.
    static std::once_flag bInitRedSquare;
    std::call_once(bInitRedSquare, InitRedSquare);
    // Null pointers or an empty bitmap return 0 and leave *ps32SequenceNo untouched.
    if (pNVI == nullptr || pBitmap == nullptr || ps32SequenceNo == nullptr || pBitmap->pixels_wide <= 0 ||
        pBitmap->pixels_high <= 0)
        return 0;

    CFishSearch* e = CFishSearch::instance();
    double lonW = 0, latS = 0, lonE = 0, latN = 0, utmW = 0, utmS = 0, utmE = 0, utmN = 0;
    // Both boundary getters fail until a search has finished, so nothing is drawn while a search
    // runs.
    if (!e->bGetLakeBoundary(&lonW, &latS, &lonE, &latN) || !e->bHasSearchResult() ||
        !e->bGetLakeBoundaryinUTM(&utmW, &utmS, &utmE, &utmN))
        return 0;

    const POSITION sw{latS, lonW}, ne{latN, lonE};
    POINT a{}, b{};
    // a is the lake's south-west corner in chart units and b its north-east corner.
    if (!NV_bSucceeded(nv_DegrToMeter(&sw, &a)) || !NV_bSucceeded(nv_DegrToMeter(&ne, &b)))
        return 0;
    // The lake is rejected only when both corners lie beyond the same edge of the window. A lake
    // that spans the whole window passes.
    if ((a.x < ChartLeftXMM && b.x < ChartLeftXMM) || (a.x > ChartRightXMM && b.x > ChartRightXMM) ||
        (a.y < ChartBottomYMM && b.y < ChartBottomYMM) || (a.y > ChartTopYMM && b.y > ChartTopYMM))
        return 0;

    // Chart units per pixel. For example, a window 8000 units wide over 800 pixels gives 10. fabs
    // keeps the value positive if the edges are swapped.
    const double dUnitsX = fabs((double)ChartRightXMM - ChartLeftXMM) / pBitmap->pixels_wide;
    const double dUnitsY = fabs((double)ChartTopYMM - ChartBottomYMM) / pBitmap->pixels_high;

    // Clamps v into lo..hi.
    auto clip = [](S32 v, int lo, int hi) { return std::min(std::max(v, (S32)lo), (S32)hi); };
    // The lake box is clipped to the window, turned back into degrees and then into UTM, which
    // gives the W, S, E, N that the drawers walk.
    const POINT lo{clip(a.x, ChartLeftXMM, ChartRightXMM), clip(a.y, ChartBottomYMM, ChartTopYMM)};
    const POINT hi{clip(b.x, ChartLeftXMM, ChartRightXMM), clip(b.y, ChartBottomYMM, ChartTopYMM)};
    POSITION plo{}, phi{};
    nv_MeterToDegr(&lo, &plo);
    nv_MeterToDegr(&hi, &phi);
    double W = 0, S = 0, E = 0, N = 0;
    e->vGetUtmPosition(plo.lat, plo.lon, &W, &S);
    e->vGetUtmPosition(phi.lat, phi.lon, &E, &N);

    const View view{pNVI, pBitmap, ChartRelativeCenterXMM, ChartRelativeCenterYMM};
    // A zero scale or cell size skips drawing but still returns 1 with the sequence number stored.
    if (dUnitsX > 0 && dUnitsY > 0 && e->s32GetCellSize() > 0) {
        if (pNVI->nChartScale > 12)
            DrawIcons(e, view, W, S, E, N, dUnitsX, dUnitsY);
        else
            DrawSquares(e, view, W, S, E, N, dUnitsX, dUnitsY);
    }
    *ps32SequenceNo = e->s32GetSequenceNo();
    // A successful return tells the caller that this sequence number's result has been drawn.
    return 1;
}

// Dereferences all three points without checks, so they must be non-null. The overlay's result is
// dropped.
void T_Sfs_vRenderOverlayInBox(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, const POINT* pptCenterMM,
                               const POINT* pptLowerLeftMM, const POINT* pptUpperRightMM, S32* ps32SequenceNo)
{
    T_Sfs_vRenderSfsOverlay(pNVI, pBitmap, pptCenterMM->x, pptCenterMM->y, pptLowerLeftMM->x, pptLowerLeftMM->y,
                            pptUpperRightMM->x, pptUpperRightMM->y, ps32SequenceNo);
}

// Wraps the engine's 32-bit preview buffer in an IMAGE32 and draws it without copying.
void Sfs_vRenderPreview(BITMAP* pBitmap, POINT pt)
{
    int w = 0, h = 0;
    unsigned char* data = nullptr;
    CFishSearch::instance()->bGetPreViewIcon(&w, &h, &data);
    // A zero size or null buffer draws nothing.
    if (w <= 0 || h <= 0 || data == nullptr)
        return;
    const IMAGE32 image{data, &transparent_color, w, h, ICON_PNG_IMAGE32, (U32)(w * h * 4)};
    // For example, w = 100 and h = 60 shift the corner by 25 and 45. If either side exceeds 150,
    // there is no shift on either axis.
    if (w <= 150 && h <= 150) {
        pt.x += (150 - w) / 2;
        pt.y += (150 - h) / 2;
    }
    G_IMAGE32_vPut(pBitmap, &image, &pt);
}
