// Bitmap library: rectangle copies with nearest or bilinear scaling, rotation and
// linear transforms of RGB565 (depth 2) and R, G, B (depth 3) bitmaps.
#pragma once
#include "kernel/l_types.h"

typedef struct _ItlImage {
    U8* data;           // rows top to bottom, no gap: width x depth bytes a row
    int width;
    int height;
    int depth;          // bytes per pixel: 2 RGB565, 3 R, G, B
    unsigned imageSize; // bytes of data
} ItlImage;

typedef struct _ItlRect {
    int left;
    int top;
    int width;
    int height;
} ItlRect;

// Bilinear weights [fy][fx] in eighths: bytes LT, RT, LB, RB (low first), summing to 32.
extern U32 gBiLin[8][8];

enum {
    ITL_METHOD_NEAREST = 0,
    ITL_METHOD_BILINEAR = 1,
    ITL_METHOD_PLAIN = 2, // chosen by itlCopyImage itself for equal sizes
};

void itlInit(void);
int itlAllocateImage(ItlImage* image, int width, int height, int depth, int clear);
void itlDeallocateImage(ItlImage* image);
ItlRect* itlSetRect(ItlRect* rect, int left, int top, int width, int height);
int itlRectIntersect(const ItlRect* a, const ItlRect* b, ItlRect* out);
int itlCheckRects(const ItlImage* src, const ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);

int itlCopyImage(const ItlImage* src, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect, int method);
void itlRotateImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                    int dstCentreY, float angleDegrees, int method);
void itlTransformImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                       int dstCentreY, const float coefficients[4], int method);
void itlScaleRotateImage(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                         int dstCentreY, float scaleX, float scaleY, float angleDegrees, int method);

// The format routines the front functions choose from; each copy clips first.
int itlCopyImage_16to16Near(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_16to16Linear(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_16to16(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to16Near(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to16Linear(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to16(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to24Near(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to24Linear(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
int itlCopyImage_24to24(const ItlImage* src, ItlImage* dst, ItlRect* srcRect, ItlRect* dstRect);
// The rotation and transform routines of the same pairs, for nearest and
// bilinear sampling; called with other depths they draw nothing.
void itlRotateImage_16to16Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                               int dstCentreY, float angleDegrees);
void itlRotateImage_16to16Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                 int dstCentreY, float angleDegrees);
void itlRotateImage_24to16Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                               int dstCentreY, float angleDegrees);
void itlRotateImage_24to16Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                 int dstCentreY, float angleDegrees);
void itlRotateImage_24to24Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                               int dstCentreY, float angleDegrees);
void itlRotateImage_24to24Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                 int dstCentreY, float angleDegrees);
void itlTransformImage_16to16Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                  int dstCentreY, const float coefficients[4]);
void itlTransformImage_16to16Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY,
                                    int dstCentreX, int dstCentreY, const float coefficients[4]);
void itlTransformImage_24to16Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                  int dstCentreY, const float coefficients[4]);
void itlTransformImage_24to16Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY,
                                    int dstCentreX, int dstCentreY, const float coefficients[4]);
void itlTransformImage_24to24Near(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY, int dstCentreX,
                                  int dstCentreY, const float coefficients[4]);
void itlTransformImage_24to24Linear(const ItlImage* src, ItlImage* dst, int srcCentreX, int srcCentreY,
                                    int dstCentreX, int dstCentreY, const float coefficients[4]);
