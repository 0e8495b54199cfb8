// The data-box helpers the navigation screens place and format with: the
// left edge right of the data-box column and a distance in the user's unit.
// They belong with the information task; until it has a library of its own
// they live here.
#pragma once
#include "core/h_units.h"

constexpr U32 T_INFO_DATA_BOX_COLUMN_WIDTH = 160;

// 160 while the current view ("CVEW") shows its data-box column, else 0.
U32 T_INFO_u32XOrigin(void);

// Converts `fMetres` to *pUnit (miles, nautical miles or kilometres; the
// variants of nautical miles with feet or metres too) and formats it: "%.0f"
// from 99.95 up, "%.1f" from 9.995 up, else "%.2f". Below 0.1 of a mile the
// text is in feet (metres for U_NAUT_MILES_M), below 1 km in metres; *pUnit
// then says which. pText holds at least 16 bytes.
void T_INFO_vFormatDistance(float fMetres, UNIT_TYPE* pUnit, char* pText);
