// The overlay's pass state shared by its own files and read by its tests:
// the proximity candidates of the pass in progress and the orientation text.
#pragma once
#include "core/u_language.h"
#include "navdata/u_nav_records.h"

// Waypoint slots that asked for a proximity flag in this pass, 0xFFFF when
// empty; guarded by RES_NAV_DATA.
extern U16 s_ProxTable[NAV_MAX_WAYPOINTS];
extern U32 s_u32WPPCount;

// Empties the table at the start of a pass.
void T_NAV_OVERLAY_vResetProximity(void);

// The orientation box's text by "SCOR" (and "IHDC"); NULL for no text.
const ARRAY_OF_STRING_PTRS* T_NAV_OVERLAY_pOrientationText(void);
