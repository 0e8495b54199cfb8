// The 3D chart task's state, one object; the task's modules share it.
#pragma once
#include "chart3d/t_chart_3d.h"

constexpr S32 T_CHART_3D_VIEW_STACK = 4;
constexpr S32 T_CHART_3D_MAX_PASS_TILES = 128;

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
    // The current dataset's tile outlines, under RES_DAMTILES.
    BOX_BOUNDS aTileBounds[T_CHART_3D_MAX_DATASET_TILES];
    S32 nTileBounds;
} T_CHART_3D_STATE;

T_CHART_3D_STATE& T_CHART_3D_rState(void);
// Back to the state at start: the view stack holds the task's view only.
void T_CHART_3D_vResetState(void);
// The renderer as the task sets it up: 800 x 480 over the task's two frame
// buffers, flat ground, four-vertex buffers, the view's perspective.
void T_CHART_3D_vInitDisplay(void);
