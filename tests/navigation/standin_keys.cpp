// Stand-ins for what the key dispatch reaches past the active route: the
// cursor, the zoom-key time of the tick, the track-memory warning, the MARK
// key and the task's hooks. A program that links the dispatch for its GOTO
// handling takes these instead of those modules.
#include "navigation/t_nav.h"
#include "navigation/t_nav_cursor.h"
#include "navigation/t_nav_mark.h"
#include "navigation/t_nav_tick.h"
#include "navigation/t_nav_track.h"

namespace {
U32 s_zoomKeyDownMs = 0;
T_NAV_TASK_HOOKS s_noHooks = {};
} // namespace

void T_NAV_vHandleCursor(CURSOR_POSITION, U32, KEY_STATE) {}
void T_NAV_vMakeCursorInactive(void) {}
void T_NAV_TICK_vSetZoomKeyDownTime(U32 u32Ms) { s_zoomKeyDownMs = u32Ms; }
U32 T_NAV_TICK_u32GetZoomKeyDownTime(void) { return s_zoomKeyDownMs; }
BOOLEAN T_NAV_TRACK_bRemoveMemoryWarning(void) { return FALSE; }
void T_NAV_vHandleMarkKey(void) {}
const T_NAV_TASK_HOOKS* T_NAV_pGetTaskHooks(void) { return &s_noHooks; }
