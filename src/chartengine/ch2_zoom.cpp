// Zoom, views and coordinate conversion of one map.
#include "chartengine/ch2_zoom.h"

#include "chartengine/ch2_map.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

// GridIndex maps a range to an index from 0 to 19, one for each value listed here. The lookup is
// trunc(log2 |range|) + 3, with the exponent clamped to -3..16. For example, a range of 3 gives
// trunc(1.58) = 1, which is index 4 and a step of 1. A range of 0.05 clamps to -3, which is index
// 0 and a step of 0.1.
const double dglGridStepTable[CH2_GRID_STEPS] = {0.1, 0.1, 0.2, 0.5, 1,    2,    2,    5,    10,   20,
                                                 60,  60,  120, 300, 600, 1200, 1200, 2400, 2400, 2400};

namespace {

// A range at or below this, including zero and NaN, counts as no range in GridIndex and
// ch2_AutoRange.
constexpr double kEpsilon = 2.220446049250313e-16;

// Rounds through float, so stored results keep single precision even when the target field is a
// double.
double ToSingle(double v) { return (double)(float)v; }

S32 Sat32(S64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v; }

// Saturates instead of overflowing, so an oversized product such as fEle * width lands on
// INT32_MAX or INT32_MIN.
S32 Sat32(double v)
{
    // Only NaN compares unequal to itself, and NaN becomes 0.
    if (!(v == v))
        return 0;
    return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : (S32)v; // truncates
}

// (num +/- den / 2) / den, the half added when up is set and subtracted otherwise;
// den > 0. Truncating division: half away from zero.
S64 RoundDiv(S64 num, S64 den, bool up) { return (up ? num + den / 2 : num - den / 2) / den; }

// Every caller in this file passes a value widened from a 32-bit field.
S64 Abs64(S64 v) { return v < 0 ? -v : v; }

// 2^p as a single, for any p.
double Pow2(SINT p) { return ToSingle(std::ldexp(1.0, p < -2000 ? -2000 : p > 2000 ? 2000 : p)); }

// The overzoom and envelope scale are added in 64 bits so the sum cannot overflow. The lower of
// the sum and the header's iMaxScale wins: with iMaxOvz 2, envelope scale 5 and iMaxScale 6, the
// limit is 6.
SINT ZoomLimit(const MAPHEADER2& h)
{
    const S64 env = (S64)h.sEnvLim.iMaxOvz + h.sEnvLim.iMaxScale;
    return env < h.iMaxScale ? (SINT)env : h.iMaxScale;
}

// The upper limit is tested before zero. A caller receives the power-derived status but keeps
// whatever it already stored.
ERRORCODE ZoomStatus(const MAPHEADER2& h, SINT p)
{
    if (p > ZoomLimit(h))
        return CH2_STATUS_ZOOM_ABOVE_LIMIT;
    if (p < 0)
        return CH2_STATUS_ZOOM_BELOW_ZERO;
    return CH2_STATUS_SUCCESS;
}

// Map width in metres; across the 180th meridian both edges are taken into 0 .. world.
S64 MapWidth(const MAPHEADER2& h)
{
    S64 dx = (S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters;
    // A negative width means the right edge is numerically left of the left edge.
    if (dx < 0)
        dx = (S64)nv_AllAround(h.slRightInMercatorMeters) - nv_AllAround(h.slLeftInMercatorMeters);
    return dx;
}

// Both bounds are inclusive, so a pixel equal to the resolution still counts as inside.
bool InsideMap(const MAPHEADER2& h, S64 x, S64 y)
{
    return x >= 0 && x <= h.slResolutionX && y >= 0 && y <= h.slResolutionY;
}

// Shift counts of the pixel helpers: the low 8 bits of iScaling.
UINT ShiftCount(SINT scaling) { return (UINT)scaling & 0xFFu; }

// Index into dglGridStepTable for a range in nautical miles.
SINT GridIndex(double range)
{
    const double a = std::fabs(range);
    // Written as !(a > eps) so that NaN also takes index 0.
    if (!(a > kEpsilon))
        return 0;
    double i = std::trunc(std::log2(a)); // a > 0: log2 is finite or +inf
    i = i < -3 ? -3 : i > 16 ? 16 : i;
    return (SINT)i + 3;
}

// Course and rhumb distance between two metre points.
ERRORCODE Distance(const POINT& a, const POINT& b, double* pDistance)
{
    *pDistance = 0;
    // nv_CalcDistance needs the rhumb course, so the course is taken from the metre points before
    // they are turned into degrees. The first failing step returns, and *pDistance then stays 0.
    double course = 0;
    ERRORCODE e = nv_RouteAngle(&a, &b, &course);
    if (CH2_bIsError(e))
        return e;
    POSITION pa{}, pb{};
    e = nv_MeterToDegr(&a, &pa);
    if (CH2_bIsError(e))
        return e;
    e = nv_MeterToDegr(&b, &pb);
    if (CH2_bIsError(e))
        return e;
    return nv_CalcDistance(&pa, &pb, course, pDistance);
}

} // namespace

// A requested power below iMaxScale is kept, and the view size is 2^power times the screen size.
// For example, power 2 and width 800 give 3200, and power -1 gives 400. At or above iMaxScale,
// both axes fall back to the default area. The zoom is stored before ZoomStatus judges the
// requested power, so an out-of-limit status still leaves a usable sMapZoom.
ERRORCODE ch2_CalcMapZoom(MAPCONTEXT2* m, SINT power, SINT width, SINT height)
{
    const MAPHEADER2& h = m->sMapHeader;
    if (width <= 0)
        width = CH2_DEFAULT_AREA;
    if (height <= 0)
        height = CH2_DEFAULT_AREA;
    // Fails before touching sMapZoom, so the previous zoom survives.
    if (h.slResolutionX < 1 || h.slResolutionY < 1 || !ch2_IsMapUsable(&h))
        return CH2_STATUS_NO_PIXEL_SIZE;
    MAPZOOM2& z = m->sMapZoom;
    if (power < h.iMaxScale) {
        z.iScaling = power;
        z.fEle = Pow2(power);
        z.slGCSizeX = Sat32(z.fEle * width);
        z.slGCSizeY = Sat32(z.fEle * height);
    } else {
        z.iScaling = h.iMaxScale;
        z.fEle = Pow2(h.iMaxScale);
        z.slGCSizeX = z.slGCSizeY = Sat32(z.fEle * CH2_DEFAULT_AREA);
    }
    z.fMmPixX = ToSingle((double)MapWidth(h) / h.slResolutionX);
    z.fMmPixY = ToSingle(((double)h.slTopInMercatorMeters - h.slBottomInMercatorMeters) / h.slResolutionY);
    const SINT ovz = h.sEnvLim.iMaxOvz;
    // The shift is kept to 0..22 so that 256 << ovz fits in 32 bits. For example, ovz 3 gives
    // 2048, and anything outside the range gives 0.
    z.slMsize = ovz >= 0 && ovz <= 22 ? 256 << ovz : 0;
    z.fCve = ToSingle(h.slLeftInMercatorMeters * CH2_DEG_PER_METRE);
    z.fCvf = ToSingle(z.fMmPixX * CH2_DEG_PER_METRE);
    z.fCvd = ToSingle(h.slRightInMercatorMeters * CH2_DEG_PER_METRE);
    return ZoomStatus(h, power);
}

// Reads the sMapZoom set by ch2_CalcMapZoom or ch2_SetScreenSize, and fills all of sMapView:
// origin, middle, range, margin corners in pixels and metres, then the grid. The outside-map test
// on the centre comes last, so the view is fully written even when that status is returned.
ERRORCODE ch2_CalcMapView(MAPCONTEXT2* m, POINT* pCentre, SINT margin, BOOL* pCentred)
{
    const MAPHEADER2& h = m->sMapHeader;
    const MAPZOOM2& z = m->sMapZoom;
    MAPVIEW2& v = m->sMapView;
    *pCentred = FALSE;
    // At the coarsest scale the origin is pinned to 0,0, and *pCentred stays FALSE.
    if (h.iMaxScale == z.iScaling) {
        v.sPointScreenOrg = POINT{0, 0};
    } else {
        // Centres the view on c, then clamps it into 0..res-size. For example, c 1000, size 3200
        // and res 4000 give o = -600, which clamps to 0 and marks the axis as moved. The upper
        // bound becomes 0 when the view is larger than the map.
        auto place = [](S64 c, S64 size, S64 res, bool* moved) {
            S64 o = c - size / 2;
            const S64 hi = res - size > 0 ? res - size : 0;
            *moved = o < 0 || o > hi;
            return o < 0 ? 0 : o > hi ? hi : o;
        };
        bool movedX = false, movedY = false;
        v.sPointScreenOrg.x = Sat32(place(pCentre->x, z.slGCSizeX, h.slResolutionX, &movedX));
        v.sPointScreenOrg.y = Sat32(place(pCentre->y, z.slGCSizeY, h.slResolutionY, &movedY));
        *pCentred = !movedX && !movedY;
    }
    const S64 ox = v.sPointScreenOrg.x, oy = v.sPointScreenOrg.y;
    v.sPointMiddle = POINT{Sat32(ox + z.slGCSizeX / 2), Sat32(oy + z.slGCSizeY / 2)};
    v.fRange = ToSingle(z.fEle * h.fMinField * CH2_NM_PER_FIELD_METRE);
    // The margin is given in screen pixels and is scaled by fEle into map pixels. For example, a
    // margin of 10 at fEle 4 insets each corner by 40.
    const S64 k = Sat32((double)margin * z.fEle);
    v.sPointLeftBottom = POINT{Sat32(ox + k), Sat32(oy + k)};
    v.sPointRightTop = POINT{Sat32(ox + z.slGCSizeX - k), Sat32(oy + z.slGCSizeY - k)};

    // Whatever CH2_bIsError counts as an error stops here, before the grid fields are written.
    ERRORCODE e = ch2_PixelToMeter(m, &v.sPointLeftBottom, &v.sLeftBottomInMM);
    if (CH2_bIsError(e))
        return e;
    e = ch2_PixelToMeter(m, &v.sPointRightTop, &v.sRightTopInMM);
    if (CH2_bIsError(e))
        return e;
    v.fGridStep = ToSingle(dglGridStepTable[GridIndex(v.fRange)]);

    // The grid reference point is 0 on an axis the view straddles, and otherwise the midpoint of
    // the corner metres.
    const S64 y1 = v.sLeftBottomInMM.y, y2 = v.sRightTopInMM.y;
    const S64 x1 = v.sLeftBottomInMM.x, x2 = v.sRightTopInMM.x;
    POINT ref;
    ref.y = (y1 < 0) != (y2 < 0) ? 0 : (S32)((y1 + y2) / 2);
    if (x1 < 0 && x2 >= 0)
        ref.x = 0;
    else if (x1 >= 0 && x2 < 0)
        ref.x = NV_HALF_WORLD_MM - 1; // the view crosses the 180th meridian
    else
        ref.x = (S32)((x1 + x2) / 2);
    e = nv_MeterToDegr(&ref, &v.sGridMiddle);
    if (CH2_bIsError(e))
        return e;
    double klat = 0;
    nv_DistCorrection(v.sGridMiddle.lat, &klat);
    v.fGridKlat = klat;
    // Floors degrees times 60 to a multiple of the step. For example, lat 10.51 with step 2 gives
    // floor(315.3) * 2 = 630.
    v.sGridMiddle.lat = std::floor(v.sGridMiddle.lat * 60.0 / v.fGridStep) * v.fGridStep;
    v.sGridMiddle.lon = std::floor(v.sGridMiddle.lon * 60.0 / v.fGridStep) * v.fGridStep;

    if (!InsideMap(h, pCentre->x, pCentre->y))
        return CH2_STATUS_OUTSIDE_MAP;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_CalcChartView(MAPCONTEXT2* m)
{
    CHARTVIEW2& c = m->sChartView;
    const double range = m->sMapView.fRange;
    // No range (an unusable map's negative field, a cleared view): the finest
    // level. A fine map at a fine range would lie below the card's first zoom
    // level, where the zoom filter passes none of its objects: it is drawn and
    // searched as at that first level.
    if (range > 0 && std::isfinite(range)) {
        // The level is round(log2 range) + 3. A range of 4 gives level 5. A range of 0.1 gives
        // floor(-2.82) + 3 = 0.
        const double level = std::floor(std::log2(range) + 0.5) + 3;
        c.iZoomLevel = level > 0 ? Sat32(level) : 0;
    } else {
        c.iZoomLevel = 0;
    }
    const SINT ovz = m->sMapHeader.sEnvLim.iMaxOvz;
    // The card scaling is the map scaling less the overzoom. With scaling 1 and ovz 3 it is -2,
    // and negative values are decoded by ch2_OverzoomVector, which accepts -14..-1.
    c.iScaling = Sat32((S64)m->sMapZoom.iScaling - ovz);
    const UINT n = ovz < 0 ? 0 : ovz > 31 ? 31 : (UINT)ovz;
    // The origin and size move into card units by the overzoom shift. For example, an origin of
    // 4096 at ovz 3 becomes 512.
    c.ulViewOrigX = (UINT32)(m->sMapView.sPointScreenOrg.x >> n);
    c.ulViewOrigY = (UINT32)(m->sMapView.sPointScreenOrg.y >> n);
    c.ulViewSizeX = (UINT32)(m->sMapZoom.slGCSizeX >> n);
    c.ulViewSizeY = (UINT32)(m->sMapZoom.slGCSizeY >> n);
    return CH2_STATUS_SUCCESS;
}

// Unlike ch2_CalcMapZoom, any width or height below the default area is raised to it. The stored
// fEle is reused, and scaling and origin are left alone.
ERRORCODE ch2_SetScreenSize(MAPCONTEXT2* m, SINT width, SINT height)
{
    MAPZOOM2& z = m->sMapZoom;
    z.slGCSizeX = Sat32((double)(width > CH2_DEFAULT_AREA ? width : CH2_DEFAULT_AREA) * z.fEle);
    z.slGCSizeY = Sat32((double)(height > CH2_DEFAULT_AREA ? height : CH2_DEFAULT_AREA) * z.fEle);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_GetMapZoom(MAPCONTEXT2* m, MAPZOOM2* pZoom)
{
    *pZoom = m->sMapZoom;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SetMapZoom(MAPCONTEXT2* m, MAPZOOM2* pZoom)
{
    m->sMapZoom = *pZoom;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_GetMapView(MAPCONTEXT2* m, MAPVIEW2* pView)
{
    *pView = m->sMapView;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_SetMapView(MAPCONTEXT2* m, MAPVIEW2* pView)
{
    m->sMapView = *pView;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ClearMapZoom(MAPCONTEXT2* m)
{
    m->sMapZoom = MAPZOOM2{};
    // fEle 1.0 is 2^0, so sizes computed from a cleared zoom are scaled by one rather than zeroed.
    m->sMapZoom.fEle = 1.0;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ClearMapView(MAPCONTEXT2* m)
{
    m->sMapView = MAPVIEW2{};
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_ClearChartView(MAPCONTEXT2* m)
{
    m->sChartView = CHARTVIEW2{};
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_PixelToMeter(MAPCONTEXT2* m, POINT* pPixel, POINT* pMetres)
{
    const MAPHEADER2& h = m->sMapHeader;
    const S64 px = pPixel->x, py = pPixel->y;
    if (h.slResolutionX < 1 || h.slResolutionY < 1) {
        *pMetres = POINT{0, 0};
        return CH2_STATUS_NO_PIXEL_SIZE;
    }
    // Both axes are linear in the pixel, rounded half away from zero. For example, py 1 with a
    // height of 1501 metres over 1000 rows gives (1501 + 500) / 1000 = 2 metres above the bottom.
    const S64 y = h.slBottomInMercatorMeters +
                  RoundDiv(py * ((S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters), h.slResolutionY, py >= 0);
    S64 x = h.slLeftInMercatorMeters + RoundDiv(MapWidth(h) * px, h.slResolutionX, px >= 0);
    // Into -20,038,300 .. +20,038,300: once for points on the map, as often as needed
    // for points far off it.
    if (x >= NV_HALF_WORLD_MM + 1 || x < -NV_HALF_WORLD_MM) {
        x = (x + NV_HALF_WORLD_MM) % NV_WORLD_MM;
        if (x < 0)
            x += NV_WORLD_MM;
        x -= NV_HALF_WORLD_MM;
    }
    *pMetres = POINT{(S32)x, Sat32(y)};
    // The metres are written even for an off-map pixel, and only the status tells the caller.
    return InsideMap(h, px, py) ? CH2_STATUS_SUCCESS : CH2_STATUS_OUTSIDE_MAP;
}

ERRORCODE ch2_MeterToPixel(MAPCONTEXT2* m, POINT* pMetres, POINT* pPixel)
{
    const MAPHEADER2& h = m->sMapHeader;
    const S64 mx = pMetres->x, my = pMetres->y;
    // Out-of-range metres give pixel 0,0 with a Mercator status, and no rounding is attempted.
    if (Abs64(my) > NV_MAX_Y_MM) {
        *pPixel = POINT{0, 0};
        return CH2_STATUS_MERCATOR_Y;
    }
    if (Abs64(mx) > NV_HALF_WORLD_MM) {
        *pPixel = POINT{0, 0};
        return CH2_STATUS_MERCATOR_X;
    }
    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    const S64 width = MapWidth(h);
    if (height <= 0 || width <= 0 || h.slResolutionX < 1 || h.slResolutionY < 1) {
        *pPixel = POINT{0, 0};
        return CH2_STATUS_NO_PIXEL_SIZE;
    }
    const S64 dy = my - h.slBottomInMercatorMeters;
    const S64 py = RoundDiv(dy * h.slResolutionY, height, dy >= 0);
    S64 dx;
    if (h.slRightInMercatorMeters >= h.slLeftInMercatorMeters)
        dx = mx - h.slLeftInMercatorMeters;
    else
        dx = (S64)nv_AllAround((S32)mx) - nv_AllAround(h.slLeftInMercatorMeters);
    // For example, dx 1500, resolution 1000 and width 3000 give (1500000 + 1500) / 3000 = 500.
    const S64 px = RoundDiv(dx * h.slResolutionX, width, dx >= 0);
    *pPixel = POINT{Sat32(px), Sat32(py)};
    return InsideMap(h, px, py) ? CH2_STATUS_SUCCESS : CH2_STATUS_OUTSIDE_MAP;
}

// Turns an image pixel into a map pixel by shifting left by the scaling and adding the view
// origin. For example, scaling 2, image x 10 and origin 100 give 140. A negative scaling masks to
// at least 248, so the shifted part is 0 and the result is the origin.
ERRORCODE ch2_AbsolutePixels(MAPCONTEXT2* m, POINT* pImage, POINT* pMap)
{
    const UINT n = ShiftCount(m->sMapZoom.iScaling);
    const U32 sx = n >= 32 ? 0 : (U32)pImage->x << n;
    const U32 sy = n >= 32 ? 0 : (U32)pImage->y << n;
    // 32-bit wrap-around, as the card's coordinate arithmetic has it.
    *pMap = POINT{(S32)(sx + (U32)m->sMapView.sPointScreenOrg.x), (S32)(sy + (U32)m->sMapView.sPointScreenOrg.y)};
    return CH2_STATUS_SUCCESS;
}

// The reverse of ch2_AbsolutePixels: (140 - 100) >> 2 = 10. A negative scaling masks to 248 or
// more, which is clamped to 31.
ERRORCODE ch2_RelativePixels(MAPCONTEXT2* m, POINT* pMap, POINT* pImage)
{
    UINT n = ShiftCount(m->sMapZoom.iScaling);
    if (n > 31)
        n = 31;
    const S64 dx = (S64)pMap->x - m->sMapView.sPointScreenOrg.x;
    const S64 dy = (S64)pMap->y - m->sMapView.sPointScreenOrg.y;
    *pImage = POINT{Sat32(dx >> n), Sat32(dy >> n)};
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_DegrToPixel(MAPCONTEXT2* m, POSITION* pPos, POINT* pPixel)
{
    POINT metres{};
    const ERRORCODE e = nv_DegrToMeter(pPos, &metres);
    if (CH2_bIsError(e))
        return e;
    return ch2_MeterToPixel(m, &metres, pPixel);
}

ERRORCODE ch2_PixelToDegr(MAPCONTEXT2* m, POINT* pPixel, POSITION* pPos)
{
    POINT metres{};
    const ERRORCODE e = ch2_PixelToMeter(m, pPixel, &metres);
    if (CH2_bIsError(e))
        return e;
    return nv_MeterToDegr(&metres, pPos);
}

ERRORCODE ch2_GeographicToPixel(MAPCONTEXT2* m, SEXAGESIMAL_POSITION* pPos, POINT* pPixel)
{
    POINT metres{};
    const ERRORCODE e = nv_GeographicToMeters(&metres, pPos);
    if (CH2_bIsError(e))
        return e;
    return ch2_MeterToPixel(m, &metres, pPixel);
}

ERRORCODE ch2_PixelToGeographic(MAPCONTEXT2* m, POINT* pPixel, SEXAGESIMAL_POSITION* pPos)
{
    POINT metres{};
    const ERRORCODE e = ch2_PixelToMeter(m, pPixel, &metres);
    if (CH2_bIsError(e))
        return e;
    return nv_MetersToGeographic(&metres, pPos);
}

ERRORCODE ch2_LinearDistance(MAPCONTEXT2* m, POINT* pA, POINT* pB, BOOL bMetres, FLOAT* pDistance)
{
    *pDistance = 0;
    POINT a = *pA, b = *pB;
    if (!bMetres) {
        // The statuses are ignored, so a point off the map still contributes its wrapped metres.
        ch2_PixelToMeter(m, pA, &a); // off-map points still convert
        ch2_PixelToMeter(m, pB, &b);
    }
    return Distance(a, b, pDistance);
}

// The power is round(log2(range / field range)), so a ratio of 6 gives floor(2.58 + 0.5) = 3.
// *pPower is set even when ZoomStatus then reports it out of limit.
ERRORCODE ch2_CalcScale(MAPCONTEXT2* m, DOUBLE range, SINT* pPower)
{
    const MAPHEADER2& h = m->sMapHeader;
    const double ratio = range / (h.fMinField * CH2_NM_PER_FIELD_METRE);
    if (!(ratio > 0) || !std::isfinite(ratio)) {
        *pPower = 0;
        return CH2_STATUS_NO_PIXEL_SIZE; // no field, or no range to fit
    }
    const SINT p = Sat32(std::floor(std::log2(ratio) + 0.5));
    *pPower = p;
    return ZoomStatus(h, p);
}

ERRORCODE ch2_CalcRatio(DOUBLE value, SINT divisor, FLOAT* pOut)
{
    if (divisor == 0) {
        *pOut = 0;
        return CH2_STATUS_NO_PIXEL_SIZE;
    }
    *pOut = ToSingle(value / std::fabs((double)divisor));
    return CH2_STATUS_SUCCESS;
}

DOUBLE ch2_RoundGridStep(DOUBLE range) { return ToSingle(dglGridStepTable[GridIndex(range)]); }

// The rectangle with corners a and b is measured along one meridian leg and along both parallel
// legs, since rhumb distance along a parallel changes with latitude. The largest of the three sets
// the range.
ERRORCODE ch2_AutoRange(POINT a, POINT b, DOUBLE minimum, SINT size, FLOAT* pRange)
{
    *pRange = 0;
    if (size < 1)
        return CH2_STATUS_NO_PIXEL_SIZE;
    const POINT corner{a.x, b.y};
    const POINT other{b.x, a.y};
    double d1 = 0, d2 = 0, d3 = 0;
    ERRORCODE e = Distance(a, corner, &d1);
    if (CH2_bIsError(e))
        return e;
    e = Distance(corner, b, &d2);
    if (CH2_bIsError(e))
        return e;
    e = Distance(a, other, &d3);
    if (CH2_bIsError(e))
        return e;
    double d = d1 > d2 ? d1 : d2;
    d = d > d3 ? d : d3;
    if (!(d > kEpsilon)) {
        *pRange = minimum;
        return CH2_STATUS_EMPTY_EXTENT;
    }
    const double half = ToSingle(d / 2);
    // Close to the power of two at or above half. For example, d 10 gives half 5, ceil(2.32) = 3,
    // and r ≈ 8.
    double r = ToSingle(std::exp(std::ceil(std::log2(half)) * 0.69314718));
    if (r < minimum)
        r = minimum;
    // The limit is size / 512. With size 1024 the limit is 2, and 5 / 8 already passes. With size
    // 256 the limit is 0.5, so r doubles once to 16.
    const double limit = ToSingle(size * 0.001953125);
    // r >= half / 2 > 0 here, so a few doublings end it.
    for (int i = 0; i < 2100 && half / r > limit; i++)
        r *= 2;
    *pRange = r;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_RoundRange(DOUBLE x, FLOAT* pOut)
{
    if (!(x > 0) || !std::isfinite(x)) {
        *pOut = 0;
        return CH2_STATUS_BAD_STEP;
    }
    *pOut = ToSingle(std::exp(std::ceil(std::log2(x)) * 0.69314718));
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_RoundToMileFrac(DOUBLE x, DOUBLE step, FLOAT* pOut)
{
    if (!(step > 0)) {
        *pOut = 0;
        return CH2_STATUS_BAD_STEP;
    }
    *pOut = ToSingle(std::floor((x + step / 2) / step) * step);
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_IsPointInsideView(MAPCONTEXT2* m, POINT* p, SINT margin, BOOL* pInside)
{
    const MAPVIEW2& v = m->sMapView;
    *pInside = (S64)v.sPointLeftBottom.x + margin <= p->x && p->x <= (S64)v.sPointRightTop.x - margin &&
               (S64)v.sPointLeftBottom.y + margin <= p->y && p->y <= (S64)v.sPointRightTop.y - margin;
    return CH2_STATUS_SUCCESS;
}

ERRORCODE ch2_IsSegmentOutsideView(MAPCONTEXT2* m, POINT* p, POINT* q, SINT margin, BOOL* pOutside)
{
    const MAPVIEW2& v = m->sMapView;
    const S64 l = (S64)v.sPointLeftBottom.x + margin, r = (S64)v.sPointRightTop.x - margin;
    const S64 b = (S64)v.sPointLeftBottom.y + margin, t = (S64)v.sPointRightTop.y - margin;
    *pOutside = (p->x < l && q->x < l) || (p->x > r && q->x > r) || (p->y < b && q->y < b) || (p->y > t && q->y > t);
    return CH2_STATUS_SUCCESS;
}

// Clips the line y = offset + slope * x to the view rectangle. The first two edge hits go to
// pFirst and pSecond, and further hits are counted but dropped. A hit on a corner can be found on
// two edges. Both points stay 0,0 when nothing is hit.
ERRORCODE ch2_ViewIntersection(MAPCONTEXT2* m, DOUBLE slope, DOUBLE offset, POINT* pFirst, POINT* pSecond)
{
    const MAPVIEW2& v = m->sMapView;
    const double l = v.sPointLeftBottom.x, r = v.sPointRightTop.x;
    const double b = v.sPointLeftBottom.y, t = v.sPointRightTop.y;
    *pFirst = POINT{0, 0};
    *pSecond = POINT{0, 0};
    int found = 0;
    auto add = [&](double x, double y) {
        POINT* out = found == 0 ? pFirst : pSecond;
        if (found < 2)
            *out = POINT{Sat32(x), Sat32(y)};
        found++;
    };
    // Slopes of this magnitude or more skip the left and right edges.
    if (std::fabs(slope) < 5729.577893) {
        for (const double x : {l, r}) {
            const double y = offset + slope * x;
            if (b <= y && y <= t)
                add(x, y);
        }
    }
    // A zero slope skips the top and bottom edges, so the division below never divides by zero.
    if (slope != 0) {
        for (const double y : {b, t}) {
            const double x = (y - offset) / slope;
            if (l <= x && x <= r)
                add(x, y);
        }
    }
    return CH2_STATUS_SUCCESS;
}
