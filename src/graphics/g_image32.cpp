/*
 * Draws 32-bit RGBA pictures into the 16-bit RGB565 bitmap. Entries are 4 bytes each, in rows from
 * the bottom; an entry with first byte 0x5A and alpha 0 is a run that repeats the previous pixel.
 * image32_vWalk decodes this and feeds every filled position to a callback, which blends in one of
 * two ways. Blending A uses clip-checked logical access and divides by 255; blending B writes
 * straight into the physical buffer and shifts by 8. Around the walk sit whole, half, partial,
 * sector and half-plane drawing, cached span lists, and bilinear rotation.
 */
#include "graphics/g_image32.h"

#include "graphics/g_pixel.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

struct Rgba {
    // Field order matches the entry's byte order.
    U8 r, g, b, a;
};

// Entries a data block holds; trusted data has no limit.
U64 image32_nEntries(U32 u32Bytes)
{
    return u32Bytes == 0 ? UINT64_MAX : u32Bytes / 4;
}

bool image32_bEscape(const U8* e)
{
    // A fully transparent entry whose red byte is 0x5A is therefore read as a run, not as a pixel.
    return e[0] == 0x5A && e[3] == 0;
}

// Walks the entries of a w by h picture (rows from the bottom) and calls
// f(x, row, pixel) for every position a pixel or a run fills.
// inWindow(x, row) false: the position takes one entry, whatever it is.
template <typename F, typename W>
void image32_vWalk(const U8* data, U64 nEntries, S64 w, S64 h, W inWindow, F f)
{
    // The run colour starts as opaque black and carries over from one row to the next.
    Rgba prev = {0, 0, 0, 255};
    U64 idx = 0;
    for (S64 row = 0; row < h; row++) {
        S64 x = 0;
        while (x < w) {
            if (idx >= nEntries)
                return;
            const U8* e = data + 4 * idx++;
            if (!inWindow(x, row)) {
                // Outside the window an escape counts as one position and its run is not expanded,
                // while a plain entry still updates the run colour.
                if (!image32_bEscape(e))
                    prev = {e[0], e[1], e[2], e[3]};
                x++;
                continue;
            }
            if (image32_bEscape(e)) {
                // The run length is in bytes 1 and 2, low byte first, so bytes 3, 1 give 259. The
                // run stops at the row's end, and positions in it that fall outside the window are
                // skipped but still consumed.
                S64 n = e[1] + 256 * e[2];
                for (S64 k = 0; k < n && x < w; k++, x++)
                    if (inWindow(x, row))
                        f(x, row, prev);
                continue;
            }
            prev = {e[0], e[1], e[2], e[3]};
            f(x, row, prev);
            x++;
        }
    }
}

auto image32_AllPositions = [](S64, S64) { return true; };

COLOR image32_colorConvert(const Rgba& p)
{
    // Keeps the top 5, 6 and 5 bits: (255, 128, 0) becomes 31, 32, 0, which packs to 0xFC00.
    return (COLOR)(((p.r >> 3) << 11) | ((p.g >> 2) << 5) | (p.b >> 3));
}

// Blending A of one pixel over o: divide by 255.
COLOR image32_colBlendA(const Rgba& p, COLOR o)
{
    U32 a = p.a, na = 255 - a;
    // Weights a and 255 - a in 565 units: white's red 31 at alpha 128 over black gives 128 * 31 /
    // 255 = 15.
    U32 r = (a * (p.r >> 3) + na * (o >> 11)) / 255;
    U32 g = (a * (p.g >> 2) + na * ((o >> 5) & 0x3F)) / 255;
    U32 b = (a * (p.b >> 3) + na * (o & 0x1F)) / 255;
    return (COLOR)((r << 11) | (g << 5) | b);
}

// Blending A: destination read only inside the clip rectangle.
void image32_vPutA(BITMAP* d, S64 x, S64 y, const Rgba& p)
{
    if (p.a == 0 || x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX)
        return;
    if (p.a == 255) {
        // Opaque pixels go to G_PIXEL_vPut without reading the destination.
        G_PIXEL_vPut(d, (PIXEL)x, (PIXEL)y, image32_colorConvert(p));
        return;
    }
    // The destination is read only after the clip test, so a partly transparent pixel outside the
    // clip draws nothing.
    if (!G_PIXEL_bInClip(d, (PIXEL)x, (PIXEL)y))
        return;
    COLOR* q = G_BITMAP_pcolLogical(d, (PIXEL)x, (PIXEL)y);
    *q = image32_colBlendA(p, *q);
}

// Blending B: shift by 8, written straight into the buffer; pixels outside it are skipped.
void image32_vPutB(BITMAP* d, S64 x, S64 y, const Rgba& p)
{
    if (p.a == 0)
        return;
    // Logical y counts up from the bottom of the full screen, while the physical row counts down
    // from its top.
    S64 row = (S64)d->pixels_high_full_screen - y - 1;
    if (x < 0 || x >= (S64)d->__u32PixelWidthOfBuffer || row < 0 || row >= (S64)d->__u32PixelHeightOfBuffer)
        return;
    COLOR* q = G_BITMAP_pcolPhysical(d, (PIXEL)x, (PIXEL)row);
    if (p.a == 255) {
        *q = image32_colorConvert(p);
        return;
    }
    U32 a = p.a, na = 255 - a;
    // Dividing by 256 instead of 255 can land one lower than blending A: red 31 over red 31 at
    // alpha 250 gives 30 here and 31 there.
    U32 r = (a * (p.r >> 3) + na * (*q >> 11)) >> 8;
    U32 g = (a * (p.g >> 2) + na * ((*q >> 5) & 0x3F)) >> 8;
    U32 b = (a * (p.b >> 3) + na * (*q & 0x1F)) >> 8;
    *q = (COLOR)((r << 11) | (g << 5) | b);
}

bool image32_bWhollyInside(const BITMAP* d, const IMAGE32* im, const POINT* ll)
{
    // Clip edges are inclusive, and an empty picture never counts as inside.
    return im->s32Width > 0 && im->s32Height > 0 && ll->x >= d->s32ClipLeft && ll->y >= d->s32ClipBottom &&
           (S64)ll->x + im->s32Width - 1 <= d->s32ClipRight && (S64)ll->y + im->s32Height - 1 <= d->s32ClipTop;
}

// Blending A where every position is inside the clip rectangle: the same
// pixels without a clip test or a call per pixel.
void image32_vPutAInside(BITMAP* d, S64 x, S64 y, const Rgba& p)
{
    if (p.a == 0)
        return;
    // Callers make sure the clip test would pass, so the logical pointer is used directly.
    COLOR* q = G_BITMAP_pcolLogical(d, (PIXEL)x, (PIXEL)y);
    if (p.a == 255) {
        *q = image32_colorConvert(p);
        return;
    }
    *q = image32_colBlendA(p, *q);
}

void image32_vPutCorner(BITMAP* d, const U8* data, U32 bytes, S64 w, S64 h, const POINT* ll)
{
    if (data == nullptr || w <= 0 || h <= 0)
        return;
    // Thousands of waypoint symbols a frame lie wholly inside the pane.
    if (ll->x >= d->s32ClipLeft && ll->y >= d->s32ClipBottom && (S64)ll->x + w - 1 <= d->s32ClipRight &&
        (S64)ll->y + h - 1 <= d->s32ClipTop) {
        image32_vWalk(data, image32_nEntries(bytes), w, h, image32_AllPositions, [&](S64 x, S64 r, const Rgba& p) {
            image32_vPutAInside(d, (S64)ll->x + x, (S64)ll->y + r, p);
        });
        return;
    }
    // Otherwise each pixel is clip-tested on its own through blending A.
    image32_vWalk(data, image32_nEntries(bytes), w, h, image32_AllPositions,
                  [&](S64 x, S64 r, const Rgba& p) { image32_vPutA(d, (S64)ll->x + x, (S64)ll->y + r, p); });
}

// Sector of G_IMAGE32_vPutCondition, kept between the set-up and the pixel tests.
float s_fSectorStart;
// These hold the sector angles, normalised to 0 to 360, and the radius. G_IMAGE32_vPutCondition
// sets them before its walk, and G_IMAGE32_Valid reads whatever was stored last.
float s_fSectorEnd;
U32 s_u32SectorRadius;

// Bilinear rotation shared by both variants; bOld selects the screen-limited box and its blend.
void image32_vRotate(BITMAP* d, const U8* data, U32 bytes, S64 W, S64 H, const POINT* A, const POINT* C,
                     double theta, bool bOld)
{
    // Nonfinite angles and empty pictures draw nothing. theta is in radians.
    if (data == nullptr || W <= 0 || H <= 0 || !std::isfinite(theta))
        return;
    U64 nEntries = image32_nEntries(bytes);
    double s = std::sin(theta), c = std::cos(theta);
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    const double cornersX[4] = {0, (double)W, 0, (double)W}, cornersY[4] = {0, 0, (double)H, (double)H};
    for (int i = 0; i < 4; i++) {
        double px = cornersX[i] - C->x, py = cornersY[i] - C->y;
        // Forward map: a picture point, taken relative to the centre C, is turned by theta and
        // placed at the anchor A. The four corners give the destination box.
        double mx = A->x + c * px - s * py, my = A->y + s * px + c * py;
        minX = std::min(minX, mx);
        maxX = std::max(maxX, mx);
        minY = std::min(minY, my);
        maxY = std::max(maxY, my);
    }
    S64 limW = bOld ? SCREEN_WIDTH : d->pixels_wide, limH = bOld ? SCREEN_HEIGHT : d->pixels_high;
    auto lim = [](double v, S64 hi) { return (S64)std::clamp(v, 0.0, (double)hi); };
    // The box is widened by 1 before and 2 after for the bilinear fringe, then held to 0 to the
    // limit. The limit is the screen size for the old variant and the bitmap size otherwise.
    S64 x0 = lim(std::trunc(minX) - 1, limW), x1 = lim(std::trunc(maxX) + 2, limW);
    S64 y0 = lim(std::trunc(minY) - 1, limH), y1 = lim(std::trunc(maxY) + 2, limH);
    S64 Sf = std::clamp<S64>((S64)(s * 65536), -65536, 65536);
    S64 Cf = std::clamp<S64>((S64)(c * 65536), -65536, 65536);
    for (S64 y = y0; y < y1; y++) {
        for (S64 x = x0; x < x1; x++) {
            // Inverse map in 16.16 fixed point, from a destination pixel back into the picture: X
            // = C.x + c(x - A.x) + s(y - A.y).
            S64 X = (S64)C->x * 65536 + Cf * (x - A->x) + Sf * (y - A->y);
            S64 Y = (S64)C->y * 65536 - Sf * (x - A->x) + Cf * (y - A->y);
            // Positions more than one pixel outside the picture cannot reach any sample, so they
            // are skipped.
            if (X < -0xFFFF || X > 0x7FFF0000 || X > W * 65536 + 0xFFFF || Y < -0xFFFF || Y > H * 65536 + 0xFFFF)
                continue;
            S64 xi[2], yj[2], wx[2], wy[2];
            xi[0] = X >> 16;
            xi[1] = xi[0] + 1;
            yj[0] = Y >> 16;
            yj[1] = yj[0] + 1;
            // Weights are in 1/256 units: X at 2.25 pixels gives columns 2 and 3 with weights 192
            // and 64.
            wx[0] = ((xi[0] + 1) * 65536 - X) >> 8;
            wx[1] = 256 - wx[0];
            wy[0] = ((yj[0] + 1) * 65536 - Y) >> 8;
            wy[1] = 256 - wy[0];
            U64 aSum = 0, rSum = 0, gSum = 0, bSum = 0;
            for (int j = 0; j < 2; j++) {
                for (int i = 0; i < 2; i++) {
                    // Neighbours outside the picture, past the data limit, or fully transparent
                    // add nothing.
                    if (xi[i] < 0 || xi[i] >= W || yj[j] < 0 || yj[j] >= H)
                        continue;
                    U64 idx = (U64)(yj[j] * W + xi[i]);
                    if (idx >= nEntries)
                        continue;
                    const U8* e = data + 4 * idx;
                    if (e[3] == 0)
                        continue;
                    // The weight product is up to 65536 times alpha, so aSum reaches at most
                    // 0xFF0000 at full cover.
                    U64 wa = (U64)(wx[i] * wy[j]) * e[3];
                    aSum += wa;
                    rSum += wa * e[0];
                    gSum += wa * e[1];
                    bSum += wa * e[2];
                }
            }
            // Cover of 1/255 or less is dropped.
            if (aSum <= 0x10000)
                continue;
            PIXEL px = (PIXEL)x, py = (PIXEL)y;
            U64 dr = 0, dg = 0, db = 0;
            // Outside the clip the background is taken as black.
            if (G_PIXEL_bInClip(d, px, py)) {
                COLOR old = *G_BITMAP_pcolLogical(d, px, py);
                dr = old >> 11;
                dg = (old >> 5) & 0x3F;
                db = old & 0x1F;
            }
            U64 r, g, b;
            if (!bOld) {
                // Near full cover the colour comes from the weighted sum alone. rSum >> 27 shifts
                // the 8-bit average down to 5 bits, so white gives 31.
                if (aSum > 0xFDFFFF) {
                    r = rSum >> 27;
                    g = gSum >> 26;
                    b = bSum >> 27;
                } else {
                    // k is the uncovered share out of 2^24, which weights the old destination
                    // colour.
                    U64 k = 0x1000000 - aSum;
                    r = (rSum / 8 + dr * k) >> 24;
                    g = (gSum / 4 + dg * k) >> 24;
                    b = (bSum / 8 + db * k) >> 24;
                }
            } else {
                // The old variant divides by 0xFF0000, full cover, and drops the background once
                // cover reaches 0xFE0000.
                U64 k = aSum < 0xFE0000 ? 0x1000000 - aSum : 0;
                r = (rSum / 8 + dr * k) / 0xFF0000;
                g = (gSum / 4 + dg * k) / 0xFF0000;
                b = (bSum / 8 + db * k) / 0xFF0000;
            }
            // Channels are capped at 31, 63 and 31 before packing.
            r = std::min<U64>(r, 31);
            g = std::min<U64>(g, 63);
            b = std::min<U64>(b, 31);
            G_PIXEL_vPut(d, px, py, (COLOR)((r << 11) | (g << 5) | b));
        }
    }
}

} // namespace

void G_IMAGE32_vPutOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptLowerLeft)
{
    if (pImage32 == nullptr)
        return;
    // The ICON fields map across: pBitmap as data, nWidth and nHeight as the size, drawn with
    // blending A.
    image32_vPutCorner(pDest, static_cast<const U8*>(pImage32->pBitmap), pImage32->u32DataBytes, pImage32->nWidth,
                       pImage32->nHeight, pptLowerLeft);
}

// Pixels of one row next to each other, all opaque (copied) or all to blend.
struct G_IMAGE32_RUNS {
    // A span's position is relative to the icon's lower-left. first indexes colours for opaque
    // spans and blends for the others.
    struct Span {
        S32 x, row;
        U32 n, first; // pixel count; first index in colours or blends
        bool opaque;
    };
    // The icon's data pointer, size and dimensions at build time, checked against the icon again
    // before each use.
    const void* data;
    U32 bytes;
    S32 w, h;
    std::vector<Span> spans;
    std::vector<COLOR> colours;
    std::vector<Rgba> blends;
};

G_IMAGE32_RUNS* G_IMAGE32_pMakeRuns(const ICON* pImage32)
{
    if (pImage32 == nullptr || pImage32->eCompression != ICON_PNG_IMAGE32 || pImage32->pBitmap == nullptr ||
        pImage32->nWidth <= 0 || pImage32->nHeight <= 0)
        return nullptr;
    // The caller owns the result and frees it with G_IMAGE32_vFreeRuns. nullptr comes back for an
    // unusable icon or a failed allocation.
    G_IMAGE32_RUNS* r = new (std::nothrow) G_IMAGE32_RUNS;
    if (r == nullptr)
        return nullptr;
    r->data = pImage32->pBitmap;
    r->bytes = pImage32->u32DataBytes;
    r->w = pImage32->nWidth;
    r->h = pImage32->nHeight;
    // The walk that draws the icon, recorded: each position comes once.
    image32_vWalk(static_cast<const U8*>(r->data), image32_nEntries(r->bytes), r->w, r->h, image32_AllPositions,
                  [&](S64 x, S64 row, const Rgba& p) {
                      if (p.a == 0)
                          return;
                      const bool opaque = p.a == 255;
                      G_IMAGE32_RUNS::Span* last = r->spans.empty() ? nullptr : &r->spans.back();
                      // A new span starts when opacity or row changes, or when a transparent pixel
                      // leaves a gap. For example, opaque, opaque, half, clear, opaque in one row
                      // make three spans.
                      if (last == nullptr || last->opaque != opaque || last->row != row || last->x + (S64)last->n != x)
                          last = &r->spans.emplace_back(G_IMAGE32_RUNS::Span{
                              (S32)x, (S32)row, 0, (U32)(opaque ? r->colours.size() : r->blends.size()), opaque});
                      last->n++;
                      if (opaque)
                          r->colours.push_back(image32_colorConvert(p));
                      else
                          r->blends.push_back(p);
                  });
    return r;
}

void G_IMAGE32_vFreeRuns(G_IMAGE32_RUNS* pRuns)
{
    delete pRuns;
}

void G_IMAGE32_vPutRuns(BITMAP* pDest, const ICON* pImage32, const G_IMAGE32_RUNS* pRuns, const POINT* pptLowerLeft)
{
    if (pImage32 == nullptr)
        return;
    const POINT* ll = pptLowerLeft;
    const S64 w = pImage32->nWidth, h = pImage32->nHeight;
    // Stale runs, a changed icon, or a picture not wholly inside the clip fall back to the
    // per-pixel path.
    if (pRuns == nullptr || pRuns->data != pImage32->pBitmap || pRuns->bytes != pImage32->u32DataBytes ||
        pRuns->w != w || pRuns->h != h || pImage32->eCompression != ICON_PNG_IMAGE32 || ll == nullptr ||
        !(ll->x >= pDest->s32ClipLeft && ll->y >= pDest->s32ClipBottom && (S64)ll->x + w - 1 <= pDest->s32ClipRight &&
          (S64)ll->y + h - 1 <= pDest->s32ClipTop)) {
        G_IMAGE32_vPutOld(pDest, pImage32, pptLowerLeft);
        return;
    }
    for (const G_IMAGE32_RUNS::Span& s : pRuns->spans) {
        COLOR* q = G_BITMAP_pcolLogical(pDest, (PIXEL)(ll->x + s.x), (PIXEL)(ll->y + s.row));
        if (s.opaque) {
            // Opaque spans are copied straight into consecutive pixels of the row.
            std::copy_n(pRuns->colours.data() + s.first, s.n, q);
            continue;
        }
        for (U32 k = 0; k < s.n; k++, q++)
            *q = image32_colBlendA(pRuns->blends[s.first + k], *q);
    }
}

void G_IMAGE32_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft)
{
    // Drawn with blending B, and only when wholly inside the clip; otherwise nothing is drawn.
    if (pImage32 == nullptr || pImage32->data == nullptr || !image32_bWhollyInside(pDest, pImage32, pptLowerLeft))
        return;
    image32_vWalk(pImage32->data, image32_nEntries(pImage32->u32DataBytes), pImage32->s32Width, pImage32->s32Height,
                  image32_AllPositions, [&](S64 x, S64 r, const Rgba& p) {
                      image32_vPutB(pDest, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + r, p);
                  });
}

void G_IMAGE32_vPutBitmap(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft)
{
    // Behaves the same as G_IMAGE32_vPut.
    G_IMAGE32_vPut(pDest, pImage32, pptLowerLeft);
}

void G_IMAGE32_vPut_Half(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, U8 u8Top, U8 u8Left)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || !image32_bWhollyInside(pDest, pImage32, pptLowerLeft))
        return;
    // Rows are halved by the height and columns by the width; the middle belongs to both halves.
    S64 W = pImage32->s32Width, H = pImage32->s32Height;
    // u8Top 1 keeps rows 0 to H/2, 2 keeps rows from H/2 up, and any other value keeps all rows.
    // For H 9 that is rows 0 to 4 or rows 4 to 8. Columns follow u8Left the same way.
    S64 r0 = u8Top == 2 ? H / 2 : 0, r1 = u8Top == 1 ? H / 2 : H;
    S64 c0 = u8Left == 2 ? W / 2 : 0, c1 = u8Left == 1 ? W / 2 : W;
    auto inWindow = [&](S64 x, S64 r) { return r >= r0 && r <= r1 && x >= c0 && x <= c1; };
    // The walk still passes every entry, so runs stay in step outside the window.
    image32_vWalk(pImage32->data, image32_nEntries(pImage32->u32DataBytes), W, H, inWindow,
                  [&](S64 x, S64 r, const Rgba& p) {
                      image32_vPutB(pDest, (S64)pptLowerLeft->x + x, (S64)pptLowerLeft->y + r, p);
                  });
}

void G_IMAGE32_PART_vPutNew(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, float fwidthPercent,
                            float fHightPercent)
{
    if (pImage32 == nullptr)
        return;
    float fw = std::isnan(fwidthPercent) ? 0.0f : std::clamp(fwidthPercent, 0.0f, 1.0f);
    float fh = std::isnan(fHightPercent) ? 0.0f : std::clamp(fHightPercent, 0.0f, 1.0f);
    // The fractions are clamped and truncated: 0.5 of 40 gives 20, and the walk then uses 20 as
    // its row length.
    S64 w = (S64)(fw * pImage32->s32Width), h = (S64)(fh * pImage32->s32Height);
    image32_vPutCorner(pDest, pImage32->data, pImage32->u32DataBytes, w, h, pptLowerLeft);
}

void G_IMAGE32_PART_vPut(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, const POINT* pptCenter,
                         U32 u32RotatedAngle)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0 || pImage32->s32Height <= 0)
        return;
    // Keeps the pixels on the left of the line through the centre heading at the angle.
    double a = (u32RotatedAngle % 360) * 0.017453292519943295;
    double s = std::sin(a), c = std::cos(a);
    image32_vWalk(pImage32->data, image32_nEntries(pImage32->u32DataBytes), pImage32->s32Width, pImage32->s32Height,
                  image32_AllPositions, [&](S64 x, S64 r, const Rgba& p) {
                      S64 px = (S64)pptLowerLeft->x + x, py = (S64)pptLowerLeft->y + r;
                      // At angle 0 this keeps pixels at or above the centre's row; at 90 it keeps
                      // those at or left of its column.
                      if (c * (double)(py - pptCenter->y) - s * (double)(px - pptCenter->x) >= 0.0)
                          image32_vPutA(pDest, px, py, p);
                  });
}

BOOLEAN G_IMAGE32_Valid(PIXEL nX, PIXEL nY, POINT* archor, S32 direction)
{
    // A direction below 0 mirrors the vertical offset.
    double dx = (double)nX - archor->x, dy = ((double)nY - archor->y) * (direction < 0 ? -1.0 : 1.0);
    double r = s_u32SectorRadius;
    if (dx * dx + dy * dy > r * r)
        return FALSE;
    double deg = std::atan2(dy, dx) * 57.29577951308232;
    if (deg < 0)
        deg += 360.0;
    // When start exceeds end the sector wraps through 0: 300 to 60 keeps 300 to 360 and 0 to 60.
    if (s_fSectorStart <= s_fSectorEnd)
        return deg >= s_fSectorStart && deg <= s_fSectorEnd;
    return deg >= s_fSectorStart || deg <= s_fSectorEnd;
}

void G_IMAGE32_vPutCondition(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptLowerLeft, U32 u32Radius,
                             float fStartAngle, float fEndAngle, POINT* archor, S32 direction)
{
    if (pImage32 == nullptr || pImage32->data == nullptr || pImage32->s32Width <= 0 || pImage32->s32Height <= 0 ||
        !std::isfinite(fStartAngle) || !std::isfinite(fEndAngle))
        return;
    // Angles are normalised to 0 to 360: -90 becomes 270 and 450 becomes 90.
    s_fSectorStart = std::fmod(std::fmod(fStartAngle, 360.0f) + 360.0f, 360.0f);
    s_fSectorEnd = std::fmod(std::fmod(fEndAngle, 360.0f) + 360.0f, 360.0f);
    s_u32SectorRadius = u32Radius;
    image32_vWalk(pImage32->data, image32_nEntries(pImage32->u32DataBytes), pImage32->s32Width, pImage32->s32Height,
                  image32_AllPositions, [&](S64 x, S64 r, const Rgba& p) {
                      S64 px = (S64)pptLowerLeft->x + x, py = (S64)pptLowerLeft->y + r;
                      // Only pixels whose screen position passes the sector test are blended.
                      if (G_IMAGE32_Valid((PIXEL)px, (PIXEL)py, archor, direction))
                          image32_vPutA(pDest, px, py, p);
                  });
}

void G_IMAGE32_vPutRotated(BITMAP* pDest, const IMAGE32* pImage32, const POINT* pptAnchor,
                           const POINT* pptRotateCenter, double dRotateAngle)
{
    if (pImage32 == nullptr)
        return;
    // New variant: a bitmap-sized box and a divide by 2^24.
    image32_vRotate(pDest, pImage32->data, pImage32->u32DataBytes, pImage32->s32Width, pImage32->s32Height, pptAnchor,
                    pptRotateCenter, dRotateAngle, false);
}

void G_IMAGE32_vPutRotatedOld(BITMAP* pDest, const ICON* pImage32, const POINT* pptAnchor,
                              const POINT* pptRotateCenter, double dRotateAngle)
{
    if (pImage32 == nullptr)
        return;
    // 32-bit ICON drawn with the screen-sized box and the 0xFF0000 divide.
    image32_vRotate(pDest, static_cast<const U8*>(pImage32->pBitmap), pImage32->u32DataBytes, pImage32->nWidth,
                    pImage32->nHeight, pptAnchor, pptRotateCenter, dRotateAngle, true);
}
