// The lake-chart library's interface: heap, opening a card, rendering a
// palettised chart image, and the small settings the chart display passes.
// Not re-entrant: the callers serialise every call.
#pragma once
#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_types.h"

typedef struct ClInstance* ClInstanceHandle;
typedef struct TextEnum* ClEnumTextHandle;

// What one render is asked for. The render overwrites dblScale with the same
// scale in the card's grid metres, so callers fill a fresh record every call.
typedef struct ClRenderChartParams {
    double dblLatitude;  // image centre, WGS-84 degrees
    double dblLongitude;
    double dblScale;     // ground metres per output pixel
    CL_BOOL bIsNorthUp;
    int iHeadingRotation; // degrees, used when not north-up
    int iLakeLevelOffset; // depth units added to every depth; -1 also allows the statistics
    int iHighLightSBMLakes;
    int iSeamless;
    int iWantDepthColors;  // shading factor, 0 or less means 1
    int iWantContourLines; // 0 none, 1 all, n > 1 multiples of n - 1
    int iHighlightDepth;
    int iHighlightDepthRange;
    CL_BOOL bShowSafetyDepths;
    int iSafetyDepth;
} ClRenderChartParams;

// Asked after every depth tile and between label stages; non-zero stops the render.
typedef int (*ClAbortCallback)(ClInstanceHandle instance, void* data);

// ClSetHeap, ClReleaseHeap, ClFreeMemorySize: lakechart/cl_heap.h.

// Opens the card below root ("Shoalbk/" is appended; null means the working
// directory). Null when the card cannot be opened or the path does not fit.
ClInstanceHandle ClCreateInstance(const char* root);
// Moves an open instance to another card. A failed re-open leaves the
// instance closed: renders then fail and ClInstanceIsOpen reports 0 until a
// later ClCreatePath succeeds.
void ClCreatePath(ClInstanceHandle instance, const char* root);
CL_BOOL ClInstanceIsOpen(ClInstanceHandle instance);
void ClDestroyInstance(ClInstanceHandle instance);

// The card's name from its setup record; no card needs to be open.
CL_BOOL ClChartCardName(const char* root, char* buffer, int length);

ClError ClGetChartPalette(ClInstanceHandle instance, ClPalette** palette);
ClError ClRenderChart(ClInstanceHandle instance, ClRenderChartParams* params, ClBitmap* bitmap,
                      ClAbortCallback abort, void* data);
int ClCalcPixelCoord(ClInstanceHandle instance, const ClRenderChartParams* params, const ClBitmap* bitmap,
                     double latitude, double longitude, int* x, int* y);
double ClAdjustToClosestScale(double scale);

void ClSetLayerType(int type);
void SetOverlayInProgressSBM(int flag);
void ClSetUnitType(int type);
// IsDepthweaveMetric: lakechart/cl_files.h.

// Texts at a point (lakechart/cl_point.cpp): radius in metres, metres per
// pixel of the chart (0 or less counts as 1). The next line goes into buffer
// within length bytes, terminated; 0 at the end. A null handle is ignored.
CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle instance, double latitude, double longitude, double radius,
                               double metersPerPixel, ClEnumTextHandle* out);
CL_BOOL ClEnumNextObjectText(ClEnumTextHandle handle, char* buffer, int length);
void ClEndEnumObjectsText(ClEnumTextHandle handle);

// Contour tracing for the autopilot (lakechart/cl_roveo.h): picks the contour
// nearest the position within radius metres. azimuth, deeper and picked
// receive two values each (one per direction).
struct RoveoTrace* ClSBKPilotInit(ClInstanceHandle instance, double latitude, double longitude, double radius,
                                  int maxPoints, double spacing, char* pickText, int* depth, int azimuth[2],
                                  int deeper[2], int picked[2]);
