// The navigation data of the highway (bird's-eye) view, drawn in
// perspective over the chart: target rings, trolling grid, drift circle,
// alarm limits, the active route, tracks, waypoint pins, AIS vessels and the
// boat seen from behind; and the compass band along the horizon. Both run in
// the view task inside the chart's highway draw.
#pragma once
#include "chart/t_chart_types.h"
#include "graphics/g_icon.h"
#include "position/ais_pool.h"

void T_NAV_vDrawHighwayOverlay(NAV_VIEW_INFO* pNVI);
void T_NAV_vDrawHighwayCompass(NAV_VIEW_INFO* pNVI);

// The bird's-eye icon of an AIS target: family by ship type, red in alarm,
// grey when silent 660 s or more by u32Now (bNowValid FALSE: never grey).
const ICON* T_NAV_sGetAisPerspetiveIcon(const ais_DeviceInfo* pAisInfo, U32 u32Now, BOOLEAN bNowValid);
