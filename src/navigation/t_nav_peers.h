// The other navigation modules the task and its settings call: the tick, the
// alarms and notes, the registrations and confirmations, and the active route.
#pragma once
#include "navigation/t_nav_alarm.h"
#include "navigation/t_nav_confirm.h"
#include "navigation/t_nav_reg.h"
#include "navigation/t_nav_route.h"
#include "navigation/t_nav_tick.h"
