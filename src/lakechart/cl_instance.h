// The instance record behind a ClInstanceHandle: the card folder, the work
// image whose palette the caller reads, and what the last render left.
#pragma once
#include "lakechart/chart_lib.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_font.h"
#include "lakechart/cl_types.h"


struct ClInstance {
    char szCardPath[CL_PATH_LENGTH]; // ends in "Shoalbk/"
    BitmapRec bmWork;
    int lOriginX, lOriginY; // grid metres of the work image's lower-left corner
    int lUTMZone;           // non-zero while a card is open
    int bImageValid;
    double dblImageScale;   // grid metres per pixel of the last render
    ClRenderChartParams lastParams;
    ClTextImages textImages;
};
