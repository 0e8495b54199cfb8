#pragma once
#include <string>
#include <vector>

#include "core/u_language.h"
#include "navdata/t_nav_twr.h"
#include "navigation/t_nav.h"

struct RouteStandins {
    std::vector<std::string> notes, errors;
    int alarmResets = 0;
    BOOLEAN chartCursorView = TRUE;
    // The point list: opens when asked; the callback it was given.
    BOOLEAN pointListOpens = TRUE;
    int pointListOpened = 0;
    void (*pointListCallback)(ST_POINT_TYPE_INDEX*) = nullptr;
    std::string pointListTitle;
    bool pointListStartEnd = false;
    // Stored-route travels asked for: route, start, reverse.
    std::vector<std::vector<U32>> travels;
    T_NAV_TASK_STATE task = {};
    BOOLEAN recording = TRUE;
    // Routes-under-cursor entries: {1 registered / 0 removed, view, split, entry[, route]}.
    std::vector<std::vector<U32>> routeEntries;
    int reverseRemoved = 0;
    // The tick's MOB waypoint: MOB navigation runs while it is set.
    U16 mobWaypoint = NAV_ID_NONE;
    // What the tick was told of each start and leg: {1 start / 0 leg, x, y, time}.
    std::vector<std::vector<S64>> legStarts;
};
extern RouteStandins g_routeStandins;
// The point list's hook: records what it was asked.
BOOLEAN StandinSelectTWRPoint(void (*pfnSelected)(ST_POINT_TYPE_INDEX*), const ARRAY_OF_STRING_PTRS* pConfirmation,
                              const ARRAY_OF_STRING_PTRS* pTitle, BOOLEAN bIncludeNetworked, BOOLEAN bIncludeStartEnd,
                              BOOLEAN bAllowFlyout);
