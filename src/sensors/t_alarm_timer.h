// The countdown timer of the alarm task.
#pragma once
#include "kernel/l_types.h"

// Part of the alarm task's factory reset: the timer off and its duration 0.
void T_ALARM_vResetTimer(void);
