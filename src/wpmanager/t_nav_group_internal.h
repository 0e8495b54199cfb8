// The manager's module state, for its own files and its tests.
#pragma once
#include <atomic>

#include "navdata/u_nav_records.h"

typedef struct tag_T_NAV_GROUP_STATE {
    // s_bWaypointInVisibleGroup: written by the navigation task, read by the
    // view task without a lock.
    std::atomic<BOOLEAN> abWaypointInVisibleGroup[NAV_MAX_WAYPOINTS];
    // s_u16NewMarkedWpUid: the waypoint a mark created, highlighted next.
    U16 u16NewMarkedWpUid;
} T_NAV_GROUP_STATE;

T_NAV_GROUP_STATE* T_NAV_GROUP_pState(void);
