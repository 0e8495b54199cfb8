// The highway (bird's-eye) chart view: the chart seen from an eye behind and
// above the boat, heading up, with the sky above the horizon. Computes the
// pane's projection, draws the perspective grid (and the chart content the
// vendor chart offers), keeps the picture for unchanged redraws, and has the
// navigation engine draw its overlay and compass band over it. Runs in the
// view task.
#pragma once
#include "kernel/l_seam.h"
#include "chart/t_chart_types.h"
#include "kernel/l_types.h"
#include "ui/u_view.h"

// The highway palettes, 8 RGB565 colours each.
extern const COLOR acDerizavoCustomPaletteBlackBackground[8];
extern const COLOR acDerizavoCustomPaletteWhiteBackground[8];
// Sky colour and the widths of its steps around the horizon gap.
constexpr COLOR T_CHART_HIGHWAY_SKY_COLOR = 0x3B51;
extern const U32 au32SkyStepX[10];
// The colour-table entry the highway and 3D views write their line colour to.
constexpr U32 T_CHART_HIGHWAY_COLOR_ENTRY = 179;

// E = 2^(scale - 6) map metres.
S32 T_CHART_nCalculateHighwayEyeOffsetMM(S32 nChartScale);
// ((859 - data-box x origin) / 60) << (32 - scale); 0 for a shift of 32 or more.
S32 T_CHART_nCalculateHighwayPixelsPerMMM(S32 nChartScale);
// Fills CenterOffset, nEyeOffsetMM, nHorizonMM and nPixelsPerMMM for the pane's
// nChartScale and publishes "IBCX", "IBCY", "IBEO", "IBPM", "IBCR".
void T_CHART_vCalculateHighwayParameters(NAV_VIEW_INFO* pNVI, S32 s32ClipLeft, S32 s32ClipRight, LAYER_ID eView);
// TRUE when the palette setting asks for the black background.
BOOLEAN T_CHART_bHighwayBlackBackground(void);
void T_CHART_vSetDerizavoHighwayViewCustomColor(U32 u32ColorIndex);

// The visible x range on the line y = nY (y range on x = nX), unrotated map
// metres from the viewpoint; TRUE when not empty.
BOOLEAN T_CHART_bPerspectiveLimitsX(S32 nY, S32* nMinX, S32* nMaxX, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM);
BOOLEAN T_CHART_bPerspectiveLimitsY(S32 nX, S32* nMinY, S32* nMaxY, const GP_ROTCONTEXT* pRotContext,
                                    S32 nEyeOffsetMM);
void T_CHART_vRenderPerspectiveLatLonLines(NAV_VIEW_INFO* pNVI);

void T_CHART_vDrawHighwaySky(NAV_VIEW_INFO* pNVI, BITMAP* pBitmap, LAYER_ID eCurrentLayer);
// Draw function of the highway panes.
void T_CHART_vDrawHighwayView(BITMAP* pBitmap, WINDOW_SPECIFICATION_POINTER psWindowSpec);
// Onto a finished 3D frame (pNVI->pBitmap, the view's bDerizavoRender set):
// the grid, the navigation overlay, the navaids with "SCSN" set, sky and
// compass. Runs in the 3D chart task.
void T_CHART_vDrawDerizavoHighwayViewOverlay(NAV_VIEW_INFO* pNVI, LAYER_ID eView);
// The next draw renders afresh.
void T_CHART_vInvalidateHighwayPicture(void);

// What the view needs of the libraries above chart; filled at start-up. An
// empty entry means "nothing there": no overlay, no compass, the boat's view,
// no data-box column.
typedef struct tag_T_CHART_HIGHWAY_HOOKS {
    void (*pfnDrawHighwayOverlay)(NAV_VIEW_INFO* pNVI);
    void (*pfnDrawHighwayCompass)(NAV_VIEW_INFO* pNVI);
    BOOLEAN (*pfnIsMyBirdsEyeCursorView)(S32 s32Layer, S32 s32Split);
    BOOLEAN (*pfnIsMyInstrumentView)(S32 s32Layer);
    U32 (*pfnXOrigin)(void);
} T_CHART_HIGHWAY_HOOKS;
void T_CHART_HIGHWAY_vSetHooks(const T_CHART_HIGHWAY_HOOKS* pHooks);

// What the 3D chart view offers the drawing onto its frames (panes with
// bDerizavoRender); filled at start-up, empty until then.
typedef struct tag_T_CHART_3D_VIEW_SERVICES {
    void (*pfnSetColor)(COLOR nColor);
    BOOLEAN (*pfnDrawClippedLine)(const POINT* ppt1, S32 nAlt1, const POINT* ppt2, S32 nAlt2,
                                  const NAV_VIEW_INFO* pNVI);
    // A copy of the current 3D dataset's tile boxes, valid until the next call:
    // four S32 a box (south, west, north, east, MM); the pointer is left alone
    // when the count is 0.
    void (*pfnGetTilesInCurrentDataset)(const S32** ppBounds, int* pnCount);
    // The frame's visibility tests, ground clipping and projection of offsets
    // from the view centre (MM), for the chart content drawn onto a frame.
    BOOLEAN (*pfnIn3DView)(const POINT* pptOffset, U32 u32Mask, const NAV_VIEW_INFO* pNVI);
    BOOLEAN (*pfnClipLineTo3DView)(POINT* ppt0, POINT* ppt1, const GP_ROTCONTEXT* pRot, const NAV_VIEW_INFO* pNVI);
    void (*pfnProjectPoint)(POINT* pptOffset, S32 nAltitude, const POINT* pptOffsetCenterMM,
                            const POINT* pptDataOrigin);
} T_CHART_3D_VIEW_SERVICES;
void T_CHART_vSet3DViewServices(const T_CHART_3D_VIEW_SERVICES* pServices);
const T_CHART_3D_VIEW_SERVICES* T_CHART_p3DViewServices(void);

// Entries filled at start-up (kernel/l_seam.h).
extern const L_SEAM_TABLE T_CHART_HIGHWAY_SEAM;
