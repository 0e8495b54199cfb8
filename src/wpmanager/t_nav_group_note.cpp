// Timed notes over the manager's page: one centred and one left-aligned
// record, counted down on the navigation task's one-second tick. Notes are
// set from the menu, navigation and message-box tasks while the tick counts
// and the view task draws: the records change only under s_noteMutex, and
// readers take a copy under it.
#include <string.h>

#include <atomic>
#include <mutex>

#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "ui/u_dialog.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

POPUP_ALARMWINDOW s_centred{};
POPUP_ALARMWINDOW s_left{};
std::atomic<POPUP_ALARMWINDOW*> s_pPopupAlarmWindow{nullptr};
std::mutex s_noteMutex;
U32 s_u32NavTimerCount = 0; // the tick's own
std::atomic<bool> s_bRestart{true};

const FONT_DEF* Font()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

void Draw(POPUP_WINDOW* pPopup, BITMAP* pBitmap, JUSTIFICATION eText)
{
    const auto* note = reinterpret_cast<const POPUP_ALARMWINDOW*>(pPopup);
    if (note == nullptr || U_WSTRING_bIsStringNull(note->pStrMessage))
        return;
    U_DIALOG_vDrawDialog(pBitmap, note->pStrMessage, Font(), nullptr, nullptr, eText, JUSTIFICATION_CENTER);
}

void T_NAV_GROUP_vDrawAlarmMessage(POPUP_WINDOW* pPopup, BITMAP* pBitmap)
{
    Draw(pPopup, pBitmap, JUSTIFICATION_CENTER);
}
void T_NAV_GROUP_vDrawAlarmMessageLeft(POPUP_WINDOW* pPopup, BITMAP* pBitmap)
{
    Draw(pPopup, pBitmap, JUSTIFICATION_LEFT);
}

void Set(POPUP_ALARMWINDOW* rec, POPUP_DRAW_FUNC draw, const char* pText, U32 u32Countdown)
{
    std::lock_guard<std::mutex> lock(s_noteMutex);
    rec->parent.pDrawFunc = draw;
    rec->parent.bActive = TRUE;
    // The last two bytes stay zero: the end of a wide text too.
    memset(rec->pStrMessage, 0, sizeof rec->pStrMessage);
    if (pText != nullptr)
        U_WSTRING_vw_strncpy(rec->pStrMessage, pText, sizeof rec->pStrMessage - 2, FALSE);
    rec->nUINoteCountdown = u32Countdown;
    rec->pExitHandleFunc = T_NAV_GROUP_vExitAlarmMessage;
    // Every note gets its whole countdown: one set after an early removal
    // would otherwise wait for the running counter to come round again.
    s_bRestart.store(true);
    s_pPopupAlarmWindow.store(rec, std::memory_order_release);
}

} // namespace

POPUP_ALARMWINDOW* T_NAV_GROUP_pAlarmWindow(void) { return s_pPopupAlarmWindow.load(std::memory_order_acquire); }

BOOLEAN T_NAV_GROUP_bCopyAlarmWindow(POPUP_ALARMWINDOW* pCopy)
{
    std::lock_guard<std::mutex> lock(s_noteMutex);
    const POPUP_ALARMWINDOW* note = s_pPopupAlarmWindow.load(std::memory_order_acquire);
    if (note == nullptr)
        return FALSE;
    *pCopy = *note;
    return TRUE;
}

void T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(const char* pText, U32 u32Countdown)
{
    Set(&s_centred, T_NAV_GROUP_vDrawAlarmMessage, pText, u32Countdown);
}

void T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(const char* pText, U32 u32Countdown)
{
    Set(&s_left, T_NAV_GROUP_vDrawAlarmMessageLeft, pText, u32Countdown);
}

BOOLEAN T_NAV_GROUP_vExitAlarmMessage(void)
{
    std::lock_guard<std::mutex> lock(s_noteMutex);
    const POPUP_ALARMWINDOW* note = s_pPopupAlarmWindow.load(std::memory_order_acquire);
    if (note != nullptr && note->parent.bActive)
        s_pPopupAlarmWindow.store(nullptr, std::memory_order_release);
    return TRUE;
}

namespace {

// One tick of the shown note's countdown; the caller holds s_noteMutex.
void T_NAV_GROUP_vSetNavUIAlarmTimer(U32 u32Countdown, BOOLEAN bActive)
{
    if (u32Countdown == 0 || u32Countdown >= 0xFFFF || !bActive)
        return;
    if (s_bRestart.exchange(false)) {
        s_u32NavTimerCount = 0;
    } else if (s_u32NavTimerCount == u32Countdown) {
        s_bRestart.store(true);
        s_pPopupAlarmWindow.store(nullptr, std::memory_order_release);
    }
}

} // namespace

void T_NAV_vHandleUpdateNAVUITimer(void)
{
    s_u32NavTimerCount = s_u32NavTimerCount + 1 > 0xFFFE ? 0 : s_u32NavTimerCount + 1;
    // Under the lock a note set meanwhile cannot be taken down with the
    // countdown of the one it replaced.
    std::lock_guard<std::mutex> lock(s_noteMutex);
    const POPUP_ALARMWINDOW* note = s_pPopupAlarmWindow.load(std::memory_order_acquire);
    if (note != nullptr)
        T_NAV_GROUP_vSetNavUIAlarmTimer(note->nUINoteCountdown, note->parent.bActive);
}
