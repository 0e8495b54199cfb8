// Chart image composition: the render call's steps, the composition of a
// level's depth tiles into the work image with coarser levels as fallback,
// and the depth-colour rules that turn a tile's depth codes into colours.
#pragma once
#include "lakechart/chart_lib.h"
#include "lakechart/cl_types.h"

// Layer types of the card being drawn (SH_MAP_CARD_TYPE).
constexpr int CL_LAYER_OVERLAY = 1;
constexpr int CL_LAYER_BRIMTRACES = 2;
constexpr int CL_LAYER_CHARTSELECT = 3;

// Fixed colours of the composition (palette quads).
constexpr CL_RGBQUAD CL_HIGHLIGHT_COLOR = {0, 243, 8, 0};
constexpr CL_RGBQUAD CL_FLAT_WATER_COLOR = {255, 180, 180, 0};
constexpr CL_RGBQUAD CL_CONTOUR_COLOR = {0, 0, 0, 0};
constexpr CL_RGBQUAD CL_OVERLAY_KEY_COLOR = {255, 0, 255, 0};
constexpr ClColor CL_BACKGROUND_COLOR = {64, 64, 64};
// Heap kept free beyond the work image for the tiles and the labels.
constexpr unsigned CL_RENDER_RESERVE_BYTES = 259072;
// A level drawn at fallback is never coarser than this one.
constexpr int CL_LOWEST_FALLBACK_LEVEL = 6;

// Options of the render in progress.
extern int DepthFactor;
extern int ShowHazardAreas;
extern int HazardDepth;
extern int DisplayContourText;
extern int g_bRenderingOverlay;
extern int g_eLayerType;
extern int g_eUnitType;
extern int PixelsPerScreen;
extern int TotStretchTime;
extern int NumStretchCalls;
// Render statistics.
extern int NumImageCalls;
extern int nImageAborts;
extern int TotImageTime;

// Bits of the render's error flag.
constexpr int CL_RENDER_TILE_UNPACK_FAILED = 1; // the subfile's tiles end there
constexpr int CL_RENDER_FILE_REFUSED = 2;       // a tile file was there but refused; the others were drawn

// The instance is drawn into its own work image; returns 1 when done, 0 when
// aborted; *error holds the CL_RENDER_ bits of what went wrong on the way.
int ShoalbookToCorvImage(ClInstanceHandle instance, int width, int height, int centerX, int centerY,
                         double* scale, int lakeLevelOffset, int rotation, int depthColors, int contourLines,
                         int highlightDepth, int highlightRange, int showSafety, int safetyDepth, int snap,
                         ClAbortCallback abort, void* data, int* error);
void ConvertCorvColors(int count, CL_RGBQUAD* palette);
CL_RGBQUAD DepthColor(int shallow, int deep, int highlightDepth, int highlightRange, int shaded);
// Effective rotation in degrees, 0..360, for a centre and heading.
int ClEffectiveRotation(const ClRenderChartParams* params);
// Side of the square work image that holds a w x h bitmap at any rotation.
int ClWorkImageSide(int width, int height);
