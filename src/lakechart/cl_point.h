// Texts at a point of a lake chart: the depth there, or the lake's name when
// the scale is coarser than the depth levels, then the descriptions of the
// navaids round it, one line per call; and the depth at a grid point that
// the contour tracer asks for.
#pragma once
#include "lakechart/chart_lib.h"
#include "lakechart/cl_objects.h"
#include "lakechart/cl_types.h"

// The listing state behind a ClEnumTextHandle (library heap).
typedef struct TextEnum {
    int x, y;              // grid metres, truncated
    double radius;         // metres
    double metersPerPixel;
    int radiusPixels;
    int gridLevel;         // level the depth was looked up on
    int cellId;            // depth tile, pixel and colour of the depth found
    int pixelCol, pixelRow;
    int depthKind;         // 0 none, 1 a single depth, 2 a depth range at the point
    unsigned char colourKey[4];
    int firstCall;
    ObjectEnum* objects;   // lake names or navaids in progress, or null
} TextEnum;

// Radius in pixels beyond which probing finds nothing more: two tile sides.
constexpr int CL_MAX_RADIUS_PIXELS = 2 * 256;

// 1 and *out set, or 0 when the heap has no room. A metres per pixel that is
// not positive counts as 1.
int SBKBeginEnumObjectsText(int x, int y, double radius, double metersPerPixel, TextEnum** out);
// The next line, at most length characters and a terminator (length + 1
// bytes); 0 at the end.
int SBKEnumNextObjectText(TextEnum* e, char* buffer, int length);
void SBKEndEnumObjectsText(TextEnum* e);
// The object list's description of a navaid symbol, cut to size - 1
// characters; 0 when the list or the number is missing.
int SBKGetObjectNameFromID(int symbol, char* buffer, int size);
// Depth in feet at a grid point (mean of a range), 0 when none.
double GetDepthAtPoint(const DPOINT* point);
