#pragma once
#include <string>
#include <vector>

#include "core/u_language.h"
#include "navdata/t_nav_twr.h"

struct RouteStandins {
    std::vector<std::string> notes, errors;
    int alarmResets = 0;
    BOOLEAN chartCursorView = TRUE;
    // The point list: opens when asked; the callback it was given.
    BOOLEAN pointListOpens = TRUE;
    int pointListOpened = 0;
    void (*pointListCallback)(ST_POINT_TYPE_INDEX*) = nullptr;
    std::string pointListTitle;
    // Stored-route travels asked for: route, start, reverse.
    std::vector<std::vector<U32>> travels;
};
extern RouteStandins g_routeStandins;
