// Labels and symbols drawn on the rotated lake chart: depth numbers along
// the contours, navaid pictures, chart texts, lake and city names and
// highway shields, the names through a collision list so that they never
// overlap. One pass per render, after the rotated copy.
#pragma once

#include "lakechart/chart_lib.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_objects.h"
#include "lakechart/cl_types.h"

#include <stdint.h>

struct ClInstance;

// What the render hands the pass: the instance (card folder, text images),
// the caller's image with the label palette, and where it lies.
typedef struct LabelContext {
    ClInstance* instance;
    BitmapRec target; // the caller's pixels (not owned) and the label palette
    int32_t lCenterX, lCenterY;
    int32_t lRotation; // degrees
    char szLastSymbolPath[128];
    BitmapRec symbol;
    ClError textError;
    ClError bitmapError;
} LabelContext;

constexpr int CL_NAME_TEXT = 68; // a name of at most 67 characters and its NUL

typedef struct NameOnScreen {
    MNMXCORL box; // world metres the text covers
    int32_t priority;
    int32_t size;
    int32_t colour; // 0x00BBGGRR
    int32_t halo;   // 0x00BBGGRR, 0 for none
    int32_t kind;   // 0 a plain name, else the shield number
    char text[CL_NAME_TEXT];
} NameOnScreen;

constexpr int CL_TEXT_IN_IMAGE = 2048;

typedef struct TextInImage {
    int32_t x, y, value;
} TextInImage;

// Module state of the pass.
extern int MinDistBetweenShields;
extern int MaxNamesOnScreen;
extern NameOnScreen* NamesOnScreenBuffer;
extern int nNamesOnScreen;
extern TextInImage TextInImageBuffer[CL_TEXT_IN_IMAGE];
extern int nTextInImage;
extern int DoFilter;
extern int FlipText;
extern int nPRTAborts;
extern int TotPRTime;

// Sets up a context for the instance's pass into `bitmap` with `palette`.
void LabelContextInit(LabelContext* ctx, ClInstance* instance, ClBitmap* bitmap, const ClPalette* palette,
                      int centerX, int centerY, int rotation);
// Frees the symbol bitmap the pass loaded.
void LabelContextDestroy(LabelContext* ctx);

// The pass: 1 when it finished, 0 when the callback aborted it.
int SBKPostRotationProcessing(LabelContext* ctx, int width, int height, int centerX, int centerY,
                              double metersPerPixel, int lakeLevelOffset, int highlightLakes, int wantDepthColors,
                              int wantContourLines, int highlightDepth, int highlightRange, int showSafety,
                              int safetyDepth, ClAbortCallback abort, void* data);

// A text centred on a world point; angle in tenths of a degree, 0 for
// horizontal on the screen. 0, or the error of a failed font change.
ClError CVLDisplayTextChar(LabelContext* ctx, const char* text, int length, int x, int y, int angle, int size,
                           uint32_t colour, uint32_t halo);
// A picture centred on a world point at `percent` of its size. 0, or the
// error of a failed load.
ClError CVLDisplayBitmap(LabelContext* ctx, const char* path, int percent, int x, int y);
// One depth number of a contour label.
void DisplayTextChar(LabelContext* ctx, const char* digits, int length, int x, int y, int angle, int size,
                     int exempt);
// 1 when a depth number at (x, y) is too close to one already drawn (or
// outside the image); else 0, and the number is recorded.
int FilterNearbyText(int value, int x, int y);
// 1 when the name was added as a new entry; 0 when it replaced an
// overlapping weaker entry or was refused.
int RoomForNameOnScreen(const char* text, int length, int kind, int priority, int size, int colour, int halo,
                        const MNMXCORL* box);

// A cell of a contour-label file as the stand-alone reader hands it out: its
// world box and its items; a block of the library heap the caller frees.
typedef struct CTextCell {
    MNMXCORL bounds;
    int32_t count;
    TextRec items[1]; // count items
} CTextCell;

// A reader of one contour-label file on its own, walking the cells the pass
// would walk for an image of that size, centre and scale. Init opens the file
// of `letter` and sets the cursor one cell west of the image's south-west
// corner: 1, or 0 when the file, its header or its grid is missing. Tile
// gives the next present cell (and moves the cursor to its south-west
// corner), null at the end. Terminate closes the file.
int GetSBKCTextInit(int width, int height, int centerX, int centerY, double metersPerPixel, CL_POINT* cursor,
                    char letter);
CTextCell* GetSBKCTextTile(CL_POINT* cursor);
void GetSBKCTextTerminate(void);
