// Chart scale, orientation and settings.
#include "chart/t_chart_scale.h"

#include <math.h>

#include "chart/t_chart_layer.h"
#include "chart/t_chart_state.h"
#include "chartengine/ch2_layer.h"
#include "chartengine/ch2_map.h"
#include "chartengine/ch2_zoom.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_model.h"
#include "geo/u_convert.h"

namespace {

// Added to a negative x difference or map width in T_CHART_vConvertMMtoRelPixel, so a span that
// crosses the wrap point still comes out positive.
constexpr S32 kWorldMM = 40076600;
// Bad frames counted before the receiver error is shown. The count climbs from 0 to 8, so the
// ninth bad frame in a row is the one that shows it.
constexpr U8 s_cu8ErrorMax = 8;
// 0.6 knots in km/h: below this the live heading is too noisy to turn the chart by.
constexpr double kCourseUpMinKph = 2.1598230641613805;
// Scales the gap between the offset-on speed and the speed over ground in
// T_CHART_bGetVesselOffsetPixelDistance; the offset stays on while that gap is under 1.0 after
// scaling.
constexpr double kMpsToMph = 2.2369362920544025;

// The last three speed ranges, newest in [0], kept between calls to T_CHART_bCrossSpeedRange.
S32 s32LastSpeedRange[3];
// Set once a non-zero leg has been read and cleared only by the test reset. After that, course-up
// with no leg keeps the last track angle.
BOOLEAN s_bNavigationHappen;
// Last track angle used while navigating; it is returned unchanged whenever the track item can't
// be read.
S32 s_s32ChartOrientationAngle;
// Set once the first usable heading has been latched into s_fInstaneousHeading; only the test
// reset clears it.
BOOLEAN s_bInstaneousHeading;
float s_fInstaneousHeading;
GPS_STATE s_GPSState = GPS_STATE_NONE;
// Bad frames in a row. The missing-fix-item path and BadFrame share this counter, and a good fix
// sets it back to 0.
U8 s_u8ErrorCnt;

// Returns whether the item could be fetched at all, not whether its value is valid. pValid may be
// NULL when the caller doesn't need validity.
BOOLEAN FetchFloat(FOURCHARID id, float* pValue, BOOLEAN* pValid)
{
    BOOLEAN valid = FALSE;
    BOOLEAN ok = H_DATABASE_bFetchFloat(id, pValue, &valid, nullptr);
    if (pValid)
        *pValid = valid;
    return ok;
}

// Speed over ground in mph; 0 when unknown.
float SpeedMph(void)
{
    float sog = 0;
    BOOLEAN valid = FALSE;
    if (!FetchFloat(FCID_ISOG, &sog, &valid) || !valid)
        return 0;
    // Multiplying by 3.6 gives km/h for dGenericConvert, so the stored speed over ground is taken
    // as metres per second.
    return (float)dGenericConvert((double)sog * 3.6, U_KPH, U_MPH);
}

void PutU32(FOURCHARID id, U32 v, U32 prio) { H_DATABASE_bUpdateEverythingU32(id, v, prio, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutS32(FOURCHARID id, S32 v, U32 prio) { H_DATABASE_bUpdateEverythingS32(id, v, prio, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void PutBool(FOURCHARID id, BOOLEAN v, U32 prio) { H_DATABASE_bUpdateEverythingBoolean(id, v, prio, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }
// Takes v in the given unit and stores it converted to the database's internal depth unit.
void PutDepth(FOURCHARID id, double v, UNIT_TYPE unit, U32 prio)
{
    H_DATABASE_bUpdateEverythingFloat(id, (float)dConvertToInternal(v, D_DEPTH, unit), prio, D_DEPTH, nullptr,
                                      DB_NEVER_EXPIRES);
}

// Whole-degree difference folded to 0..180.
int AngleDiff(float a, float b)
{
    // Each angle is truncated to whole degrees before the difference is taken. Example: a = -10, b
    // = 10 gives -20, which becomes 340 and then 20.
    int d = ((int)a - (int)b) % 360;
    if (d < 0)
        d += 360;
    return d > 180 ? 360 - d : d;
}

// Does nothing when no navigation error hook is installed.
void ShowError(const ARRAY_OF_STRING_PTRS* pText)
{
    if (T_CHART_pServices()->nav.pfnSetNavUIError)
        T_CHART_pServices()->nav.pfnSetNavUIError(pText);
}

// One bad frame: count it, or show the error once the count is past the limit.
void BadFrame(GPS_STATE eErrorState, const ARRAY_OF_STRING_PTRS* pText)
{
    // Once the limit is reached, the count stays there, so every later bad frame shows the error
    // again and sets the state.
    if (s_u8ErrorCnt >= s_cu8ErrorMax) {
        ShowError(pText);
        s_GPSState = eErrorState;
        return;
    }
    // While the state is GPS_STATE_FIX the count goes back to 0 right away, so a fixed state never
    // reaches the limit through this path.
    s_u8ErrorCnt++;
    // A live fix only falls back to an error when the fix item itself goes.
    if (s_GPSState == GPS_STATE_FIX)
        s_u8ErrorCnt = 0;
}

// Unsigned exponent of one axis of the auto range.
U32 AxisScale(U32 size, S32 a, S32 b)
{
    // The distance is taken in unsigned arithmetic so opposite-signed coordinates can't overflow.
    // Equal points count as 1 so the division stays defined.
    U32 dist = (U32)(a > b ? (U32)a - (U32)b : (U32)b - (U32)a);
    if (dist == 0)
        dist = 1;
    // q = size·2^20 / dist, and the result is 32 − floor(log2 q). Example: size 800 and dist
    // 100000 give q = 8388, floor(log2) = 13, result 19. A wider distance gives a larger exponent.
    U32 q = (U32)(((U64)size << 20) / dist);
    if (q <= 1)
        return 32;
    U32 lg = 31 - (U32)__builtin_clz(q);
    return 32 - lg;
}

// Rounds to nearest by adding half of the divisor before the shift. Example: v = 5, iScaling = 1
// gives (5 + 1) >> 1 = 3. A non-positive shift only truncates to S32, and a shift above 62 gives
// 0.
S32 RoundShift(S64 v, SINT iScaling)
{
    if (iScaling <= 0)
        return (S32)v;
    if (iScaling > 62)
        return 0;
    return (S32)((v + ((S64)1 << (iScaling - 1))) >> iScaling);
}

} // namespace

// Tests reset the module through tests/chart/t_chart_scale_support.h.
void T_CHART_SCALE_vResetForTest(void)
{
    s32LastSpeedRange[0] = s32LastSpeedRange[1] = s32LastSpeedRange[2] = 0;
    s_bNavigationHappen = FALSE;
    s_s32ChartOrientationAngle = 0;
    s_bInstaneousHeading = FALSE;
    s_fInstaneousHeading = 0;
    s_GPSState = GPS_STATE_NONE;
    s_u8ErrorCnt = 0;
}

GPS_STATE T_CHART_eGetGPSState(void) { return s_GPSState; }

void T_CHART_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults)
{
    // Forced defaults are written at P_NORMAL, otherwise at P_DEFAULT_SETTING.
    const U32 prio = bForceFactoryDefaults ? P_NORMAL : P_DEFAULT_SETTING;
    const BOOLEAN dom = MODEL_bDomesticModel();
    const T_CHART_STATE* st = T_CHART_pState();

    PutU32(FCID_SCMB, 1, prio);
    PutBool(FCID_SCOE, FALSE, prio);
    PutBool(FCID_SCLG, FALSE, prio);
    PutBool(FCID_SCSS, TRUE, prio);
    PutU32(FCID_SCDL, 3, prio);
    // Domestic models get their depth defaults in feet (15 ft here), others in metres (5 m).
    PutDepth(FCID_SCSD, dom ? 15.0 : 5.0, dom ? U_FEET : U_METRES, prio);
    PutU32(FCID_SCOT, 0, prio);
    PutU32(FCID_SCON, 0, prio);
    PutU32(FCID_SCSN, 1, prio);
    PutDepth(FCID_SCHD, 0, U_METRES, prio);
    PutDepth(FCID_SCOD, 0, U_METRES, prio);
    PutDepth(FCID_SCRD, 0, U_METRES, prio);
    PutDepth(FCID_SCHR, dom ? 5.0 : 2.0, dom ? U_FEET : U_METRES, prio);
    PutDepth(FCID_SCOQ, dom ? 5.0 : 2.0, dom ? U_FEET : U_METRES, prio);
    PutDepth(FCID_SCRQ, dom ? 5.0 : 2.0, dom ? U_FEET : U_METRES, prio);
    PutDepth(FCID_SCHZ, 0, U_METRES, prio);
    PutDepth(FCID_SCOZ, 0, U_METRES, prio);
    PutDepth(FCID_SCRZ, 0, U_METRES, prio);
    PutDepth(FCID_SCLO, 0, U_METRES, prio);
    PutU32(FCID_SCCL, 1, prio);
    PutU32(FCID_SCOL, 1, prio);
    PutU32(FCID_SCRL, 1, prio);
    PutU32(FCID_SCDC, 4, prio);
    PutS32(FCID_SCOC, 4, prio);
    PutS32(FCID_SCRC, 4, prio);
    PutU32(FCID_IPCG, 0, prio);
    PutU32(FCID_CART, 0, prio);
    // The base and overlay layer defaults come from the shared chart state, not from constants.
    PutU32(FCID_CLMB, st->u32BaseLayerIndex, prio);
    PutS32(FCID_CLMO, st->s32OverlayLayerIndex, prio);
    PutU32(FCID_CALT, 0, prio);

    T_CHART_LAYER_vSetupDatabaseItems(bForceFactoryDefaults);
    PutU32(FCID_SCSL, 0, prio);
    // Always written at P_NORMAL, whatever bForceFactoryDefaults is.
    PutBool(FCID_CLMR, FALSE, P_NORMAL);
}

// Range bounds: below 6 gives 0, 6 to 20 gives 1, over 20 up to 49 gives 2, and above 49 gives 3.
// Example: 20.0 gives 1 and 20.1 gives 2.
S32 T_CHART_s32GetSpeedRange(float fSpeedOverGroundMPH)
{
    if (fSpeedOverGroundMPH < 6.0f)
        return 0;
    if (fSpeedOverGroundMPH <= 20.0f)
        return 1;
    if (fSpeedOverGroundMPH <= 49.0f)
        return 2;
    return 3;
}

S32 T_CHART_s32GetAutoZoomScale(void)
{
    // Indexed by speed range; range 0 maps to scale 0.
    static const S32 kScale[4] = {0, 13, 14, 15};
    return kScale[T_CHART_s32GetSpeedRange(SpeedMph())];
}

BOOLEAN T_CHART_bCrossSpeedRange(void)
{
    BOOLEAN bAutoZoom = FALSE, valid = FALSE;
    // Returns FALSE without touching the history when auto zoom can't be read or is off.
    if (!H_DATABASE_bFetchBoolean(FCID_SAZM, &bAutoZoom, &valid, nullptr) || bAutoZoom != TRUE)
        return FALSE;
    const S32 r = T_CHART_s32GetSpeedRange(SpeedMph());
    S32* h = s32LastSpeedRange;
    // Fires on the third reading in a row in a range one step from the oldest entry. Example: from
    // [0,0,0], three readings of 1 give [1,0,0], then [1,1,0], then TRUE. A jump of two ranges
    // never fires.
    if (r == h[0] && h[0] == h[1] && (h[2] == r + 1 || h[2] == r - 1)) {
        // Filling the history with r stops the next reading in the same range from firing again.
        h[0] = h[1] = h[2] = r;
        return TRUE;
    }
    h[2] = h[1];
    h[1] = h[0];
    h[0] = r;
    return FALSE;
}

S32 T_CHART_sGetAutoRangeScale(const POINT* pptBoatMM, const POINT* pptWaypoint, U32 xSize, U32 ySize)
{
    U32 sx = AxisScale(xSize, pptWaypoint->x, pptBoatMM->x);
    U32 sy = AxisScale(ySize, pptWaypoint->y, pptBoatMM->y);
    // The axis with the larger exponent decides, and it is clamped to 8..25. 8 to 9 map to 10, 10
    // to 18 gain one, and 19 to 25 pass through. Example: 13 gives 14, and both 18 and 19 give 19.
    U32 s = sx > sy ? sx : sy;
    if (s < 8)
        s = 8;
    if (s > 25)
        s = 25;
    if (s <= 9)
        return 10;
    if (s <= 18)
        return (S32)s + 1;
    return (S32)s;
}

S32 T_CHART_s32GetChartOrientationAngle(BOOLEAN bCursorActive)
{
    U32 orientation = 0;
    BOOLEAN valid = FALSE;
    const BOOLEAN bHaveOrientation = H_DATABASE_bFetchU32(FCID_SCOR, &orientation, &valid, nullptr);

    float f = 0;
    // With the cursor active, a readable cursor heading wins over every orientation setting. The
    // leg is not read then, so the navigation latch is not updated.
    if (bCursorActive && FetchFloat(FCID_ICHH, &f, nullptr))
        return (S32)lrintf(f);

    S32 leg = 0;
    // An unreadable leg counts as no leg.
    BOOLEAN legRead = H_DATABASE_bFetchS32(FCID_INIP, &leg, &valid, nullptr);
    if (!legRead)
        leg = 0;
    if (!s_bNavigationHappen && leg != 0)
        s_bNavigationHappen = TRUE;

    if (!bHaveOrientation)
        return 0;
    // Orientation 1 follows IHDC, then IHDG, then 0; any value other than 1 or 2 gives 0.
    if (orientation == 1) {
        if (FetchFloat(FCID_IHDC, &f, &valid) && valid)
            return (S32)lrintf(f);
        if (FetchFloat(FCID_IHDG, &f, &valid) && valid)
            return (S32)lrintf(f);
        return 0;
    }
    if (orientation != 2)
        return 0;

    if (leg != 0) {
        if (FetchFloat(FCID_ITRK, &f, nullptr))
            s_s32ChartOrientationAngle = (S32)lrintf(f);
        return s_s32ChartOrientationAngle;
    }
    if (s_bNavigationHappen)
        return s_s32ChartOrientationAngle;

    float hdg = 0;
    BOOLEAN hdgValid = FALSE;
    const BOOLEAN hdgRead = FetchFloat(FCID_IHDG, &hdg, &hdgValid);
    // Only the first heading read with validity and at least 0.05° away from 0 is latched, with
    // IHDC preferred when it can be read. Later headings don't change the latch.
    if (!s_bInstaneousHeading && hdgRead && hdgValid && (hdg <= -0.05f || hdg >= 0.05f)) {
        float hdc = 0;
        s_fInstaneousHeading = FetchFloat(FCID_IHDC, &hdc, nullptr) ? hdc : hdg;
        s_bInstaneousHeading = TRUE;
    }
    const T_CHART_STATE* st = T_CHART_pState();
    // A heading grabbed in the shared chart state takes priority over the latched heading.
    S32 result = st->bGrabInstaneousHeading ? (S32)lrintf(st->fGrabInstaneousHeading)
                                            : (S32)lrintf(s_fInstaneousHeading);
    float sog = 0;
    BOOLEAN sogValid = FALSE;
    // Above the course-up speed threshold, and with a valid heading, the live heading replaces the
    // latched one.
    if (FetchFloat(FCID_ISOG, &sog, &sogValid) && sogValid && (double)sog * 3.6 > kCourseUpMinKph && hdgRead &&
        hdgValid)
        result = (S32)lrintf(hdg);
    return result;
}

BOOLEAN T_CHART_bGetVesselOffsetAngle(BOOLEAN bCourseUp, float fBoatHeading, BOOLEAN bLeftPane,
                                      float* fVesselOffsetAngle)
{
    if (bCourseUp)
        return FALSE;
    const FOURCHARID idLast = bLeftPane ? FCID_OLLC : FCID_OMLC;
    const FOURCHARID idPrev = bLeftPane ? FCID_OLPC : FCID_OMPC;
    const FOURCHARID idCount = bLeftPane ? FCID_OLCC : FCID_OMCC;

    // -380 marks the stored angle as unset: any value at or below -360, or an unreadable one,
    // forces a reset to the boat heading.
    float last = -380.0f, prev = 0;
    bool reset = !FetchFloat(idLast, &last, nullptr) || last <= -360.0f;
    if (!reset) {
        if (!FetchFloat(idPrev, &prev, nullptr))
            prev = fBoatHeading;
        // A turn of 15° or more from either the previous or the stored angle resets the offset
        // angle to the boat heading.
        reset = AngleDiff(prev, fBoatHeading) >= 15 || AngleDiff(last, fBoatHeading) >= 15;
    }
    if (!reset) {
        S32 count = 0;
        BOOLEAN valid = FALSE;
        if (!H_DATABASE_bFetchS32(idCount, &count, &valid, nullptr))
            count = 0;
        // Each call that keeps the stored angle bumps a per-pane counter. Past 9999, any
        // whole-degree change in heading resets the angle and zeroes the counter.
        count++;
        PutS32(idCount, count, P_NORMAL);
        if (count > 9999 && AngleDiff(last, fBoatHeading) != 0) {
            reset = true;
        } else {
            *fVesselOffsetAngle = last;
            return TRUE;
        }
    }
    *fVesselOffsetAngle = fBoatHeading;
    PutS32(idCount, 0, P_NORMAL);
    return TRUE;
}

BOOLEAN T_CHART_bGetVesselOffsetPixelDistance(NAV_VIEW_INFO* pNVI, float* fOffsetPixelX, float* fOffsetPixelY,
                                              BOOLEAN bLeftPane)
{
    const S32 W = pNVI->nWindowWidth, H = pNVI->nWindowHeight;
    if (W <= 0 || H <= 0)
        return FALSE;
    U32 svos = 0;
    float snos = 0, sog = 0;
    BOOLEAN v1 = FALSE, v2 = FALSE, v3 = FALSE;
    // Needs the offset enabled (SVOS = 1), a valid offset-on speed and a valid speed over ground;
    // otherwise there is no offset.
    if (!H_DATABASE_bFetchU32(FCID_SVOS, &svos, &v1, nullptr) || !v1 || !FetchFloat(FCID_SNOS, &snos, &v2) || !v2 ||
        !FetchFloat(FCID_ISOG, &sog, &v3) || !v3 || svos != 1)
        return FALSE;

    bool on = sog >= snos;
    if (!on) {
        float ox = 0, oy = 0;
        FetchFloat(bLeftPane ? FCID_OSXL : FCID_OSXS, &ox, nullptr);
        FetchFloat(bLeftPane ? FCID_OSYL : FCID_OSYS, &oy, nullptr);
        // Below the on speed, an offset already shown stays on while the shortfall is under 1
        // after scaling. This keeps it from flickering near the threshold.
        on = (ox != 0.0f || oy != 0.0f) && ((double)snos - (double)sog) * kMpsToMph < 1.0;
    }
    // Half-extents of the offset box are a third of the window, in integer division. When the
    // offset is off both are 0, so the result is (0, 0) with TRUE.
    const double fx = on ? (double)(W / 3) : 0.0;
    const double fy = on ? (double)(H / 3) : 0.0;

    double a = (double)pNVI->nChartRotation - (double)pNVI->fBoatHeading + 90.0;
    while (a > 360.0)
        a -= 360.0;
    while (a < 0.0)
        a += 360.0;
    const double kDeg = M_PI / 180.0;
    // D is the angle of the window diagonal. The eight sectors put the point on the edge of the fx
    // × fy box in direction a. Example: W = 800, H = 480 give fx = 266, fy = 160 and D ≈ 31°; a =
    // 90 gives (0, 160).
    const double D = atan((double)H / (double)W) / kDeg;
    auto t = [&](double deg) { return tan(deg * kDeg); };
    double x, y;
    if (a < D) {
        x = fx; y = fx * t(a);
    } else if (a <= 90.0) {
        x = fy * t(90.0 - a); y = fy;
    } else if (a < 180.0 - D) {
        x = -fy * t(a - 90.0); y = fy;
    } else if (a <= 180.0) {
        x = -fx; y = fx * t(180.0 - a);
    } else if (a < 180.0 + D) {
        x = -fx; y = -fx * t(a - 180.0);
    } else if (a <= 270.0) {
        x = -fy * t(270.0 - a); y = -fy;
    } else if (a < 360.0 - D) {
        x = fy * t(a - 270.0); y = -fy;
    } else {
        x = fx; y = -fx * t(360.0 - a);
    }
    // Turns the box point back by the chart rotation into screen axes.
    const double r = -(double)pNVI->nChartRotation * kDeg;
    *fOffsetPixelX = (float)(x * cos(r) - y * sin(r));
    *fOffsetPixelY = (float)(x * sin(r) + y * cos(r));
    return TRUE;
}

BOOLEAN T_CHART_bCheckErrorConditions(S32* pnBoatLat, S32* pnBoatLon, float* pfBoatHeading)
{
    U32 fix = 0;
    BOOLEAN fixValid = FALSE;
    // An unreadable fix item is the only case that returns FALSE. It counts up like BadFrame, then
    // shows the no-receiver error; once in that state it stays there silently.
    if (!H_DATABASE_bFetchU32(FCID_IPFI, &fix, &fixValid, nullptr)) {
        if (s_GPSState == GPS_STATE_NO_RECEIVER)
            return FALSE;
        if (s_u8ErrorCnt < s_cu8ErrorMax) {
            s_u8ErrorCnt++;
            return FALSE;
        }
        ShowError(&No_GPS_Receiver_Connected);
        s_GPSState = GPS_STATE_NO_RECEIVER;
        return FALSE;
    }

    BOOLEAN latValid = FALSE, lonValid = FALSE, hdgValid = FALSE;
    // The heading is fetched only when both latitude and longitude were read.
    if (H_DATABASE_bFetchS32(FCID_ILAT, pnBoatLat, &latValid, nullptr) &&
        H_DATABASE_bFetchS32(FCID_ILON, pnBoatLon, &lonValid, nullptr))
        FetchFloat(FCID_IHDG, pfBoatHeading, &hdgValid);

    // From here on the result is TRUE even when the outputs weren't filled. Callers tell usable
    // data apart through T_CHART_eGetGPSState.
    if (!fixValid) {
        if (s_GPSState != GPS_STATE_NO_RECEIVER)
            BadFrame(GPS_STATE_NO_RECEIVER, &No_GPS_Receiver_Connected);
        return TRUE;
    }
    if (fix != 0 && latValid && lonValid && hdgValid) {
        // The navigation error is withdrawn only when entering the fix state, not on every good
        // frame.
        if (s_GPSState != GPS_STATE_FIX) {
            if (T_CHART_pServices()->nav.pfnClearNavUIError)
                T_CHART_pServices()->nav.pfnClearNavUIError();
            s_GPSState = GPS_STATE_FIX;
        }
        s_u8ErrorCnt = 0;
        return TRUE;
    }
    if (s_GPSState != GPS_STATE_NO_FIX)
        BadFrame(GPS_STATE_NO_FIX, &No_GPS_Position_Fix);
    return TRUE;
}

void T_CHART_vConvertMMtoRelPixel(const MAPCONTEXT2* pMapContext, const POINT* pptMM, POINT* pptRel)
{
    const MAPHEADER2& h = pMapContext->sMapHeader;
    const POINT& lb = pMapContext->sMapView.sLeftBottomInMM;
    const SINT sh = pMapContext->sMapZoom.iScaling;

    // x is measured from the view's left-bottom corner, with negative offsets wrapped by kWorldMM;
    // y is not wrapped.
    S64 dx = (S64)pptMM->x - lb.x;
    if (dx < 0)
        dx += kWorldMM;
    S64 width = (S64)h.slRightInMercatorMeters - h.slLeftInMercatorMeters;
    if (width < 0)
        width += kWorldMM;
    // Mercator metres become header pixels by resolution over span; a zero span gives 0. Example:
    // dx 1000, resolution 2000, width 4000 give 500, and iScaling 2 then gives (500 + 2) >> 2 =
    // 125.
    const S64 x = width == 0 ? 0 : dx * h.slResolutionX / width;

    const S64 height = (S64)h.slTopInMercatorMeters - h.slBottomInMercatorMeters;
    const S64 y = height == 0 ? 0 : ((S64)pptMM->y - lb.y) * h.slResolutionY / height;

    pptRel->x = RoundShift(x, sh);
    pptRel->y = RoundShift(y, sh);
}

void T_CHART_vInitializeMapContext(MAPCONTEXT2* pMapContext, S32 nSizeX, S32 nSizeY)
{
    ch2_ClearMapHeader(pMapContext);
    ch2_ClearMapZoom(pMapContext);
    ch2_ClearMapView(pMapContext);
    ch2_ClearChartView(pMapContext);
    ch2_SetAllLayersOff(pMapContext);
    pMapContext->sSkipped = CH2_SKIPPED{0, 0}; // counted afresh for each drawing
    pMapContext->sVideoSize.iWidth = nSizeX;
    pMapContext->sVideoSize.iHeight = nSizeY;
}
