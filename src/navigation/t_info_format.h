// The data-box helpers the navigation screens place and format with: the
// left edge right of the data-box column, and the information task's text
// formatters (in ui, for the screens below navigation that use them too).
// They belong with the information task; until it has a library of its own
// they live here.
#pragma once
#include "ui/t_info_text.h"

constexpr U32 T_INFO_DATA_BOX_COLUMN_WIDTH = 160;

// 160 while the current view ("CVEW") shows its data-box column, else 0.
U32 T_INFO_u32XOrigin(void);


