// The chart-select task: two cascading lists beside the menus from which the
// user picks a lake of the lake-chart cards and then one of its layers, as
// the base layer, as the overlay of the main chart menu, or as the overlay of
// the floating chart menu. The choice goes out through "CLMB", "CLMO" and
// "CLRO", where the chart task takes it up; the chart task asks here whether
// the user made it by hand.
//
// The menu task opens the lists (the three menu actions), this task takes
// their keys and the dictionary changes, the view task draws them, and the
// navigation task drops them when the cards change. Mutex 99
// (RES_CHART_SELECT_MENU) guards both lists.
#pragma once
#include "kernel/l_seam.h"
#include "chart/u_chart_catalog.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

typedef enum tag_CS_LAYER_TYPE : S32 {
    Base = 0,     // base layer
    Overlay = 1,  // overlay of the main chart menu
    OverlayR = 2, // overlay of the floating chart menu
} CS_LAYER_TYPE;

// Task entry; never returns.
void T_CHART_SELECT_vMain(void);
// Publishes "TCSM" (a key someone else holds is fatal) and subscribes the mailbox.
void T_CHART_SELECT_vStartUp(void);
// Empties the task's mailbox: dictionary changes, keys, shutdown.
void T_CHART_SELECT_vHandleMail(void);

// Menu actions (menu task): "Base Layer", and "Map Overlay" of the main and of
// the floating chart menu.
void T_CHART_SELECT_vSetupMenuBase(void);
void T_CHART_SELECT_vSetupMenuOverlayMain(void);
void T_CHART_SELECT_vSetupMenuOverlayExpress(void);
void T_CHART_SELECT_vSetupMenuOverlay(BOOLEAN bExpress);

// Draw callback of NAV_CHART_SELECT_LAYER (view task).
void T_CHART_SELECT_vDrawMasterList(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);

// The user picked this choice by hand since the chart task last reset it;
// FALSE for any other value.
BOOLEAN T_CHART_SELECT_bIsManual(CS_LAYER_TYPE eLayer);
void T_CHART_SELECT_vResetManual(CS_LAYER_TYPE eLayer);
// The base or the overlay lists are open.
BOOLEAN T_CHART_SELECT_bIsLayerListUp(void);
// Frees the lake and the layer list (cards changed, shutdown).
void T_CHART_SELECT_vCleanUp(void);

// Left edge of the drawing area right of the data-box column; the lists sit
// beside the main menu, which is centred in that area. Filled at start-up by
// the information task's owner; without it the area starts at 0.
typedef U32 (*T_CHART_SELECT_X_ORIGIN)(void);
void T_CHART_SELECT_vSetXOriginHook(T_CHART_SELECT_X_ORIGIN pfn);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_CHART_SELECT_X_ORIGIN_SEAM;
