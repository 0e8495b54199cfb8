// The actions the manager's popup menus start. Each entry names the action
// and the work that fills it; until then it is an empty placeholder in
// t_nav_group_pending.cpp (choosing it closes the menu and changes nothing).
#pragma once
#include "kernel/l_types.h"

// X(name): one menu action, called with 0.
// Every action of the menus is built now; the list is kept for the next
// stand-in.
#define T_NAV_GROUP_PENDING_ACTIONS(X)
#define T_NAV_GROUP_PENDING_DECLARE(name) void name(U32);
T_NAV_GROUP_PENDING_ACTIONS(T_NAV_GROUP_PENDING_DECLARE)
#undef T_NAV_GROUP_PENDING_DECLARE
