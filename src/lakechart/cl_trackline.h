// Track line geometry of the contour tracer: a traced contour moved sideways
// by an offset, its loops cut away, smoothed, and resampled to evenly spaced
// points. Lines are DPOINT arrays in the library heap (UTM metres); an
// operation that rebuilds a line frees the old array and stores the new one
// through the caller's pointer.
#pragma once
#include "lakechart/cl_types.h"

// The line part of a tracing record.
typedef struct RoveoLines {
    DPOINT* pTraced; // the contour as traced (input)
    int nTraced;
    double dOffset;  // metres, positive to the right of travel
    int nKnotWindow; // segments searched for crossings
    int nSmoothing;  // 0 none, 1 three-point, 2 or more five-point means
    DPOINT* pOffset; // output of OffsetTrackPoints
    int nOffset;
    int nResampled;  // set to 0 when there is nothing traced
} RoveoLines;

// Builds pOffset from pTraced; a one-point line comes back unchanged.
void OffsetTrackPoints(RoveoLines* r);
int RemoveKnots(int count, DPOINT** line, double d, int window);
// 1 and *x when segment a0-a1 (azimuth alpha) crosses b0-b1 (azimuth beta).
int IntersectLines(const DPOINT* a0, const DPOINT* a1, const double* alpha, const DPOINT* b0, const DPOINT* b1,
                   const double* beta, DPOINT* x);
int SmoothTrackLine(int count, DPOINT** line, int level);
// n evenly spaced points at most; n <= 0 empties the line, a line without
// length stays as it is (cut to n points).
int ReSampleToOriginalSpacing(int count, DPOINT** line, int n);
// Frees the line arrays of r and zeroes their counts.
void FreeRoveoLines(RoveoLines* r);
