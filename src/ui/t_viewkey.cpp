/*
 * The view-key task turns the VIEW and EXIT keys into view changes by writing "CVEW". It restores
 * the saved view on the first CMD_ID_RUN_SYSTEM and stores the current one in "SVEW" at shutdown.
 * Each message from M_VIEWKEY passes through T_VIEWKEY_vHandleMessage, which frees it afterwards.
 * A VIEW key held for a second opens the view-selection menu through the quick-view timer.
 * s_bViewKeyDown links key handling to that timer, and T_VIEWKEY_vStart must run before the wait
 * loop so the timer exists and the mailbox is published.
 */
#include "ui/t_viewkey.h"
#include "kernel/l_seam.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_task_mailbox.h"
#include "kernel/h_memory.h"
#include "kernel/l_log.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "kernel/l_timer.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/u_gui.h"
#include "ui/t_view.h"
#include "ui/u_keyboard.h"
#include "ui/u_menu.h"

namespace {

// System states of "CCST".
constexpr U32 kStateNormalRun = 3;
constexpr U32 kStateSimulation = 4;
constexpr U32 kStatePointOfSale = 6;
constexpr U32 kStateDiagnostic = 7;
constexpr U32 kStateInlineTest = 9;
constexpr U32 kStatePlayback = 11;

// How long, in ms, VIEW must stay down before the view-selection menu opens.
constexpr TICKS kQuickViewMs = 1000;

TIMER_INFO* s_quickViewTimer;
BOOLEAN s_bViewKeyDown;
BOOLEAN s_bRestored;

// TRUE only when the fetch succeeds and the item is valid, so callers must ignore *pState
// otherwise.
BOOLEAN FetchState(U32* pState)
{
    BOOLEAN valid = FALSE;
    return H_DATABASE_bFetchU32(FCID_CCST, pState, &valid, nullptr) && valid;
}

void WriteView(S32 view)
{
    log_me("[%d]%s: update CVEW to %d", __LINE__, __func__, (int)view);
    H_DATABASE_bUpdateValueS32(FCID_CVEW, view, P_NORMAL);
}

// The current view; a missing or invalid item is fatal.
S32 CurrentView()
{
    S32 view = NO_VIEW_PRIORITY;
    BOOLEAN valid = FALSE;
    if (!H_DATABASE_bFetchS32(FCID_CVEW, &view, &valid, nullptr)) {
        ERROR_error(__FILE__, __LINE__, "T_VIEW, no CVEW item");
        U_RESET_vReset(FALSE, FALSE);
    }
    if (!valid) {
        ERROR_error(__FILE__, __LINE__, "T_VIEW, CVEW invalid");
        U_RESET_vReset(FALSE, FALSE);
    }
    return view;
}

// With no readable state the bird's-eye chart view is written. Inline test and diagnostic leave
// "CVEW" as it is. Point of sale, or no valid "SVEW", also gives bird's-eye, and any other state
// gets the saved view. It then takes VIEW and EXIT exclusively, retrying every millisecond until
// registration succeeds.
void RestoreView()
{
    U32 state = 0;
    if (!FetchState(&state)) {
        WriteView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    } else if (state != kStateInlineTest && state != kStateDiagnostic) {
        S32 saved = 0;
        BOOLEAN valid = FALSE;
        if (state != kStatePointOfSale && H_DATABASE_bFetchS32(FCID_SVEW, &saved, &valid, nullptr) && valid)
            WriteView(saved);
        else
            WriteView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
    }
    while (!U_KEYBOARD_bRegisterKeys(M_VIEWKEY, KEY_VIEW | KEY_EXIT, KEY_CHANGE, FALSE, FALSE, NOT_CURSOR_KEY,
                                     REGISTER_EXCLUSIVE))
        usleep(1000); // the keyboard task has not published its mailbox yet
}

// Saves only in normal run, simulation or playback, so a view shown in a test or point-of-sale
// state never becomes the start view; NO_VIEW_PRIORITY is never saved.
void SaveView()
{
    U32 state = 0;
    if (!FetchState(&state) ||
        (state != kStateNormalRun && state != kStateSimulation && state != kStatePlayback))
        return;
    S32 view = CurrentView();
    if (view != NO_VIEW_PRIORITY)
        H_DATABASE_bUpdateValueS32(FCID_SVEW, view, P_NORMAL);
}

// Shared end of a view change: flags the view task so the refresh in progress is cancelled, plays
// the good click and gives back any captured photo's page.
void CommonTail()
{
    T_VIEW_vFlagViewChanged();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    T_VIEW_vReturnCapturePage();
}

// Optional call made just before VIEW steps to the next view.
void (*s_pfnBeforeNextView)(void) = nullptr;

void HandleKey(const MSG_KEY_CHANGE* key)
{
    if (key->key == KEY_VIEW) {
        if (key->state == KEY_DOWN) {
            // The timer starts only on the first KEY_DOWN, so repeats while the key is held do not
            // restart the one-second count.
            if (!s_bViewKeyDown && s_quickViewTimer)
                L_TIMER_Start(s_quickViewTimer, kQuickViewMs, 0, SEMA_TIMER_QUICK_VIEW);
            s_bViewKeyDown = TRUE;
        } else {
            if (s_quickViewTimer)
                L_TIMER_Stop(s_quickViewTimer);
            s_bViewKeyDown = FALSE;
            if (s_pfnBeforeNextView != nullptr)
                s_pfnBeforeNextView();
            T_VIEW_vSetNextBackgroundLayer();
            CommonTail();
        }
        return;
    }
    if (key->key == KEY_EXIT && key->state == KEY_DOWN) {
        // EXIT writes the previous visible background view, wrapping to the last; the view task
        // picks the change up from "CVEW".
        WriteView(T_VIEW_ePreviousBackgroundLayer((LAYER_ID)CurrentView()));
        CommonTail();
        return;
    }
    // Any other key going down gets the bad click; its release is ignored.
    if (key->state == KEY_DOWN)
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
}

} // namespace

void T_VIEWKEY_vSetBeforeNextViewHook(void (*pfnHook)(void)) { s_pfnBeforeNextView = pfnHook; }

// The menu opens only while VIEW is still held. In point of sale it also needs "CKCK" valid and
// TRUE. The timer is stopped either way.
void T_VIEWKEY_vQuickViewExpired(void)
{
    U32 state = 0;
    BOOLEAN clicks = FALSE;
    BOOLEAN valid = FALSE;
    H_DATABASE_bFetchBoolean(FCID_CKCK, &clicks, &valid, nullptr);
    BOOLEAN pos = FetchState(&state) && state == kStatePointOfSale;
    if (s_bViewKeyDown && (!pos || (valid && clicks))) {
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
        GUI_vUnRegisterSelectViewMenu();
        GUI_vRegisterSelectViewMenu();
        U_MENU_vActivateSpecifiedHotMenu(VIRTUAL_DISPLAY_VIEW_LAYER);
    }
    if (s_quickViewTimer)
        L_TIMER_Stop(s_quickViewTimer);
}

void T_VIEWKEY_vHandleMessage(MsgHeader* pMsg)
{
    auto* gm = reinterpret_cast<GENERIC_MESSAGE*>(pMsg);
    switch (gm->Cmd) {
    case CMD_ID_RUN_SYSTEM:
        // CMD_ID_RUN_SYSTEM can arrive more than once; the flag limits restoring to the first
        // after each start.
        if (!s_bRestored) {
            s_bRestored = TRUE;
            RestoreView();
        }
        break;
    case CMD_ID_SHUTDOWN:
        SaveView();
        break;
    case CMD_ID_RESET_POS: {
        // System Status keeps its own page: a first start there restores
        // the defaults after the start-up task has chosen the view.
        U32 state = 0;
        if (!FetchState(&state) || (state != kStateInlineTest && state != kStateDiagnostic))
            WriteView(CHART_PLUS_BIRDS_EYE_VIEW_PRIORITY);
        break;
    }
    case CMD_ID_KEY_CHANGE:
        HandleKey(reinterpret_cast<MSG_KEY_CHANGE*>(gm));
        break;
    default:
        break;
    }
    // Every message is freed here whatever its command, so no handler may keep pMsg.
    H_MEMORY_vDumpMail(pMsg);
}

void T_VIEWKEY_vStart(void)
{
    log_me("[%d]%s: LWP ID %ld", __LINE__, __func__, (long)syscall(SYS_gettid));
    // The timer is allocated once and kept across restarts; both flags are cleared so a restarted
    // task restores the view again.
    if (!s_quickViewTimer)
        s_quickViewTimer = L_TIMER_Allocate();
    s_bViewKeyDown = FALSE;
    s_bRestored = FALSE;
    U_TASK_MAILBOX_vPublish(FCID_TVKY, M_VIEWKEY, "Somebody else registered the View Key Task Maibox", __FILE__,
                            __LINE__);
}

void T_VIEWKEY_vMain(void)
{
    T_VIEWKEY_vStart();
    static const SEMA waitList[] = {SEMA_MBOX_VIEWKEY, SEMA_TIMER_QUICK_VIEW, 0};
    for (;;) {
        SEMA s = L_SEMA_WaitMultiple(waitList);
        if (s == SEMA_MBOX_VIEWKEY) {
            while (MsgHeader* m = L_MBOX_Receive(M_VIEWKEY))
                T_VIEWKEY_vHandleMessage(m);
        } else if (s == SEMA_TIMER_QUICK_VIEW) {
            T_VIEWKEY_vQuickViewExpired();
        } else if (s <= 0) {
            L_TASK_ExitIfStopped();
        }
    }
}

// The upward calls this module makes, for the start-up check of empty entries.
L_SEAM_DEFINE_HOOK(T_VIEWKEY_BEFORE_NEXT_VIEW_SEAM, "T_VIEWKEY_vSetBeforeNextViewHook", s_pfnBeforeNextView);
