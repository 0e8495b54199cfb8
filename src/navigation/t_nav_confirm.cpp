/*
 * Runs the navigation engine's confirmations and notices. The bulk actions (format, export, delete
 * all) first ask a yes/no question through the message-box task, and the Yes callback (the
 * Do/Confirm functions) does the work: format sends CMD_ID_NAV_WIPE_FLASH to the navigation task,
 * export sends a command to the memory-card task, and delete-all runs under the busy notice.
 * Separately, the engine keeps its own FIFO of two-choice questions in s_confirm, guarded by
 * RES_NAV_CONF; the head is drawn on NAV_CONF_LAYER and answered by keys. Queueing the first node
 * registers the keys and layer, and removing the last node releases them.
 */
#include "navigation/t_nav_confirm.h"

#include <string.h>

#include <new>

#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_lang_texts.h"
#include "core/u_layer_ids.h"
#include "core/u_task_mailbox.h"
#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "kernel/h_memory.h"
#include "kernel/l_clock.h"
#include "kernel/l_log.h"
#include "kernel/l_mbox.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "kernel/l_task.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav_confirm_internal.h"
#include "platform/p_cmd_ids.h"
#include "platform/p_ids.h"
#include "ui/t_messagebox.h"
#include "ui/t_view.h"
#include "ui/u_dialog.h"

// Notes of the navigation engine, shown by the alarm task (alarm module).
void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char* pParam, BOOLEAN bParamWyptName);

namespace tnavconfirm {

// The single shared state: the busy flag, the queue with its head first, and the two hooks that
// tests can replace.
NAV_CONFIRM_STATE s_confirm;

// Default key-stop hook; once the keyboard task is terminated, no further key presses are
// delivered.
void StopKeyboardTask() { L_TASK_Terminate(KBDTASK); }

// The queue is emptied first, so its keys and layer are released only if nodes were present. The
// hooks are then set back to the real sleep and key stop, undoing any test replacement.
void ResetState(void)
{
    T_NAV_CONF_vReset();
    s_confirm.bProcessingData = FALSE;
    s_confirm.pfnWait = L_CLOCK_Sleep;
    s_confirm.pfnStopKeys = StopKeyboardTask;
}

} // namespace tnavconfirm

using tnavconfirm::CONF_INFO_NODE;
using tnavconfirm::s_confirm;

namespace {

// Ticks passed to pfnWait after a notice is registered, so the view task can draw it before the
// caller's long work starts.
constexpr TICKS NOTICE_SETTLE_TICKS = 1000;
// How long a failed format is told before the unit restarts.
constexpr TICKS FORMAT_FAILED_TICKS = 5000;
constexpr char kFormatFailed[] = "Could not save navigation data";
constexpr PRIORITY CARD_MESSAGE_PRIORITY = 3;
constexpr PRIORITY NAV_MESSAGE_PRIORITY = 3;
constexpr U16 CONF_TEXT_WIDTH = 533;
constexpr U32 NAV_KEYS_BUT_CURSOR = 0xFFEF;
constexpr U32 NAV_KEYS_ALL = 0xFFFE;

// Before the first reset (a process start) the defaults are the real ones.
struct Defaults {
    // s_confirm is defined earlier in this file, so its zero initialisation comes first and this
    // constructor sets the hooks on top of it, even if ResetState is never called.
    Defaults()
    {
        s_confirm.pfnWait = L_CLOCK_Sleep;
        s_confirm.pfnStopKeys = tnavconfirm::StopKeyboardTask;
    }
} s_defaults;

// Picks the entry for the current language; the array must have one for every language index.
const char* text(const ARRAY_OF_STRING_PTRS& object) { return object[nCurrentLanguage()]; }

// Wide-character languages need the Unicode font; all others use the bold Latin one at the same
// size.
const FONT_DEF* noticeFont()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

const FONT_DEF* confFont()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size17_font_def_ptr : myriad_pro_bold_size17_font_def_ptr;
}

// The update request comes before the wait, so the pause is spent drawing. A null hook, as a test
// may set, returns at once.
void settle()
{
    T_VIEW_vRequestExpeditedViewUpdate();
    if (s_confirm.pfnWait != nullptr)
        s_confirm.pfnWait(NOTICE_SETTLE_TICKS);
}

// Sends a bare command; FALSE when nobody published `key`.
BOOLEAN sendCommand(FOURCHARID key, CMD_ID cmd, PRIORITY priority)
{
    // A zero mailbox means no task published the key. Nothing is allocated in that case.
    const MBOX box = U_TASK_MAILBOX_Find(key);
    if (box == 0)
        return FALSE;
    // The message is built in kernel heap memory. Once sent, the receiver owns it; it is freed
    // here only when the send fails.
    auto* msg = new (H_MEMORY_pvMalloc(sizeof(GENERIC_MESSAGE))) GENERIC_MESSAGE();
    msg->Cmd = cmd;
    if (L_MBOX_Send(box, &msg->msghdr, priority, 0) != lsOK) {
        H_MEMORY_vFree(msg);
        return FALSE;
    }
    return TRUE;
}

void resetNameCounters()
{
    // Three counters restart at 1 and FCID_SWID at 0. P_NORMAL is used for each.
    H_DATABASE_bUpdateValueU32(FCID_SGID, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SWCN, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SRCN, 1, P_NORMAL);
    H_DATABASE_bUpdateValueU32(FCID_SWID, 0, P_NORMAL);
}

// The export of the memory-card task; without that task the user hears a
// refusal and reads why instead of a click that promises a file.
void requestExport(const ARRAY_OF_STRING_PTRS& question, CMD_ID cmd)
{
    // Any message box still showing the same question is removed before the command is sent,
    // including when no question was asked, as for the selected-data export.
    T_MESSAGEBOX_vRemoveAllMatching(text(question));
    if (!sendCommand(FCID_TMMC, cmd, CARD_MESSAGE_PRIORITY)) {
        log_me("[%d]%s: no memory-card task, export dropped", __LINE__, __func__);
        T_NAV_vSetNavUINote(&Export_unavailable, nullptr, FALSE);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// ---- the engine's own queue ----

void registerQueueKeysAndLayer()
{
    // Plain keys and the cursor keys are registered separately for the navigation mailbox, both as
    // dialog-box keys. The layer is added last.
    U_KEYBOARD_bRegisterKeys(M_NAV, NAV_KEYS_BUT_CURSOR, KEY_DOWN, FALSE, FALSE, NOT_CURSOR_KEY,
                             REGISTER_DIALOG_BOX);
    U_KEYBOARD_bRegisterKeys(M_NAV, KEY_CURSOR, KEY_DOWN, TRUE, FALSE, CURSOR_4, REGISTER_DIALOG_BOX);
    U_VIEW_bRegisterLayer(T_NAV_CONF_vRender, NAV_CONF_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
}

void releaseQueueKeysAndLayer()
{
    U_KEYBOARD_bUnregisterKeys(M_NAV, NAV_KEYS_ALL);
    U_VIEW_bUnRegisterLayer(NAV_CONF_LAYER);
}

// Unlinks the head, under RES_NAV_CONF; the caller frees it.
CONF_INFO_NODE* popHead()
{
    // Must be called with RES_NAV_CONF held. When this pop empties the queue, the keys and layer
    // are released here, before the caller frees the node or runs its action.
    CONF_INFO_NODE* head = s_confirm.pConf;
    if (head != nullptr) {
        s_confirm.pConf = head->pNext;
        if (s_confirm.pConf == nullptr)
            releaseQueueKeysAndLayer();
    }
    return head;
}

// An action gives its own key click. Only a choice with no action gets the good click here.
void runOrClick(NAV_CONF_ACTION pAction)
{
    if (pAction != nullptr)
        pAction();
    else
        L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

} // namespace

void T_NAV_CONF_vSetup(const char* pStatement, NAV_CONF_ACTION pYes, NAV_CONF_ACTION pNo)
{
    // The message box takes the No action before the Yes action, so the two are swapped relative
    // to this function's parameters.
    T_MESSAGEBOX_vSetupConfMessageWithTitle(pStatement, pNo, pYes, TRUE, 0);
}

// ---- busy notices ----

void T_NAV_vStartBusy(void)
{
    // The flag is set before the layer is added, so a check of T_NAV_bIsBusyNotice during the
    // settle wait already reads TRUE.
    s_confirm.bProcessingData = TRUE;
    U_VIEW_bRegisterLayer(T_NAV_vBusyNoticeDisplay, NOTE_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr, nullptr, nullptr);
    settle();
}

void T_NAV_vStopBusy(void)
{
    // Stopping does not wait; the layer is simply removed and the next view update no longer draws
    // it.
    s_confirm.bProcessingData = FALSE;
    U_VIEW_bUnRegisterLayer(NOTE_LAYER);
}

BOOLEAN T_NAV_bIsBusyNotice(void) { return s_confirm.bProcessingData; }

// Changes only the flag; the notice layer is neither added nor removed.
void T_NAV_vSetBusyNotice(BOOLEAN bBusy) { s_confirm.bProcessingData = bBusy; }

void T_NAV_vRefreshBusy(void) {}

void T_NAV_vBusyNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    U_DIALOG_vDrawDialog(pBitmap, text(Processing_wait), noticeFont(), nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

void T_NAV_vBusyFormatNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    U_DIALOG_vDrawDialog(pBitmap, text(Format_Wait_Warning), noticeFont(), nullptr, nullptr, JUSTIFICATION_CENTER,
                         JUSTIFICATION_CENTER);
}

void T_NAV_vStartFormatBusy(void)
{
    // Drawn on CONFIRM_MENU_LAYER rather than NOTE_LAYER, so T_NAV_vStopBusy cannot remove the
    // formatting notice.
    U_VIEW_bRegisterLayer(T_NAV_vBusyFormatNoticeDisplay, CONFIRM_MENU_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    settle();
}

void T_NAV_vFormatFailedNoticeDisplay(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    char line[2 * sizeof kFormatFailed]; // two bytes a character in a wide language
    U_WSTRING_vAscii2Unicode(line, kFormatFailed, sizeof line, FALSE);
    U_DIALOG_vDrawDialog(pBitmap, line, noticeFont(), nullptr, nullptr, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER);
}

void T_NAV_vShowFormatFailed(void)
{
    // The failed text takes over the same layer: the formatting notice is unregistered first, then
    // the new one is registered and drawn at once. With the real hook, this blocks the caller for
    // FORMAT_FAILED_TICKS.
    U_VIEW_bUnRegisterLayer(CONFIRM_MENU_LAYER);
    U_VIEW_bRegisterLayer(T_NAV_vFormatFailedNoticeDisplay, CONFIRM_MENU_LAYER, USED_BY_ALL, 0, 0, TRUE, nullptr,
                          nullptr, nullptr);
    T_VIEW_vRequestExpeditedViewUpdate();
    if (s_confirm.pfnWait != nullptr)
        s_confirm.pfnWait(FORMAT_FAILED_TICKS);
}

// ---- format ----

void T_NAV_vWipeNav(void)
{
    // Only a Yes answer has an action. No just closes the question. The good click acknowledges
    // the menu press.
    T_NAV_CONF_vSetup(text(Continue_Nav_Confirm), T_NAV_vConfirmWipe, nullptr);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vConfirmWipe(void)
{
    // Without the navigation task nothing would wipe or end the process:
    // leave the unit usable.
    if (U_TASK_MAILBOX_Find(FCID_TNAV) == 0) {
        // No notice is shown and the keys stay live, so the unit stays usable.
        log_me("[%d]%s: no navigation task, no format", __LINE__, __func__);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // The steps run in this order: the click, the notice drawn during the settle wait, key
    // delivery stopped, and only then the wipe command. This keeps input from reaching anything
    // while the store is wiped.
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
    T_NAV_vStartFormatBusy();
    if (s_confirm.pfnStopKeys != nullptr)
        s_confirm.pfnStopKeys();
    sendCommand(FCID_TNAV, CMD_ID_NAV_WIPE_FLASH, NAV_MESSAGE_PRIORITY);
}

// ---- export ----

void T_NAV_vExportAllNavData(void)
{
    // Asks first; only Yes reaches T_NAV_vDoExportAllNavData.
    T_NAV_CONF_vSetup(text(Chartplotter_save), T_NAV_vDoExportAllNavData, nullptr);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vDoExportAllNavData(void) { requestExport(Chartplotter_save, CMD_ID_EXPORT_NAV_DATA); }

// Exports without asking, using the same question text only to remove matching message boxes.
void T_NAV_vExportSelectNavData(void) { requestExport(Chartplotter_save, CMD_ID_EXPORT_SELECTED_NAV_DATA); }

// ---- delete all ----

void T_NAV_vDeleteAllNavData(void)
{
    U32 leg = 0;
    BOOLEAN valid = FALSE;
    // Only a readable, valid, nonzero FCID_INIP refuses. A missing or invalid value lets the
    // question be asked.
    if (H_DATABASE_bFetchU32(FCID_INIP, &leg, &valid, nullptr) && valid && leg != 0) {
        T_NAV_vSetNavUINote(&Delete_Canceled_By_Nav, nullptr, FALSE);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    T_NAV_CONF_vSetup(text(Delete_All_TW), T_NAV_vDoDeleteAllNavData, nullptr);
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

void T_NAV_vDoDeleteAllNavData(void)
{
    // The busy notice is drawn (settle waits) before the deletion, and it is removed whether or
    // not the deletion succeeded.
    T_NAV_vStartBusy();
    // The name counters start again only once what they number has gone.
    if (T_NAV_vDeleteAllTracksWaypointsRoutes(FALSE))
        resetNameCounters();
    T_NAV_vStopBusy();
    L_SEMA_Signal(SEMA_KEYCLICK_GOOD);
}

// ---- the engine's own queue ----

void T_NAV_CONF_vShowOptions(const char* pTitle, const ICON* pTitleIcon, const char* pStatement,
                             const char* pLeftChoice, const char* pRightChoice, NAV_CONF_ACTION pfLeftAction,
                             NAV_CONF_ACTION pfRightAction)
{
    // The no-wait allocation fails instead of blocking the caller. A failure drops the question
    // with a bad click.
    void* mem = H_MEMORY_pvMallocNoWait(sizeof(CONF_INFO_NODE));
    if (mem == nullptr) {
        log_me("[%d]%s: no memory for a confirmation", __LINE__, __func__);
        L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        return;
    }
    // The parentheses value-initialise the node, so pNext is null (which the tail append relies
    // on) and nLines is 0 when there is no statement.
    auto* node = new (mem) CONF_INFO_NODE();
    node->pStatement = pStatement;
    node->nLang = nCurrentLanguage();
    // The right choice maps to pYes and the left to pNo; the key handler matches them by
    // CURSOR_EAST and CURSOR_WEST.
    node->pYes = pfRightAction;
    node->pNo = pfLeftAction;
    node->pTitle = pTitle;
    node->pTitleIcon = pTitleIcon;
    node->pLeftChoice = pLeftChoice;
    node->pRightChoice = pRightChoice;
    // The statement is wrapped once at queue time in confFont at CONF_TEXT_WIDTH pixels. Only the
    // first NAV_CONF_MAX_LINES lines are kept; for example, 14 wrapped lines keep 10.
    if (pStatement != nullptr) {
        LINEOFTEXT lines[DIALOG_MAX_LINES] = {};
        U32 n = U_DIALOG_u16ExtractTextIntoLines(pStatement, lines, confFont(), CONF_TEXT_WIDTH, FALSE);
        if (n > tnavconfirm::NAV_CONF_MAX_LINES)
            n = tnavconfirm::NAV_CONF_MAX_LINES;
        memcpy(node->lines, lines, n * sizeof(LINEOFTEXT));
        node->nLines = n;
    }
    // The lock covers only the linking. Wrapping the text above needs no lock because the node is
    // not yet shared.
    L_MUTEX_Scope<RES_NAV_CONF> lock;
    CONF_INFO_NODE** tail = &s_confirm.pConf;
    const bool wasEmpty = *tail == nullptr;
    // The walk reaches the last link, so questions show in the order they were queued.
    while (*tail != nullptr)
        tail = &(*tail)->pNext;
    *tail = node;
    if (wasEmpty)
        registerQueueKeysAndLayer();
}

// Handles the shown question's keys. Exit runs pNo while the lock is held and the node is still
// the head, then pops and frees it. East and West pop the node first, so the chosen action runs
// after the lock is released. Other cursor, Menu, GoTo and Mark keys are swallowed with a bad
// click. Any other key returns FALSE so other handlers see it.
BOOLEAN T_NAV_CONF_bHandleKeys(const MSG_KEY_CHANGE* pKey)
{
    NAV_CONF_ACTION action = nullptr;
    bool run = false;
    {
        L_MUTEX_Scope<RES_NAV_CONF> lock;
        CONF_INFO_NODE* head = s_confirm.pConf;
        if (head == nullptr)
            return FALSE;
        if (pKey->key == KEY_EXIT) {
            // "No" runs before the next question shows.
            runOrClick(head->pNo);
            H_MEMORY_vFree(popHead());
        } else if (pKey->key == KEY_CURSOR && (pKey->cursor == CURSOR_EAST || pKey->cursor == CURSOR_WEST)) {
            // East picks the right choice (Yes) and West the left (No). The node is freed before
            // the action runs, so the action must not rely on it.
            CONF_INFO_NODE* popped = popHead();
            action = pKey->cursor == CURSOR_EAST ? popped->pYes : popped->pNo;
            run = true;
            H_MEMORY_vFree(popped);
        } else if (pKey->key == KEY_CURSOR || pKey->key == KEY_MENU || pKey->key == KEY_GOTO ||
                   pKey->key == KEY_MARK) {
            L_SEMA_Signal(SEMA_KEYCLICK_BAD);
        } else {
            return FALSE;
        }
    }
    // An answer may queue the next question: run it outside the lock.
    if (run)
        runOrClick(action);
    // Every handled key requests a redraw, so the next head or an empty layer is shown.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    return TRUE;
}

void T_NAV_CONF_vReset(void)
{
    L_MUTEX_Scope<RES_NAV_CONF> lock;
    // Keys and layer are released only when something was queued, keeping a reset of an empty
    // queue free of unregistrations.
    const bool had = s_confirm.pConf != nullptr;
    while (s_confirm.pConf != nullptr) {
        CONF_INFO_NODE* n = s_confirm.pConf;
        s_confirm.pConf = n->pNext;
        H_MEMORY_vFree(n);
    }
    if (had)
        releaseQueueKeysAndLayer();
}

void T_NAV_CONF_vRemoveAllMatching(const char* pStatement)
{
    L_MUTEX_Scope<RES_NAV_CONF> lock;
    const bool had = s_confirm.pConf != nullptr;
    CONF_INFO_NODE** link = &s_confirm.pConf;
    while (*link != nullptr) {
        CONF_INFO_NODE* n = *link;
        // Statements are matched by content, not by pointer. A null on either side never matches,
        // so a null argument removes nothing.
        if (n->pStatement != nullptr && pStatement != nullptr && strcmp(n->pStatement, pStatement) == 0) {
            *link = n->pNext;
            H_MEMORY_vFree(n);
        } else {
            link = &n->pNext;
        }
    }
    // Keys and layer are released only when this call emptied a queue that had nodes.
    if (had && s_confirm.pConf == nullptr)
        releaseQueueKeysAndLayer();
}

void T_NAV_CONF_vRender(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER)
{
    // Never stall the view task on a busy queue; a nested hold is a hold and
    // needs its unlock.
    const ERC erc = L_MUTEX_LockTime(RES_NAV_CONF, 100);
    // A lock the view task already holds reports -lsMUTEX_NESTED; that counts as held and still
    // needs the unlock below. Any other failure skips the frame.
    if (erc != lsOK && erc != -lsMUTEX_NESTED)
        return;
    CONF_INFO_NODE* head = s_confirm.pConf;
    // Only the head is drawn. Each button appears only when its text is non-null, and the title
    // icon is not passed to the dialog.
    if (head != nullptr)
        U_DIALOG_vDrawGenericDialog(pBitmap, head->pTitle, head->lines, 0, confFont(), head->pLeftChoice,
                                    head->pRightChoice, JUSTIFICATION_CENTER, JUSTIFICATION_CENTER, head->pLeftChoice != nullptr,
                                    head->pRightChoice != nullptr, (U16)head->nLines, FALSE, 0, 0, 0);
    L_MUTEX_Unlock(RES_NAV_CONF);
}
