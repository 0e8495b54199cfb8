// Chart parameters of the card folder's "CVLParm.txt", the water and text
// colours, the depth-symbol table, and the card open and close sequence.
// Module-wide: the values belong to the card opened last; a key a card's
// file lacks keeps the value an earlier card set.
#pragma once
#include <stdint.h>

#include "lakechart/cl_types.h"

struct ClInstance;

extern int AllowDbug;
extern int MAXBUFFEREDIMAGETILES;
extern int SameDepthFilterBase;
extern int DiffDepthFilterBase;
extern int ChartTextSize;
extern int CityTextSize;
extern int LakeTextSize;
// Text colours, red | green << 8 | blue << 16.
extern int32_t ChartTextColor;
extern int32_t CityTextColor;
extern int32_t LakeTextColor;
// Water colours as palette quads, ready for tile palettes.
extern CL_RGBQUAD HazardDepthColor;
extern CL_RGBQUAD DepthOffsetColor;
extern CL_RGBQUAD StandardResColor;
extern CL_RGBQUAD VellunaColor;
// Scales, metres per pixel.
extern int MAX_CHARTOBJECT_SCALE;
extern int MAX_CHARTTEXT_SCALE;
extern int MIN_LAKENAME_TEXT_SCALE;
extern int MIN_CITY_TEXT_SCALE;
extern int MAX_CONTOURLINE_SCALE;
extern int MAX_CONTOURTEXT_SCALE;

constexpr int CL_MAX_SYMBOLS = 4096;      // entries of SymDep
constexpr int CL_MAX_BYTE_SYMBOLS = 2500; // entries of a "symlst.bin"

// Depth-symbol table: symbol s is SymDep[s - minsym], {first, second} depth;
// a second depth of 0 marks a contour at the first depth.
extern int16_t minsym;
extern int16_t maxsym;
extern int16_t SymDep[CL_MAX_SYMBOLS][2];

// The parameter text (zero-terminated) applied key by key: each key is
// looked for anywhere in the text; absent keys and unreadable colours keep
// their values.
void ApplyCVLParms(const char* text);
// Reads folder + "CVLParm.txt"; 1 when read, 0 when missing (nothing changes).
int LoadCVLParms(const char* folder);
// Loads prefix + "symls2.bin", else prefix + "symlst.bin"; 1 when a table was
// taken. A missing or inconsistent table keeps the one loaded before.
int LoadCVLSymList(const char* folder);

// The card open sequence for the instance's folder: the card's UTM zone, 0 on failure.
int SBKToCVLInit(const char* folder);
void SBKToCVLClose(void);
