// The 3D chart view: the 3D chart task and the view geometry it offers the
// chart display and navigation drawing into its frames.
#pragma once
#include "chart/t_chart_types.h"
#include "chart3d/tsdisplay.h"
#include "geo/gr_rotate.h"
#include "geo/u_geometry.h"
#include "graphics/g_bitmap.h"
#include "ui/u_view.h"

// South, west, north, east of a box in MM.
typedef struct tag_BOX_BOUNDS {
    S32 nSouth;
    S32 nWest;
    S32 nNorth;
    S32 nEast;
} BOX_BOUNDS;

// The longitude wrap of the 3D code: into -20038300 .. 20038300 MM.
constexpr S32 T_CHART_3D_HALF_WORLD_MM = 20038300;
constexpr S32 T_CHART_3D_WORLD_MM = 40076600;
S32 T_CHART_3D_s32WrapLongitude(S32 x);

// The view's fixed pitch: 337 degrees in 1/262144 of a turn.
constexpr i32 T_CHART_3D_PITCH = 245396;
// The most tile outlines the dataset table holds.
constexpr S32 T_CHART_3D_MAX_DATASET_TILES = 16384;

// Clip-mask bits of T_CHART_3D_bIn3DView (the renderer's clip code).
constexpr U32 T_CHART_3D_CLIP_ALL = 127;

// Camera and clip factors of a view on the task's renderer.
void T_CHART_3D_vUpdate3DView(NAV_VIEW_INFO* pNVI);
void T_CHART_3D_vCalculateClipFactors(NAV_VIEW_INFO* pNVI);
// The view stack: copies of the task's view with the renderer's matrices.
NAV_VIEW_INFO* T_CHART_3D_pPush3DView(void);
NAV_VIEW_INFO* T_CHART_3D_pPop3DView(void);

// Offsets from the view centre in MM. A null display projects with the
// task's live renderer (inside a frame only).
void T_CHART_3D_vProjectPoint(POINT* ppt, S32 nAltitude, const POINT* pptOffsetCenterMM, const POINT* pptDataOrigin,
                              const tsDisplay* pDisplay);
BOOLEAN T_CHART_3D_bIn3DView(const POINT* ppt, U32 u32ClipMask, const NAV_VIEW_INFO* pNVI);
BOOLEAN T_CHART_3D_bClipLineTo3DView(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRotContext,
                                     const NAV_VIEW_INFO* pNVI);
BOOLEAN T_CHART_3D_bDrawClippedLine(const POINT* ppt1, S32 nAlt1, const POINT* ppt2, S32 nAlt2,
                                    const NAV_VIEW_INFO* pNVI);
void T_CHART_3D_vSetColor(COLOR nColor);

// For the view task: a copy of the current dataset's tile outlines (absolute
// MM; valid until the next call), and a copy of the last finished frame's view
// and renderer.
void T_CHART_3D_vGetTilesInCurrentDataset(BOX_BOUNDS** ppBounds, int* pnCount);
BOOLEAN T_CHART_3D_bGetCopyOfActiveNVIAndDisplay(NAV_VIEW_INFO* pNVI, tsDisplay* pDisplay);

// The task.
void T_CHART_3D_vMain(void);
// Layer draw function of the bird's-eye panes (view task).
void T_CHART_3D_vDrawDerizavo(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
void T_CHART_3D_vChartLoading(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
// Fills the navigation engine's tables and hook with this view's services;
// called once at start-up.
void T_CHART_3D_vInstallServices(void);
