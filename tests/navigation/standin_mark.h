#pragma once
#include <string>
#include <vector>

#include "navigation/t_nav.h"

// What the marks asked of the modules around them.
struct MarkStandins {
    std::vector<std::string> notes, errors;
    BOOLEAN chartCursorPane = TRUE; // the current pane is a 2D chart with the cursor
    std::vector<U32> cursorWaypoints;
    T_NAV_TASK_HOOKS hooks = {};
};
extern MarkStandins g_markStandins;
