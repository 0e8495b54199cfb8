// The 3D chart task's state, one object; the task's modules share it.
#pragma once
#include "chart3d/t_chart_3d.h"
#include "core/h_items.h"
#include "kernel/l_mbox.h"
#include "terrain/damlib.h"

constexpr S32 T_CHART_3D_VIEW_STACK = 4;
constexpr S32 T_CHART_3D_MAX_PASS_TILES = 128;
constexpr S32 T_CHART_3D_MAX_DATASETS = 64;

// One 3D dataset found on a card.
typedef struct tag_CHART_3D_DIR_ENTRY {
    BOX_BOUNDS sChartBounds; // MM
    POINT ptOrigin;          // MM, filled when the dataset is loaded
    char* filename;          // the descriptor's path, owned
    int nDevice;             // card slot
} CHART_3D_DIR_ENTRY;

struct tag_TIMER_INFO;

typedef struct tag_T_CHART_3D_STATE {
    tsDisplay Display;                // the task's renderer
    NAV_VIEW_INFO NVI;                // the view of the pass (stack entry 0)
    NAV_VIEW_INFO* apNVIStack[T_CHART_3D_VIEW_STACK];
    S32 nNVIStackPtr;
    // What the clip factors were last computed for.
    S32 s32LastWidth;
    S32 s32LastEyeOffsetMM;
    S32 s32LastHeight;
    S32 s32LastHorizonRow;
    S32 s32LastCenterX;
    BOOLEAN bReload;                  // the vertex origin moved
    // The last finished frame, under RES_CHART3D.
    NAV_VIEW_INFO ActiveNVI;
    tsDisplay ActiveDisplay;
    BOOLEAN bActiveBufferValid;
    // The tiles of the current pass in drawing order, and the last query.
    U32 au32TileIdxArray[T_CHART_3D_MAX_PASS_TILES];
    U32 au32LastTileIdxArray[T_CHART_3D_MAX_PASS_TILES];
    int nLastNumTiles;
    U32 u32IterTile;                  // tiles handled in the frame
    BOOLEAN bRenderInProgress;
    BOOLEAN bGuiActivity;             // the user moves the cursor view
    BOOLEAN b3DDataAvailable;
    BOOLEAN bShutdown;
    // The datasets on the cards and the open one.
    CHART_3D_DIR_ENTRY aDirectory[T_CHART_3D_MAX_DATASETS];
    U32 u32Num3dCharts;
    CHART_3D_DIR_ENTRY* pCurrentChart;
    BOOLEAN bRebuildPending;          // a directory rebuild waits
    struct tag_TIMER_INFO* pRenderTimer;
    struct tag_TIMER_INFO* pCursorTimer;
    // The current dataset's tile outlines, under RES_DAMTILES.
    BOX_BOUNDS aTileBounds[T_CHART_3D_MAX_DATASET_TILES];
    S32 nTileBounds;
    int aDatasetTiles[T_CHART_3D_MAX_DATASET_TILES];
} T_CHART_3D_STATE;

T_CHART_3D_STATE& T_CHART_3D_rState(void);
// Back to the state at start: the view stack holds the task's view only.
void T_CHART_3D_vResetState(void);
// The renderer as the task sets it up: 800 x 480 over the task's two frame
// buffers, flat ground, four-vertex buffers, the view's perspective.
void T_CHART_3D_vInitDisplay(void);

// The task's steps.
void T_CHART_3D_vInit(void);
void T_CHART_3D_vHandleMessage(MsgHeader* pMsg);
// Every message waiting; then a pending directory rebuild.
void T_CHART_3D_vHandleMail(void);
void T_CHART_3D_vHandleNewData(FOURCHARID id);
void T_CHART_3D_vShutdown(void);
void T_CHART_3D_vSetup3dCharts(void);
BOOLEAN T_CHART_3D_bLoadDataset(CHART_3D_DIR_ENTRY* pEntry);
void T_CHART_3D_vLoadDatasetTileExtents(void);
void T_CHART_3D_vClearDatasetTileExtents(void);
CHART_3D_DIR_ENTRY* T_CHART_3D_pGetCurrentChart(NAV_VIEW_INFO* pNVI);
BOOLEAN T_CHART_3D_bNewDerizavoRender(void);
void T_CHART_3D_vUpdateDamView(NAV_VIEW_INFO* pNVI);
// One turn of the main loop: an idle step, or a pass of frames.
void T_CHART_3D_vRunOnce(void);
// The ring of a tile around the camera point (dataset coordinates); central
// when all four edge distances are below 2.
S32 T_CHART_3D_s32TileRing(const DamRect* pExtents, S32 lon, S32 lat, BOOLEAN* pbCentral);
