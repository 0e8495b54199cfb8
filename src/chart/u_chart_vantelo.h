// The chart-source switch's side of the built-in vector-tile base map: its
// one instance and open file set, the check of the installed set, its part
// and version numbers, and the render adapter that draws it into a chart
// pane with the labels placed by u_chart_vantelo_labels.
#pragma once
#include "basemap/zuz_quillon_interface.h"
#include "chart/t_chart_types.h"
#include "chart/u_chart_vantelo_labels.h"
#include "kernel/l_types.h"

constexpr S32 U_CHART_VANTELO_BITMAP_WIDTH = 1024;
constexpr S32 U_CHART_VANTELO_BITMAP_HEIGHT = 768;

// The switch's one instance record.
U_CHART_GENERIC_ChartInstance_VBTestChartData* U_CHART_VANTELO_pInstance(void);

// --- checking and opening the installed set ---
// Checks the installed base file now ("/usr/tarrow/zadadar.zuz").
BOOLEAN U_CHART_GENERIC_bIsChartCardValid_VxTestChartData(void);
// The installed set passed its check. The check runs once and again only after
// the chart task's card-event path or an update cleared bBaseMapChecked:
// a check opens every segment file, too dear for every render.
BOOLEAN U_CHART_VANTELO_bInstalledUsable(void);
// Opens the installed set into the instance when it holds none (the caller
// holds RES_CHART_GENERIC); FALSE when it will not open, which also counts
// as a failed check until the next one. Returns TRUE when the instance holds a handle.
BOOLEAN U_CHART_VANTELO_bOpenInstalled(void);
// The switch's open of the base map: opens, reports part and build number,
// clears the instance's bitmap. FALSE when the installed set is not usable.
BOOLEAN U_CHART_VANTELO_bOpenForSource(void);

// --- update of the installed set ---
// Raises bUpdatingData and closes the instance's handle.
void U_CHART_VANTELO_vBeginUpdate(void);
// Lowers bUpdatingData; the next use checks the new set.
void U_CHART_VANTELO_vEndUpdate(void);
BOOLEAN U_CHART_VANTELO_bUpdatingData(void);

// Build-number text of the installed set (opened into the instance when needed); NULL when it is not usable.
char* U_CHART_GENERIC_pcGetVanteloDataCurrentSoftwareNumber(void);

// --- the render adapter ---
// Theme name of the base map from the three settings: "%s_%s_%s" of
// Large-/Small-Icons, Large-/Small-Text and Night (palette 3) or Day.
void U_CHART_VANTELO_vThemeName(BOOLEAN bLargeIcons, BOOLEAN bLargeText, U32 u32Palette, char* pcName, U32 u32Len);
// Font and line height of a text style, in the wide-text face while a
// wide-text language is selected. A family other than regular or bold gets no font.
void U_CHART_VANTELO_vChooseFont(const VanteloTextStyle* pStyle, VanteloQuillonTextStyle* pOut);
// Draws the base map into pNVI->pBitmap: 0x80000000 when the whole view is
// drawn, 0x10008104 when only its part within the latitudes the base map
// converts is (the rest keeps the chart's background), 0x8105 when the view's
// centre lies past them (nothing drawn), 0 when the installed set is missing
// or fails its check, 0x8100 while it is being replaced or will not open.
ERRORCODE U_CHART_GENERIC_vRenderChart_VxTestChartData(NAV_VIEW_INFO* pNVI);
// Paints the pixels of the pane that lie past the latitudes the base map
// converts (the chart's own y limit) with the chart's background; TRUE when
// there were any.
BOOLEAN U_CHART_VANTELO_bClearPastTheBand(const NAV_VIEW_INFO* pNVI);
// Draws the items of the instance's last draw with the current settings
// (the adapter's steps after the base map drew; also for tools).
void U_CHART_VANTELO_vDrawItems(NAV_VIEW_INFO* pNVI, UNIT_TYPE eDepthUnit);
