// The chart task: renders chart images in the background into the image
// cache for the view task, and turns every change of a chart setting, of the
// chart source, of the cards or of the palette into reloaded charts, dropped
// images or a redraw.
#pragma once
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"

// "Built-in storage holds the lake-contour map" state of the storage library.
constexpr U32 T_CHART_BUILT_IN_LAKE_CONTOURS = 5;

// Task entry; never returns.
void T_CHART_vMain(void);
// The task's start-up: mailbox, settings, subscriptions, palette, timers.
void T_CHART_vStartUp(void);
// One wake-up of the task loop, then the image drop it asked for.
void T_CHART_vHandleWakeUp(SEMA sema);
// Empties the chart mailbox; TRUE when called from inside a detailed render.
void T_CHART_vHandleMail(BOOLEAN bDetailedRenderInProgress);
// Closes and reopens every chart in the given user-interface language: on
// the chart task alone, which owns the chart tables and files. It waits for
// the chart reads other tasks have under way (T_CHART_bBeginChartReads) and
// stops a detailed render of its own at the next checkpoint.
void T_CHART_vReloadCharts(U32 nLanguage);
// Asks the chart task to reload the charts in the current language; returns
// at once (another task's way to a reload).
void T_CHART_vAskReload(void);
// Marks both panes' saved bitmaps invalid and drops every cached image.
void T_CHART_vReRenderAll(void);
// Chart-declutter action: a 10-second declutter, and the key click.
void T_CHART_vChartDeclutter(void);
// Stops a running declutter.
void T_CHART_vChartDeclutterHandleZoom(void);
// Declutter timer expiry: restores the layers.
void T_CHART_vChartDeclutterOnTimer(void);
// Auto-zoom check timer: counts down the manual-zoom holds of the panes.
void T_CHART_vCheckAutoZoom(void);
// Loads the navigation and chart palettes of the "SPAL" value.
void T_CHART_vHandlePaletteChange(U32 u32Palette);
// Offers the base-map update from a card folder when it is newer than the installed one.
void T_CHART_vCheckBasemapUpdate(const char* pcFolder);
// A card left slot u32Slot: drops what was read from it.
void T_CHART_vHandleChartCardRemoved(U32 u32Slot);
// Chart files are open (FALSE while they reload).
BOOLEAN T_CHART_bChartsAreLoaded(void);
