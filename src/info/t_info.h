// The information task: keeps the data boxes' settings (which descriptor each
// of the five boxes shows, column or overlay or none, how decimals are
// drawn), builds the box selection menus from the descriptors other tasks
// publish, sets the four info palette entries and runs the one-second blink
// that also drives the alarm timer's check and a redraw.
//
// The dictionary-only helpers every library uses (x origin, selection tests,
// blink phase, box renderer check) are in core/h_databox.h; the value texts
// in navigation/t_info_format.h.
#pragma once
#include "core/h_databox.h"
#include "kernel/l_types.h"

// Entry of INFOTASK.
void T_INFO_vMain(void);

// The defaults of the ten selections, "SDBO" and "SFMT": at P_NORMAL when
// bForceFactoryDefaults (the factory reset), else at P_DEFAULT_SETTING so
// that settings restored from flash stay.
void T_INFO_vSetDefaultSettings(BOOLEAN bForceFactoryDefaults);

// Width the data-box column takes within the rows nMinY..nMaxY (y up from
// the bottom) of the chart views, or of the sonar views: 162 when one of the
// boxes there shows something, else 0. The data-box option and the view are
// not looked at.
S32 T_INFO_nBoxWidth_TrackChartView(S32 nMinY, S32 nMaxY);
S32 T_INFO_nBoxWidth_SonarView(S32 nMinY, S32 nMaxY);

// The task's copies of its settings for the drawing code (view task), read
// without a lock: a reader may see the old or the new value.
DATA_BOXES_OPTION T_INFO_eDataBoxOption(void); // "SDBO"
BOOLEAN T_INFO_bChirpLabelOn(void);            // "CCLO"
U32 T_INFO_ePalette(void);                     // "SPAL"
// TRUE with "SPAL" 2 or 3: the chart-instrument view's inverted boat icon.
BOOLEAN T_INFO_bUseInvertedXTEBoatIcon(void);
