// AIS targets on the 2D chart: one ship image per target of the AIS pool,
// chosen by ship type and state and turned to the target's course, its
// course line, its name label, and for a target in collision alarm the red
// lines to where it and the own boat will be at the closest approach.
#pragma once
#include "chart/t_chart_types.h"
#include "graphics/g_ais_icons.h"
#include "position/ais_pool.h"

// Seconds since the last report from which a target is shown grey.
constexpr U32 NAV_AIS_STALE_S = 660;
// Label texts: a call sign (8 characters) or an MMSI (at most 10 digits),
// widened in place to two bytes a character, plus the wide terminator.
constexpr U32 NAV_AIS_LABEL_CHARS = 10;
constexpr U32 NAV_AIS_LABEL_BYTES = 2 * NAV_AIS_LABEL_CHARS + 2;

// The image family of an AIS ship-and-cargo type.
G_AIS_FAMILY T_NAV_AIS_eShipFamily(U32 u32ShipType);
// Red in alarm; otherwise grey once NAV_AIS_STALE_S have passed since the
// last report by the clock "IDTM" (bNowKnown FALSE: no clock, never grey).
G_AIS_STATE T_NAV_AIS_eShipState(const ais_DeviceInfo* pTarget, BOOLEAN bNowKnown, U32 u32Now);
// The label of a target in the module's one label buffer: the call sign
// when it has one (at most its 8 bytes, a missing terminator allowed), else
// the MMSI; widened in place for the Unicode languages.
const char* T_NAV_AIS_pcLabel(const aisTargetINFO* pInfo);

// Draws every target of the pool (under RES_AIS_DATA) when "SAIS" is on.
void T_NAV_vRenderAisTargets(NAV_VIEW_INFO* pNVI);
// Draws one target; the caller holds RES_AIS_DATA.
void T_NAV_vRenderAisTarget(NAV_VIEW_INFO* pNVI, const ais_DeviceInfo* pTarget);

// Told by the AIS pool when a silent target leaves it: the chart is drawn
// again at once so the ship does not linger until the next redraw.
void T_NAV_AIS_vTargetRemoved(ULONG nMMSI, UINT index);
