/*
 * Draws the labels that go on a chart image after rotation: depth numbers read cell by cell from
 * the contour-label files, navigation-aid symbols, and then names of chart text, lakes, cities and
 * shields. SBKPostRotationProcessing sets the module's scale, centre and bounds globals that every
 * helper reads, runs the passes in that order, and stops at the first abort the caller's callback
 * reports. Depth numbers are thinned by FilterNearbyText against the ones already placed. Names
 * are first gathered into NamesOnScreenBuffer, where overlapping entries give way by priority, and
 * are drawn only once all layers are in. GetSBKCTextInit, GetSBKCTextTile and GetSBKCTextTerminate
 * run a separate walk that hands out decoded label cells one at a time.
 */
#include "lakechart/cl_labels.h"

#include "lakechart/cl_files.h"
#include "lakechart/cl_font.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_labels_internal.h"
#include "lakechart/cl_objects.h"
#include "lakechart/cl_palette.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_stretch.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "lakechart/db_file_internal.h"

#include <initializer_list>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Spacing in grid metres between copies of the same name and kind, set to 100 pixels' worth on
// each pass.
int MinDistBetweenShields;
int MaxNamesOnScreen;
NameOnScreen* NamesOnScreenBuffer;
int nNamesOnScreen;
// The depth labels placed so far in the current contour-label file, which FilterNearbyText
// measures new ones against.
TextInImage TextInImageBuffer[CL_TEXT_IN_IMAGE];
int nTextInImage;
int DoFilter = 1;
int FlipText = 1;
// Counts passes ended by the abort callback.
int nPRTAborts;
int TotPRTime;

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int kMaxMeasured = 1023; // characters of a name measured for its box
constexpr int kLabelChars = 4;     // characters of one depth label

// Swaps red and blue of a 0x00RRGGBB value, or packs a palette quad, into
// the drawing order 0x00BBGGRR.
uint32_t DrawingOrder(CL_RGBQUAD q)
{
    return (uint32_t)q.rgbRed | (uint32_t)q.rgbGreen << 8 | (uint32_t)q.rgbBlue << 16;
}

bool Overlap(const MNMXCORL& a, const MNMXCORL& b)
{
    // The boxes are inclusive, so boxes that only share an edge still overlap.
    return a.xmn <= b.xmx && b.xmn <= a.xmx && a.ymn <= b.ymx && b.ymn <= a.ymx;
}

MNMXCORL Grown(const MNMXCORL& b, int d)
{
    // Moves each side out by d, so that boxes within 2d of each other overlap.
    return MNMXCORL{b.xmn - d, b.ymn - d, b.xmx + d, b.ymx + d};
}

// Three characters ending in '0' ("5.0") are shortened to the first.
int Shorten(char* out, int n)
{
    // This returns the new length; "12.0" has four characters and stays as it is.
    if (n == 3 && out[2] == '0') {
        out[1] = '\0';
        return 1;
    }
    return n;
}

struct Pass {
    LabelContext* ctx;
    ClAbortCallback abort;
    void* data;
    bool aborted;

    bool Stop()
    {
        // The result latches: once the callback asks to stop, it is not called again for the rest
        // of the pass.
        if (!aborted && abort != nullptr && abort((ClInstanceHandle)ctx->instance, data) != 0)
            aborted = true;
        return aborted;
    }
};

// The labels of one contour-label cell: up to four characters each, drawn at
// the mean of their offsets with their mean angle.
void DrawCellLabels(LabelContext* ctx, const unsigned char* items, int count, const MNMXCORL& cell)
{
    char chars[kLabelChars + 1];
    int n = 0, sx = 0, sy = 0, sa = 0, size = 0, exempt = 0;
    auto draw = [&]() {
        if (n == 0)
            return;
        const CL_POINT at = CellItemPosition(&cell, sx / n, sy / n, 1);
        DisplayTextChar(ctx, chars, n, at.x, at.y, sa / n, size, exempt);
    };
    for (int i = 0; i < count; ++i) {
        TextRec r;
        DecodeTextRec(items + (size_t)i * CL_TEXTREC_BYTES, &r);
        // A record with start 0 begins a new label, and the label gathered so far is drawn first.
        if (r.start == 0) {
            draw();
            n = sx = sy = sa = exempt = 0;
        }
        // The size of the last record read applies to the whole label.
        size = r.size;
        if (r.character == '!') {
            // Each character added afterwards clears the flag, so only a '!' that comes after a
            // label's characters exempts that label from the nearby-text filter.
            exempt = 1;
            continue;
        }
        if (n == kLabelChars) {
            // The four characters gathered are discarded together with the fifth, and any later
            // characters before the next start are gathered afresh.
            n = sx = sy = sa = 0; // a fifth character: the label is dropped
            continue;
        }
        chars[n++] = r.character;
        chars[n] = '\0';
        sx += r.x;
        sy += r.y;
        // The sums are divided by n when drawn, so offsets 10 and 13 place the label at 11.
        sa += r.angle;
        exempt = 0;
    }
    draw();
}

// Opens the contour-label file of `letter` and starts the walk over the cells
// meeting `box` in the grid its header names; false when the file, its header
// or its grid is missing (nothing is then open).
bool BeginContourLabels(char letter, const MNMXCORL* box, CellWalk* walk)
{
    char name[16];
    snprintf(name, sizeof name, "ctext%c.bin", letter);
    char path[CL_PATH_LENGTH];
    CellFileHeader h;
    FILE* f = nullptr;
    if (!cl_CardPath(path, sizeof path, name, 1) || !CellFileOpen(path, &h, &f))
        return false;
    // The file is closed here when the walk cannot start, so callers only end walks that began.
    if (!CellWalkBegin(walk, f, &h, box)) {
        db_fclose(f);
        walk->f = nullptr;
        return false;
    }
    return true;
}

// The world box of an image: centre +- metres per pixel x half its size, 1 m wider.
MNMXCORL ImageWorldBounds(int width, int height, int centerX, int centerY, double metersPerPixel)
{
    // For example, 320 pixels at 2 m per pixel give a half width of 320 + 1 m.
    const int halfW = (int)(metersPerPixel * width * 0.5) + 1;
    const int halfH = (int)(metersPerPixel * height * 0.5) + 1;
    return MNMXCORL{centerX - halfW, centerY - halfH, centerX + halfW, centerY + halfH};
}

void DepthNumbers(Pass& p)
{
    // The test against 'A' also ends the loop if the char wraps after the last letter.
    for (char letter = 'A'; letter >= 'A' && letter <= g_clCard.MaxSubFileID && !p.aborted; ++letter) {
        char tested = letter;
        if (!ImageBoundsInFileBounds(-2, &tested, &CVLImageBounds)) {
            // A file whose bounds miss the image is skipped, and the loop goes on from the letter
            // the test wrote back.
            letter = tested;
            continue;
        }
        CellWalk walk;
        if (!BeginContourLabels(letter, &CVLImageBounds, &walk))
            continue;
        // Each file starts with an empty filter, so depth labels are thinned only against others
        // from the same file.
        nTextInImage = 0;
        int length = 0;
        while (unsigned char* cell = CellWalkNext(&walk, &length)) {
            DrawCellLabels(p.ctx, cell, length / CL_TEXTREC_BYTES, walk.cellBounds);
            // Each cell payload is a heap block, freed once it is drawn.
            cl_free(cell);
            if (p.Stop())
                break;
        }
        CellWalkEnd(&walk);
        nTextInImage = 0;
    }
}

void Symbols(Pass& p, int radius)
{
    ObjectEnum* e = nullptr;
    // Symbols are drawn only below MAX_CHARTOBJECT_SCALE.
    if (MetersPerPixel >= MAX_CHARTOBJECT_SCALE ||
        !SBKBeginEnumObjects(CVLImageCenterWorld.x, CVLImageCenterWorld.y, radius, MetersPerPixel, -CL_OBJ_NAVAID,
                             &e))
        return;
    ObjectRecord* r = nullptr;
    while (SBKEnumNextObject(e, &r)) {
        char name[24];
        char path[CL_PATH_LENGTH];
        // Each object's symbol image is "<number>.bmp" in the card folder, drawn at full size on
        // its position.
        snprintf(name, sizeof name, "%i.bmp", r->number);
        if (cl_CardPath(path, sizeof path, name, 1))
            CVLDisplayBitmap(p.ctx, path, 100, r->x, r->y);
        cl_free(r);
        if (p.Stop())
            break;
    }
    SBKEndEnumObjects(e);
}

struct NameLayer {
    int type;
    int size;
    int32_t colour;
    bool byPopulation; // priority = population, else 0
    bool shields;
};

void Names(Pass& p, int radius, const NameLayer& layer)
{
    ObjectEnum* e = nullptr;
    if (!SBKBeginEnumObjects(CVLImageCenterWorld.x, CVLImageCenterWorld.y, radius, MetersPerPixel, layer.type, &e))
        return;
    const bool names = layer.type == CL_OBJ_LAKE || layer.type == CL_OBJ_CITY;
    if (names) {
        const double mpp = MetersPerPixel;
        // The tile quota grows as the image covers less ground, is at least 1, and is clamped to
        // INT_MAX.
        const double perTile = (double)GridWidth * GridHeight / (mpp * mpp * ImageWidth * ImageHeight) * 2048;
        MaxNamesPerTile = perTile < INT_MAX - 1 ? (int)perTile + 1 : INT_MAX;
        const int64_t above = mpp > 50 ? (int64_t)(mpp < 1e9 ? mpp : 1e9) - 50 : 0;
        // Below 50 m per pixel the floor is 0. At 120 m per pixel, above is 70, giving 4900 / 7 =
        // 700 for lakes and 4900 / 50 = 98 for cities.
        const int64_t floor = above * above / (layer.type == CL_OBJ_LAKE ? 7 : 50);
        MinPopulation = floor < INT_MAX ? (int)floor : INT_MAX;
    }
    ObjectRecord* r = nullptr;
    // Lakes and cities come through the name enumeration, and the other layers through the object
    // one.
    while (names ? SBKEnumNextName(e, &r) : SBKEnumNextObject(e, &r)) {
        // A shield with no text is skipped, while the other layers also keep empty names.
        if (!layer.shields || r->textLength > 0) {
            const int length = r->textLength < kMaxMeasured ? r->textLength : kMaxMeasured;
            const MNMXCORL box = NameBox(r->x, r->y, length, layer.size, MetersPerPixel);
            RoomForNameOnScreen(r->text, length, layer.shields ? r->number : 0,
                                layer.byPopulation ? r->priority : 0, layer.size, layer.colour, (int)kWhite,
                                &box);
        }
        cl_free(r);
        if (p.Stop())
            break;
    }
    SBKEndEnumObjects(e);
}

void DrawNames(LabelContext* ctx)
{
    for (int i = 0; i < nNamesOnScreen; ++i) {
        const NameOnScreen& n = NamesOnScreenBuffer[i];
        // Each name is centred on the middle of the box it won.
        const int x = n.box.xmn + (n.box.xmx - n.box.xmn) / 2;
        const int y = n.box.ymn + (n.box.ymx - n.box.ymn) / 2;
        const int length = (int)strlen(n.text);
        uint32_t colour = (uint32_t)n.colour, halo = (uint32_t)n.halo;
        if (n.kind != 0) {
            char path[CL_PATH_LENGTH];
            // Names of two characters or fewer take the "a" shield image and longer ones the "b"
            // image; a path that did not fit is not drawn.
            const int fits = snprintf(path, sizeof path, "%ssh%i%c.bmp", ctx->instance->szCardPath, n.kind,
                                      length <= 2 ? 'a' : 'b');
            if (fits > 0 && fits < (int)sizeof path)
                CVLDisplayBitmap(ctx, path, 100, x, y);
            if (n.kind == 5001) {
                colour = kWhite;
                halo = 0;
            } else if (n.kind == 5002 || n.kind == 5100 || n.kind == 5200) {
                halo = 0;
            }
        }
        CVLDisplayTextChar(ctx, n.text, length, x, y, 0, n.size, colour, halo);
    }
}

void DebugLines(LabelContext* ctx)
{
    char line[512];
    const int x = CVLImageCenterWorld.x;
    const double mpp = MetersPerPixel;
    int row = 0;
    const int rows[] = {120, 90, 60, 30, 0, -30, -60, -90};
    auto put = [&]() {
        if (row < 8)
            CVLDisplayTextChar(ctx, line, (int)strlen(line), x, CVLImageCenterWorld.y + (int)(mpp * rows[row]), 0, 16,
                               164, kWhite);
        ++row;
    };
    snprintf(line, sizeof line, "PARM  X-%i  Y-%i  IW-%i  IH-%i  SCL-%f LEV-%i AB-%i IC-%i", CVLImageCenterWorld.x,
             CVLImageCenterWorld.y, ImageWidth, ImageHeight, mpp, CurGridLevel, nPRTAborts, g_clCard.InitCalled);
    put();
    snprintf(line, sizeof line, "DBTIMES  NC-%i  TI-%i  NS-%i  TS-%i  PR-%i RD-%i EX-%i", NumImageCalls,
             TotImageTime, NumStretchCalls, TotStretchTime, TotPRTime, (int)db_stats.totreadtime, totdecomptime);
    put();
    snprintf(line, sizeof line, "IO  opens %i maxopentime %i seeks %i  maxtime %i  reads %i  totread %i:%i  nnread %i no %i",
             db_stats.numopen, db_stats.maxopentime, db_stats.numseek, db_stats.maxseektime, db_stats.numreads,
             (int)db_stats.totread, (int)db_stats.actualRead, db_stats.NotNeededReads, db_stats.nOpenFiles);
    put();
    for (const int* counts : {db_stats.readloc, db_stats.readtim}) {
        int used = 0;
        line[0] = '\0';
        for (int i = 0; i < 35 && used < (int)sizeof line; ++i)
            used += snprintf(line + used, sizeof line - used, "%i ", counts[i]);
        put();
    }
    SortFileTimes();
    int used = 0;
    line[0] = '\0';
    for (int i = 0; i < 5 && used < (int)sizeof line; ++i) {
        // SortFileTimes fills ord, which ranks the opened files, and the first five are listed.
        const int k = db_stats.ord[i];
        used += snprintf(line + used, sizeof line - used, "%s%s-%i-%i", i ? "   " : "", db_cache.OpenedFiles[k],
                         db_stats.filetim[k], (int)db_stats.filecnt[k]);
    }
    put();
    // Contour tracing is not started in this build: its timings stay 0.
    snprintf(line, sizeof line, "IAborts: %i PAborts: %i RVCPtim: %i RVTLtim: %i RVDtim: %i", nImageAborts,
             nPRTAborts, 0, 0, 0);
    put();
    snprintf(line, sizeof line, "RVOpt1: %i RVOpt3: %i RVOOff: %i RVTrk: %i", 0, 0, 0, 0);
    put();
}

} // namespace

MNMXCORL NameBox(int x, int y, int length, int size, double metersPerPixel)
{
    // For example, 6 characters of size 12 at 2 m per pixel give a half width of 2 x 0.5 x 12 x 4
    // = 48 m and a half height of 13 x 2 = 26 m.
    const double halfWidth = metersPerPixel * 0.5 * size * (length / 2 + 1);
    const double halfHeight = (size + 1) * metersPerPixel;
    return MNMXCORL{(int)(x - halfWidth), (int)(y - halfHeight), (int)(x + halfWidth), (int)(y + halfHeight)};
}

CL_POINT LabelWorldToImage(const LabelContext* ctx, int x, int y)
{
    const int w = ctx->target.nWidth, h = ctx->target.nHeight;
    // The scale is kept in 1/256 m per pixel, so that the division below gives whole pixels.
    int64_t s = (int64_t)(MetersPerPixel * 256);
    if (s < 1)
        s = 1; // finer than 1/256 m per pixel: as 1/256
    // Points far off the image are kept far off, in a range the drawing's
    // sums cannot overflow.
    auto bound = [](int64_t v) { return (int)(v < -(1 << 20) ? -(1 << 20) : (v > (1 << 20) ? (1 << 20) : v)); };
    CL_POINT p;
    p.x = bound(w / 2 - (((int64_t)ctx->lCenterX - x) * 256) / s);
    // Image rows grow downward while grid northing grows upward, hence the opposite sign to x. For
    // example, with 320 pixels of width, a centre at 1000, a point at 1100 and 2 m per pixel: 160
    // - (-100 x 256 / 512) = 210.
    p.y = bound(h / 2 + (((int64_t)ctx->lCenterY - y) * 256) / s);
    if (ctx->lRotation != 0) {
        // Turns whole degrees into the fixed-point angle, so 90 degrees gives -128 x 804 >> 8 =
        // -402, about -pi/2 x 256.
        const int a = (((-ctx->lRotation * 256) / 180) * 804) >> 8;
        const int64_t cs = FxCos(a), sn = FxSin(a);
        const int64_t dx = p.x - w / 2, dy = p.y - h / 2;
        // Rotates about the image centre in 1/256 pixels, and the 128 rounds to the nearest pixel.
        p.x = (int)(((int64_t)(w / 2) * 256 + 128 + ((dx * 256 * cs) >> 8) - ((dy * 256 * sn) >> 8)) >> 8);
        p.y = (int)(((int64_t)(h / 2) * 256 + 128 + ((dx * 256 * sn) >> 8) + ((dy * 256 * cs) >> 8)) >> 8);
    }
    return p;
}

int DepthLabelText(int v, char* out, int size)
{
    int n;
    if (g_clCard.isMetricEncoded) {
        // Metric-encoded depths are quarter metres: 8 shows "2", 10 shows "2.5", and 9 shows
        // "2.25".
        if (g_eUnitType == 1) {
            if (v % 4 == 0)
                n = snprintf(out, size, "%i", v / 4);
            else if (v % 4 == 2)
                n = snprintf(out, size, "%.1f", v * 0.25);
            else
                n = snprintf(out, size, "%.2f", v * 0.25);
            return n;
        }
        const double m = v * 0.25;
        // Unit type 2 takes the first factor and any other type the second, with one decimal.
        n = snprintf(out, size, "%.1f", g_eUnitType == 2 ? m * 0.5470160377285899 : m * 3.2808398544653277);
        return Shorten(out, n);
    }
    if (g_eUnitType != 1 && g_eUnitType != 2)
        return snprintf(out, size, "%i", v);
    const float m = (float)v * 0.3048f;
    n = snprintf(out, size, "%.1f", g_eUnitType == 1 ? (double)m : m * 0.5470160377285899);
    return Shorten(out, n);
}

void LabelContextInit(LabelContext* ctx, ClInstance* instance, ClBitmap* bitmap, const ClPalette* palette,
                      int centerX, int centerY, int rotation)
{
    // Zeroing first leaves both error fields clear and the cached symbol path empty.
    memset(ctx, 0, sizeof *ctx);
    ctx->instance = instance;
    BmInit(&ctx->target);
    ctx->target.clPalette = *palette;
    ctx->target.nWidth = bitmap->iWidth;
    ctx->target.nHeight = bitmap->iHeight;
    // The target draws straight into the caller's pixels through this pointer, and only the
    // palette is copied.
    ctx->target.pBits = bitmap->pData;
    ctx->lCenterX = centerX;
    ctx->lCenterY = centerY;
    ctx->lRotation = rotation;
    BmInit(&ctx->symbol);
}

void LabelContextDestroy(LabelContext* ctx)
{
    // Frees the cached symbol image and forgets its path, so a later load starts fresh.
    BmDestroy(&ctx->symbol);
    ctx->szLastSymbolPath[0] = '\0';
}

int SBKPostRotationProcessing(LabelContext* ctx, int width, int height, int centerX, int centerY,
                              double metersPerPixel, int /*lakeLevelOffset*/, int /*highlightLakes*/,
                              int /*wantDepthColors*/, int wantContourLines, int /*highlightDepth*/,
                              int /*highlightRange*/, int /*showSafety*/, int /*safetyDepth*/, ClAbortCallback abort,
                              void* data)
{
    // These globals are read by every helper below, so they must be set before any pass runs.
    MetersPerPixel = metersPerPixel;
    CVLImageCenter = CL_POINT{width / 2, height / 2};
    CVLImageCenterWorld = CL_POINT{centerX, centerY};
    ImageWidth = width;
    ImageHeight = height;
    CVLImageBounds = ImageWorldBounds(width, height, centerX, centerY, metersPerPixel);
    // 100 pixels expressed in grid metres.
    MinDistBetweenShields = (int)(metersPerPixel * 100);
    WantExtendedText = 0;
    TotPRTime = 0;
    const uint32_t start = Dbug ? GetClockTicks() : 0;

    Pass p{ctx, abort, data, false};
    if (wantContourLines && DisplayContourText && metersPerPixel < MAX_CONTOURTEXT_SCALE)
        DepthNumbers(p);

    // The search radius is half the longer side of the image, in grid metres.
    const int radius = (int)(metersPerPixel * 0.5 * (width > height ? width : height));
    if (!p.aborted)
        Symbols(p, radius);

    if (!p.aborted) {
        // Small images still get one entry.
        MaxNamesOnScreen = (int)(width * height * 0.0004);
        if (MaxNamesOnScreen < 1)
            MaxNamesOnScreen = 1;
        NamesOnScreenBuffer = (NameOnScreen*)cl_malloc((unsigned)(MaxNamesOnScreen * sizeof(NameOnScreen)));
        nNamesOnScreen = 0;
        if (NamesOnScreenBuffer != nullptr) {
            const NameLayer layers[] = {
                {CL_OBJ_CHARTTEXT, ChartTextSize, ChartTextColor, false, false},
                {CL_OBJ_LAKE, LakeTextSize, LakeTextColor, true, false},
                {CL_OBJ_CITY, CityTextSize, CityTextColor, true, false},
                {CL_OBJ_SHIELD, ChartTextSize, ChartTextColor, false, true},
            };
            // Chart text is wanted below its scale limit, lakes and cities above theirs, and
            // shields always.
            const bool wanted[] = {metersPerPixel < MAX_CHARTTEXT_SCALE, metersPerPixel > MIN_LAKENAME_TEXT_SCALE,
                                   metersPerPixel > MIN_CITY_TEXT_SCALE, true};
            for (int i = 0; i < 4 && !p.aborted; ++i)
                if (wanted[i])
                    Names(p, radius, layers[i]);
            // Names are drawn only after every layer is in, because a later name of higher
            // priority can take an earlier one's place.
            if (!p.aborted)
                DrawNames(ctx);
            cl_free(NamesOnScreenBuffer);
            NamesOnScreenBuffer = nullptr;
            nNamesOnScreen = 0;
        }
    }

    // An abort throws away the name table and the tile buffer, and the call returns 0; when the
    // names buffer cannot be had, the names are skipped and the call still returns 1.
    if (p.aborted) {
        db_ClearNameTable();
        ClearImageTileBuffer();
        ++nPRTAborts;
        return 0;
    }
    if (Dbug) {
        TotPRTime = (int)(GetClockTicks() - start);
        DebugLines(ctx);
    }
    return 1;
}

ClError CVLDisplayTextChar(LabelContext* ctx, const char* text, int length, int x, int y, int angle, int size,
                           uint32_t colour, uint32_t halo)
{
    ClTextImages* ti = &ctx->instance->textImages;
    // Without valid text images nothing is drawn, and this still counts as success.
    if (!TextImagesAreValid(ti))
        return clError_Success;
    const ClError e = TextChangeFontSize(ti, ctx->instance->szCardPath, size);
    if (e != clError_Success) {
        // The error is kept in the context so that the caller can find it after the pass.
        ctx->textError = e;
        return e;
    }
    const CL_POINT at = LabelWorldToImage(ctx, x, y);
    int degrees = 0;
    // An angle of 0 keeps the text level even on a rotated chart.
    if (angle != 0) {
        // The label angle is in tenths of a degree and the chart rotation in whole degrees.
        int o = (angle + 10 * ctx->lRotation) % 3600;
        if (o < 0)
            o += 3600;
        // Text that would read upside down is turned half a turn; the sum is not wrapped again, so
        // the result can reach 450 degrees.
        if (o >= 901 && o <= 2699)
            o += 1800;
        // Rounds tenths to whole degrees: 1234 gives 123 and 1235 gives 124.
        degrees = (o % 10 > 4) ? (o + 10) / 10 : o / 10;
    }
    TextRender(ti, &ctx->target, text, length, 1, at.x, at.y, degrees, size, colour, halo);
    return clError_Success;
}

ClError CVLDisplayBitmap(LabelContext* ctx, const char* path, int percent, int x, int y)
{
    const CL_POINT at = LabelWorldToImage(ctx, x, y);
    // The last symbol loaded is cached by path, so a run of the same symbol is read only once.
    if (strncmp(path, ctx->szLastSymbolPath, sizeof ctx->szLastSymbolPath) != 0 || !BmIsValid(&ctx->symbol)) {
        BmDestroy(&ctx->symbol);
        // The path is cleared before loading, so that a failed load leaves no match for the next
        // call.
        ctx->szLastSymbolPath[0] = '\0';
        const ClError e = BmLoad(&ctx->symbol, path);
        if (e != clError_Success) {
            ctx->bitmapError = e;
            return e;
        }
        snprintf(ctx->szLastSymbolPath, sizeof ctx->szLastSymbolPath, "%s", path);
    }
    CL_RGBQUAD quads[CL_PALETTE_SIZE];
    PaletteCopyToRgbQuad(quads, CL_PALETTE_SIZE, &ctx->symbol.clPalette);
    // 100 percent gives a factor of 256 and keeps the image's own size, and the image is centred
    // on the point.
    const int factor = percent * 256 / 100;
    const int w = (ctx->symbol.nWidth * factor + 128) / 256;
    const int h = (ctx->symbol.nHeight * factor + 128) / 256;
    TransparentStretchCVLBits(&ctx->target, at.x - w / 2, at.y - h / 2, w, h, 0, 0, ctx->symbol.nWidth,
                              ctx->symbol.nHeight, ctx->symbol.pBits, ctx->symbol.nHeight, ctx->symbol.nWidth,
                              ctx->symbol.clPalette.nColorCount, quads, 1, kWhite);
    return clError_Success;
}

void DisplayTextChar(LabelContext* ctx, const char* digits, int length, int x, int y, int angle, int size,
                     int exempt)
{
    // Labels of one to seven characters are drawn, apart from a lone "0".
    if (length < 1 || length > 7 || (length == 1 && digits[0] == '0'))
        return;
    int value = 0;
    // Characters other than digits are skipped, so "2.5" reads as 25.
    for (int i = 0; i < length; ++i)
        if (digits[i] >= '0' && digits[i] <= '9')
            value = value * 10 + (digits[i] - '0');
    // A depth that comes to less than 1 after the offset is not drawn.
    value += DepthOffset;
    if (value < 1)
        return;
    if (!exempt && FilterNearbyText(value, x, y))
        return;
    // At or above the hazard depth, when hazards are shown, the label takes the hazard colour and
    // not the depth colour.
    const CL_RGBQUAD q = (ShowHazardAreas && value <= HazardDepth)
                             ? HazardDepthColor
                             : DepthColor(value, value, HighlightDepth, HighlightDepthRange, ShowDepthColors);
    char text[32];
    const int n = DepthLabelText(value, text, (int)sizeof text);
    // Flips labels by half a turn with this rule before CVLDisplayTextChar applies the chart
    // rotation and flips them again as needed.
    if (FlipText && ((angle >= 901 && angle <= 2699) || angle < 0))
        angle += 1800;
    // The text is drawn in colour 0, and the depth colour is used as its halo.
    CVLDisplayTextChar(ctx, text, n, x, y, angle, size, 0, DrawingOrder(q));
}

int FilterNearbyText(int value, int x, int y)
{
    if (!DoFilter)
        return 0;
    // Labels outside the image bounds are always rejected.
    if (x < CVLImageBounds.xmn || x > CVLImageBounds.xmx || y < CVLImageBounds.ymn || y > CVLImageBounds.ymx)
        return 1;
    for (int i = 0; i < nTextInImage; ++i) {
        const TextInImage& t = TextInImageBuffer[i];
        // Distance is measured along x plus y, and labels of the same depth are kept apart by
        // SameDepthFilter, others by DiffDepthFilter.
        const int64_t d = llabs((int64_t)t.x - x) + llabs((int64_t)t.y - y);
        if (d < (t.value == value ? SameDepthFilter : DiffDepthFilter))
            return 1;
    }
    // Only labels that are accepted are recorded; once the buffer is full, new labels still pass
    // but are no longer recorded.
    if (nTextInImage < CL_TEXT_IN_IMAGE)
        TextInImageBuffer[nTextInImage++] = TextInImage{x, y, value};
    return 0;
}

int RoomForNameOnScreen(const char* text, int length, int kind, int priority, int size, int colour, int halo,
                        const MNMXCORL* box)
{
    char name[CL_NAME_TEXT];
    // The name is cut to CL_NAME_TEXT - 1 characters, and a negative length gives an empty name.
    const int n = length < 0 ? 0 : (length < CL_NAME_TEXT - 1 ? length : CL_NAME_TEXT - 1);
    memcpy(name, text, (size_t)n);
    name[n] = '\0';
    for (int i = 0; i < nNamesOnScreen; ++i) {
        NameOnScreen& e = NamesOnScreenBuffer[i];
        // The first stored box that overlaps decides: a strictly higher priority takes over that
        // entry, otherwise the new name is dropped. Either way the result is 0.
        if (Overlap(*box, e.box)) {
            if (e.priority < priority) {
                e = NameOnScreen{*box, priority, size, colour, halo, kind, {}};
                memcpy(e.text, name, sizeof name);
            }
            return 0;
        }
        // The same text of the same kind is dropped when it is within MinDistBetweenShields of a
        // copy.
        if (e.kind == kind && strcmp(e.text, name) == 0 &&
            Overlap(Grown(*box, MinDistBetweenShields), Grown(e.box, MinDistBetweenShields)))
            return 0;
    }
    if (nNamesOnScreen >= MaxNamesOnScreen || NamesOnScreenBuffer == nullptr)
        return 0;
    NamesOnScreenBuffer[nNamesOnScreen] = NameOnScreen{*box, priority, size, colour, halo, kind, {}};
    memcpy(NamesOnScreenBuffer[nNamesOnScreen].text, name, sizeof name);
    ++nNamesOnScreen;
    // The result is 1 only when the name takes a new entry.
    return 1;
}

namespace {

CellWalk s_ctextWalk; // the stand-alone reader's walk, its file open while f is set

} // namespace

int GetSBKCTextInit(int width, int height, int centerX, int centerY, double metersPerPixel, CL_POINT* cursor,
                    char letter)
{
    // Any walk still open is ended first, so calling Init twice leaves one file open at most.
    GetSBKCTextTerminate();
    const MNMXCORL box = ImageWorldBounds(width, height, centerX, centerY, metersPerPixel);
    if (!BeginContourLabels(letter, &box, &s_ctextWalk))
        return 0;
    if (cursor != nullptr)
        *cursor = CL_POINT{box.xmn - s_ctextWalk.cellWidth, box.ymn};
    return 1;
}

CTextCell* GetSBKCTextTile(CL_POINT* cursor)
{
    if (s_ctextWalk.f == nullptr)
        return nullptr;
    int length = 0;
    unsigned char* payload = CellWalkNext(&s_ctextWalk, &length);
    if (payload == nullptr)
        return nullptr;
    const int count = length / CL_TEXTREC_BYTES;
    // The returned cell is a cl_malloc block that is not kept here. When this allocation fails,
    // the payload has still been taken from the walk and the call returns null.
    CTextCell* cell = (CTextCell*)cl_malloc((unsigned)(sizeof(CTextCell) + (size_t)count * sizeof(TextRec)));
    if (cell != nullptr) {
        cell->bounds = s_ctextWalk.cellBounds;
        cell->count = count;
        for (int i = 0; i < count; ++i)
            DecodeTextRec(payload + (size_t)i * CL_TEXTREC_BYTES, &cell->items[i]);
        if (cursor != nullptr)
            *cursor = CL_POINT{cell->bounds.xmn, cell->bounds.ymn};
    }
    cl_free(payload);
    return cell;
}

void GetSBKCTextTerminate(void)
{
    CellWalkEnd(&s_ctextWalk);
}
