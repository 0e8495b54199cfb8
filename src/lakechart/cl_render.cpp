/*
 * Renders a lake chart into an instance's square work image, then rotates it into the caller's
 * bitmap and labels it. ClRenderChart works out the rotation and grid scale, sizes the work image
 * to the output's diagonal and calls ShoalbookToCorvImage. That call draws grid levels from the
 * chosen one downward until a pass covers the screen. Each tile's palette goes through
 * ConvertCorvColors, which turns symbol and marker entries into depth, contour, hazard or overlay
 * colours using the module globals set for this render. On failure the previous work palette is
 * restored.
 */
#include "lakechart/cl_render.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_labels.h"
#include "lakechart/cl_palette.h"
#include "lakechart/cl_stretch.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_roveo.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

// Set on every render from depthColors, held at 1 or more, and read by DepthColor's shading.
int DepthFactor = 1;
int ShowHazardAreas = 1;
int HazardDepth = 5;
int DisplayContourText;
int g_bRenderingOverlay;
int g_eLayerType;
int g_eUnitType;
int PixelsPerScreen;
int TotStretchTime;
int NumStretchCalls;
int NumImageCalls;
int nImageAborts;
int TotImageTime;

namespace {

constexpr double kDegreesPerRadian = 57.29564553093965;
constexpr double kConvergenceStep = 0.17;
constexpr double kScaleStepLat = 0.008333333767950535;
constexpr double kScaleStepLon = 0.008333333333333333;
constexpr double kRadiansPerDegree = 0.017453333333333335;
constexpr double kDiagonalPerGridMetre = 0.00038180711727135394;

// The tracing record of the previous level pass (null when none was attached).
const void* s_lastTracer;

uint32_t QuadWord(const CL_RGBQUAD& q)
{
    // Packs blue in the low byte, unlike PaletteRgb's red-low order. The words ConvertEntry
    // compares against are in this order.
    return uint32_t(q.rgbBlue) | uint32_t(q.rgbGreen) << 8 | uint32_t(q.rgbRed) << 16 |
           uint32_t(q.rgbReserved) << 24;
}

bool IsOverlayKind(int type)
{
    return type == CL_LAYER_OVERLAY || type == CL_LAYER_BRIMTRACES;
}

bool BrimOverlay()
{
    return g_bRenderingOverlay && g_eLayerType == CL_LAYER_BRIMTRACES;
}

DPOINT GridPoint(double latitude, double longitude)
{
    DPOINT p = {longitude, latitude};
    char zone[8];
    ConvertLatLontoUTM(&p, g_clCard.UTMZone, zone, SbkCvl_lGetUtmZoneHemisphere());
    return p;
}

CL_RGBQUAD ContourColor(int d)
{
    // With contour lines on, the highlight depth wins first, then negative depths. After that,
    // depths that are not multiples of ShowContourLines - 1 shade as water. For example, a setting
    // of 6 draws 0, 5, 10… in CL_CONTOUR_COLOR, and a setting of 1 draws every depth as a contour.
    if (ShowContourLines != 0) {
        if (HighlightDepth != 0 && d == HighlightDepth && HighlightDepthRange == 0)
            return CL_HIGHLIGHT_COLOR;
        if (d < 0)
            return DepthOffsetColor;
        if (ShowContourLines > 1 && d % (ShowContourLines - 1) != 0)
            return DepthColor(d, d, HighlightDepth, HighlightDepthRange, ShowDepthColors);
        return CL_CONTOUR_COLOR;
    }
    if (d < 0)
        return BrimOverlay() ? CL_OVERLAY_KEY_COLOR : DepthOffsetColor;
    if (ShowHazardAreas && d < HazardDepth)
        return HazardDepthColor;
    return DepthColor(d, d, HighlightDepth, HighlightDepthRange, ShowDepthColors);
}

CL_RGBQUAD WaterColor(int first, int second)
{
    // Both ends are shifted by DepthOffset. With offset -2, the pair 3..8 becomes 1..6, which is a
    // hazard when HazardDepth is 5 because 1 < 5.
    const int shallow = DepthOffset + first;
    const int deep = DepthOffset + second;
    if (shallow < 0 || deep < 0)
        return DepthOffsetColor;
    if (ShowHazardAreas && (shallow < HazardDepth || deep < HazardDepth))
        return HazardDepthColor;
    return DepthColor(shallow, deep, HighlightDepth, HighlightDepthRange, ShowDepthColors);
}

void ConvertEntry(CL_RGBQUAD* e)
{
    const bool overlay = g_bRenderingOverlay != 0;
    const bool overlayKind = overlay && IsOverlayKind(g_eLayerType);
    // On an overlay render, a reserved byte of 1 marks an entry that is keyed out whatever its
    // colour.
    if (overlay && e->rgbReserved == 1) {
        *e = CL_OVERLAY_KEY_COLOR;
        return;
    }
    const uint32_t w = QuadWord(*e);
    // These two exact words are replaced by the StandardResColor and VellunaColor parameters, or
    // by the overlay key on a brim-trace overlay.
    if (w == 0x0000F0F0 || w == 0x000080FB) {
        *e = BrimOverlay() ? CL_OVERLAY_KEY_COLOR : (w == 0x0000F0F0 ? StandardResColor : VellunaColor);
        return;
    }
    // Entries whose blue is below 254 keep their colour. Overlay layers key them out, except the
    // single colour red 255, green 124, blue 82.
    if (e->rgbBlue < 254) {
        if (overlayKind && !(e->rgbRed == 255 && e->rgbGreen == 124 && e->rgbBlue == 82))
            *e = CL_OVERLAY_KEY_COLOR;
        return;
    }
    // Entries with blue at or above 254 and red and green both 255 keep their colour, and are
    // keyed out only on overlay layers.
    if (e->rgbGreen == 255 && e->rgbRed == 255) {
        if (overlayKind)
            *e = CL_OVERLAY_KEY_COLOR;
        return;
    }
    // Any other entry carries a symbol number in red and green, offset by 0x8000. Red 0x05 with
    // green 0x80 gives symbol 5, read from SymDep[5 - minsym]. Symbols outside minsym..maxsym keep
    // their colour.
    const int sym = (e->rgbRed | e->rgbGreen << 8) - 0x8000;
    if (sym < minsym || sym > maxsym)
        return;
    const int first = SymDep[sym - minsym][0];
    // A second depth of 0 marks a contour at the first depth. Anything else is an area between the
    // two depths.
    const int second = SymDep[sym - minsym][1];
    *e = second != 0 ? WaterColor(first, second) : ContourColor(DepthOffset + first);
}

// Pixels of a tile's image rectangle inside the image.
int64_t CoveredPixels(const ImageTile* t)
{
    int x0 = t->lImgX, y0 = t->lImgY;
    // The far edges are widened to 64 bits so that an image offset plus a width cannot overflow
    // before clamping.
    int64_t x1 = int64_t(t->lImgX) + t->lImgW, y1 = int64_t(t->lImgY) + t->lImgH;
    if (x0 < 0)
        x0 = 0;
    if (y0 < 0)
        y0 = 0;
    if (x1 > ImageWidth)
        x1 = ImageWidth;
    if (y1 > ImageHeight)
        y1 = ImageHeight;
    if (x1 <= x0 || y1 <= y0)
        return 0;
    return (x1 - x0) * (y1 - y0);
}

// One level into the work image. 1 when done, 0 when aborted.
int ShoalbookToCorvImage2(ClInstanceHandle instance, int width, int height, int x, int y, double scale, int level,
                          int depthColors, int contourLines, int highlightDepth, int highlightRange,
                          int64_t* covered, const void* tracer, ClAbortCallback abort, void* data, int* error)
{
    // Half extents in grid metres, plus one so partial pixels are covered. A width of 600 at scale
    // 2 gives 601.
    const int halfW = int((width * 0.5) * scale) + 1;
    const int halfH = int((height * 0.5) * scale) + 1;
    CVLImageBounds = {x - halfW, y - halfH, x + halfW, y + halfH};
    // Tiles cached in a pass with a tracer are not reused by a pass without one, or the other way
    // round. The cache is cleared whenever tracer presence changes.
    if ((tracer != nullptr) != (s_lastTracer != nullptr))
        ClearImageTileBuffer();
    s_lastTracer = tracer;
    for (int letter = 'A'; letter <= g_clCard.MaxSubFileID; ++letter) {
        char probe = char(letter);
        const int inFile = ImageBoundsInFileBounds(level, &probe, &CVLImageBounds);
        // If ImageBoundsInFileBounds changes the probe letter, the scan of this level's subfiles
        // ends, whether or not the bounds matched.
        if (probe != letter)
            break;
        if (!inFile)
            continue;
        CL_POINT iter;
        const int opened = GetSBKImageInit(width, height, x, y, scale, level, char(letter), depthColors,
                                           contourLines, highlightDepth, highlightRange, &iter);
        // A negative open result flags a refused file, but the scan goes on with the next subfile.
        if (opened < 0)
            *error |= CL_RENDER_FILE_REFUSED;
        if (opened != 1)
            continue;
        bool aborted = false;
        bool drawn = false;
        // Reads counted for a subfile that drew no tile are added to NotNeededReads.
        const int readsBefore = db_stats.numreads;
        int unpackError = 0;
        while (ImageTile* t = GetSBKImageTile(&iter, level, const_cast<void*>(tracer), &unpackError)) {
            ConvertCorvColors(t->nPaletteSize, t->palette);
            *covered += CoveredPixels(t);
            const uint32_t start = GetClockTicks();
            StretchCVLBits(&instance->bmWork, t->lImgX, t->lImgY, t->lImgW, t->lImgH, t->lSrcX, t->lSrcY, t->lSrcW,
                           t->lSrcH, t->pPixels, t->lTileHeight, t->lTileWidth, t->nPaletteSize, t->palette);
            TotStretchTime += int(GetClockTicks() - start);
            ++NumStretchCalls;
            drawn = true;
            cl_free(t);
            // The abort callback is polled after each tile. An abort clears the name table and the
            // tile cache and returns 0, and the caller treats the image as incomplete.
            if (abort && abort(instance, data)) {
                aborted = true;
                break;
            }
        }
        if (unpackError)
            *error |= CL_RENDER_TILE_UNPACK_FAILED;
        CloseSBKImageFile();
        if (!drawn)
            db_stats.NotNeededReads += db_stats.numreads - readsBefore;
        if (aborted) {
            db_ClearNameTable();
            ClearImageTileBuffer();
            return 0;
        }
    }
    return 1;
}

int ShoalbookToCorvImage_internal(ClInstanceHandle instance, int width, int height, int x, int y, double* scale,
                                  int lakeLevelOffset, int depthColors, int contourLines, int highlightDepth,
                                  int highlightRange, int showSafety, int safetyDepth, int snap,
                                  const void* tracer, ClAbortCallback abort, void* data, int* error)
{
    // A lake-level offset of -1 switches on Dbug only when the parameter file allowed it.
    if (lakeLevelOffset == -1 && AllowDbug)
        Dbug = 1;
    const uint32_t start = GetClockTicks();
    DepthFactor = depthColors > 1 ? depthColors : 1;
    *error = 0;
    ++NumImageCalls;
    db_ResetStats();
    totdecomptime = 0;
    TotStretchTime = 0;
    NumStretchCalls = 0;
    ShowHazardAreas = showSafety;
    HazardDepth = safetyDepth;
    // Beyond MAX_CONTOURLINE_SCALE, contourLines becomes 5 up to twice that scale and 0 past it.
    // With the default 10, scale 15 gives 5 and scale 25 gives 0.
    if (contourLines && *scale > MAX_CONTOURLINE_SCALE)
        contourLines = *scale <= 2.0 * MAX_CONTOURLINE_SCALE ? 5 : 0;
    DisplayContourText = contourLines != 0 && *scale <= MAX_CONTOURTEXT_SCALE;
    if (snap)
        *scale = AdjustToClosestScale(*scale);
    const int first = ChooseGridLevel(*scale);
    PixelsPerScreen = width * height;
    SetCurrentGridLevel(first);
    int done = 1;
    // Levels are drawn from the chosen one downward, each over the last. A fallback level below
    // CL_LOWEST_FALLBACK_LEVEL is not tried. The loop stops once one pass's tile rectangles add up
    // to at least the screen's pixel count, or on an abort.
    for (int level = first; level >= 0; --level) {
        if (level != first && level < CL_LOWEST_FALLBACK_LEVEL)
            break;
        int64_t covered = 0;
        done = ShoalbookToCorvImage2(instance, width, height, x, y, *scale, level, depthColors, contourLines,
                                     highlightDepth, highlightRange, &covered, tracer, abort, data, error);
        if (!done || covered >= PixelsPerScreen)
            break;
    }
    TotImageTime = int(GetClockTicks() - start);
    if (!done)
        ++nImageAborts;
    return done;
}

// Degrees rounded half away from zero, as the convergence is taken.
int RoundDegrees(float v)
{
    // Half away from zero: 2.5 gives 3 and -2.5 gives -3.
    return int(v < 0 ? v - 0.5f : v + 0.5f);
}

} // namespace

int ShoalbookToCorvImage(ClInstanceHandle instance, int width, int height, int centerX, int centerY,
                         double* scale, int lakeLevelOffset, int /*rotation*/, int depthColors, int contourLines,
                         int highlightDepth, int highlightRange, int showSafety, int safetyDepth, int snap,
                         ClAbortCallback abort, void* data, int* error)
{
    // DepthOffset is a global, so it is set before drawing for ConvertEntry and WaterColor to
    // read.
    DepthOffset = lakeLevelOffset;
    return ShoalbookToCorvImage_internal(instance, width, height, centerX, centerY, scale, lakeLevelOffset,
                                         depthColors, contourLines, highlightDepth, highlightRange, showSafety,
                                         safetyDepth, snap, RoveoCreateSelectionImage, abort, data, error);
}

void ConvertCorvColors(int count, CL_RGBQUAD* palette)
{
    // Chart-select palettes are left as they are. At most 256 entries are converted.
    if (g_eLayerType == CL_LAYER_CHARTSELECT)
        return;
    if (count > 256)
        count = 256;
    for (int i = 0; i < count; ++i)
        ConvertEntry(&palette[i]);
}

CL_RGBQUAD DepthColor(int a, int b, int c, int r, int shaded)
{
    // The band is open at both ends. With c 10 and r 2, the pair 5..9 is highlighted (5 < 12 and 9
    // > 8), but 12..15 is not. When shaded with r 0, only a == b == c is highlighted.
    const bool inBand = a < c + r && b > c - r;
    const bool highlight = shaded ? (c != 0 && ((r == 0 && a == b && a == c) || inBand))
                                  : (c != 0 && r != 0 && inBand);
    if (highlight)
        return CL_HIGHLIGHT_COLOR;
    if (BrimOverlay())
        return CL_OVERLAY_KEY_COLOR;
    if (!shaded)
        return CL_FLAT_WATER_COLOR;
    const int m = (a + b) / 2;
    // The mean depth is scaled: factors 1..3 multiply it by 5 - factor, 4 keeps it, and above 4
    // divides it by factor - 3. The result is made even and held to 0..127. For example, factor 2
    // and mean 20 give 60.
    int v = DepthFactor <= 3 ? m * (5 - DepthFactor) : (DepthFactor == 4 ? m : m / (DepthFactor - 3));
    v -= v % 2;
    if (v > 127)
        v = 127;
    if (v < 0)
        v = 0;
    // The remainder is made non-negative. v 0 gives 255, v 60 gives 15239 % 256 = 135 and v 126
    // gives 3, so red and green fall as depth grows while blue stays 255.
    const uint8_t g = uint8_t(((254 * v - 1) % 256 + 256) % 256);
    return CL_RGBQUAD{255, g, g, 0};
}

int ClEffectiveRotation(const ClRenderChartParams* params)
{
    const DPOINT a = GridPoint(params->dblLatitude, params->dblLongitude - kConvergenceStep);
    const DPOINT b = GridPoint(params->dblLatitude, params->dblLongitude + kConvergenceStep);
    // The slope between grid points 0.17° of longitude either side of the centre gives the grid
    // convergence in degrees. It is rounded and subtracted from the heading.
    const float convergence = float(atan((b.y - a.y) / (b.x - a.x)) * kDegreesPerRadian);
    int rotation = (params->bIsNorthUp ? 0 : params->iHeadingRotation) - RoundDegrees(convergence);
    // Only values outside 0..360 are reduced, so exactly 360 is returned as is, and -5 gives 355.
    if (rotation > 360 || rotation < 0) {
        rotation %= 360;
        if (rotation < 0)
            rotation += 360;
    }
    return rotation;
}

int ClWorkImageSide(int width, int height)
{
    const uint64_t sum = uint64_t(int64_t(width) * width + int64_t(height) * height) * 256;
    if (sum <= 0xFFFFFFFFu)
        return int(FxSqrt(uint32_t(sum)) >> 8);
    // Taken when the scaled sum exceeds 32 bits: the side is sqrt(width² + height²), so 3000 by
    // 4000 gives a sum of 6.4e9 and a side of 5000.
    return int(sqrt(double(sum) / 256.0));
}

namespace {

double GridScale(const ClRenderChartParams* p)
{
    // The longitude step is divided by cos(latitude) so that the diagonal spans similar ground
    // east-west and north-south. The scale is then multiplied by its length in grid metres.
    const double dLon = kScaleStepLon / cos(p->dblLatitude * kRadiansPerDegree);
    const DPOINT a = GridPoint(p->dblLatitude + kScaleStepLat, p->dblLongitude + dLon);
    const DPOINT b = GridPoint(p->dblLatitude - kScaleStepLat, p->dblLongitude - dLon);
    const double d = sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
    return p->dblScale * kDiagonalPerGridMetre * d;
}

// Makes sure the work image is at least side x side; false when the heap cannot hold it.
bool EnsureWorkImage(ClInstance* inst, int side)
{
    BitmapRec* bm = &inst->bmWork;
    if (BmIsValid(bm) && bm->nWidth >= side && bm->nHeight >= side)
        return true;
    // A new image is needed, so the old one is dropped and marked invalid. It is rebuilt only if
    // free memory covers CL_RENDER_RESERVE_BYTES plus one byte per pixel.
    inst->bImageValid = 0;
    BmDestroy(bm);
    const uint64_t need = uint64_t(CL_RENDER_RESERVE_BYTES) + uint64_t(side) * uint64_t(side);
    if (uint64_t(ClFreeMemorySize()) < need)
        return false;
    return BmCreate(bm, side, side, nullptr) != 0;
}

// The label stage; the render's result.
ClError DrawLabels(ClInstance* inst, ClBitmap* bitmap, int side, int x, int y, int rotation,
                   const ClRenderChartParams* p, ClAbortCallback abort, void* data)
{
    LabelContext ctx;
    LabelContextInit(&ctx, inst, bitmap, &inst->bmWork.clPalette, x, y, rotation);
    const ClError textError = TextImagesInit(&inst->textImages, inst->szCardPath, 18);
    const int finished = SBKPostRotationProcessing(&ctx, side, side, x, y, inst->dblImageScale, p->iLakeLevelOffset,
                                                   p->iHighLightSBMLakes, p->iWantDepthColors, p->iWantContourLines,
                                                   p->iHighlightDepth, p->iHighlightDepthRange,
                                                   p->bShowSafetyDepths, p->iSafetyDepth, abort, data);
    // Errors are ranked: an abort first, then a failed text-image set-up, then a label text error,
    // else the bitmap error. The labelled target's palette then becomes the work palette.
    ClError result = clError_Success;
    if (!finished)
        result = clError_ChartRenderAbort;
    else if (textError != clError_Success)
        result = textError;
    else if (ctx.textError != clError_Success)
        result = ctx.textError;
    else
        result = ctx.bitmapError;
    LabelContextDestroy(&ctx);
    TextImagesDestroy(&inst->textImages);
    PaletteCopy(&inst->bmWork.clPalette, &ctx.target.clPalette);
    return result;
}

} // namespace

ClError ClRenderChart(ClInstanceHandle inst, ClRenderChartParams* p, ClBitmap* bitmap, ClAbortCallback abort,
                      void* data)
{
    if (!inst || !p || !bitmap || !bitmap->pData || bitmap->iWidth <= 0 || bitmap->iHeight <= 0)
        return clError_ChartMemAlloc;
    if (!inst->lUTMZone) {
        inst->bImageValid = 0;
        return clError_ChartDbAccess;
    }
    const int rotation = ClEffectiveRotation(p);
    p->dblScale = GridScale(p);
    ClPalette saved;
    // saved is what a failed render restores: the current work palette, or just the background
    // colour when no work image exists yet.
    if (BmIsValid(&inst->bmWork)) {
        PaletteCopy(&saved, &inst->bmWork.clPalette);
    } else {
        PaletteClear(&saved);
        int index = 0;
        PaletteColorAdd(&saved, CL_BACKGROUND_COLOR.ucRed | CL_BACKGROUND_COLOR.ucGreen << 8 |
                                    CL_BACKGROUND_COLOR.ucBlue << 16, &index);
    }
    const int side = ClWorkImageSide(bitmap->iWidth, bitmap->iHeight);
    if (!EnsureWorkImage(inst, side)) {
        PaletteCopy(&inst->bmWork.clPalette, &saved);
        return clError_ChartMemAlloc;
    }
    int zone = 0;
    char letter = 0;
    double easting = 0, northing = 0;
    Convert_Geodetic_To_UTM(p->dblLatitude, p->dblLongitude, g_clCard.UTMZone, &zone, &letter, &easting, &northing,
                            SbkCvl_lGetUtmZoneHemisphere());
    const int x = int(easting);
    const int y = int(northing);
    BitmapRec* work = &inst->bmWork;
    // The palette restarts with the background at index 0, which BmClear(work, 0) then fills
    // everywhere.
    PaletteClear(&work->clPalette);
    int index = 0;
    PaletteColorAdd(&work->clPalette,
                    CL_BACKGROUND_COLOR.ucRed | CL_BACKGROUND_COLOR.ucGreen << 8 | CL_BACKGROUND_COLOR.ucBlue << 16,
                    &index);
    BmClear(work, 0);
    int error = 0;
    double scale = p->dblScale;
    const int done = ShoalbookToCorvImage(inst, side, side, x, y, &scale, p->iLakeLevelOffset, rotation,
                                          p->iWantDepthColors, p->iWantContourLines, p->iHighlightDepth,
                                          p->iHighlightDepthRange, p->bShowSafetyDepths != 0, p->iSafetyDepth, 0,
                                          abort, data, &error);
    // A tile unpack failure outranks an abort in the returned error. Either one restores the saved
    // palette and marks the image invalid.
    if ((error & CL_RENDER_TILE_UNPACK_FAILED) || !done) {
        PaletteCopy(&work->clPalette, &saved);
        inst->bImageValid = 0;
        return (error & CL_RENDER_TILE_UNPACK_FAILED) ? clError_ChartDbAccess : clError_ChartRenderAbort;
    }
    inst->bImageValid = 1;
    const int64_t fixedScale = int64_t(scale * 256);
    // The frame corner is half the side times the scale, in 8-bit fixed point with rounding. Side
    // 500 at scale 2.5 gives fixedScale 640, and (250·640 + 128) >> 8 = 625, so lOriginX is x -
    // 625.
    inst->lOriginX = x - int(((side / 2) * fixedScale + 128) >> 8);
    inst->lOriginY = y - int(((side / 2) * fixedScale + 128) >> 8);
    inst->lastParams = *p;
    // The stored parameters carry the effective rotation, with convergence applied, rather than
    // the caller's heading.
    inst->lastParams.iHeadingRotation = rotation;
    inst->dblImageScale = scale;
    // The composition frame is the top-left side x side of a work image that
    // may be larger; its centre in stored rows counts from the bottom.
    BmRotateCopy(work, side / 2, work->nHeight - side / 2, rotation, bitmap->pData, bitmap->iWidth,
                 bitmap->iHeight);
    const ClError labels = DrawLabels(inst, bitmap, side, x, y, rotation, p, abort, data);
    if (labels != clError_Success)
        inst->bImageValid = 0;
    // A refused tile file leaves its area in the background colour; the rest of the
    // image is sound and stays valid, but the caller hears of the gap.
    if (labels != clError_ChartRenderAbort && (error & CL_RENDER_FILE_REFUSED))
        return clError_ChartFileIo;
    return labels;
}
