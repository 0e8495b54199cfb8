#include "sensors/t_alarm_timer.h"

void T_ALARM_vResetTimer(void) {}
