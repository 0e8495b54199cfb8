#pragma once
#include <string>
#include <vector>

#include "core/u_language.h"

struct RouteStandins {
    std::vector<std::string> notes, errors;
    int alarmResets = 0;
    BOOLEAN chartCursorView = TRUE;
};
extern RouteStandins g_routeStandins;
