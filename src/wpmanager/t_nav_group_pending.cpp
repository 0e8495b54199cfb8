// Empty stand-ins for the menu actions whose work is not in this build; each
// is replaced by its real definition when that work arrives (and removed from
// the list in t_nav_group_pending.h).
#include "wpmanager/t_nav_group_pending.h"

#define T_NAV_GROUP_PENDING_DEFINE(name)                                                                               \
    void name(U32) {}
T_NAV_GROUP_PENDING_ACTIONS(T_NAV_GROUP_PENDING_DEFINE)
#undef T_NAV_GROUP_PENDING_DEFINE
