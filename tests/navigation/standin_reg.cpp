// Stand-ins for the alarm module's note and error entries, recording what was
// shown.
#include <vector>

#include "core/u_language.h"

namespace standin_reg {
std::vector<const ARRAY_OF_STRING_PTRS*> notes;
}

void T_NAV_vSetNavUINote(const ARRAY_OF_STRING_PTRS* pText, const char*, BOOLEAN)
{
    standin_reg::notes.push_back(pText);
}
void T_NAV_vSetNavUIError(const ARRAY_OF_STRING_PTRS* pText) { standin_reg::notes.push_back(pText); }

// Stand-ins for the active-route module's GoTo menu entries.
namespace standin_reg {
int clearGoToMenu = 0;
int goToWaypointInMenu = 0;
}
void T_NAV_vClearGoToMenu(void) { ++standin_reg::clearGoToMenu; }
void T_NAV_vGoToWaypointInMenu(void) { ++standin_reg::goToWaypointInMenu; }
// The man-overboard module's refusal of GOTO's menus: none runs here.
BOOLEAN T_NAV_bGoToRefused(void) { return FALSE; }
// The lake and waypoint lists to the cursor.
void T_NAV_vSelectLakeListToCursorTo(void) {}
void T_NAV_vSelectWaypointToCursorTo(void) {}
