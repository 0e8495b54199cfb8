// The countdown timer of the alarm task.
#pragma once
#include "ui/u_keyboard.h"

// Alarm task start: the two main-menu items, then the stored duration.
void T_ALARM_vRegisterTimerMenus(void);
void T_ALARM_vLoadTimer(void);
// Restore defaults: the timer off and its duration 0.
void T_ALARM_vResetTimer(void);

// What the alarm task routes here: TRUE when the setup screen or the warning
// took the key, FALSE (nothing done) when neither is up.
BOOLEAN T_ALARM_bHandleTimerKey(const MSG_KEY_CHANGE* pKey);
BOOLEAN T_ALARM_bTimerSetupOpen(void);
BOOLEAN T_ALARM_bTimerWarningUp(void);
