// The data-box layers, for the libraries below the information library that
// register them over their views (navigation's chart views, the start-up
// task's System Status view, the NMEA task's GPS diagnostic view). They
// register these forwarders; the information library fills the hooks at
// start-up. Empty hooks draw nothing.
#pragma once
#include "kernel/l_seam.h"
#include "ui/u_view.h"

typedef struct tag_U_INFO_LAYER_HOOKS {
    DRAW_FUNCTION* pfnTrackChartView;      // the data-box column and its bars
    DRAW_FUNCTION* pfnChartInstrumentView; // the instrument bands, then the column
} U_INFO_LAYER_HOOKS;

// Installs the hooks (copied); NULL empties them.
void U_INFO_vSetLayerHooks(const U_INFO_LAYER_HOOKS* pHooks);

void U_INFO_vDrawTrackChartViewLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);
void U_INFO_vDrawChartInstrumentViewLayer(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER pWindow);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE U_INFO_LAYER_SEAM;
