// One chart image of a Rudiraras chart: the map context set up for a view as the chart
// task does it (map header, zoom, view, chart view, layer count, video size, texts), the
// plot window and options, and the layer walk into a raster context. Also opens the
// first chart of a card folder for tools and tests.
//
// Not reentrant: the draw keeps its filler memory, texts and checkpoint count in the
// module. Runs in one task at a time.
#pragma once
#include "chartengine/ch2_types.h"
#include "chartengine/pl_types.h"
#include "geo/nv_calc.h"
#include "kernel/l_types.h"

constexpr SINT U_CHART_RENDER_MAX_WIDTH = 1024;
constexpr SINT U_CHART_RENDER_MAX_HEIGHT = 768;

typedef struct tagU_CHART_RENDER_VIEW {
    S32 s32MapIndex;       // in the chart's map directory
    BOOL bCentreGiven;     // else the middle of the map
    POSITION sCentre;      // degrees
    S32 s32Power;          // zoom power; -1 the map's most detailed
    double dRotationDeg;   // chart rotation
    BOOL bLargeSymbols;
    PL_PRESENTATION ePresentation;
    PL_DISPLAYMODE eDispMode;
    UCHAR ucSafetyContour; // depth unit
    UCHAR ucDepthContour;  // 255 none
    PL_CHARTDETAIL eDetail;
    BOOL bGroupMask;       // the groups of u64GroupMask instead of all groups on
    U64 u64GroupMask;      // bit g: chart-detail group g on
    S32 s32CheckpointCalls; // > 0: the checkpoint stops the drawing at that poll
    PL_LAYERCODE_CALLBACK pfnLayerCode; // before each layer drawn; may be NULL
} U_CHART_RENDER_VIEW;

// Day, US, standard detail, map 0 at its most detailed power, middle of the map.
void U_CHART_RENDER_vDefaultView(U_CHART_RENDER_VIEW* pView);

// The chart palette of the display mode, the fonts, and (once) the symbol and pattern
// sets. The first failing installation's status.
ERRORCODE U_CHART_RENDER_eInstallArt(PL_DISPLAYMODE eDispMode);

// Opens the first chart file (by name) of FOLDER/RUDIRARA/CHARTS/ in the block cache
// and reads its map directory into pHeaders (up to nMaxMaps). CH2_STATUS_NO_MAP_DIRECTORY
// when there is no chart or no usable map.
ERRORCODE U_CHART_RENDER_eOpenCardFolder(const char* pcFolder, SINT* pChartId, MAPHEADER2* pHeaders, SINT nMaxMaps,
                                         SINT* pnMaps);

// The map context of the view for an image of width x height: header, zoom, view placed
// about the centre, chart view, layer count, video size; and the chart's texts in
// English into pResource (a chart without texts draws without them).
ERRORCODE U_CHART_RENDER_eSetUpMap(SINT chartId, const MAPHEADER2* pHeader, const U_CHART_RENDER_VIEW* pView,
                                   SINT width, SINT height, MAPCONTEXT2* pMap, RESOURCECONTEXT2* pResource);

// Sets up the map and draws every layer into gc (width x height, at most
// U_CHART_RENDER_MAX_WIDTH x _HEIGHT) over the paper colour. CH2_STATUS_NO_MORE_LAYERS
// when the image is complete, CH2_STATUS_ABORTED when the checkpoint stopped it, or the
// error that ended it.
ERRORCODE U_CHART_RENDER_eDraw(SINT chartId, const MAPHEADER2* pHeader, const U_CHART_RENDER_VIEW* pView,
                               GR_CONTEXT* gc, SINT width, SINT height);
// What the last draw's walks passed over (feature records that do not hold together,
// attribute values that cannot be read); zero before any draw.
void U_CHART_RENDER_vGetSkipped(CH2_SKIPPED* pSkipped);
