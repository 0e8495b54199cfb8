// Timed notes over the manager's page: one centred and one left-aligned
// record, counted down on the navigation task's one-second tick. Setting a
// note writes the record first and the pointer last: the view task reads
// the pointer without a lock.
#include <atomic>

#include "core/u_wstring.h"
#include "graphics/g_truetype.h"
#include "ui/u_dialog.h"
#include "wpmanager/t_nav_group.h"
#include "wpmanager/t_nav_group_internal.h"

namespace {

POPUP_ALARMWINDOW s_centred{};
POPUP_ALARMWINDOW s_left{};
std::atomic<POPUP_ALARMWINDOW*> s_pPopupAlarmWindow{nullptr};
U32 s_u32NavTimerCount = 0;
BOOLEAN s_bRestart = TRUE;

const FONT_DEF* Font()
{
    return U_WSTRING_bIsUnicodeLanguage() ? arialuni_size14_font_def_ptr : myriad_pro_bold_size14_font_def_ptr;
}

void Draw(POPUP_WINDOW* pPopup, BITMAP* pBitmap, JUSTIFICATION eText)
{
    const auto* note = reinterpret_cast<const POPUP_ALARMWINDOW*>(pPopup);
    if (note == nullptr || note->pStrMessage == nullptr)
        return;
    U_DIALOG_vDrawDialog(pBitmap, note->pStrMessage, Font(), nullptr, nullptr, eText, JUSTIFICATION_CENTER);
}

void DrawCentred(POPUP_WINDOW* pPopup, BITMAP* pBitmap) { Draw(pPopup, pBitmap, JUSTIFICATION_CENTER); }
void DrawLeft(POPUP_WINDOW* pPopup, BITMAP* pBitmap) { Draw(pPopup, pBitmap, JUSTIFICATION_LEFT); }

void Set(POPUP_ALARMWINDOW* rec, POPUP_DRAW_FUNC draw, const char* pText, U32 u32Countdown)
{
    rec->parent.pDrawFunc = draw;
    rec->parent.bActive = TRUE;
    rec->pStrMessage = pText;
    rec->nUINoteCountdown = u32Countdown;
    rec->pExitHandleFunc = T_NAV_GROUP_vExitAlarmMessage;
    // Every note gets its whole countdown: one set after an early removal
    // would otherwise wait for the running counter to come round again.
    s_bRestart = TRUE;
    s_pPopupAlarmWindow.store(rec, std::memory_order_release);
}

} // namespace

POPUP_ALARMWINDOW* T_NAV_GROUP_pAlarmWindow(void) { return s_pPopupAlarmWindow.load(std::memory_order_acquire); }

void T_NAV_GROUP_vSetNavUIRawNoteWithTimeout(const char* pText, U32 u32Countdown)
{
    Set(&s_centred, DrawCentred, pText, u32Countdown);
}

void T_NAV_GROUP_vSetNavUIRawNoteLeftWithTimeout(const char* pText, U32 u32Countdown)
{
    Set(&s_left, DrawLeft, pText, u32Countdown);
}

BOOLEAN T_NAV_GROUP_vExitAlarmMessage(void)
{
    POPUP_ALARMWINDOW* note = T_NAV_GROUP_pAlarmWindow();
    if (note != nullptr && note->parent.bActive)
        s_pPopupAlarmWindow.store(nullptr, std::memory_order_release);
    return TRUE;
}

void T_NAV_vHandleUpdateNAVUITimer(void)
{
    s_u32NavTimerCount = s_u32NavTimerCount + 1 > 0xFFFE ? 0 : s_u32NavTimerCount + 1;
    POPUP_ALARMWINDOW* note = T_NAV_GROUP_pAlarmWindow();
    if (note == nullptr || note->nUINoteCountdown == 0 || note->nUINoteCountdown >= 0xFFFF || !note->parent.bActive)
        return;
    if (s_bRestart) {
        s_u32NavTimerCount = 0;
        s_bRestart = FALSE;
    } else if (s_u32NavTimerCount == note->nUINoteCountdown) {
        s_bRestart = TRUE;
        s_pPopupAlarmWindow.store(nullptr, std::memory_order_release);
    }
}
