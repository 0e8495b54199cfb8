#include "sensors/t_alarm_timer.h"

// Until the timer arrives the alarm task runs without one.
void T_ALARM_vRegisterTimerMenus(void) {}
void T_ALARM_vLoadTimer(void) {}
void T_ALARM_vResetTimer(void) {}
BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pKey)
{
    (void)pKey;
    return FALSE;
}
BOOLEAN T_ALARM_bTimerSetupOpen(void) { return FALSE; }
BOOLEAN T_ALARM_bTimerWarningUp(void) { return FALSE; }
