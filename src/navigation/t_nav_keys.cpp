/*
 * Routes every key from the navigation mailbox through a fixed order of takers: card-import hold,
 * the engine's confirmation, the track-memory warning, the snapshot preview and the screens above.
 * Keys left over go to the chart's own handlers. A cursor release is copied into s_keys and starts
 * a one-shot timer whose expiry replays it through T_NAV_vHandleCursorStop. Zoom keys step the
 * current pane's scale item within limits on release, and MARK measures press time to decide
 * between marking and leaving the key to capture.
 */
#include "navigation/t_nav_keys.h"
#include "kernel/l_seam.h"

#include "chart/u_chart_generic.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "kernel/h_tick.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_timer.h"
#include "navdata/t_nav_data.h"
#include "navigation/t_nav.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_mark.h"
#include "navigation/t_nav_reg_internal.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_snapshot.h"
#include "core/u_lang_texts.h"
#include "ui/u_menu.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_track.h"
#include "navigation/t_nav_views_internal.h"
#include "platform/p_ids.h"

namespace {

// Zoom-in stops at the finest scale (8, or 9 on Shoalbook charts), and zoom-out stops at 25.
constexpr TICKS kCursorStopMs = 600;
constexpr U32 kLongMarkMs = 1500;
constexpr S32 kFinestScale = 8, kFinestLakeScale = 9, kCoarsestScale = 25;

struct KeyState {
    T_NAV_KEY_HOOKS hooks;
    // Kept here rather than on the stack, because the task holds a pointer to it after CursorKey
    // returns.
    MSG_KEY_CHANGE lastCursorKeyChange; // the release the snap runs with
    BOOLEAN bMarkKeyDown;
    U32 u32MarkKeyDownMs;
};
KeyState s_keys;

void Click(BOOLEAN bGood) { L_SEMA_Signal(bGood ? SEMA_KEYCLICK_GOOD : SEMA_KEYCLICK_BAD); }

U32 NowMs(void) { return H_TICK_u32ReadFreeRunningTimerInMilliSeconds(); }

BOOLEAN Offered(const MSG_KEY_CHANGE* k)
{
    const T_NAV_KEY_HOOKS& h = s_keys.hooks;
    // Tried in order edit, group, info; the first hook that returns TRUE ends the key.
    return (h.pfnEditKeys != nullptr && h.pfnEditKeys(k)) || (h.pfnGroupKeys != nullptr && h.pfnGroupKeys(k)) ||
           (h.pfnInfoKeys != nullptr && h.pfnInfoKeys(k));
}

void CursorKey(const MSG_KEY_CHANGE* k)
{
    log_me("Get cursor message %u", NowMs());
    T_NAV_TASK_STATE* task = T_NAV_pTaskState();
    // A press cancels any pending snap before moving the cursor.
    if (k->state == KEY_DOWN) {
        if (task->pClkChartSnap != nullptr)
            L_TIMER_Stop(task->pClkChartSnap);
        T_NAV_vHandleCursor(k->cursor, k->count, KEY_DOWN);
        task->bCursorMoveKeyDown = TRUE;
        return;
    }
    // A release without a seen press is ignored.
    if (!task->bCursorMoveKeyDown)
        return;
    task->bCursorMoveKeyDown = FALSE;
    task->bChartSnapEnable = TRUE;
    s_keys.lastCursorKeyChange = *k;
    task->pLastCursorKeyChange = &s_keys.lastCursorKeyChange.header.msghdr;
    // One timer is allocated on first use and reused. If allocation fails, no stop is signalled,
    // but the snap stays enabled.
    if (task->pClkChartSnap == nullptr)
        task->pClkChartSnap = L_TIMER_Allocate();
    if (task->pClkChartSnap != nullptr)
        L_TIMER_Start(task->pClkChartSnap, kCursorStopMs, 0, SEMA_CURSOR_STOP);
}

// The scale step the zoom keys change on the current pane.
FOURCHARID ZoomItem(void)
{
    if (tnavviews::bIs(tnavviews::kBirdsEyeCursorView, -3, -3))
        return FCID_SNBS;
    if (tnavviews::bIs(tnavviews::kChartPlusChartLeftView, -3, -3))
        return FCID_SNCL;
    return FCID_SNCS;
}

void ZoomKey(const MSG_KEY_CHANGE* k)
{
    // 0 is reserved for "no zoom key down", so a press read at time 0 is stored as 1.
    if (k->state == KEY_DOWN) {
        const U32 now = NowMs();
        T_NAV_TICK_vSetZoomKeyDownTime(now != 0 ? now : 1); // 0 means no zoom key down
        return;
    }
    H_DATABASE_bUpdateValueBoolean(FCID_KZHD, FALSE, P_NORMAL);
    // A release with no recorded press does nothing.
    if (T_NAV_TICK_u32GetZoomKeyDownTime() == 0)
        return;
    const FOURCHARID item = ZoomItem();
    S32 scale = 0;
    const BOOLEAN bHave = H_DATABASE_bFetchS32(item, &scale, nullptr, nullptr);
    const S32 finest = U_CHART_GENERIC_bIsChartShoalbook() ? kFinestLakeScale : kFinestScale;
    const BOOLEAN bIn = k->key == KEY_ZOOM_IN;
    // For example, with scale 8 on a non-Shoalbook chart, zoom-in gets a bad click; scale 12 with
    // zoom-out becomes 13. An unreadable item also gets a bad click, and the press time is cleared
    // either way.
    if (!bHave || (bIn ? scale <= finest : scale >= kCoarsestScale)) {
        Click(FALSE);
        T_NAV_TICK_vSetZoomKeyDownTime(0);
        return;
    }
    H_DATABASE_bUpdateValueS32(item, bIn ? scale - 1 : scale + 1, P_NORMAL);
    // Only a zoom-in on the two chart scales resets their three companion items; the bird's-eye
    // scale has none.
    if (bIn && item == FCID_SNCS) {
        H_DATABASE_bUpdateValueS32(FCID_KZMC, 1, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_KSMC, 0.0f, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_KTMC, 0, P_NORMAL);
    } else if (bIn && item == FCID_SNCL) {
        H_DATABASE_bUpdateValueS32(FCID_KZLC, 1, P_NORMAL);
        H_DATABASE_bUpdateValueFloat(FCID_KSLC, 0.0f, P_NORMAL);
        H_DATABASE_bUpdateValueU32(FCID_KTLC, 0, P_NORMAL);
    }
    // The user's zoom overrides the auto range while navigating.
    S32 leg = 0;
    if (H_DATABASE_bFetchS32(FCID_INIP, &leg, nullptr, nullptr) && leg != 0)
        H_DATABASE_bUpdateValueBoolean(FCID_IARO, TRUE, P_NORMAL);
    Click(TRUE);
    T_NAV_TICK_vSetZoomKeyDownTime(0);
}

void ExitKey(void)
{
    // The snap is disabled first, so a pending cursor stop no longer applies.
    T_NAV_pTaskState()->bChartSnapEnable = FALSE;
    if (tnavviews::bIs(tnavviews::kBirdsEyeView, -3, -3))
        H_DATABASE_bUpdateValueFloat(FCID_ICHD, 0.0f, P_NORMAL);
    BOOLEAN bActive = FALSE;
    if (H_DATABASE_bFetchBoolean(FCID_ICAC, &bActive, nullptr, nullptr) && bActive) {
        T_NAV_vMakeCursorInactive();
        Click(TRUE);
    } else {
        Click(FALSE);
    }
}

// A short press marks; a long one is the keyboard's screen capture.
void MarkKey(const MSG_KEY_CHANGE* k)
{
    if (k->state == KEY_DOWN) {
        s_keys.bMarkKeyDown = TRUE;
        s_keys.u32MarkKeyDownMs = NowMs();
        return;
    }
    // Only a short press marks. After a long one, nothing is done and no click is given here. The
    // unsigned subtraction still measures correctly when the timer wraps.
    if (!s_keys.bMarkKeyDown)
        return;
    s_keys.bMarkKeyDown = FALSE;
    if (NowMs() - s_keys.u32MarkKeyDownMs < kLongMarkMs) {
        Click(TRUE);
        T_NAV_vHandleMarkKey();
    }
}

void InfoKey(void)
{
    // Beside a snapshot thumbnail INFO offers the screenshot too.
    if (T_NAV_SNAPSHOT_bThumbnailCurrent()) {
        static const MENU_TEXT kWaypointInfo[] = {&Chart_Info, &View_Snapshot};
        U_MENU_ActivateInfoMenu(&Waypoint_Info, kWaypointInfo, 2, FALSE, nullptr);
        Click(TRUE);
        return;
    }
    // Without the info hook, INFO gets a bad click.
    const pFun info = T_NAV_pGetTaskHooks()->pfnHandleInfo;
    if (info != nullptr)
        info();
    else
        Click(FALSE);
}

} // namespace

void T_NAV_KEYS_vSetHooks(const T_NAV_KEY_HOOKS* pHooks)
{
    // A NULL argument clears every hook.
    s_keys.hooks = pHooks != nullptr ? *pHooks : T_NAV_KEY_HOOKS{};
}

void T_NAV_vHandleKeys(MsgHeader* pMsg)
{
    const MSG_KEY_CHANGE* k = reinterpret_cast<const MSG_KEY_CHANGE*>(pMsg);
    if (k == nullptr)
        return;
    // A card import holds these keys so that nothing acts on them meanwhile.
    if (T_NAV_DATA_vGetMMCLoading()) {
        if (k->state == KEY_DOWN)
            Click(FALSE);
        return;
    }
    if (T_NAV_CONF_bHandleKeys(k))
        return;
    // While the warning shows, a key only closes it and removes its EXIT registration.
    if (T_NAV_TRACK_bRemoveMemoryWarning()) {
        U_KEYBOARD_bUnregisterKeys(M_NAV, KEY_EXIT);
        return;
    }
    // The full-screen snapshot preview takes every key while it is shown.
    if (T_NAV_SNAPSHOT_bHandleKey(k) || Offered(k))
        return;
    switch (k->key) {
    case KEY_CURSOR:
        CursorKey(k);
        break;
    case KEY_ZOOM_IN:
    case KEY_ZOOM_OUT:
        ZoomKey(k);
        break;
    case KEY_EXIT:
        ExitKey();
        break;
    case KEY_GOTO:
        // GOTO acts on the press only; its release falls through silently.
        if (k->state == KEY_DOWN)
            T_NAV_vHandleGoToKey();
        break;
    case KEY_INFO:
        InfoKey();
        break;
    case KEY_MARK:
        MarkKey(k);
        break;
    // Unknown keys get a bad click on both press and release.
    default:
        Click(FALSE);
        break;
    }
}

void T_NAV_vHandleCursorStop(MsgHeader* pLastCursorKey)
{
    const MSG_KEY_CHANGE* k = reinterpret_cast<const MSG_KEY_CHANGE*>(pLastCursorKey);
    // Replays the stored release with its own state.
    if (k != nullptr)
        T_NAV_vHandleCursor(k->cursor, k->count, k->state);
}

const VIEW_AND_SPLIT* T_NAV_pNavViews(U32* pnCount)
{
    // The count comes from the table's size.
    if (pnCount != nullptr)
        *pnCount = sizeof tnavreg::kNavPanes / sizeof tnavreg::kNavPanes[0];
    return tnavreg::kNavPanes;
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_AT(T_NAV_KEY_SEAM, T_NAV_KEY_HOOKS, &s_keys.hooks,
    pfnEditKeys, pfnGroupKeys, pfnInfoKeys);
