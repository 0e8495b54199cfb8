#include "lakechart/cl_point.h"

#include <limits.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

namespace {

constexpr int kObjectListBytes = 1024; // only the head of the list is searched
constexpr int kDepthText = 64;
constexpr int kDepthLineLength = 33;
// Radii beyond this are not meant; it keeps the box in int range.
constexpr double kMaxRadius = 1e6;

void CopyCut(char* out, const char* text, int textLength, int length)
{
    int n = textLength < length ? textLength : length;
    if (n < 0)
        n = 0;
    memcpy(out, text, (size_t)n);
    out[n] = '\0';
}

// The first level, in table order, no coarser than the listing's scale, else the last.
int ListingLevel(double metersPerPixel)
{
    for (int i = 0; i < g_clCard.NumGrids; ++i)
        if (g_clCard.GridDefs[i].dblMetersPerPixel <= metersPerPixel)
            return i;
    return g_clCard.NumGrids - 1;
}

// The most populous lake name round the point (the first of equal ones);
// the name enumeration is used up and ended.
int LakeNameLine(TextEnum* e, char* buffer, int length)
{
    ObjectRecord* best = nullptr;
    ObjectRecord* r = nullptr;
    while (e->objects != nullptr && SBKEnumNextName(e->objects, &r)) {
        if (best == nullptr || r->priority > best->priority) {
            cl_free(best);
            best = r;
        } else {
            cl_free(r);
        }
    }
    SBKEndEnumObjects(e->objects);
    e->objects = nullptr;
    if (best == nullptr)
        return 0;
    CopyCut(buffer, best->text, best->textLength, length);
    cl_free(best);
    return 1;
}

// The next navaid round the point with a text of its own or a description
// in the object list; navaids with neither give no line.
int NavaidLine(TextEnum* e, char* buffer, int length)
{
    ObjectRecord* r = nullptr;
    while (e->objects != nullptr && SBKEnumNextObject(e->objects, &r)) {
        int written = 0;
        if (r->textLength > 0) {
            CopyCut(buffer, r->text, r->textLength, length);
            written = 1;
        } else {
            written = SBKGetObjectNameFromID(r->number, buffer, length + 1) && buffer[0] != '\0';
        }
        cl_free(r);
        if (written)
            return 1;
    }
    return 0;
}

struct DepthSearch {
    int best = INT_MAX; // |dcol| + |drow| of the best single depth
    char bestText[kDepthText] = {};
    char rangeText[kDepthText] = {};
    int haveRange = 0;
};

void Record(TextEnum* e, const ImageTile* t, int col, int row, const unsigned char colour[4])
{
    e->gridLevel = t->lLevel;
    e->cellId = t->lCellID;
    e->pixelCol = col;
    e->pixelRow = row;
    memcpy(e->colourKey, colour, 4);
}

// Looks the point up in one tile and probes the diagonal pixels round it
// (never those straight east, west, north or south of it).
void SearchTile(TextEnum* e, const ImageTile* t, DepthSearch* s)
{
    const double w = t->rcWorld.xmx - t->rcWorld.xmn;
    const double h = t->rcWorld.ymx - t->rcWorld.ymn;
    if (w <= 0 || h <= 0)
        return;
    // Floored: a point just west or south of the tile is not in its first column or row.
    const int col = (int)floor((e->x - t->rcWorld.xmn) * t->lTileWidth / w);
    const int row = (int)floor((e->y - t->rcWorld.ymn) * t->lTileHeight / h);
    unsigned char colour[4];
    char text[kDepthText];
    const int at = GetTileElevAtPoint(col, row, t, colour, text, sizeof text);
    if (at == 2) {
        s->best = 0;
        memcpy(s->bestText, text, sizeof text);
        Record(e, t, col, row, colour);
        return;
    }
    if (at == 1 && text[0] != '\0' && !s->haveRange) {
        memcpy(s->rangeText, text, sizeof text);
        s->haveRange = 1;
    }
    const int R = e->radiusPixels / 2;
    for (int dc = 1; dc < R && dc < s->best; ++dc)
        for (int side = 1; side >= -1; side -= 2)
            for (int dr = 1; dr < R && dc + dr < s->best; ++dr)
                for (int up = 1; up >= -1; up -= 2) {
                    const int c = col + side * dc, r = row + up * dr;
                    if (dc + dr >= s->best || GetTileElevAtPoint(c, r, t, colour, nullptr, 0) != 2)
                        continue;
                    GetTileElevAtPoint(c, r, t, colour, text, sizeof text);
                    s->best = dc + dr;
                    memcpy(s->bestText, text, sizeof text);
                    Record(e, t, c, r, colour);
                }
}

// The depth line of the point on the listing's level: the nearest single
// depth, else the range at the point; 0 when neither was found.
int DepthLine(TextEnum* e, char* buffer, int length)
{
    const int level = e->gridLevel;
    const int r = (int)e->radius;
    DepthSearch s;
    for (int letter = 'A'; letter <= g_clCard.MaxSubFileID && s.best != 0; ++letter) {
        char l = (char)letter;
        if (!ImageBoundsInFileBounds(level, &l, &CVLImageBounds)) {
            if (l != (char)letter)
                break; // past the level's last subfile
            continue;
        }
        CL_POINT iter;
        if (GetSBKImageInit(r, r, e->x, e->y, g_clCard.GridDefs[level].dblMetersPerPixel, level, (char)letter, 0, 0,
                            0, 0, &iter) == 1) {
            int error = 0;
            ImageTile* t;
            while (s.best != 0 && (t = GetSBKImageTile(&iter, level, nullptr, &error)) != nullptr) {
                SearchTile(e, t, &s);
                cl_free(t);
            }
        }
        CloseSBKImageFile();
    }
    if (s.best != INT_MAX) {
        e->depthKind = 1;
        CopyCut(buffer, s.bestText, (int)strlen(s.bestText), length);
        return 1;
    }
    if (s.haveRange) {
        e->depthKind = 2;
        e->gridLevel = level;
        CopyCut(buffer, s.rangeText, (int)strlen(s.rangeText), length);
        return 1;
    }
    return 0;
}

int FirstLine(TextEnum* e, char* buffer, int length)
{
    e->firstCall = 0;
    e->gridLevel = ListingLevel(e->metersPerPixel);
    if (e->gridLevel < 0)
        return 0;
    if (e->gridLevel < g_clCard.MaxDepthLayer) {
        if (!SBKBeginEnumObjects(e->x, e->y, e->radius, e->metersPerPixel, CL_OBJ_LAKE, &e->objects))
            return 0;
        return LakeNameLine(e, buffer, length);
    }
    const int depth = length > 0 ? DepthLine(e, buffer, length) : 0;
    SBKBeginEnumObjects(e->x, e->y, e->radius, e->metersPerPixel, CL_OBJ_NAVAID, &e->objects);
    return depth ? 1 : NavaidLine(e, buffer, length);
}

// The scale of the valid level nearest to 1 m per pixel (see GetDepthAtPoint).
double DepthProbeScale()
{
    int fine = -1, coarse = -1;
    for (int i = 0; i < g_clCard.NumGrids && fine < 0; ++i) {
        if (!g_clCard.GridDefsValid[i])
            continue;
        if (g_clCard.GridDefs[i].dblMetersPerPixel <= 1)
            fine = i;
        else
            coarse = i;
    }
    const double first = g_clCard.NumGrids > 0 ? g_clCard.GridDefs[0].dblMetersPerPixel : 1;
    const double coarser = coarse >= 0 ? g_clCard.GridDefs[coarse].dblMetersPerPixel : first;
    if (fine == 0)
        return 1;
    if (fine < 0)
        return coarser;
    const double finer = g_clCard.GridDefs[fine].dblMetersPerPixel;
    return coarser - 1 < 1 - finer ? coarser : finer;
}

// A position on the card's grid in whole metres (truncated); false far
// outside the card's zone, where the point has no chart.
bool GeoToBitmapCoord(double latitude, double longitude, int* x, int* y)
{
    int zone = 0;
    char letter = 0;
    double e = 0, n = 0;
    Convert_Geodetic_To_UTM(latitude, longitude, g_clCard.UTMZone, &zone, &letter, &e, &n,
                            SbkCvl_lGetUtmZoneHemisphere());
    if (!(fabs(e) < 1e9) || !(fabs(n) < 1e9))
        return false;
    *x = (int)e;
    *y = (int)n;
    return true;
}

} // namespace

int SBKBeginEnumObjectsText(int x, int y, double radius, double metersPerPixel, TextEnum** out)
{
    *out = nullptr;
    // The chart display passes 0 when it has no scale.
    if (!(metersPerPixel > 0))
        metersPerPixel = 1;
    if (!(radius > 0))
        radius = 0;
    if (radius > kMaxRadius)
        radius = kMaxRadius;
    TextEnum* e = (TextEnum*)cl_malloc(sizeof(TextEnum));
    if (e == nullptr)
        return 0;
    const int r = (int)(radius + 0.5);
    CVLImageBounds = {x - r - 1, y - r - 1, x + r + 1, y + r + 1};
    memset(e, 0, sizeof *e);
    e->x = x;
    e->y = y;
    e->radius = radius;
    e->metersPerPixel = metersPerPixel;
    const double pixels = radius / metersPerPixel;
    e->radiusPixels = pixels < CL_MAX_RADIUS_PIXELS ? (int)pixels : CL_MAX_RADIUS_PIXELS;
    e->gridLevel = -1;
    e->cellId = -1;
    e->firstCall = 1;
    WantExtendedText = 1;
    *out = e;
    return 1;
}

int SBKEnumNextObjectText(TextEnum* e, char* buffer, int length)
{
    if (e == nullptr || buffer == nullptr || length < 0)
        return 0;
    if (length == INT_MAX)
        --length; // the object list is told length + 1
    MinPopulation = 0;
    if (e->firstCall)
        return FirstLine(e, buffer, length);
    if (e->objects == nullptr)
        return 0;
    if (e->objects->type == CL_OBJ_LAKE)
        return LakeNameLine(e, buffer, length);
    return NavaidLine(e, buffer, length);
}

void SBKEndEnumObjectsText(TextEnum* e)
{
    if (e == nullptr)
        return;
    SBKEndEnumObjects(e->objects);
    cl_free(e);
}

int SBKGetObjectNameFromID(int symbol, char* buffer, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    buffer[0] = '\0';
    char path[CL_PATH_LENGTH];
    if (!cl_CardPath(path, sizeof path, "objlst.txt", 1))
        return 0;
    FILE* f = cl_fopen(path, "rb");
    if (f == nullptr)
        return 0;
    char head[kObjectListBytes + 1];
    const size_t n = fread(head, 1, kObjectListBytes, f);
    fclose(f);
    head[n] = '\0';
    char key[16];
    const int k = snprintf(key, sizeof key, "|%d,", symbol);
    for (size_t i = 0; i + (size_t)k <= n; ++i) {
        if (memcmp(head + i, key, (size_t)k) != 0)
            continue;
        const char* from = head + i + k;
        const size_t len = strcspn(from, "\r");
        CopyCut(buffer, from, (int)len, size - 1);
        return 1;
    }
    return 0;
}

double GetDepthAtPoint(const DPOINT* point)
{
    const MNMXCORL saved = CVLImageBounds;
    CL_POINT p;
    DPOINTtoCL_POINT(&p, point);
    const double s = DepthProbeScale();
    TextEnum* e = nullptr;
    double depth = 0;
    if (SBKBeginEnumObjectsText(p.x, p.y, s, s, &e)) {
        e->radiusPixels = 1; // the point's own pixel only
        char line[kDepthLineLength + 1];
        if (SBKEnumNextObjectText(e, line, kDepthLineLength) && e->depthKind != 0) {
            const char* to = strstr(line, " to ");
            depth = to != nullptr ? (atoi(line) + atoi(to + 4)) / 2.0 : atoi(line);
        }
        SBKEndEnumObjectsText(e);
    }
    CVLImageBounds = saved;
    return depth;
}

CL_BOOL ClBeginEnumObjectsText(ClInstanceHandle inst, double latitude, double longitude, double radius,
                               double metersPerPixel, ClEnumTextHandle* out)
{
    if (out == nullptr)
        return 0;
    *out = nullptr;
    if (inst == nullptr || inst->lUTMZone == 0 || !isfinite(latitude) || !isfinite(longitude))
        return 0;
    int x = 0, y = 0;
    if (!GeoToBitmapCoord(latitude, longitude, &x, &y))
        return 0;
    return SBKBeginEnumObjectsText(x, y, radius, metersPerPixel, out);
}

CL_BOOL ClEnumNextObjectText(ClEnumTextHandle handle, char* buffer, int length)
{
    if (handle == nullptr || buffer == nullptr || length < 1)
        return 0;
    return SBKEnumNextObjectText(handle, buffer, length - 1) ? 1 : 0;
}

void ClEndEnumObjectsText(ClEnumTextHandle handle)
{
    SBKEndEnumObjectsText(handle);
}
