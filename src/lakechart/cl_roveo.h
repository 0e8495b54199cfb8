// Contour tracing for a trolling-motor autopilot: a picked point finds the
// nearest contour of the depth tiles, which is walked pixel by pixel (across
// tile edges) in both directions; a track request walks one direction into a
// line of UTM points and turns it into an offset, smoothed, evenly spaced
// track of longitude/latitude points. Nothing in the unit starts a trace.
#pragma once
#include <stdint.h>

#include "lakechart/cl_trackline.h"
#include "lakechart/cl_types.h"

constexpr int CL_ROVEO_POINTS = 1024; // point buffer: walk ends and tile crossings
constexpr int CL_ROVEO_FIRST_STEPS = 8;
constexpr int CL_ROVEO_TEXT = 32;

// One recorded step of a walk: global pixel column and row of the level.
typedef struct RoveoStep {
    int32_t gx, gy;
} RoveoStep;

typedef struct RoveoTrace {
    int32_t state; // 1 pick, 2 picked, 3 trace, 4 highlight only, 5..8 continuation picks
    DPOINT current;
    int32_t pickRadius;
    unsigned char colourA[4], colourB[4];
    int32_t lineWidth, dash;
    int32_t pointCapacity, pointCount;
    CL_POINT* points; // 1/64 metre
    int32_t request;
    double spacing;
    RoveoLines lines;
    int32_t highlightOnly;
    int32_t targetCount;
    int32_t trackCount;
    int32_t* track;        // longitude, latitude x 10^6 pairs
    int32_t* rawDepths;    // tenths of a foot
    int32_t* shownDepths;
    int32_t pickPending;
    char pickText[CL_ROVEO_TEXT];
    int32_t continuous;
    int32_t azimuth[2], deeper[2], picked[2];
    DPOINT pickPoint, lastPoint, secondLastPoint, eighth[2];
    DPOINT reference; // continuations: the point that tells the directions apart
    unsigned char colourKey[4];
    int32_t level, cell, col, row; // the picked contour pixel
    RoveoStep first[2][CL_ROVEO_FIRST_STEPS];
    int32_t firstCount[2];
    int32_t halfSteps;
    DPOINT halfPoint, quarterPoint;
    double scale; // metres per pixel of the traced level
} RoveoTrace;

// The record renders would mark (none unless a caller attaches one).
extern RoveoTrace* RoveoCreateSelectionImage;

// Picks the contour nearest (easting, northing) within radius metres. The
// out pairs are written at [0] and [1]: a caller passes arrays of two.
RoveoTrace* SBKRoveoInit(double easting, double northing, double radius, int maxPoints, double spacing,
                         char* pickText, int* depth, int azimuth[2], int deeper[2], int picked[2]);
// Request 1 or 2: trace that direction; 3: go on from the end of the earlier
// track (4: back along it, the offset's side reversed); 5: reuse the traced
// line with a new offset; 6: go on from the point of the earlier track
// nearest to (longitude, latitude) in its direction (7: against it). A new
// record, or null (other requests, or 3 to 7 without an earlier track).
RoveoTrace* SBKRoveoRequestTrack(RoveoTrace* r, int request, double longitude, double latitude, double unused1,
                                 double unused2, double offset, int knotWindow, int smoothing, int wantDepths);
const int32_t* GetFTCTrack(RoveoTrace* r, int* count);
const int32_t* GetFTCTrackDepths(RoveoTrace* r, int* count);
int IsFTCTrackContinuous(const RoveoTrace* r);
int IsFTCCompatible(void);
int SBKRoveoEnableSelectionImage(RoveoTrace* r, const unsigned char colourA[4], const unsigned char colourB[4],
                                 int lineWidth, int dash);
void SBKRoveoEnableSelectedContourHighlight(RoveoTrace* r, const unsigned char colourA[4], int lineWidth);
void SBKRoveoClear(RoveoTrace* r);
RoveoTrace* CloneRoveo(const RoveoTrace* r);
// One tracing step at this many metres per pixel; non-zero when it found
// what it looked for.
int ProcessRoveoCommand(RoveoTrace* r, double metersPerPixel);
// Marks the attached record's contour in a tile the render has just
// unpacked: the two marker palette entries get colours A and B, the contour
// from each crossing point is painted in A, with dots at its ends.
void ProcessRoveoCrossingPoints(RoveoTrace* r, struct ImageTile* tile);
// The scale a trace walks at: the valid level nearest to 0.5 m per pixel.
double RoveoTracingScale(void);
// Frees the tiles the tracer keeps (pSBKTileBuffer).
void ClearRoveoTileBuffer(void);
// 1 when pixel (x, y) of the tile holds `value`; 0 otherwise and outside the tile.
int IsPixelValue(int x, int y, int value, const struct ImageTile* tile);
