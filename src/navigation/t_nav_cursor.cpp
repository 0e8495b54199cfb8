/*
 * Moves the chart cursor on direction keys and keeps its database entries current: its position in
 * map metres (ICLT/ICLN), its heading (ICHD), its degrees in the user's datum, its bearing and
 * distance from the boat, and the waypoint it sits on (ICWP). T_NAV_vHandleCursor sends keys
 * either to the bird's-eye mover, which steps along or turns the cursor heading, or to the chart
 * mover. The chart mover steps in compass directions, with a step that grows as the key repeats,
 * and snaps onto a nearby waypoint when the key is released. s_cursor carries the snap count, the
 * last snap point and the last key-down direction between key events. The cursor waypoint drives
 * the current pane's express menus, and the map-offset functions store the cursor-minus-boat
 * difference and swap the Set/Clear menu item.
 */
#include "navigation/t_nav_cursor.h"

#include <math.h>

#include "chart/t_chart.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_menu_ids.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "geo/u_datum.h"
#include "geo/u_nav.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "navdata/t_nav_twr.h"
#include "navdata/u_nav_track.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_pending.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_snapshot.h"
#include "navigation/t_nav_views_internal.h"
#include "platform/p_ids.h"
#include "ui/u_menu.h"
#include "ui/u_view.h"

namespace {

// Index meaning no waypoint, shared with T_NAV_nFindNearbyWaypoint's result and the FCID_ICWP
// value.
constexpr U32 kNoWaypoint = 0xFFFF;
constexpr S64 kOneMetrePixels = 1 << 20; // "ICPM" of one pixel per map metre
// Repeats, counted past the snap count, during which a snapped cursor does not move.
constexpr S32 kSnapHoldSteps = 5;
// A waypoint closer than this many pixels to the last snap point does not take the cursor again.
constexpr S64 kSnapAgainPixels = 6;

// Repeats held on a snapped waypoint, where the last snap put the cursor and
// the compass direction of the last pressed key.
struct CursorState {
    // Repeat count absorbed by snapping; MoveOnChart subtracts it from the key's repeat count.
    S32 nSnapCount;
    POINT ptLastSnap;
    // Compass degrees of the last key-down, passed to the waypoint search on release.
    U16 u16LastKeyDownDirection;
};
CursorState s_cursor;

struct Step {
    // The table order must follow CURSOR_NORTH to CURSOR_NORTH_WEST clockwise. A turn of 3 turns
    // right, and 357 is 3 degrees left modulo 360; the north-side keys go forward and the
    // south-side keys go back.
    S32 x, y;     // pixel offset per step, x east, y north
    S32 degrees;  // compass direction
    S32 turn;     // bird's-eye heading change
    S32 forward;  // bird's-eye: +1 forward, -1 back, 0 stays
};
// Indexed by CURSOR_POSITION - 1.
constexpr Step kSteps[8] = {
    {0, 1, 0, 0, 1},      {1, 1, 45, 3, 1},     {1, 0, 90, 3, 0},      {1, -1, 135, 3, -1},
    {0, -1, 180, 0, -1},  {-1, -1, 225, 357, -1}, {-1, 0, 270, 357, 0}, {-1, 1, 315, 357, 1},
};

// Any value outside the eight compass directions, such as CURSOR_ILLEGAL, gives null, and callers
// then skip the step.
const Step* StepOf(CURSOR_POSITION e)
{
    return e >= CURSOR_NORTH && e <= CURSOR_NORTH_WEST ? &kSteps[e - CURSOR_NORTH] : nullptr;
}

void Click(BOOLEAN bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

// A missing entry counts as inactive.
BOOLEAN CursorActive(void)
{
    BOOLEAN b = FALSE;
    return H_DATABASE_bFetchBoolean(FCID_ICAC, &b, nullptr, nullptr) && b;
}

// Latitude fills y and longitude fills x; either fetch failing makes the whole call fail.
BOOLEAN BoatPosition(POINT* pt)
{
    return H_DATABASE_bFetchS32(FCID_ILAT, &pt->y, nullptr, nullptr) &&
           H_DATABASE_bFetchS32(FCID_ILON, &pt->x, nullptr, nullptr);
}

// The boat's heading: the compass when there is one, else the course.
BOOLEAN BoatHeading(float* pf)
{
    // FCID_IHDG must be readable even when FCID_IHDC supplies the result; only IHDG missing makes
    // this FALSE.
    float hdg = 0.0f;
    if (!H_DATABASE_bFetchFloat(FCID_IHDG, &hdg, nullptr, nullptr))
        return FALSE;
    if (!H_DATABASE_bFetchFloat(FCID_IHDC, pf, nullptr, nullptr))
        *pf = hdg;
    return TRUE;
}

// All three entries are needed; a partial read leaves pt or the heading half written and returns
// FALSE.
BOOLEAN CursorPosition(POINT* pt, float* pfHeading)
{
    return H_DATABASE_bFetchS32(FCID_ICLT, &pt->y, nullptr, nullptr) &&
           H_DATABASE_bFetchS32(FCID_ICLN, &pt->x, nullptr, nullptr) &&
           H_DATABASE_bFetchFloat(FCID_ICHD, pfHeading, nullptr, nullptr);
}

// A scale of pixels per 2^20 map metres; FALSE when missing or not positive,
// which would make every conversion a division by nothing.
BOOLEAN Scale(FOURCHARID id, S32* ps32)
{
    return H_DATABASE_bFetchS32(id, ps32, nullptr, nullptr) && *ps32 > 0;
}

// FALSE when y had to be held at the latitude limit.
BOOLEAN ClampY(S64 y, S32* ps32)
{
    *ps32 = U_NAV_s32ClampY(y);
    // For example, a y past the limit comes back clamped, so the comparison with the 64-bit input
    // is FALSE.
    return *ps32 == y;
}

void PutPosition(const POINT* pt, float fHeading)
{
    // Written with no expiry, so the cursor stays where it was put until moved again.
    H_DATABASE_bUpdateEverythingS32(FCID_ICLT, pt->y, P_NORMAL, D_POSITION_LAT_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingS32(FCID_ICLN, pt->x, P_NORMAL, D_POSITION_LON_MM, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICHD, fHeading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
}

// Degrees of the cursor in the map datum, then its bearing and distance from the boat.
void PutDegreesAndBearing(const POINT* ptCursor, const POINT* ptBoat)
{
    POSITION pos;
    // The conversion gives WGS84 degrees, which are changed only when FCID_SDTM holds a known
    // datum index. If the conversion fails, the old degree entries stay, but the bearing below is
    // still updated.
    if (NV_bSucceeded(nv_MeterToDegr(ptCursor, &pos))) {
        U32 datum = 0;
        if (H_DATABASE_bFetchU32(FCID_SDTM, &datum, nullptr, nullptr) && datum < NO_MORE_DATUMS)
            WGS84_2_Datum(pos.lat, pos.lon, &pos.lat, &pos.lon, (DATUM_PLANE)datum);
        H_DATABASE_bUpdateEverythingFloat(FCID_ICTD, (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr,
                                          DB_NEVER_EXPIRES);
        H_DATABASE_bUpdateEverythingFloat(FCID_ICND, (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr,
                                          DB_NEVER_EXPIRES);
    }
    T_NAV_vUpdateCursorDistAndBearing(ptBoat, ptCursor);
}

BOOLEAN BearingAndDistance(const POINT* pFrom, const POINT* pTo, double* pdBearing, double* pdMetres)
{
    POSITION a, b;
    double nm = 0.0;
    // The route angle is found first and is reused by the distance calculation. Any step failing
    // gives FALSE with the outputs unusable.
    if (!NV_bSucceeded(nv_RouteAngle(pFrom, pTo, pdBearing)) || !NV_bSucceeded(nv_MeterToDegr(pFrom, &a)) ||
        !NV_bSucceeded(nv_MeterToDegr(pTo, &b)) || !NV_bSucceeded(nv_CalcDistance(&a, &b, *pdBearing, &nm)))
        return FALSE;
    *pdMetres = dConvertToInternal(nm, D_DISTANCE, U_NAUT_MILES);
    // nv_CalcDistance gives nautical miles, converted here into the internal distance unit.
    return TRUE;
}

// The pane of the express items of the current view.
void CurrentPane(LAYER_ID* pView, SPLIT_WINDOW_TYPE* pSplit)
{
    *pView = U_VIEW_eCurrentView();
    *pSplit = (*pView == CHART_VIEW_PRIORITY || *pView == CHART_ICE_VIEW_PRIORITY) ? SPLIT_FULL_WINDOW
                                                                                   : U_VIEW_eCurrentSplit();
}

BOOLEAN WaypointPosition(U32 n, POINT* pt)
{
    // The lock is held only while the waypoint is looked up and its point is copied, so the
    // pointer is never used after the unlock.
    L_MUTEX_LockWait(RES_NAV_DATA);
    // Indices at or above kNoWaypoint are treated as absent without a lookup.
    const WAYPOINT* w = n < kNoWaypoint ? T_NAV_pGetWaypoint(n) : nullptr;
    if (w != nullptr)
        *pt = w->pt;
    L_MUTEX_Unlock(RES_NAV_DATA);
    return w != nullptr;
}

// Step in pixels for a repeat: 1, then 7, 13 ... 55, then 57, 59 ...; never
// under one map metre when zoomed in past a pixel a metre.
S64 StepPixels(U32 u32Steps, S32 s32Icpm)
{
    // For example, repeat 2 gives 7, repeat 10 gives 55, and repeat 11 gives 57. With 3·2^20
    // (three pixels a metre), least is 3, so a first press moves 3 pixels instead of 1.
    S64 s = u32Steps <= 1 ? 1 : u32Steps < 11 ? (S64)u32Steps * 6 - 5 : (S64)u32Steps * 2 + 35;
    if (s32Icpm > kOneMetrePixels) {
        const S64 least = (s32Icpm + kOneMetrePixels - 1) / kOneMetrePixels;
        if (s < least)
            s = least;
    }
    return s;
}

// The pixel offset of one press in map metres, turned with a rotated chart.
POINT OffsetMetres(const Step& d, S64 s64Pixels, S32 s32Icpm, float fHeading)
{
    // Pre-scaled by 1024 so the rotation and the final division keep precision. The y offset is
    // positive toward north.
    S64 x = d.x * s64Pixels * 1024, y = d.y * s64Pixels * 1024;
    S32 rot = 0;
    // The turn is applied only when chart rotation (FCID_SCOR) is set; the offset is then rotated
    // by the cursor heading so a key moves the cursor on screen, not on the map.
    if (H_DATABASE_bFetchS32(FCID_SCOR, &rot, nullptr, nullptr) && rot != 0) {
        const S32 h = ((S32)fHeading % 360 + 360) % 360;
        const S64 c = U_NAV_nIntCos(h), sn = U_NAV_nIntSin(h);
        // The cos/sin products are divided by 65536, dropping the fixed-point scale of the integer
        // tables.
        const S64 rx = (x * c + y * sn) / 65536, ry = (y * c - x * sn) / 65536;
        x = rx;
        y = ry;
    }
    // For example, 7 pixels east at 2^20 (one pixel a metre) gives 7·1024·1024/2^20 = 7 metres.
    return POINT{(S32)(x * 1024 / s32Icpm), (S32)(y * 1024 / s32Icpm)};
}

// The snap on release: onto a waypoint within 10 pixels. TRUE when the
// cursor jumped onto one.
BOOLEAN Snap(POINT* ptCursor, S32 s32Steps, S32 s32Icpm)
{
    // Ten pixels in map metres at this scale, held at 5 metres or more. For example, 2^20 gives 10
    // metres, and 4·2^20 would give 2 metres, which is raised to 5.
    S32 radius = (S32)(10485760 / s32Icpm);
    if (radius < 5)
        radius = 5;
    const U16 found =
        T_NAV_nFindNearbyWaypoint(*ptCursor, radius, radius + s32Steps / s32Icpm, s_cursor.u16LastKeyDownDirection);
    POINT at = {0, 0};
    // The search's hit counts only if the waypoint still exists.
    const BOOLEAN bFound = found != kNoWaypoint && WaypointPosition(found, &at);
    BOOLEAN bJump = bFound;
    if (s_cursor.nSnapCount != 0 && bFound) {
        // Only a different waypoint, clear of the last snap, takes the cursor.
        const S64 dx = (S64)U_NAV_s32WrapX((S64)at.x - s_cursor.ptLastSnap.x), dy = (S64)at.y - s_cursor.ptLastSnap.y;
        // The gap between the waypoint found and the last snap point is in metres (x wrapped round
        // the world) and is converted back to pixels. For example, 4 metres at 2^20 is 4 pixels,
        // which is not more than 6, so there is no jump.
        const S64 d = (S64)(sqrt((double)(dx * dx + dy * dy)) * s32Icpm / kOneMetrePixels);
        bJump = d > kSnapAgainPixels;
    }
    // With no jump, the cursor stays where the keys put it, and any cursor waypoint is cleared.
    if (!bJump) {
        T_NAV_vUpdateCursorWaypoint(kNoWaypoint);
        return FALSE;
    }
    // The snap count grows by the steps of this hold, so the next repeats start held.
    T_NAV_vUpdateCursorWaypoint(found);
    s_cursor.nSnapCount += s32Steps;
    s_cursor.ptLastSnap = at;
    *ptCursor = at;
    return TRUE;
}

void MoveOnChart(CURSOR_POSITION eDirection, U32 u32Count, KEY_STATE eState)
{
    POINT boat;
    float fBoatHeading = 0.0f;
    S32 icpm = 0;
    // Keys outside this view, or with no boat position, heading or valid scale, give a bad click
    // and change nothing.
    if (!tnavviews::bIs(tnavviews::kMyView, -3, -3) || !BoatPosition(&boat) || !BoatHeading(&fBoatHeading) ||
        !Scale(FCID_ICPM, &icpm)) {
        Click(FALSE);
        return;
    }
    // Returns silently, after the checks above, without activating the cursor.
    if (eDirection == CURSOR_ILLEGAL)
        return;

    POINT pt;
    float fHeading = 0.0f;
    // An inactive or unreadable cursor starts at the boat with the chart heading (FCID_ICHH, or
    // 0), and is activated before the move.
    if (!CursorActive() || !CursorPosition(&pt, &fHeading)) {
        pt = boat;
        if (!H_DATABASE_bFetchFloat(FCID_ICHH, &fHeading, nullptr, nullptr))
            fHeading = 0.0f;
        T_NAV_vMakeCursorActive();
        H_DATABASE_bUpdateEverythingFloat(FCID_ICHD, fHeading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    }

    // A snapped cursor holds its waypoint for the first few repeats.
    S32 steps = 1;
    BOOLEAN bHeld = FALSE;
    // A first press clears the snap count. For repeats, steps counts only the repeats since the
    // last snap.
    if (u32Count <= 1) {
        s_cursor.nSnapCount = 0;
    } else {
        steps = (S32)u32Count - s_cursor.nSnapCount;
        U32 icwp = kNoWaypoint;
        if (s_cursor.nSnapCount != 0 && H_DATABASE_bFetchU32(FCID_ICWP, &icwp, nullptr, nullptr) &&
            icwp != kNoWaypoint) {
            // For example, with a snap count of 3, repeat 6 gives 3 steps and the cursor is held.
            // Repeat 8 gives 5: the count becomes 7 and movement restarts from the one-pixel step.
            if (steps < kSnapHoldSteps) {
                bHeld = TRUE;
            } else {
                s_cursor.nSnapCount += steps - 1;
                steps = 1;
            }
        }
    }

    const Step* d = StepOf(eDirection);
    // Only key-downs record the direction; a release keeps the one its hold began with.
    if (eState == KEY_DOWN && d != nullptr)
        s_cursor.u16LastKeyDownDirection = (U16)d->degrees;

    BOOLEAN bGood = TRUE;
    // A release never moves by a step; it only tries to snap where the cursor already is.
    if (eState == KEY_UP) {
        Snap(&pt, steps, icpm);
    } else if (!bHeld && d != nullptr) {
        const POINT off = OffsetMetres(*d, StepPixels((U32)steps, icpm), icpm, fHeading);
        // x wraps round the world; y is clamped, and a clamp makes the click bad.
        pt.x = U_NAV_s32WrapX((S64)pt.x + off.x);
        bGood = ClampY((S64)pt.y + off.y, &pt.y);
    }

    // Position, degrees and bearing are rewritten on every event, including a held or snapped one.
    PutPosition(&pt, fHeading);
    PutDegreesAndBearing(&pt, &boat);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // Only the first press of a hold clicks. Repeats click only when held at the latitude limit.
    if (u32Count <= 1 && eState == KEY_DOWN)
        Click(bGood);
    else if (!bGood)
        Click(FALSE);
}

// Moves the cursor in the bird's-eye view. There is no snap or growing step here: each key-down
// moves a fixed distance along the cursor heading and/or turns it by 3 degrees.
void MoveOnBirdsEye(CURSOR_POSITION eDirection, U32 u32Count, KEY_STATE eState)
{
    POINT boat;
    float fBoatHeading = 0.0f;
    S32 ibpm = 0;
    if (!tnavviews::bIs(tnavviews::kMyView, -3, -3) || !BoatPosition(&boat) || !BoatHeading(&fBoatHeading) ||
        !Scale(FCID_IBPM, &ibpm)) {
        Click(FALSE);
        return;
    }
    const BOOLEAN bActive = CursorActive();
    POINT pt;
    float fHeading = 0.0f;
    // Without a cursor, it starts at the boat and takes the boat's heading instead of the chart's.
    if (!bActive || !CursorPosition(&pt, &fHeading)) {
        pt = boat;
        fHeading = fBoatHeading;
    }
    const Step* d = StepOf(eDirection);
    if (eState == KEY_DOWN && d != nullptr) {
        S32 h = ((S32)fHeading % 360 + 360) % 360;
        if (d->forward != 0) {
            // The step is held to 1..32767 map metres. For example, a scale of 2^20 gives 8.
            S64 step = 8388608 / ibpm;
            step = step < 1 ? 1 : step > 32767 ? 32767 : step;
            // Heading 0 moves toward north (+y) and 90 toward east (+x). The +32768 rounds to the
            // nearest unit after the 65536 division.
            const S64 dx = (step * U_NAV_nIntSin(h) + 32768) / 65536, dy = (step * U_NAV_nIntCos(h) + 32768) / 65536;
            pt.x = U_NAV_s32WrapX((S64)pt.x + d->forward * dx);
            ClampY((S64)pt.y + d->forward * dy, &pt.y);
        }
        // Turns wrap modulo 360; for example, 1 plus 357 gives 358.
        fHeading = (float)((h + d->turn) % 360);
    } else if (!bActive) {
        return;
    }
    T_NAV_vMakeCursorActive();
    PutPosition(&pt, fHeading);
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    if (u32Count <= 1 && eState == KEY_DOWN)
        Click(TRUE);
}

// The menu offers Clear when either stored offset is nonzero and Set otherwise, so exactly one of
// the two is registered. The charts are redrawn with the new offset.
void ShowMapOffsetMenuItem(void)
{
    S32 north = 0, east = 0;
    H_DATABASE_bFetchS32(FCID_SCOT, &north, nullptr, nullptr);
    H_DATABASE_bFetchS32(FCID_SCON, &east, nullptr, nullptr);
    if (north != 0 || east != 0) {
        U_MENU_bUnregisterMainMenuItem(&Set_Map_Offset, &Chart);
        U_MENU_bRegisterMainActionMenu(&Clear_Map_Offset, &Chart, MENU_MAP_OFFSET, T_NAV_vClearMapOffset, TRUE,
                                       M_ADVANCED);
    } else {
        U_MENU_bUnregisterMainMenuItem(&Clear_Map_Offset, &Chart);
        U_MENU_bRegisterMainActionMenu(&Set_Map_Offset, &Chart, MENU_MAP_OFFSET, T_NAV_vSetMapOffset, TRUE,
                                       M_ADVANCED);
    }
    T_CHART_vReRenderAll();
    Click(TRUE);
}

// Parallel arrays: the same index names a choice, its action and whether it asks first (only
// Delete does). The count of 5 passed below must match.
const MENU_TEXT kCursorWaypointChoices[] = {&Edit, &Delete, &GoTo_, &Target, &Grid};
const pFun kCursorWaypointActions[] = {T_NAV_vEditCursorWaypoint, T_NAV_vDeleteCursorWaypoint,
                                       T_NAV_vGoToCursorWaypoint, T_NAV_vTargetCursorWaypoint,
                                       T_NAV_vGridCursorWaypoint};
const BOOLEAN kCursorWaypointConfirm[] = {FALSE, TRUE, FALSE, FALSE, FALSE};

} // namespace

// The bird's-eye cursor view takes the keys; every other view goes to the chart mover, which
// itself refuses keys outside its own view.
void T_NAV_vHandleCursor(CURSOR_POSITION eDirection, U32 u32Count, KEY_STATE eState)
{
    if (tnavviews::bIs(tnavviews::kBirdsEyeCursorView, -3, -3))
        MoveOnBirdsEye(eDirection, u32Count, eState);
    else
        MoveOnChart(eDirection, u32Count, eState);
}

void T_NAV_vMakeCursorActive(void)
{
    // Repeated calls register the Exit key only once.
    if (CursorActive())
        return;
    H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, TRUE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    // Exit is registered for the navigation mailbox only while the cursor is active.
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_EXIT, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY, REGISTER_VIEW);
}

// Clears the flag, drops the Exit key and clears the cursor waypoint with its menus. The position
// entries are left as they are.
void T_NAV_vMakeCursorInactive(void)
{
    H_DATABASE_bUpdateEverythingBoolean(FCID_ICAC, FALSE, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_EXIT);
    T_NAV_vUpdateCursorWaypoint(kNoWaypoint);
}

void T_NAV_vUpdateCursorWaypoint(U32 nCursorWaypoint)
{
    H_DATABASE_bUpdateEverythingU32(FCID_ICWP, nCursorWaypoint, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES);
    LAYER_ID view;
    SPLIT_WINDOW_TYPE split;
    // Chart views use the full-window pane; other views use the current split.
    CurrentPane(&view, &split);
    T_NAV_SNAPSHOT_vCursorWaypoint(nCursorWaypoint);
    // Routes-under-cursor entries are removed on every change, then registered again below only
    // for a shown waypoint.
    T_NAV_vUnregister_Routes_Under_Cursor_Menu((U32)view, (U32)split, -1);
    if (nCursorWaypoint == kNoWaypoint) {
        U_MENU_bUnregisterHotMenuItem(&Cursor_Waypoint, view, split);
        return;
    }
    // When the waypoint is the last created one, the function returns before the route entries are
    // registered as well.
    U32 last = kNoWaypoint;
    if (H_DATABASE_bFetchU32(FCID_CLWC, &last, nullptr, nullptr) && last == nCursorWaypoint)
        return; // the last created waypoint has its own express list
    U_MENU_bRegisterHotActionListMenu(&Cursor_Waypoint, nullptr, MENU_MARK, kCursorWaypointChoices,
                                      kCursorWaypointActions, 5, M_BASIC, view, split, FCID_ICWP,
                                      kCursorWaypointConfirm);
    // Up to five routes using the waypoint get entries, keyed by their slot i; negative slots are
    // skipped.
    S32 routes[5] = {-1, -1, -1, -1, -1};
    const S32 n = T_NAV_vGetRoutesUsingWaypoint(nCursorWaypoint, routes);
    for (S32 i = 0; i < n && i < 5; ++i)
        if (routes[i] >= 0)
            T_NAV_vRegister_Routes_Under_Cursor_Menu((U32)view, (U32)split, (U32)i, (U32)routes[i]);
}

void T_NAV_vCursorToWaypoint(U32 nIndex)
{
    POINT pt, boat;
    float fBoatHeading = 0.0f;
    // A missing waypoint gives a bad click, and the cursor and menus stay unchanged.
    if (!WaypointPosition(nIndex, &pt)) {
        Click(FALSE);
        return;
    }
    // Without a boat position or heading, the cursor does not move, but the waypoint still becomes
    // the cursor waypoint.
    if (!BoatPosition(&boat) || !BoatHeading(&fBoatHeading)) {
        Click(FALSE);
        T_NAV_vUpdateCursorWaypoint(nIndex);
        return;
    }
    // The thumbnail is dropped before the cursor moves, and the click comes before the menus
    // change.
    T_NAV_SNAPSHOT_vDropThumbnail();
    T_NAV_vPlaceCursor(&pt, &boat, fBoatHeading);
    Click(TRUE);
    T_NAV_vUpdateCursorWaypoint(nIndex);
}

void T_NAV_vPlaceCursor(const POINT* pptMM, const POINT* pptBoat, float fBoatHeading)
{
    // The cursor keeps the heading it moves by; a new cursor takes the chart's.
    POINT old;
    float fHeading = 0.0f;
    // An active cursor keeps its heading. A new one takes FCID_ICHH, or the boat heading when that
    // is missing.
    if (!CursorActive() || !CursorPosition(&old, &fHeading)) {
        if (!H_DATABASE_bFetchFloat(FCID_ICHH, &fHeading, nullptr, nullptr))
            fHeading = fBoatHeading;
    }
    T_NAV_vMakeCursorActive();
    PutPosition(pptMM, fHeading);
    PutDegreesAndBearing(pptMM, pptBoat);
}

void T_NAV_vUpdateCursorDistAndBearing(const POINT* pptBoatMM, const POINT* pptCursorMM)
{
    double bearing = 0.0, metres = 0.0;
    // A null point or a failed calculation leaves the stored bearing and distance as they were.
    if (pptBoatMM == nullptr || pptCursorMM == nullptr ||
        !BearingAndDistance(pptBoatMM, pptCursorMM, &bearing, &metres))
        return;
    H_DATABASE_bUpdateEverythingFloat(FCID_ICBH, (float)bearing, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ICBD, (float)metres, P_NORMAL, D_DISTANCE, nullptr, DB_NEVER_EXPIRES);
}

float T_NAV_fDistanceBetweenPoints(const POINT* pptA, const POINT* pptB)
{
    double bearing = 0.0, metres = 0.0;
    // A null point or a failed calculation gives 0, which cannot be told apart from two equal
    // points.
    if (pptA == nullptr || pptB == nullptr || !BearingAndDistance(pptA, pptB, &bearing, &metres))
        return 0.0f;
    return (float)metres;
}

void T_NAV_vSetMapOffset(void)
{
    // Without an active cursor, the user reads how to set an offset, and nothing is stored.
    if (!CursorActive()) {
        T_NAV_vSetNavUINote(&Map_Offset_Instructions, nullptr, FALSE);
        Click(FALSE);
        return;
    }
    POINT boat, cursor;
    float fHeading = 0.0f;
    // Only valid boat coordinates count, unlike BoatPosition, which accepts any stored value.
    if (!H_DATABASE_bFetchValidS32(FCID_ILAT, &boat.y) || !H_DATABASE_bFetchValidS32(FCID_ILON, &boat.x)) {
        T_NAV_vSetNavUIError(&Fix_Required);
        Click(FALSE);
        return;
    }
    if (!CursorPosition(&cursor, &fHeading)) {
        Click(FALSE);
        return;
    }
    // The offset is cursor minus boat. For example, a boat y of 1000 and a cursor y of 1250 store
    // 250; x is wrapped round the world.
    H_DATABASE_bUpdateValueS32(FCID_SCOT, cursor.y - boat.y, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SCON, U_NAV_s32WrapX((S64)cursor.x - boat.x), P_NORMAL);
    // The cursor is released once it has given the offset, and the menu switches to Clear.
    T_NAV_vMakeCursorInactive();
    ShowMapOffsetMenuItem();
}

void T_NAV_vClearMapOffset(void)
{
    // Zeroing both offsets makes ShowMapOffsetMenuItem register Set again.
    H_DATABASE_bUpdateValueS32(FCID_SCOT, 0, P_NORMAL);
    H_DATABASE_bUpdateValueS32(FCID_SCON, 0, P_NORMAL);
    ShowMapOffsetMenuItem();
}
