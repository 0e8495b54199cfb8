/*
 * Simulates a boat for the simulation and point-of-sale states and publishes it as a receiver
 * would. Init resets the single SimState and writes the receiver's items. Each navigation tick
 * calls T_NAV_SIM_vTickStep, which picks the aim (square corner, destination or trolling), sets
 * rudder and speed, moves the boat and republishes position, heading, speed, magnetic variation
 * and clock. Every public entry and the tick take the RES_NAV_DATA lock; the helpers in the
 * anonymous namespace run inside it.
 */
#include "navigation/t_nav_sim.h"

#include <math.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/h_sysstate.h"
#include "core/u_lang_texts.h"
#include "geo/nv_calc.h"
#include "geo/u_datum.h"
#include "geo/u_geomag.h"
#include "geo/u_nav.h"
#include "kernel/h_tick.h"
#include "kernel/l_log.h"
#include "platform/p_ids.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_views.h"
#include "core/u_layer_ids.h"
#include "ui/u_view.h"

namespace {

// One corner of the square: the acceleration and speed limit used on the leg toward it, and its
// offset in map metres from the start point.
struct SIMULATION_STEP {
    float fAcceleration;
    float fSpeedLimit;
    POINT ptAimpoint; // from the start point
};
constexpr SIMULATION_STEP s_BoatSimulatorAimPoints[4] = {
    {0.1f, 2.5f, {0, 1000}},
    {-0.05f, 2.0f, {-1000, 1000}},
    {0.1f, 2.5f, {-1000, 0}},
    {-0.1f, 2.5f, {0, 0}},
};
// Rudder offsets stepped through one per tick while weaving; the eight entries swing the rudder
// left and right symmetrically around zero.
constexpr S32 s_as32RudderAdjustment[8] = {0, -7, -15, -7, 0, 7, 15, 7};

constexpr double kStartLat = 34.325;
constexpr double kStartLon = -83.958333;
constexpr float kCruise = 2.5f;
constexpr float kTurnGain = 0.2f;
constexpr float kTrollingTurnGain = 0.8f;
constexpr float kAimReachedMetres = 15.0f;
// Map metres round the world; x is wrapped by it once at the antimeridian.
constexpr S64 kWorldWidth = 40076600;
constexpr S64 kHalfWorld = kWorldWidth / 2;
constexpr U32 kSimulatedClockStart = 1213461000; // 14 June 2008 16:30:00 UTC
constexpr U32 kNoWaypoint = 0xFFFF;

struct SimState {
    bool bStarted;
    BOAT_DESCRIPTOR boat;
    POINT ptStart;
    POINT ptAim;
    U32 u32Index;
    bool bSquare;
    POINT ptSavedAim;
    U32 u32SavedIndex;
    bool bWasNavigating;
    bool bWasTrolling;
    U32 u32Weave;
    TICKS stopwatch;
};
SimState s_sim;

// The tick reads the simulator in the navigation task; tests read it from theirs.
using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

// Plain component-wise addition; no wrap is applied here.
POINT Offset(const POINT& a, const POINT& d) { return POINT{a.x + d.x, a.y + d.y}; }

// Example: x = 20038400 exceeds kHalfWorld (20038300), so it becomes 20038400 − 40076600 =
// −20038200. Only one wrap is applied, so x must stay within one world width of the range.
S32 WrapX(S64 x)
{
    if (x > kHalfWorld)
        x -= kWorldWidth;
    else if (x < -kHalfWorld)
        x += kWorldWidth;
    return (S32)x;
}

// Degrees of a map point in the map datum, when "SDTM" names one.
POSITION DatumDegrees(const POINT& pt)
{
    POSITION pos = {0.0, 0.0};
    nv_MeterToDegr(&pt, &pos);
    return pos;
}

// Leaves WGS84 degrees untouched when "SDTM" is missing, invalid or not below NO_MORE_DATUMS.
void ToDatum(POSITION* pos)
{
    U32 datum = 0;
    if (H_DATABASE_bFetchValidU32(FCID_SDTM, &datum) && datum < NO_MORE_DATUMS)
        WGS84_2_Datum(pos->lat, pos->lon, &pos->lat, &pos->lon, (DATUM_PLANE)datum);
}

// All simulated items are written at normal priority and never expire, so they stay until the next
// write.
void PutU32(FOURCHARID id, U32 v, DATA_TYPE t = D_UNKNOWN)
{
    H_DATABASE_bUpdateEverythingU32(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
}
void PutS32(FOURCHARID id, S32 v, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
}
void PutFloat(FOURCHARID id, float v, DATA_TYPE t)
{
    H_DATABASE_bUpdateEverythingFloat(id, v, P_NORMAL, t, nullptr, DB_NEVER_EXPIRES);
}

// False when "CCST" is missing or invalid as well as for any other state.
bool Simulating(void)
{
    U32 state = 0;
    return H_DATABASE_bFetchValidU32(FCID_CCST, &state) && (state == STATE_SIMULATION || state == STATE_POINT_OF_SALE);
}

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// Also records the row as the saved aim, so a later return to the square resumes toward this
// corner.
void SetAimFromTable(U32 index)
{
    const SIMULATION_STEP& row = s_BoatSimulatorAimPoints[index];
    s_sim.boat.fAccelerationMetresPerSecondPerSecond = row.fAcceleration;
    s_sim.boat.fSpeedLimitMetresPerSecond = row.fSpeedLimit;
    s_sim.ptAim = Offset(s_sim.ptStart, row.ptAimpoint);
    s_sim.u32Index = index;
    s_sim.ptSavedAim = s_sim.ptAim;
    s_sim.u32SavedIndex = index;
}

// Restores the saved aim and index; after navigating, the saved aim is the last destination, and
// the next corner follows once it is reached.
void ResumeSquare(void)
{
    s_sim.bSquare = true;
    s_sim.ptAim = s_sim.ptSavedAim;
    s_sim.u32Index = s_sim.u32SavedIndex;
}

// Moves the boat by the time since the last move and turns it by the rudder.
void T_NAV_vUpdateBoatPosition(void)
{
    // The caller must hold the RES_NAV_DATA lock.
    BOAT_DESCRIPTOR& b = s_sim.boat;
    // The elapsed reading divided by 1000, so dt is in seconds when the stopwatch counts
    // milliseconds.
    const double dt = (double)L_TIMER_GetElapsed(&s_sim.stopwatch) / 1000.0;
    const double scale = U_NAV_u16ScalingMMPerKm((S32)llround(b.CurrentPositionDoubleMM.dY));
    const double d = (double)b.fSpeedMetresPerSecond / 1024.0 * dt * scale;
    const double rad = b.fHeadingDegrees * M_PI / 180.0;
    b.CurrentPositionDoubleMM.dX += d * sin(rad);
    b.CurrentPositionDoubleMM.dY += d * cos(rad);
    // The turn is per call, not scaled by dt: at 2.5 m/s, gain 0.2 and rudder 20 the heading
    // changes 10 degrees each step.
    b.fHeadingDegrees =
        fmod(b.fHeadingDegrees + 360.0 + (double)b.fSpeedMetresPerSecond * b.fTurnGain * b.fRudderAngle, 360.0);
    if (b.fHeadingDegrees < 0.0)
        b.fHeadingDegrees += 360.0;
    b.fSpeedMetresPerSecond += (float)(b.fAccelerationMetresPerSecondPerSecond * dt);
    // A positive acceleration caps speed at the limit; zero or negative acceleration floors it
    // there. Example: row 1 takes 2.5 − 0.05·1 s = 2.45, which stays above its 2.0 floor.
    if (b.fAccelerationMetresPerSecondPerSecond > 0.0f) {
        if (b.fSpeedMetresPerSecond > b.fSpeedLimitMetresPerSecond)
            b.fSpeedMetresPerSecond = b.fSpeedLimitMetresPerSecond;
    } else if (b.fSpeedMetresPerSecond < b.fSpeedLimitMetresPerSecond) {
        b.fSpeedMetresPerSecond = b.fSpeedLimitMetresPerSecond;
    }
}

// Ground metres between two map points along the rhumb line.
double Metres(const POINT& a, const POINT& b)
{
    POSITION pa, pb;
    double bearing = 0.0, nm = 0.0;
    // Any failing conversion makes the distance 0, which counts as the aim being reached.
    if (!NV_bSucceeded(nv_RouteAngle(&a, &b, &bearing)) || !NV_bSucceeded(nv_MeterToDegr(&a, &pa)) ||
        !NV_bSucceeded(nv_MeterToDegr(&b, &pb)) || !NV_bSucceeded(nv_CalcDistance(&pa, &pb, bearing, &nm)))
        return 0.0;
    // Nautical miles to metres.
    return nm * 1852.0;
}

bool RedrawWanted(void)
{
    // A redraw is wanted for the task's own chart view, the bird's-eye views, or the bird's-eye
    // instrument view when its split is the left window.
    if (T_NAV_bIsMyChartView(-3))
        return true;
    S32 view = -1, split = -1;
    if (!H_DATABASE_bFetchS32(FCID_CVEW, &view, nullptr, nullptr))
        return false;
    if (view == BIRDS_EYE_VIEW_PRIORITY || view == CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY ||
        view == BIG_DIGITS_BIRDS_EYE_VIEW_PRIORITY)
        return true;
    return view == CHART_PLUS_BIRDS_EYE_INSTRUMENT_VIEW_PRIORITY &&
           H_DATABASE_bFetchS32(FCID_CVAS, &split, nullptr, nullptr) && split == SPLIT_LEFT_WINDOW;
}

} // namespace

BOAT_DESCRIPTOR T_NAV_SIM_GetBoat(void)
{
    NavLock lock;
    return s_sim.boat;
}

POINT T_NAV_SIM_GetAimPoint(void)
{
    NavLock lock;
    return s_sim.ptAim;
}

// The clock is read before "IDTM" is overwritten below, so the start's magnetic variation uses the
// unit's current time.
void T_NAV_vInitSimulation(void)
{
    NavLock lock;
    U32 clock = 0;
    H_DATABASE_bFetchU32(FCID_IDTM, &clock, nullptr, nullptr);
    POINT start = {0, 0};
    if (!H_DATABASE_bFetchS32(FCID_SNLN, &start.x, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_SNLT, &start.y, nullptr, nullptr)) {
        // Without both stored start items, the built-in start in degrees is converted to map
        // metres.
        const POSITION pos = {kStartLat, kStartLon};
        nv_DegrToMeter(&pos, &start);
    }
    POSITION deg = DatumDegrees(start);
    // The WGS84 degrees are kept for the magnetic variation; deg is converted to the map datum for
    // publication.
    const POSITION wgs = deg;
    ToDatum(&deg);

    // Clears every field, including the trolling and navigating memory and the weave step, before
    // the start values are set.
    s_sim = SimState{};
    s_sim.bStarted = true;
    s_sim.ptStart = start;
    BOAT_DESCRIPTOR& b = s_sim.boat;
    b.CurrentPositionDoubleMM.dX = start.x;
    b.CurrentPositionDoubleMM.dY = start.y;
    // The boat starts still, heading 90 degrees, accelerating toward cruise on the first leg.
    b.fHeadingDegrees = 90.0;
    b.fSpeedMetresPerSecond = 0.0f;
    b.fRudderAngle = 0.0f;
    b.fTurnGain = kTurnGain;
    b.fAccelerationMetresPerSecondPerSecond = 0.1f;
    b.fSpeedLimitMetresPerSecond = kCruise;
    s_sim.bSquare = true;
    s_sim.ptAim = Offset(start, s_BoatSimulatorAimPoints[0].ptAimpoint);
    s_sim.ptSavedAim = s_sim.ptAim;
    // Called for its effect on the stopwatch, so the first tick measures from here.
    L_TIMER_GetElapsed(&s_sim.stopwatch);

    PutU32(FCID_IPFI, 2);
    static constexpr U32 kSatellites[9] = {0xA67B4804, 0xA60DBF07, 0xA6472B1C, 0xA873A618, 0xA51B1814,
                                           0x23911609, 0x9F9E8805, 0x002B0A02, 0xA89F3B08};
    static constexpr FOURCHARID kSatelliteIds[9] = {FCID_ISA1, FCID_ISA2, FCID_ISA3, FCID_ISA4, FCID_ISA5,
                                                    FCID_ISA6, FCID_ISA7, FCID_ISA8, FCID_ISA9};
    for (int i = 0; i < 9; ++i)
        PutU32(kSatelliteIds[i], kSatellites[i]);
    PutU32(FCID_IGSM, 3);
    PutFloat(FCID_IHDP, 1.0f, D_FLOAT);
    PutFloat(FCID_IEPE, 5.3f, D_DISTANCE);
    PutFloat(FCID_IALT, 330.0f, D_DEPTH);
    PutS32(FCID_ILAT, start.y, D_POSITION_LAT_MM);
    PutS32(FCID_ILON, start.x, D_POSITION_LON_MM);
    PutU32(FCID_CGPS, 7);
    PutFloat(FCID_ILTD, (float)deg.lat, D_POSITION_LAT);
    PutFloat(FCID_ILND, (float)deg.lon, D_POSITION_LON);
    // The cursor items are set to the start as well as the receiver's position.
    PutS32(FCID_ICLT, start.y, D_POSITION_LAT_MM);
    PutS32(FCID_ICLN, start.x, D_POSITION_LON_MM);
    PutFloat(FCID_ICTD, (float)deg.lat, D_POSITION_LAT);
    PutFloat(FCID_ICND, (float)deg.lon, D_POSITION_LON);
    PutFloat(FCID_IHDG, 0.0f, D_HEADING);
    PutFloat(FCID_ISOG, 0.0f, D_SPEED);
    PutFloat(FCID_IMGV, (float)dMagneticVariation(0.0, wgs.lat, wgs.lon, clock), D_UNKNOWN);
    PutU32(FCID_IDTM, kSimulatedClockStart, D_DATETIME);
}

void T_NAV_SIM_vTickStep(POINT* pptBoat)
{
    NavLock lock;
    if (!s_sim.bStarted)
        return;
    BOOLEAN bTrolling = FALSE;
    float sog = 0.0f, hdg = 0.0f;
    U32 clock = 0, leg = 0;
    H_DATABASE_bFetchBoolean(FCID_SINE, &bTrolling, nullptr, nullptr);
    // Without speed, heading and clock the tick does nothing, not even a redraw.
    if (!H_DATABASE_bFetchFloat(FCID_ISOG, &sog, nullptr, nullptr) ||
        !H_DATABASE_bFetchFloat(FCID_IHDG, &hdg, nullptr, nullptr) ||
        !H_DATABASE_bFetchU32(FCID_IDTM, &clock, nullptr, nullptr))
        return;
    const bool navigating = H_DATABASE_bFetchU32(FCID_INIP, &leg, nullptr, nullptr) && leg != 0;
    BOAT_DESCRIPTOR& b = s_sim.boat;

    if (!bTrolling) {
        // The square's legs keep their row's limit, so the slower leg shows
        // 2.45 m/s; elsewhere the boat cruises at 2.5.
        b.fSpeedMetresPerSecond = kCruise;
        // The square's row limit only applies while on the square and not navigating; otherwise
        // the limit matches the forced 2.5 m/s.
        b.fSpeedLimitMetresPerSecond =
            s_sim.bSquare && !navigating ? s_BoatSimulatorAimPoints[s_sim.u32Index].fSpeedLimit : kCruise;
        // Leaving trolling restores the normal turn gain and returns to the square, clearing the
        // navigating memory too.
        if (s_sim.bWasTrolling) {
            b.fTurnGain = kTurnGain;
            ResumeSquare();
            s_sim.bWasTrolling = false;
            s_sim.bWasNavigating = false;
        }
        if (!navigating) {
            if (s_sim.bWasNavigating) {
                s_sim.bWasNavigating = false;
                ResumeSquare();
            }
        } else {
            U32 dest = kNoWaypoint;
            // A missing or out-of-range destination keeps the previous aim while the boat still
            // counts as navigating.
            if (H_DATABASE_bFetchU32(FCID_IDWP, &dest, nullptr, nullptr) && dest < NAV_MAX_WAYPOINTS) {
                T_NAV_vCopyWaypointPoint(dest, &s_sim.ptAim);
                s_sim.ptSavedAim = s_sim.ptAim;
            }
            s_sim.bWasNavigating = true;
            s_sim.bSquare = false;
        }
    } else {
        if (!s_sim.bWasTrolling)
            b.fTurnGain = kTrollingTurnGain;
        s_sim.bWasTrolling = true;
        BOOLEAN running = FALSE;
        U32 setting = 0;
        // A missing or false motor-running item stops the boat; the rudder then stays centred
        // below.
        if (!H_DATABASE_bFetchBoolean(FCID_IPRP, &running, nullptr, nullptr) || !running) {
            b.fSpeedMetresPerSecond = b.fSpeedLimitMetresPerSecond = 0.0f;
        } else {
            H_DATABASE_bFetchU32(FCID_IPPT, &setting, nullptr, nullptr);
            // Example: a setting of 10 gives 10 × 0.1 × 1.34112 = 1.34112 m/s as both speed and
            // limit.
            b.fSpeedMetresPerSecond = b.fSpeedLimitMetresPerSecond = (float)setting * 0.1f * 1.34112f;
        }
    }

    const POINT here = {(S32)llround(b.CurrentPositionDoubleMM.dX), (S32)llround(b.CurrentPositionDoubleMM.dY)};
    // Corners advance 0→1→2→3→0 once the boat is within 15 m; when not on the square the aim is
    // never advanced here.
    if (s_sim.bSquare && Metres(here, s_sim.ptAim) < kAimReachedMetres)
        SetAimFromTable((s_sim.u32Index + 1) % 4);

    double bearing = 0.0;
    nv_RouteAngle(&here, &s_sim.ptAim, &bearing);
    // Wrapped to −180…180 so the boat turns the shorter way.
    double err = bearing - b.fHeadingDegrees;
    if (err > 180.0)
        err -= 360.0;
    else if (err < -180.0)
        err += 360.0;
    if (b.fSpeedMetresPerSecond == 0.0f) {
        b.fRudderAngle = 0.0f;
    } else {
        // Dividing by speed·gain makes one update turn exactly onto the bearing when unclamped.
        // Example: err 30, speed 2.5, gain 0.2 gives 60, clamped to 20, a 10-degree turn.
        double r = err / ((double)b.fSpeedMetresPerSecond * b.fTurnGain);
        b.fRudderAngle = (float)(r > 20.0 ? 20.0 : r < -20.0 ? -20.0 : r);
    }
    // For 4 of every 20 seconds of the free-running timer, each tick while navigating adds the
    // next weave offset after the clamp, so the rudder can reach 35.
    if (navigating && H_TICK_u32ReadFreeRunningTimerInMilliSeconds() % 20000 < 4000) {
        s_sim.u32Weave = (s_sim.u32Weave + 1) % 8;
        b.fRudderAngle += (float)s_as32RudderAdjustment[s_sim.u32Weave];
    }

    T_NAV_vUpdateBoatPosition();

    PutFloat(FCID_ISOG, b.fSpeedMetresPerSecond, D_SPEED);
    PutFloat(FCID_IHDG, (float)b.fHeadingDegrees, D_HEADING);
    if (bTrolling)
        PutS32(FCID_IPMH, (S32)(b.fHeadingDegrees * 10.0), D_SIGNED32);
    // Only the published x is wrapped: the kept one runs on unbroken.
    const POINT pt = {WrapX(llround(b.CurrentPositionDoubleMM.dX)), (S32)llround(b.CurrentPositionDoubleMM.dY)};
    PutS32(FCID_ILAT, pt.y, D_POSITION_LAT_MM);
    PutS32(FCID_ILON, pt.x, D_POSITION_LON_MM);
    POSITION deg = DatumDegrees(pt);
    PutFloat(FCID_IMGV, (float)dMagneticVariation(0.0, deg.lat, deg.lon, clock), D_UNKNOWN);
    ToDatum(&deg);
    PutFloat(FCID_ILTD, (float)deg.lat, D_POSITION_LAT);
    PutFloat(FCID_ILND, (float)deg.lon, D_POSITION_LON);
    // The published clock advances one per tick, whatever dt was.
    PutU32(FCID_IDTM, clock + 1, D_DATETIME);
    if (pptBoat != nullptr)
        *pptBoat = pt;
    if (RedrawWanted())
        L_SEMA_Signal(SEMA_VIEW_UPDATE);
}

void T_NAV_vSetBoatSimulationStartPosition(void)
{
    BOOLEAN bCursor = FALSE;
    // Without an active cursor the user is told to place one first and hears the bad click.
    if (!H_DATABASE_bFetchBoolean(FCID_ICAC, &bCursor, nullptr, nullptr) || !bCursor) {
        T_NAV_vSetNavUINote(&Position_Cursor_First, nullptr, FALSE);
        Click(false);
        return;
    }
    POINT pt = {0, 0};
    if (!H_DATABASE_bFetchS32(FCID_ICLT, &pt.y, nullptr, nullptr) ||
        !H_DATABASE_bFetchS32(FCID_ICLN, &pt.x, nullptr, nullptr)) {
        // A cursor without a position is not worth a reset of the unit.
        log_me("[%d]%s: Cursor position unknown\n", __LINE__, __func__);
        Click(false);
        return;
    }
    PutS32(FCID_SNLT, pt.y, D_POSITION_LAT_MM);
    PutS32(FCID_SNLN, pt.x, D_POSITION_LON_MM);
    // Outside simulation the start is only stored and takes effect at the next initialisation.
    if (Simulating())
        T_NAV_vInitSimulation();
    Click(true);
}
