#include "navigation/t_nav_mob.h"
#include "kernel/l_seam.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_language.h"
#include "core/u_layer_ids.h"
#include "core/u_menu_ids.h"
#include "core/u_wstring.h"
#include "geo/nv_calc.h"
#include "kernel/l_log.h"
#include "platform/p_ids.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_group_data.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_target.h"
#include "navigation/t_nav_tick.h"
#include "ui/t_menu.h"
#include "ui/t_view.h"
#include "ui/u_menu.h"
#include "ui/u_menu_icons.h"

namespace {

constexpr U16 kNone = 0xFFFF;
constexpr TICKS kAutoZoomRestoreMs = 5000;

T_NAV_MOB_HOOKS s_hooks;

using NavLock = L_MUTEX_Scope<RES_NAV_DATA>;

void Click(bool bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

void RestartAutoZoom(void)
{
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    if (task != nullptr && task->pClkAutoZoom != nullptr)
        L_TIMER_Start(task->pClkAutoZoom, kAutoZoomRestoreMs, 0, SEMA_NAVI_AUTOZOOM_RESTORE);
}

BOOLEAN ValidClock(U32* pu32)
{
    return H_DATABASE_bFetchValidU32(FCID_IDTM, pu32) && *pu32 != 0;
}

// The depth sounder's depth in centimetres as a waypoint keeps it.
U16 DepthCm(void)
{
    float m = 0.0f;
    if (!H_DATABASE_bFetchValidFloat(FCID_IDEP, &m) || !(m > 0.0f))
        return 0;
    if (m > 655.35f)
        m = 655.35f;
    return (U16)(m * 100.0f + 0.5f);
}

void PublishMobPosition(const POINT& pt)
{
    POSITION pos = {0.0, 0.0};
    if (!NV_bSucceeded(nv_MeterToDegr(&pt, &pos)))
        return;
    H_DATABASE_bUpdateEverythingFloat(FCID_MOBX, (float)pos.lat, P_NORMAL, D_POSITION_LAT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_MOBY, (float)pos.lon, P_NORMAL, D_POSITION_LON, nullptr, DB_NEVER_EXPIRES);
}

bool WaypointStored(U16 n)
{
    if (n >= NAV_MAX_WAYPOINTS)
        return false;
    const U8 st = T_NAV_pGetWaypoint(n)->u8Status;
    return st == WPT_STATUS_STORED || st == WPT_STATUS_TEMPORARY || st == WPT_STATUS_MOB;
}

// The chart is to be seen: the menus and the edit screen over it close. A
// menu action runs under the menus' mutex, so a list it opened before the
// MOB was set is closed here, and one after it sees the MOB and refuses;
// the Go To menu in the same way (T_NAV_bGoToRefused).
void CloseWhatCoversTheChart(void)
{
    L_MUTEX_Scope<RES_MENU> menus;
    if (T_MENU_eActiveMenu() != NO_MENU)
        T_MENU_vRemoveMenus();
    T_NAV_vClearGoToMenu();
    if (const auto reset = T_NAV_pGetTaskHooks()->pfnEditReset)
        reset();
}

// The open waypoint manager keeps its screen and menus, refreshed.
void ShowChartOrRefreshManager(void)
{
    if (s_hooks.pfnManagerOpen != nullptr && s_hooks.pfnManagerOpen()) {
        if (s_hooks.pfnRefreshManager != nullptr)
            s_hooks.pfnRefreshManager();
    } else {
        CloseWhatCoversTheChart();
        T_VIEW_vSetBackgroundLayer(CHART_VIEW_PRIORITY);
    }
}

void EndMOB(void)
{
    NavLock lock;
    T_NAV_vEndNavigationNow();
    RestartAutoZoom();
    T_NAV_vRemoveTargetNow();
    T_NAV_TICK_vSetMOBWaypoint(kNone);
}

// Copies the whole characters of src that fit into dst (size bytes, wide or
// narrow), ending it in the form of the text.
void BoundedCopy(char* dst, U32 size, const char* src, U32 srcBytes, bool wide)
{
    memset(dst, 0, size);
    if (wide) {
        const U32 units = size >= 2 ? (size - 2) / 2 : 0;
        for (U32 i = 0; i < units && 2 * i + 1 < srcBytes && (src[2 * i] != 0 || src[2 * i + 1] != 0); ++i) {
            dst[2 * i] = src[2 * i];
            dst[2 * i + 1] = src[2 * i + 1];
        }
    } else if (size > 0) {
        for (U32 i = 0; i + 1 < size && i < srcBytes && src[i] != 0; ++i)
            dst[i] = src[i];
    }
}

} // namespace

void T_NAV_MOB_vSetHooks(const T_NAV_MOB_HOOKS* pHooks)
{
    if (pHooks != nullptr)
        s_hooks = *pHooks;
    else
        s_hooks = T_NAV_MOB_HOOKS{};
}

BOOLEAN T_NAV_bIsMOBInProgress(void) { return T_NAV_TICK_u16GetMOBWaypoint() != kNone; }

// Asked under the menus' mutex, which the start takes after setting its
// waypoint; not under the data mutex, which is taken before the menus'
// elsewhere.
BOOLEAN T_NAV_bGoToRefused(void) { return T_NAV_bIsMOBInProgress(); }
U16 T_NAV_u16GetMOBWaypoint(void) { return T_NAV_TICK_u16GetMOBWaypoint(); }

BOOLEAN T_NAV_bDoesMyViewShowMOBandWaypoint(S32 s32View)
{
    if (s32View == -3 && !H_DATABASE_bFetchS32(FCID_CVEW, &s32View, nullptr, nullptr))
        return TRUE;
    return s32View != DIAGNOSTIC_SELF_TEST && s32View != DIAGNOSTIC_ACCESSORY_CATALOG &&
           s32View != ACCESSORY_01_VIEW_PRIORITY && s32View != DIAGNOSTIC_GPS_CARTOGRAPHY;
}

void T_NAV_vCreateMOBName(char* pName, U32 u32Size)
{
    if (pName == nullptr || u32Size == 0)
        return;
    const bool wide = U_WSTRING_bIsUnicodeLanguage() != FALSE;
    // Room for any language's "MOB" and the digits before the cut to the field.
    char text[96] = {};
    const char* mob = MOB[nCurrentLanguage()];
    U_WSTRING_vw_strncpy(text, mob, wide ? 72 : 84, FALSE);
    U32 clock = 0;
    if (ValidClock(&clock)) {
        S32 zone = 0;
        BOOLEAN dst = FALSE;
        H_DATABASE_bFetchValidS32(FCID_SLTZ, &zone);
        const time_t local = (time_t)clock + 60 * (time_t)zone +
                             (H_DATABASE_bFetchValidBoolean(FCID_SDST, &dst) && dst ? 3600 : 0);
        struct tm t;
        gmtime_r(&local, &t);
        char digits[48];
        if (wide) {
            snprintf(digits, sizeof digits, "%02d", t.tm_min);
            U_WSTRING_vAscii2UnicodeCat(text, digits, 8);
        } else {
            snprintf(digits, sizeof digits, "%02d%02d%02d%02d", t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min);
            strncat(text, digits, sizeof text - strlen(text) - 1);
        }
    }
    BoundedCopy(pName, u32Size, text, sizeof text, wide);
}

void T_NAV_vStartMOBNavigation(void)
{
    NavLock lock;
    const U16 mob = T_NAV_TICK_u16GetMOBWaypoint();
    U32 start = 0;
    if (!ValidClock(&start))
        start = 0;
    T_NAV_ROUTE_vStartMOBRoute(mob, start);
    H_DATABASE_bUpdateValueU32(FCID_INIP, 1, P_NORMAL);
    H_DATABASE_bUpdateEverythingU32(FCID_IOWP, mob, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_IDWP, mob, P_NORMAL, D_WAYPOINT, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingFloat(FCID_ITRK, 0.0f, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    // The split panes carry the MOB's own items, not the last waypoint's list.
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    if (task != nullptr && task->bLastWaypointMenu)
        for (const tnavreg::NAV_PANE& p : tnavreg::kNavPanes)
            if (p.split != SPLIT_FULL_WINDOW)
                U_MENU_bUnregisterHotMenuItem(&Last_Waypoint, p.view, p.split);
    U_MENU_bRegisterHotActionMenu(&Cancel_MOB, &MOB_cancel_icon, MENU_CANCEL_NAV, T_NAV_vCancelMOB, TRUE, M_BASIC,
                                  (LAYER_ID)-1, SPLIT_FULL_WINDOW);
}

void T_NAV_vStartMOB(void)
{
    if (T_NAV_bIsMOBInProgress())
        return;
    bool onFlash = true; // its file and the link that holds it
    {
        NavLock lock;
        if (const auto reset = T_NAV_pGetTaskHooks()->pfnEditReset)
            reset();
        WAYPOINT w;
        memset(&w, 0, sizeof w);
        w.u8Status = WPT_STATUS_MOB;
        w.u8Icon = MOB_ICON;
        // Without a fix there is no spot to go back to.
        if (!H_DATABASE_bFetchValidS32(FCID_ILAT, &w.pt.y) || !H_DATABASE_bFetchValidS32(FCID_ILON, &w.pt.x)) {
            T_NAV_vSetNavUIError(&Nav_GPS_Fix_Required);
            Click(false);
            return;
        }
        w.u16Depth = DepthCm();
        T_NAV_vCreateMOBName(w.sName, sizeof w.sName);
        // Added before the running navigation ends, so that a full store
        // leaves that navigation as it was.
        T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(TRUE);
        NAV_ADD_RESULT added = NAV_ADD_INVALID;
        const U16 slot = T_NAV_u16WaypointAddResult(&w, FALSE, &added);
        T_NAV_TWR_vTemporarilyEnableCLWCUpdateForAllModels(FALSE);
        if (slot >= NAV_MAX_WAYPOINTS) {
            log_me("[%d]%s: no slot for the MOB waypoint\n", __LINE__, __func__);
            if (added == NAV_ADD_FULL)
                T_NAV_vSetNavUIError(&Nav_Out_Of_Waypoint_Memory);
            Click(false);
            return;
        }
        onFlash = added != NAV_ADD_KEPT;
        T_NAV_vEndNavigationNow();
        RestartAutoZoom();
        T_NAV_TICK_vSetMOBWaypoint(slot);
        // One no group names would be swept away by the next start: linked
        // once flash takes it.
        if (!T_NAV_GROUP_DATA_bAddLink(T_NAV_GROUP_DATA_nGetRootGroup(), slot)) {
            T_NAV_TWR_vKeepUnlinkedWaypoint(slot);
            onFlash = false;
        }
        T_NAV_vAddWaypointTarget(slot);
        PublishMobPosition(T_NAV_pGetWaypoint(slot)->pt);
        T_NAV_vActivateUpdateHideStatus();
        T_NAV_vStartMOBNavigation();
    }
    ShowChartOrRefreshManager();
    T_NAV_vSetNavUINote(&MOB_navigation_started, nullptr, FALSE);
    // The waypoint lives in memory until flash takes it: the last word.
    if (!onFlash)
        T_NAV_TWR_vNoteNotSaved();
}

void T_NAV_vInitiateMOB(U16 u16Index)
{
    {
        NavLock lock;
        // Navigating to nothing would leave a MOB no one can reach.
        if (T_NAV_bIsMOBInProgress() || !WaypointStored(u16Index)) {
            Click(false);
            return;
        }
        T_NAV_vEndNavigationNow();
        RestartAutoZoom();
        T_NAV_TICK_vSetMOBWaypoint(u16Index);
        T_NAV_vAddWaypointTarget(u16Index);
        const WAYPOINT* w = T_NAV_pGetWaypoint(u16Index);
        PublishMobPosition(w->pt);
        T_NAV_vStartMOBNavigation();
        const U32 start = T_NAV_pGetCurrentRoute()->u32DateTime;
        if (w->u32DateTime != 0 && w->u32DateTime < start)
            T_NAV_TICK_vStartNavigation(&w->pt, w->u32DateTime);
    }
    ShowChartOrRefreshManager();
    T_NAV_vSetNavUINote(&MOB_navigation_started, nullptr, FALSE);
}

void T_NAV_vCancelMOB(void)
{
    U32 leg = 0;
    const BOOLEAN bWasNavigating = H_DATABASE_bFetchValidU32(FCID_INIP, &leg) && leg != 0;
    H_DATABASE_bUpdateValueU32(FCID_INIP, 0, P_NORMAL);
    if (bWasNavigating)
        U_MENU_bUnregisterHotMenuItem(&Cancel_MOB, (LAYER_ID)-1, SPLIT_FULL_WINDOW);
    EndMOB();
    Click(true);
}

void T_NAV_vStopMOB(void)
{
    U_MENU_bUnregisterHotMenuItem(&Cancel_MOB, (LAYER_ID)-1, SPLIT_FULL_WINDOW);
    EndMOB();
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_MOB_SEAM, T_NAV_MOB_HOOKS, &s_hooks,
    pfnManagerOpen, pfnRefreshManager);
