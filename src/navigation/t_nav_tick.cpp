/*
 * Runs the periodic navigation tick. It reads the boat's fix from the database, steps the
 * simulator and track, and keeps the distance travelled since navigation started. It also checks
 * the anchor-drift radius, writes the navigation outputs and alarms while a leg is active,
 * refreshes AIS alarms, and updates the cursor's distance and bearing through a hook. Start and
 * leg-advance calls from other tasks set the leg-start point and times in s_tick under
 * RES_NAV_DATA, and the tick reads them under the same lock. Navigate computes every figure in
 * NavFigures before writing any output, so a refused computation leaves the previous outputs in
 * place.
 */
#include "navigation/t_nav_tick.h"
#include "kernel/l_seam.h"
#include <math.h>
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "kernel/h_tick.h"
#include "kernel/l_mutex.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_sim.h"
#include "navigation/t_nav_track.h"
#include "platform/p_ids.h"
#include "position/t_nmea_ais.h"


namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr S32 kTimeLimit = 359940; // 99 h 59 min
// u16MOBWaypoint value meaning no man-overboard navigation is active.
constexpr U16 kNoWaypoint = 0xFFFF;

// The leg start, the navigation's start time and the distance travelled
// are written by every start and leg advance (menu, message-box and
// navigation tasks) and read by the tick: all under RES_NAV_DATA.
struct NavTickState {
    T_NAV_TICK_HOOKS hooks;
    U32 u32ZoomKeyDownTime;
    // −1 means restart: the next navigating tick sets it to 0 and only records the position.
    double fDistTraveled;
    POINT ptPrevious;
    // ptOWT and u32TimeOWT are the current leg's start point and time, used for the made-good
    // figures.
    POINT ptOWT;
    U32 u32TimeOWT;
    U32 u32NavStartTime;
    U16 u16MOBWaypoint;
};

// The hooks start empty, and the travelled distance starts in the restart state.
NavTickState s_tick = {{nullptr, nullptr}, 0, -1.0, {0, 0}, {0, 0}, 0, 0, kNoWaypoint};

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

void ArrivalTrampoline(ALARM_CALLBACK pfnComplete) { T_NAV_vOnArrival(pfnComplete); }


void PutFloat(FOURCHARID id, double v)
{
    // The value is narrowed to float, and its data type is taken from the item's own definition.
    H_DATABASE_bUpdateEverythingFloat(id, (float)v, P_NORMAL, H_ITEMS_eDataType(id), nullptr, DB_NEVER_EXPIRES);
}
void PutS32(FOURCHARID id, S32 v)
{
    H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, H_ITEMS_eDataType(id), nullptr, DB_NEVER_EXPIRES);
}
void PutBool(FOURCHARID id, BOOLEAN v)
{
    H_DATABASE_bUpdateEverythingBoolean(id, v, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
}

// Gives a result in [0,360) for a above −360: −30 gives 330, and 400 gives 40.
double Mod360(double a) { return fmod(a + 360.0, 360.0); }

// Example: dMetres = 1000 and dSpeed = 3 give floor(333.8) = 333. A speed of 0 or less, or a
// result of kTimeLimit or more, gives −1.
S32 TimeTo(double dMetres, double dSpeed)
{
    if (dSpeed <= 0.0)
        return -1;
    double t = floor(dMetres / dSpeed + 0.5);
    return t < (double)kTimeLimit ? (S32)t : -1;
}

BOOLEAN HoldsWaypoint(U32 nSlot)
{
    if (nSlot >= NAV_MAX_WAYPOINTS)
        return FALSE;
    // Takes no lock; every caller here already holds RES_NAV_DATA.
    WAYPOINT* w = T_NAV_pGetWaypoint(nSlot);
    return w && (w->u8Status == WPT_STATUS_STORED || w->u8Status == WPT_STATUS_TEMPORARY ||
                 w->u8Status == WPT_STATUS_MOB);
}

// Everything the outputs need, computed before any is written so that a
// position the maths refuses leaves every output as it was.
struct NavFigures {
    // brg and dtg run from the boat to the destination; a is the track's angle off that bearing,
    // xte is the cross-track part of dtg, and dcv is the speed toward the destination.
    double brg, dtg, xte, dcv, a;
    S32 ttg;
    // ace is set when within the arrival radius; ppd is set when the destination lies behind, with
    // a between 90 and 270.
    BOOLEAN ace, ppd;
    double dtf;
    S32 ttf;
    BOOLEAN bHaveCmg;
    double cmg;
    double vmg;
    double dmg;
    BOOLEAN bOriginAhead;
    double dOriginDist;
};

BOOLEAN Compute(const POINT& boat, const POINT& dest, const POINT& legStart, U32 nLeg, double itrk, double sog,
                double hdg, float snaa, NavFigures* f)
{
    if (!T_NAV_TICK_bBearingDistance(&boat, &dest, &f->brg, &f->dtg))
        return FALSE;
    f->a = Mod360(itrk - f->brg);
    f->xte = f->dtg * sin(f->a * kDegToRad);
    f->dcv = sog * cos(Mod360(hdg - f->brg) * kDegToRad);
    f->ttg = TimeTo(f->dtg, f->dcv);
    f->ace = f->dtg < snaa;
    // Example: a track of 10 and a bearing of 190 give a = 180, so the destination counts as
    // passed.
    f->ppd = f->a >= 90.0 && f->a <= 270.0;
    f->vmg = sog * cos(Mod360(hdg - itrk) * kDegToRad);

    BOOLEAN ok = TRUE;
    L_MUTEX_LockWait(RES_NAV_DATA);
    const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
    f->dtf = f->dtg;
    U32 nCount = r ? r->nCount : 0;
    // dtf adds each later leg from nLeg onward. A leg with an empty slot at either end is skipped,
    // and a failed distance stops the sum and fails Compute.
    for (U32 i = nLeg; ok && i + 1 < nCount && i + 1 < NAV_MAX_ROUTE_POINTS; ++i) {
        if (!HoldsWaypoint(r->anWaypoint[i]) || !HoldsWaypoint(r->anWaypoint[i + 1]))
            continue;
        POINT p1 = T_NAV_pGetWaypoint(r->anWaypoint[i])->pt;
        POINT p2 = T_NAV_pGetWaypoint(r->anWaypoint[i + 1])->pt;
        double b = 0.0, d = 0.0;
        ok = T_NAV_TICK_bBearingDistance(&p1, &p2, &b, &d);
        f->dtf += d;
    }
    f->ttf = TimeTo(f->dtf, f->dcv);

    f->bHaveCmg = FALSE;
    f->bOriginAhead = FALSE;
    f->dOriginDist = 0.0;
    // The course made good is the bearing from the previous route waypoint to the boat, available
    // only when that waypoint exists.
    if (ok && r && nLeg >= 1 && nLeg - 1 < nCount && HoldsWaypoint(r->anWaypoint[nLeg - 1])) {
        POINT origin = T_NAV_pGetWaypoint(r->anWaypoint[nLeg - 1])->pt;
        double d = 0.0;
        ok = T_NAV_TICK_bBearingDistance(&origin, &boat, &f->cmg, &d);
        f->bHaveCmg = ok;
    }
    U32 owp = 0;
    if (ok && H_DATABASE_bFetchValidU32(FCID_IOWP, &owp) && HoldsWaypoint(owp)) {
        POINT origin = T_NAV_pGetWaypoint(owp)->pt;
        double c = 0.0;
        ok = T_NAV_TICK_bBearingDistance(&boat, &origin, &c, &f->dOriginDist);
        double e = Mod360(itrk - c);
        // The origin is ahead when its bearing lies within 90 degrees of the track.
        f->bOriginAhead = e < 90.0 || e > 270.0;
    }
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (!ok)
        return FALSE;

    double b1 = 0.0, d = 0.0, b2 = 0.0, dd = 0.0;
    if (!T_NAV_TICK_bBearingDistance(&legStart, &boat, &b1, &d) ||
        !T_NAV_TICK_bBearingDistance(&legStart, &dest, &b2, &dd))
        return FALSE;
    // The boat's distance from the leg start is projected onto the leg. Example: d = 100 at 60
    // degrees off the leg gives 50.
    f->dmg = d * cos(Mod360(b2 + 360.0 - b1) * kDegToRad);
    return TRUE;
}

BOOLEAN OffCourse(const NavFigures& f, float l, BOOLEAN bLastContinuous)
{
    // An off-course limit of 0 turns the alarm off.
    if (l == 0.0f)
        return FALSE;
    if (f.xte < -l || f.xte > l)
        return TRUE;
    // On the last leg of a continuous route, passing the end by more than the limit also counts.
    if (bLastContinuous && f.ppd && f.dtg > l)
        return TRUE;
    return f.bOriginAhead && f.dOriginDist > l;
}

// Steps 8.1 to 8.10: the outputs and the alarms while navigating.
void Navigate(const POINT& boat, U32 nLeg, BOOLEAN bDrift)
{
    float snao, snaa, itrk, sog, hdg, hdc;
    U32 idwp;
    BOOLEAN sncm, ccnc;
    if (!H_DATABASE_bFetchValidFloat(FCID_SNAO, &snao) || !H_DATABASE_bFetchValidFloat(FCID_SNAA, &snaa) || !H_DATABASE_bFetchValidU32(FCID_IDWP, &idwp) ||
        !H_DATABASE_bFetchValidFloat(FCID_ITRK, &itrk) || !H_DATABASE_bFetchValidFloat(FCID_ISOG, &sog) || !H_DATABASE_bFetchValidFloat(FCID_IHDG, &hdg) ||
        !H_DATABASE_bFetchValidBoolean(FCID_SNCM, &sncm) || !H_DATABASE_bFetchBoolean(FCID_CCNC, &ccnc, nullptr, nullptr)) {
        // Any missing setting or sensor value clears the navigation alarms but keeps the drift
        // alarm, and changes no output.
        T_NAV_vUpdateAlarms(FALSE, bDrift, FALSE, FALSE, ArrivalTrampoline);
        return;
    }
    if (H_DATABASE_bFetchValidFloat(FCID_IHDC, &hdc))
        hdg = hdc;

    U32 now = 0;
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    L_MUTEX_LockWait(RES_NAV_DATA);
    BOOLEAN bDestination = HoldsWaypoint(idwp);
    POINT dest = bDestination ? T_NAV_pGetWaypoint(idwp)->pt : POINT{0, 0};
    const NAV_ACTIVE_ROUTE* r = T_NAV_pGetCurrentRoute();
    U32 nCount = r ? r->nCount : 0;
    // A start without a clock takes the first clock the tick sees.
    if (s_tick.u32NavStartTime == 0)
        s_tick.u32NavStartTime = now;
    if (s_tick.u32TimeOWT == 0)
        s_tick.u32TimeOWT = now;
    const POINT legStart = s_tick.ptOWT;
    const U32 u32NavStart = s_tick.u32NavStartTime, u32LegStart = s_tick.u32TimeOWT;
    L_MUTEX_Unlock(RES_NAV_DATA);
    if (!bDestination) {
        // The waypoint was deleted under the navigation: steering on to
        // whatever the slot holds next would be worse than stopping.
        T_NAV_vUpdateAlarms(FALSE, bDrift, FALSE, FALSE, ArrivalTrampoline);
        T_NAV_vSetNavUINote(&Destination_Waypoint_Gone, nullptr, FALSE);
        T_NAV_vEndNavigationNow();
        return;
    }

    NavFigures f{};
    if (!Compute(boat, dest, legStart, nLeg, itrk, sog, hdg, snaa, &f)) {
        // Beyond what the maths can do (near the latitude limit a distance
        // reads 0): a false arrival would advance the route.
        T_NAV_vUpdateAlarms(FALSE, bDrift, FALSE, FALSE, ArrivalTrampoline);
        return;
    }

    PutFloat(FCID_IBRG, f.brg);
    PutFloat(FCID_IDTG, f.dtg);
    PutFloat(FCID_IXTE, f.xte);
    PutFloat(FCID_IDCV, f.dcv);
    PutS32(FCID_ITTG, f.ttg);

    // On a continuous route's last leg, the arrival and passed outputs are not written, so no
    // arrival advances the route.
    BOOLEAN bLastContinuous = sncm && nLeg + 1 == nCount;
    BOOLEAN bArrivalReq = FALSE, bPastReq = FALSE;
    if (!bLastContinuous) {
        PutBool(FCID_IACE, f.ace);
        PutBool(FCID_IPPD, f.ppd);
        bArrivalReq = f.ace;
        bPastReq = f.ppd;
    } else {
        // Once any of these is TRUE, ccnc stays TRUE on the following ticks.
        ccnc = f.ppd || f.ace || ccnc;
    }
    PutBool(FCID_CCNC, ccnc);

    PutFloat(FCID_IDTF, f.dtf);
    PutS32(FCID_ITTF, f.ttf);
    if (f.bHaveCmg)
        PutFloat(FCID_ICMG, f.cmg);
    BOOLEAN bMOB = s_tick.u16MOBWaypoint != kNoWaypoint;
    // During man-overboard navigation, VMG reads 0.
    PutFloat(FCID_IVMG, bMOB ? 0.0 : f.vmg);

    PutS32(FCID_IETM, (S32)(now - u32NavStart));
    U32 t = now - u32LegStart;
    // Example: 10 s into the leg with 50 made good gives 5. Under 6 s, or 5 or less made good,
    // removes the item instead.
    if (t < 6 || f.dmg <= 5.0)
        H_DATABASE_vDeleteEntry(FCID_ISMG);
    else
        PutFloat(FCID_ISMG, f.dmg / t);
    // A time of −1 becomes 0xFFFFFFFF instead of a clock value.
    H_DATABASE_bUpdateEverythingU32(FCID_IETA, f.ttg == -1 ? 0xFFFFFFFFu : now + (U32)f.ttg, P_NORMAL, D_DATETIME,
                                    nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_IETF, f.ttf == -1 ? 0xFFFFFFFFu : now + (U32)f.ttf, P_NORMAL, D_DATETIME,
                                    nullptr, DB_NEVER_EXPIRES);

    if (bMOB) {
        H_DATABASE_bUpdateEverythingU32(FCID_MOBT, t > (U32)(kTimeLimit - 1) ? 0xFFFFFFFFu : t, P_NORMAL,
                                        D_LONG_TIME, nullptr, DB_NEVER_EXPIRES);
        // Man-overboard navigation raises no off-course, passed or arrival alarm.
        T_NAV_vUpdateAlarms(FALSE, bDrift, FALSE, FALSE, ArrivalTrampoline);
        return;
    }
    T_NAV_vUpdateAlarms(OffCourse(f, snao, bLastContinuous), bDrift, bPastReq, bArrivalReq, ArrivalTrampoline);
}

} // namespace

BOOLEAN T_NAV_TICK_bBearingDistance(const POINT* pptFrom, const POINT* pptTo, double* pdBearing, double* pdMetres)
{
    POSITION a, b;
    double nm = 0.0;
    // The bearing comes straight from the two points. Both points are then converted to degrees,
    // the distance is found in nautical miles and converted to the internal distance unit. On any
    // failure *pdMetres is left unchanged.
    if (!NV_bSucceeded(nv_RouteAngle(pptFrom, pptTo, pdBearing)) || !NV_bSucceeded(nv_MeterToDegr(pptFrom, &a)) ||
        !NV_bSucceeded(nv_MeterToDegr(pptTo, &b)) || !NV_bSucceeded(nv_CalcDistance(&a, &b, *pdBearing, &nm)))
        return FALSE;
    *pdMetres = dConvertToInternal(nm, D_DISTANCE, U_NAUT_MILES);
    return TRUE;
}

void T_NAV_TICK_vSetHooks(const T_NAV_TICK_HOOKS* pHooks)
{
    // A null pointer clears both hooks.
    s_tick.hooks = pHooks ? *pHooks : T_NAV_TICK_HOOKS{nullptr, nullptr};
}

void T_NAV_TICK_vInit(void)
{
    T_NAV_TICK_HOOKS hooks = s_tick.hooks;
    // Resets everything except the hooks, which T_NAV_TICK_vSetHooks may already have set.
    s_tick = NavTickState{hooks, 0, -1.0, {0, 0}, {0, 0}, 0, 0, kNoWaypoint};
}

void T_NAV_TICK_vStartNavigation(const POINT* pptOrigin, U32 u32Time)
{
    NavLock lock;
    s_tick.ptOWT = *pptOrigin;
    s_tick.u32TimeOWT = u32Time;
    s_tick.u32NavStartTime = u32Time;
    // The restart value makes the first navigating tick start counting from the boat's position at
    // that moment.
    s_tick.fDistTraveled = -1.0;
}

void T_NAV_TICK_vSetLegStart(const POINT* pptStart, U32 u32Time)
{
    NavLock lock;
    s_tick.ptOWT = *pptStart;
    s_tick.u32TimeOWT = u32Time;
}
// These four accessors take no lock, unlike the leg-start setters.
void T_NAV_TICK_vSetMOBWaypoint(U16 u16Waypoint) { s_tick.u16MOBWaypoint = u16Waypoint; }
U16 T_NAV_TICK_u16GetMOBWaypoint(void) { return s_tick.u16MOBWaypoint; }
void T_NAV_TICK_vSetZoomKeyDownTime(U32 u32Ms) { s_tick.u32ZoomKeyDownTime = u32Ms; }
U32 T_NAV_TICK_u32GetZoomKeyDownTime(void) { return s_tick.u32ZoomKeyDownTime; }

void T_NAV_vHandleUpdateTimer(void)
{
    if (s_tick.hooks.pfnManagerTick)
        s_tick.hooks.pfnManagerTick();
    U32 now = 0;
    H_DATABASE_bFetchU32(FCID_IDTM, &now, nullptr, nullptr);
    (void)now; // the outputs read the clock again when they need it

    if (s_tick.u32ZoomKeyDownTime != 0 &&
        H_TICK_u32ReadFreeRunningTimerInMilliSeconds() - s_tick.u32ZoomKeyDownTime > 1799) {
        PutBool(FCID_KZHD, TRUE);
        s_tick.u32ZoomKeyDownTime = 0;
    }

    // The fix's validity decides: the equator and the prime meridian are
    // places like any other.
    POINT boat;
    if (!H_DATABASE_bFetchValidS32(FCID_ILAT, &boat.y) || !H_DATABASE_bFetchValidS32(FCID_ILON, &boat.x))
        return;

    U32 state = 0;
    // The simulator steps only in the simulation and point-of-sale states, before the track
    // records the position.
    if (H_DATABASE_bFetchU32(FCID_CCST, &state, nullptr, nullptr) &&
        (state == STATE_SIMULATION || state == STATE_POINT_OF_SALE))
        T_NAV_SIM_vTickStep(&boat);

    T_NAV_TRACK_vTickStep(&boat);

    U32 nLeg = 0;
    // An FCID_INIP of 0 means not navigating, which puts the travelled distance back into the
    // restart state.
    BOOLEAN bNavigating = H_DATABASE_bFetchValidU32(FCID_INIP, &nLeg) && nLeg != 0;
    if (bNavigating) {
        double b = 0.0, d = 0.0, travelled = 0.0;
        {
            NavLock lock;
            if (s_tick.fDistTraveled == -1.0)
                s_tick.fDistTraveled = 0.0;
            else if (T_NAV_TICK_bBearingDistance(&s_tick.ptPrevious, &boat, &b, &d))
                s_tick.fDistTraveled += d;
            s_tick.ptPrevious = boat;
            travelled = s_tick.fDistTraveled;
        }
        H_DATABASE_bUpdateEverythingFloat(FCID_IDST, (float)travelled, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    } else {
        NavLock lock;
        s_tick.fDistTraveled = -1.0;
    }

    BOOLEAN bDrift = FALSE;
    float cnda;
    POINT anchor;
    // The drift alarm is active only when FCID_CNDA is above 0 and an anchor position is valid. It
    // sounds when the boat is farther than FCID_CNDA from that anchor.
    if (H_DATABASE_bFetchValidFloat(FCID_CNDA, &cnda) && cnda > 0.0f && H_DATABASE_bFetchValidS32(FCID_IDLT, &anchor.y) &&
        H_DATABASE_bFetchValidS32(FCID_IDLN, &anchor.x)) {
        double b = 0.0, d = 0.0;
        bDrift = T_NAV_TICK_bBearingDistance(&boat, &anchor, &b, &d) && d > cnda;
    }

    if (bNavigating)
        Navigate(boat, nLeg, bDrift);
    else
        T_NAV_vUpdateAlarms(FALSE, bDrift, FALSE, FALSE, ArrivalTrampoline);

    BOOLEAN bAis = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID_SAIS, &bAis, nullptr, nullptr) && bAis) {
        // The AIS lock is only ever taken inside the store's.
        L_MUTEX_LockWait(RES_NAV_DATA);
        L_MUTEX_LockWait(RES_AIS_DATA);
        ais_DeviceInfo* p = nullptr;
        S32 i = 0;
        while (T_NMEA_bScanAisPoints(i, &p)) {
            if (T_NMEA_bAisCheckTimeout(p, (UINT)i))
                continue; // the next target moved into this index
            T_NAV_vUpdateAisAlarm(T_NMEA_bAisHasAlarm(p), p);
            // The index advances only when the target at i stays, so each remaining target is
            // checked once.
            ++i;
        }
        L_MUTEX_Unlock(RES_AIS_DATA);
        L_MUTEX_Unlock(RES_NAV_DATA);
    }

    BOOLEAN bCursor = FALSE;
    POINT cursor;
    // The hook runs only while the cursor is active and both of its coordinates can be fetched.
    if (s_tick.hooks.pfnUpdateCursorDistAndBearing && H_DATABASE_bFetchBoolean(FCID_ICAC, &bCursor, nullptr, nullptr) &&
        bCursor && H_DATABASE_bFetchS32(FCID_ICLT, &cursor.y, nullptr, nullptr) &&
        H_DATABASE_bFetchS32(FCID_ICLN, &cursor.x, nullptr, nullptr))
        s_tick.hooks.pfnUpdateCursorDistAndBearing(&boat, &cursor);
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_TICK_SEAM, T_NAV_TICK_HOOKS, &s_tick.hooks,
    pfnManagerTick, pfnUpdateCursorDistAndBearing);
