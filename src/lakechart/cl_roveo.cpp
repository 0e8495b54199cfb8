/*
 * Traces one depth contour of a chart across the image tiles of a grid level, starting from a
 * depth label found near a position. The walk goes pixel to pixel, searching rings of neighbours,
 * and paints each pixel it reaches with one of the tile's two least-used palette indices so that
 * it never steps back. All walk state sits in the file-static s_walk: the tiles loaded on demand,
 * the level's geometry and the pick window. Each RoveoTrace record carries a state that
 * ProcessRoveoCommand dispatches on: 1 picks and walks both ways, 3 samples one direction into a
 * traced line, and 5 to 8 choose a direction from an end or nearest point before tracing. Track
 * requests clone the record, walk the clone and build a resampled longitude/latitude track;
 * ProcessRoveoCrossingPoints later paints the recorded crossing points into tiles being drawn.
 */
#include "lakechart/cl_roveo.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "lakechart/cl_files.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_point.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"

// The record whose selection or highlight is drawn into tiles. The two enable calls set it,
// SBKRoveoRequestTrack resets it to null, and SBKRoveoClear resets it when it frees that same
// record.
RoveoTrace* RoveoCreateSelectionImage;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Target metres per pixel; RoveoTracingScale chooses the valid level nearest to it.
constexpr double kTracingScale = 0.5;
// Half of this, multiplied by metres per pixel, gives the window's half-width in world units. For
// example, at 0.5 m per pixel the half-width is 512.
constexpr int kPickWindow = 2048;      // pixels each side of the pick's window
constexpr int kClosedPixels = 9;        // a first walk ending this near its start closed the loop
constexpr int kWalkTiles = 64;          // tiles a walk holds; a walk that needs more ends at the edge
// Rings 1 to 5 are searched. Ring r holds the 8r pixels at Chebyshev distance r, so the outermost
// ring sets kRingMax to 40.
constexpr int kRingCount = 5;
// Upper bound on the caller's point count, which sizes the traced-line allocation.
constexpr int kMaxTrackPoints = 1 << 20;
constexpr double kMaxSpacing = 1e6; // metres
constexpr int kRingMax = 8 * kRingCount;

struct Offset {
    int dx, dy;
};

// Rings of pixels round the current one, in the order they are tried.
struct Rings {
    Offset ring[kRingCount][kRingMax];
    int count[kRingCount];
    Rings()
    {
        // The four edge neighbours come first (west, north, east, south, with y growing north),
        // then the diagonals. A straight step is therefore tried before a diagonal one.
        static const Offset first[8] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}, {-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        memcpy(ring[0], first, sizeof first);
        count[0] = 8;
        // For r of 2 or more, the loops trace the square perimeter once. They start at (-r,0), go
        // up the west side, across the north and down the east, then back across the south and up
        // to (-r,-1). The counts r+1, 2r, 2r, 2r and r-1 add up to 8r.
        for (int r = 2; r <= kRingCount; ++r) {
            int n = 0;
            Offset* o = ring[r - 1];
            for (int y = 0; y <= r; ++y)
                o[n++] = {-r, y};
            for (int x = -r + 1; x <= r; ++x)
                o[n++] = {x, r};
            for (int y = r - 1; y >= -r; --y)
                o[n++] = {r, y};
            for (int x = r - 1; x >= -r; --x)
                o[n++] = {x, -r};
            for (int y = -r + 1; y <= -1; ++y)
                o[n++] = {-r, y};
            count[r - 1] = n;
        }
    }
};
// Built once at static initialisation and only read afterwards.
const Rings kRings;

struct WalkTile {
    // Stays null for an absent tile, so that TileOf does not fetch that cell again.
    ImageTile* tile;
    // Cell index within the level: row times column count plus column.
    int cell;
    int contour; // palette index of the contour, -1 when the tile has none
};

// The tiles of the walk in progress (library heap), and the level walked.
struct Walk {
    WalkTile tiles[kWalkTiles];
    int count;
    int level;
    // Tile side in pixels. It is 0 after StartWalk, which makes Locate fail until PrepareStart
    // sets it from a probe tile.
    int side;
    int cols, rows;
    GRIDDEF grid;
    MNMXCORL window; // a pick accepts no pixel outside it
    bool picking;
};
// The one file-static walk, so only one walk can be in progress at a time.
Walk s_walk;

// Also drops the paint marks, because the next TileOf reloads each tile fresh. Pick relies on this
// to walk a loop again.
void ReleaseTiles()
{
    for (int i = 0; i < s_walk.count; ++i)
        cl_free(s_walk.tiles[i].tile);
    s_walk.count = 0;
}

// Returns the first of the 256 palette entries whose four bytes equal the key, or -1 when none
// does.
int MatchingIndex(const ImageTile* t, const unsigned char key[4])
{
    for (int i = 0; i < 256; ++i)
        if (memcmp(&t->palette[i], key, 4) == 0)
            return i;
    return -1;
}

// The walk's tile of a cell, loaded on first use; null when absent.
WalkTile* TileOf(int cell, const unsigned char key[4])
{
    for (int i = 0; i < s_walk.count; ++i)
        if (s_walk.tiles[i].cell == cell)
            return s_walk.tiles[i].tile ? &s_walk.tiles[i] : nullptr;
    if (s_walk.count >= kWalkTiles)
        return nullptr;
    int status = 0;
    ImageTile* t = GetSBKImageTileFromScaleAndID(s_walk.level, cell, nullptr, &status, 0);
    WalkTile& w = s_walk.tiles[s_walk.count++];
    w.cell = cell;
    w.tile = t;
    w.contour = -1;
    if (!t)
        return nullptr;
    // Only square tiles of the level's side can be walked across.
    if (t->lTileWidth != s_walk.side || t->lTileHeight != s_walk.side)
        return nullptr;
    w.contour = MatchingIndex(t, key);
    return &w;
}

// Frees the previous walk's tiles, then rejects a level outside the card's grids or one with a
// non-positive size. Resetting side to 0 keeps Locate failing until PrepareStart runs.
bool StartWalk(int level)
{
    ReleaseTiles();
    if (level < 0 || level >= g_clCard.NumGrids)
        return false;
    const GRIDDEF& g = g_clCard.GridDefs[level];
    if (g.lNumCols <= 0 || g.lNumRows <= 0 || g.lCellWidth <= 0 || g.lCellHeight <= 0)
        return false;
    s_walk.level = level;
    s_walk.grid = g;
    s_walk.cols = g.lNumCols;
    s_walk.rows = g.lNumRows;
    s_walk.side = 0;
    return true;
}

// Pixels are addressed across the whole level: column from the west, row from the south.
struct Pixel {
    int gx, gy;
};

// Splits a level pixel into its cell and its in-tile column and row. For example, with side 256
// and 10 columns, pixel (600,300) gives cx 2, cy 1, cell 12, col 88 and row 44. It returns false
// for negative coordinates, a pixel beyond the grid, or an unset side.
bool Locate(Pixel p, int* cell, int* col, int* row)
{
    if (p.gx < 0 || p.gy < 0 || s_walk.side <= 0)
        return false;
    const int cx = p.gx / s_walk.side, cy = p.gy / s_walk.side;
    if (cx >= s_walk.cols || cy >= s_walk.rows)
        return false;
    *cell = cy * s_walk.cols + cx;
    *col = p.gx - cx * s_walk.side;
    *row = p.gy - cy * s_walk.side;
    return true;
}

// Returns the pixel's centre in world units: the cell origin plus the in-tile offset plus half a
// pixel, times metres per pixel. For example, with cell width 128 and side 256, mx is 0.5, and gx
// 600 gives xmn + 256 + 88.5*0.5, which is xmn + 300.25.
DPOINT WorldPoint(Pixel p)
{
    const double mx = double(s_walk.grid.lCellWidth) / s_walk.side;
    const double my = double(s_walk.grid.lCellHeight) / s_walk.side;
    const int cx = p.gx / s_walk.side, cy = p.gy / s_walk.side;
    return {s_walk.grid.bounds.xmn + double(cx) * s_walk.grid.lCellWidth + (p.gx - cx * s_walk.side + 0.5) * mx,
            s_walk.grid.bounds.ymn + double(cy) * s_walk.grid.lCellHeight + (p.gy - cy * s_walk.side + 0.5) * my};
}

// Row-major, with the tile side as the row stride; callers pass a column and row that Locate
// produced.
unsigned char* PixelAt(WalkTile* w, int col, int row)
{
    return &w->tile->pPixels[row * s_walk.side + col];
}

// Drops the point silently when the buffer is full or missing. Coordinates are scaled by 64 before
// conversion, and TilePixel divides by 64 again.
void AddPoint(RoveoTrace* r, const DPOINT& p)
{
    if (r->pointCount >= r->pointCapacity || !r->points)
        return;
    DPOINT q = {p.x * 64, p.y * 64};
    DPOINTtoCL_POINT(&r->points[r->pointCount++], &q);
}

// Paints a pixel and its ring-1 neighbours that carry the contour, so that
// no later step comes back over them.
void Paint(const RoveoTrace* r, Pixel p, int marker)
{
    for (int k = -1; k < 8; ++k) {
        const Pixel q = k < 0 ? p : Pixel{p.gx + kRings.ring[0][k].dx, p.gy + kRings.ring[0][k].dy};
        int cell, col, row;
        if (!Locate(q, &cell, &col, &row))
            continue;
        WalkTile* w = TileOf(cell, r->colourKey);
        if (!w)
            continue;
        unsigned char* px = PixelAt(w, col, row);
        if (k < 0 || int(*px) == w->contour)
            *px = (unsigned char)(marker == 0 ? w->tile->nLeastUsed1 : w->tile->nLeastUsed2);
    }
}

// Whether the walk may step from cur to the candidate.
bool Accept(RoveoTrace* r, Pixel cur, Pixel cand)
{
    int cell, col, row, curCell, c0, r0;
    if (!Locate(cand, &cell, &col, &row) || !Locate(cur, &curCell, &c0, &r0))
        return false;
    const bool crossing = cell != curCell;
    if (crossing) {
        const DPOINT w = WorldPoint(cand);
        if (s_walk.picking && (w.x < s_walk.window.xmn || w.x > s_walk.window.xmx || w.y < s_walk.window.ymn ||
                               w.y > s_walk.window.ymx))
            return false;
        if (r->pointCount + 2 > r->pointCapacity)
            return false;
    }
    WalkTile* t = TileOf(cell, r->colourKey);
    if (!t || t->contour < 0 || int(*PixelAt(t, col, row)) != t->contour)
        return false;
    // A crossing records the world points on both sides of the tile boundary.
    // ProcessRoveoCrossingPoints later uses them as seeds in each tile.
    if (crossing) {
        AddPoint(r, WorldPoint(cur));
        AddPoint(r, WorldPoint(cand));
    }
    return true;
}

// Tries the rings from nearest outward and takes the first accepted pixel. Reaching five pixels
// out lets the walk cross a contour break of up to four pixels, and get past the ring-1 pixels
// that Paint already marked.
bool NextPixel(RoveoTrace* r, Pixel cur, Pixel* next)
{
    for (int ring = 0; ring < kRingCount; ++ring)
        for (int k = 0; k < kRings.count[ring]; ++k) {
            const Pixel c = {cur.gx + kRings.ring[ring][k].dx, cur.gy + kRings.ring[ring][k].dy};
            if (Accept(r, cur, c)) {
                *next = c;
                return true;
            }
        }
    return false;
}

// What a walk does at each step besides moving.
struct StepSink {
    virtual ~StepSink() = default;
    // false ends the walk.
    virtual bool Step(int /*steps*/, Pixel /*p*/) { return true; }
};

// Walks from start in direction dir (0 or 1); replays the recorded first
// steps when asked. Returns the number of steps; *end is the last pixel.
int WalkContour(RoveoTrace* r, Pixel start, int dir, bool record, bool replay, StepSink* sink, Pixel* end)
{
    Pixel cur = start;
    int steps = 0;
    if (record)
        r->firstCount[dir] = 0;
    // Every step paints the pixel it reaches: a walk has at most as many
    // steps as its tiles have pixels.
    const long long limit = (long long)kWalkTiles * s_walk.side * s_walk.side;
    while (steps < limit) {
        Pixel next;
        if (replay && steps < r->firstCount[dir]) {
            next = {r->first[dir][steps].gx, r->first[dir][steps].gy};
            int cell, col, row;
            if (!Locate(next, &cell, &col, &row) || !TileOf(cell, r->colourKey))
                break;
        } else if (!NextPixel(r, cur, &next)) {
            break;
        }
        Paint(r, next, dir);
        if (record && steps < CL_ROVEO_FIRST_STEPS) {
            r->first[dir][steps] = {next.gx, next.gy};
            r->firstCount[dir] = steps + 1;
        }
        cur = next;
        ++steps;
        // The eighth point is the position after CL_ROVEO_FIRST_STEPS steps. A shorter walk uses
        // its final pixel instead, which is the start itself when no step was taken.
        if (steps == CL_ROVEO_FIRST_STEPS)
            r->eighth[dir] = WorldPoint(cur);
        if (sink && !sink->Step(steps, cur))
            break;
    }
    if (steps < CL_ROVEO_FIRST_STEPS)
        r->eighth[dir] = WorldPoint(cur);
    *end = cur;
    return steps;
}

// Loads the picked pixel's tile and the walk's geometry; false when the
// tile cannot be walked.
bool PrepareStart(RoveoTrace* r, Pixel* start)
{
    if (!StartWalk(r->level))
        return false;
    int status = 0;
    ImageTile* probe = GetSBKImageTileFromScaleAndID(r->level, r->cell, nullptr, &status, 0);
    if (!probe)
        return false;
    s_walk.side = probe->lTileWidth;
    const bool square = probe->lTileWidth == probe->lTileHeight && probe->lTileWidth > 0;
    cl_free(probe);
    if (!square)
        return false;
    *start = {(r->cell % s_walk.cols) * s_walk.side + r->col, (r->cell / s_walk.cols) * s_walk.side + r->row};
    int cell, col, row;
    WalkTile* w = Locate(*start, &cell, &col, &row) ? TileOf(cell, r->colourKey) : nullptr;
    return w && w->contour >= 0 && int(*PixelAt(w, col, row)) == w->contour;
}

// Used while replaying a closed loop. For total 400 it records the quarter point at step 100 and
// stops at step 200, keeping the half point and the step count.
struct HalfWay : StepSink {
    RoveoTrace* r;
    int total;
    bool Step(int steps, Pixel p) override
    {
        if (steps == total / 4)
            r->quarterPoint = WorldPoint(p);
        if (steps >= total / 2) {
            r->halfPoint = WorldPoint(p);
            r->halfSteps = steps;
            return false;
        }
        return true;
    }
};

// For each direction, azimuth is the bearing from the start to that direction's eighth point.
// picked is -1 or +1 from the sign of DeltaAZ between that bearing and the bearing to the pick
// point. deeper compares depths sampled 2*MAX_CONTOURTEXT_SCALE to either side, perpendicular to
// the bearing. At or above the hazard depth, picked follows deeper.
void PickResults(RoveoTrace* r, const DPOINT& start, int depth)
{
    for (int d = 0; d < 2; ++d) {
        r->azimuth[d] = GetAZMInDegrees(&start, &r->eighth[d]);
        const double toEighth = getazmd(&start, &r->eighth[d]);
        const double toUser = getazmd(&start, &r->pickPoint);
        r->picked[d] = DeltaAZ(&toEighth, &toUser) >= 0 ? -1 : 1;
        DPOINT right, left;
        const double away = 2.0 * MAX_CONTOURTEXT_SCALE;
        dnewpt(&right, &r->eighth[d], toEighth - kPi / 2, away);
        dnewpt(&left, &r->eighth[d], toEighth + kPi / 2, away);
        r->deeper[d] = GetDepthAtPoint(&right) < GetDepthAtPoint(&left) ? -1 : 1;
        if (depth <= HazardDepth)
            r->picked[d] = r->deeper[d];
    }
}

// The nearest single-depth contour pixel round the current point (the point
// listing's), with the walk prepared at its level and the pick's window.
bool FindContourPixel(RoveoTrace* r, double mpp, Pixel* start)
{
    CL_POINT at;
    DPOINTtoCL_POINT(&at, &r->current);
    TextEnum* e = nullptr;
    const double radius = 1 + mpp * r->pickRadius;
    // The search radius is 1 plus metres per pixel times pickRadius.
    if (!SBKBeginEnumObjectsText(at.x, at.y, radius, mpp, &e))
        return 0;
    char line[CL_ROVEO_TEXT + 1] = {};
    // Only the first enumerated text counts, and only when its depthKind is 1. The label text is
    // later read with atoi as the contour's depth.
    const int found = SBKEnumNextObjectText(e, line, CL_ROVEO_TEXT - 1) && e->depthKind == 1;
    if (found) {
        r->level = e->gridLevel;
        r->cell = e->cellId;
        r->col = e->pixelCol;
        r->row = e->pixelRow;
        memcpy(r->colourKey, e->colourKey, 4);
        memcpy(r->pickText, line, sizeof r->pickText - 1);
        r->pickText[sizeof r->pickText - 1] = '\0';
    }
    SBKEndEnumObjectsText(e);
    if (!found || !PrepareStart(r, start))
        return false;
    // Metres per pixel of the walked level. Trace uses it to turn spacing into a step interval,
    // and NearestOnLine uses it for its lookahead.
    r->scale = double(s_walk.grid.lCellWidth) / s_walk.side;
    const int half = int(kPickWindow / 2 * mpp);
    s_walk.window = {at.x - half, at.y - half, at.x + half, at.y + half};
    s_walk.picking = true;
    return true;
}

// State 1: find the contour pixel at the current point and walk both ways.
int Pick(RoveoTrace* r, double mpp)
{
    Pixel start;
    if (!FindContourPixel(r, mpp, &start))
        return 0;
    const DPOINT startWorld = WorldPoint(start);
    r->pointCount = 0;
    AddPoint(r, startWorld);
    Paint(r, start, 0);
    Pixel end;
    const int steps = WalkContour(r, start, 0, true, false, nullptr, &end);
    const bool closed = steps >= 2 && abs(end.gx - start.gx) + abs(end.gy - start.gy) <= kClosedPixels;
    if (closed) {
        // Walk half the loop again on unpainted tiles to find its far side.
        ReleaseTiles();
        r->pointCount = 0;
        AddPoint(r, startWorld);
        Paint(r, start, 0);
        HalfWay sink;
        sink.r = r;
        sink.total = steps;
        // The loop is replayed on fresh tiles and stops halfway. Direction 1 then walks the other
        // half, and the start is appended again to close the points.
        WalkContour(r, start, 0, false, true, &sink, &end);
    }
    AddPoint(r, WorldPoint(end));
    WalkContour(r, start, 1, true, false, nullptr, &end);
    AddPoint(r, WorldPoint(end));
    if (closed)
        AddPoint(r, startWorld);
    r->continuous = closed ? 1 : 0;
    // Cleared only on success; SBKRoveoInit treats a set flag as a failed pick.
    r->pickPending = 0;
    PickResults(r, startWorld, atoi(r->pickText));
    ReleaseTiles();
    s_walk.picking = false;
    r->state = 2;
    return 1;
}

// Samples the walk into the traced line.
struct Sampler : StepSink {
    RoveoTrace* r;
    int every;
    double length, maxLength;
    bool Step(int steps, Pixel p) override
    {
        if (steps % every != 0)
            return true;
        RoveoLines& l = r->lines;
        const DPOINT w = WorldPoint(p);
        const double d = distpd(&l.pTraced[l.nTraced - 1], &w);
        if (d >= r->spacing) {
            l.pTraced[l.nTraced++] = w;
            length += d;
        }
        if (l.nTraced >= r->targetCount)
            return false;
        return !(maxLength > 1 && length >= maxLength);
    }
};

// State 3: walk the requested direction into the traced line.
int Trace(RoveoTrace* r)
{
    Pixel start;
    RoveoLines& l = r->lines;
    if (l.pTraced)
        cl_free(l.pTraced);
    l.nTraced = 0;
    const int capacity = (r->targetCount > 1 ? r->targetCount : 1) + 1;
    l.pTraced = static_cast<DPOINT*>(cl_malloc(unsigned(capacity) * unsigned(sizeof(DPOINT))));
    if (!l.pTraced || !PrepareStart(r, &start)) {
        ReleaseTiles();
        return 0;
    }
    s_walk.picking = false;
    const DPOINT startWorld = WorldPoint(start);
    l.pTraced[l.nTraced++] = startWorld;
    const int dir = r->request == 2 ? 1 : 0;
    Paint(r, start, dir);
    Sampler sink;
    sink.r = r;
    // Converts spacing into pixels and checks three times per spacing. For example, 3 m at 0.5 m
    // per pixel gives 6 pixels, so every second step is checked.
    sink.every = int(r->spacing / r->scale) / 3;
    if (sink.every < 1)
        sink.every = 1;
    sink.length = 0;
    sink.maxLength = r->targetCount * r->spacing;
    Pixel end;
    if (r->targetCount > 1)
        WalkContour(r, start, dir, false, true, &sink, &end);
    ReleaseTiles();
    r->continuous = 0;
    // The line counts as continuous when it has more than two points and its last point lies
    // within two spacings of the start.
    if (l.nTraced > 2) {
        r->lastPoint = l.pTraced[l.nTraced - 1];
        r->secondLastPoint = l.pTraced[l.nTraced - 2];
        r->continuous = distpd(&r->lastPoint, &startWorld) <= 2 * r->spacing ? 1 : 0;
    }
    r->state = 4;
    return 1;
}

// Ends the walk at step CL_ROVEO_FIRST_STEPS, the same step at which the eighth point is set.
struct FirstSteps : StepSink {
    bool Step(int steps, Pixel) override { return steps < CL_ROVEO_FIRST_STEPS; }
};

// States 5 to 8: eight steps each way from the contour at the current point;
// the reference point decides the direction, which is then traced.
int Continue(RoveoTrace* r, double mpp)
{
    Pixel start, end;
    if (!FindContourPixel(r, mpp, &start))
        return 0;
    Paint(r, start, 0);
    FirstSteps eight;
    WalkContour(r, start, 0, true, false, &eight, &end);
    WalkContour(r, start, 1, true, false, &eight, &end);
    ReleaseTiles();
    s_walk.picking = false;
    const bool firstNearer = distpd(&r->eighth[0], &r->reference) < distpd(&r->eighth[1], &r->reference);
    const bool firstFarther = distpd(&r->eighth[0], &r->reference) > distpd(&r->eighth[1], &r->reference);
    const bool second = (r->state == 5 || r->state == 8) ? firstNearer : firstFarther;
    r->request = second ? 2 : 1;
    r->state = 3;
    return Trace(r);
}

// Returns a zeroed record with its own point buffer, or null with nothing left allocated.
RoveoTrace* NewRecord()
{
    RoveoTrace* r = static_cast<RoveoTrace*>(cl_malloc(unsigned(sizeof(RoveoTrace))));
    if (!r)
        return nullptr;
    memset(r, 0, sizeof *r);
    r->pointCapacity = CL_ROVEO_POINTS;
    r->points = static_cast<CL_POINT*>(cl_malloc(unsigned(CL_ROVEO_POINTS * sizeof(CL_POINT))));
    if (!r->points) {
        cl_free(r);
        return nullptr;
    }
    return r;
}

void FreeTrack(RoveoTrace* r)
{
    int32_t** arrays[3] = {&r->track, &r->rawDepths, &r->shownDepths};
    for (int32_t** p : arrays) {
        if (*p)
            cl_free(*p);
        *p = nullptr;
    }
    r->trackCount = 0;
}

// The offset, resampled track as longitude/latitude, with depths if wanted.
int BuildTrack(RoveoTrace* r, int wantDepths)
{
    RoveoLines& l = r->lines;
    OffsetTrackPoints(&l);
    if (l.nTraced <= 0 || !l.pOffset)
        return 1;
    l.nResampled = ReSampleToOriginalSpacing(l.nOffset, &l.pOffset, r->targetCount);
    l.nOffset = l.nResampled;
    const int n = l.nResampled;
    if (n <= 0)
        return 1;
    r->track = static_cast<int32_t*>(cl_malloc(unsigned(2 * n) * unsigned(sizeof(int32_t))));
    if (!r->track)
        return 0;
    if (wantDepths) {
        r->rawDepths = static_cast<int32_t*>(cl_malloc(unsigned(n) * unsigned(sizeof(int32_t))));
        r->shownDepths = static_cast<int32_t*>(cl_malloc(unsigned(n) * unsigned(sizeof(int32_t))));
    }
    const int saved = DepthOffset;
    DepthOffset = 0;
    for (int i = 0; i < n; ++i) {
        if (r->rawDepths && r->shownDepths)
            r->rawDepths[i] = int32_t(GetDepthAtPoint(&l.pOffset[i]) * 10);
        DPOINT p = l.pOffset[i];
        ConvertUTMtoLatLon(&p, g_clCard.UTMZone, SbkCvl_lGetUtmZoneHemisphere());
        // Coordinates are stored as integers in millionths of a degree.
        r->track[2 * i] = int32_t(p.x * 1e6);
        r->track[2 * i + 1] = int32_t(p.y * 1e6);
    }
    DepthOffset = saved;
    r->trackCount = n;
    cl_free(l.pOffset);
    l.pOffset = nullptr;
    l.nOffset = 0;
    return 1;
}

// The traced line's point nearest to a position, and the point four pixels
// ahead of it along the line.
void NearestOnLine(const RoveoTrace* r, double longitude, double latitude, DPOINT* nearest, DPOINT* ahead)
{
    DPOINT p = {longitude, latitude};
    ConvertLatLontoUTM(&p, g_clCard.UTMZone, nullptr, SbkCvl_lGetUtmZoneHemisphere());
    const DPOINT* L = r->lines.pTraced;
    const int n = r->lines.nTraced;
    int k = 0;
    for (int i = 1; i < n; ++i)
        if (distpd(&L[i], &p) < distpd(&L[k], &p))
            k = i;
    const double az = k + 1 < n ? getazmd(&L[k], &L[k + 1]) : k > 0 ? getazmd(&L[k - 1], &L[k]) : 0;
    *nearest = L[k];
    dnewpt(ahead, &L[k], az, 4 * r->scale);
}

} // namespace

double RoveoTracingScale(void)
{
    int before = -1; // the last valid level coarser than the tracing scale
    for (int i = 0; i < g_clCard.NumGrids; ++i) {
        if (!g_clCard.GridDefsValid[i])
            continue;
        const double s = g_clCard.GridDefs[i].dblMetersPerPixel;
        if (s <= kTracingScale) {
            if (before < 0)
                return i == 0 ? kTracingScale : s;
            const double coarser = g_clCard.GridDefs[before].dblMetersPerPixel;
            return coarser - kTracingScale < kTracingScale - s ? coarser : s;
        }
        before = i;
    }
    return before >= 0 ? g_clCard.GridDefs[before].dblMetersPerPixel : kTracingScale;
}

// Clears the image tile buffer whenever the state differs from the previous call's, for any
// record. States other than 1, 3 and 5 to 8 return 0.
int ProcessRoveoCommand(RoveoTrace* r, double metersPerPixel)
{
    static int s_lastState;
    if (!r)
        return 0;
    if (r->state != s_lastState)
        ClearImageTileBuffer();
    s_lastState = r->state;
    if (r->state == 1)
        return Pick(r, metersPerPixel);
    if (r->state == 3)
        return Trace(r);
    if (r->state >= 5 && r->state <= 8)
        return Continue(r, metersPerPixel);
    return 0;
}

// pickRadius is twice the radius, truncated, and 0 outside (0,1e6); for example, a radius of 10
// gives 20. DepthOffset is zeroed during the pick so that depth lookups ignore it. The output
// depth is the raw label value, while pickText shows it with the offset applied.
RoveoTrace* SBKRoveoInit(double easting, double northing, double radius, int maxPoints, double spacing,
                         char* pickText, int* depth, int azimuth[2], int deeper[2], int picked[2])
{
    if (g_clCard.UTMZone == 0 || !isfinite(easting) || !isfinite(northing) || !isfinite(radius))
        return nullptr;
    const double s = RoveoTracingScale();
    RoveoTrace* r = NewRecord();
    if (!r)
        return nullptr;
    r->state = 1;
    r->current = {easting, northing};
    r->pickPoint = r->current;
    r->pickRadius = int32_t(2 * (radius > 0 && radius < 1e6 ? radius : 0));
    // Sizes from the caller feed allocations and a step count: keep them sane.
    r->spacing = isfinite(spacing) && spacing > 0 ? (spacing < kMaxSpacing ? spacing : kMaxSpacing) : 0;
    r->targetCount = maxPoints < 0 ? 0 : maxPoints < kMaxTrackPoints ? maxPoints : kMaxTrackPoints;
    r->pickPending = 1;
    const int savedOffset = DepthOffset;
    DepthOffset = 0;
    ProcessRoveoCommand(r, s);
    DepthOffset = savedOffset;
    const int picked_depth = atoi(r->pickText);
    // Fails, freeing the record, when the pick did not finish or the offset depth would be
    // negative.
    if (r->pickPending || picked_depth + DepthOffset < 0) {
        SBKRoveoClear(r);
        return nullptr;
    }
    snprintf(r->pickText, sizeof r->pickText, "%d feet", picked_depth + DepthOffset);
    if (pickText)
        snprintf(pickText, CL_ROVEO_TEXT, "%s", r->pickText);
    if (depth)
        *depth = picked_depth;
    for (int d = 0; d < 2; ++d) {
        if (azimuth)
            azimuth[d] = r->azimuth[d];
        if (deeper)
            deeper[d] = r->deeper[d];
        if (picked)
            picked[d] = r->picked[d];
    }
    return r;
}

// Copies every field, then gives the clone its own empty point buffer, lines and track. The clone
// therefore shares no buffer with r, yet keeps its level, cell, colour key, scale and recorded
// first steps.
RoveoTrace* CloneRoveo(const RoveoTrace* r)
{
    RoveoTrace* c = NewRecord();
    if (!c)
        return nullptr;
    CL_POINT* points = c->points;
    *c = *r;
    c->points = points;
    c->pointCount = 0;
    c->lines = RoveoLines{};
    c->lines.nTraced = 0;
    c->track = c->rawDepths = c->shownDepths = nullptr;
    c->trackCount = 0;
    return c;
}

// Returns a new record for the caller to free with SBKRoveoClear, and leaves r unchanged. Requests
// 1 and 2 trace from the pick. Requests 3 and 4 continue from the last traced point with the
// second-to-last as reference. Request 5 copies the line without walking. Requests 6 and 7 start
// from the point nearest the position, with a reference four pixels ahead.
RoveoTrace* SBKRoveoRequestTrack(RoveoTrace* r, int request, double longitude, double latitude,
                                 double /*unused1*/, double /*unused2*/, double offset, int knotWindow, int smoothing,
                                 int wantDepths)
{
    if (!r || request < 1 || request > 7)
        return nullptr;
    const bool traced = r->lines.nTraced > 0 && r->lines.pTraced;
    if (request >= 3 && !traced)
        return nullptr;
    RoveoCreateSelectionImage = nullptr;
    RoveoTrace* c = CloneRoveo(r);
    if (!c)
        return nullptr;
    if (request == 5) {
        c->lines.pTraced = static_cast<DPOINT*>(cl_malloc(unsigned(r->lines.nTraced) * unsigned(sizeof(DPOINT))));
        if (!c->lines.pTraced) {
            SBKRoveoClear(c);
            return nullptr;
        }
        memcpy(c->lines.pTraced, r->lines.pTraced, size_t(r->lines.nTraced) * sizeof(DPOINT));
        c->lines.nTraced = r->lines.nTraced;
    } else {
        if (request <= 2) {
            c->state = 3;
            c->request = request;
        } else if (request <= 4) {
            c->state = request == 3 ? 5 : 6;
            c->current = r->lines.pTraced[r->lines.nTraced - 1];
            c->reference = r->lines.nTraced > 1 ? r->lines.pTraced[r->lines.nTraced - 2] : c->current;
        } else {
            c->state = request == 6 ? 7 : 8;
            NearestOnLine(r, longitude, latitude, &c->current, &c->reference);
        }
        c->pickPoint = c->current;
        const int savedOffset = DepthOffset;
        DepthOffset = 0;
        const int ok = ProcessRoveoCommand(c, c->scale);
        DepthOffset = savedOffset;
        if (!ok) {
            SBKRoveoClear(c);
            return nullptr;
        }
    }
    // Request 4 negates the offset.
    c->lines.dOffset = request == 4 ? -offset : offset;
    c->lines.nKnotWindow = knotWindow;
    c->lines.nSmoothing = smoothing;
    if (!BuildTrack(c, wantDepths)) {
        SBKRoveoClear(c);
        return nullptr;
    }
    return c;
}

// count is the number of points; the array holds two values per point.
const int32_t* GetFTCTrack(RoveoTrace* r, int* count)
{
    if (count)
        *count = r ? r->trackCount : 0;
    return r ? r->track : nullptr;
}

// Recomputes the depths on each call with the current DepthOffset in tenths, clamped at 0. For
// example, raw 123 with offset -2 gives 103.
const int32_t* GetFTCTrackDepths(RoveoTrace* r, int* count)
{
    if (count)
        *count = 0;
    if (!r || !r->rawDepths || !r->shownDepths)
        return nullptr;
    for (int i = 0; i < r->trackCount; ++i) {
        const int32_t v = r->rawDepths[i] + 10 * DepthOffset;
        r->shownDepths[i] = v < 0 ? 0 : v;
    }
    if (count)
        *count = r->trackCount;
    return r->shownDepths;
}

int IsFTCTrackContinuous(const RoveoTrace* r)
{
    return r ? r->continuous : 0;
}

int IsFTCCompatible(void)
{
    return g_clCard.isContourCompatible;
}

// Setting state 2 lets ProcessRoveoCrossingPoints draw the full selection, including the half
// point.
int SBKRoveoEnableSelectionImage(RoveoTrace* r, const unsigned char colourA[4], const unsigned char colourB[4],
                                 int lineWidth, int dash)
{
    if (!r)
        return 0;
    memcpy(r->colourA, colourA, 4);
    memcpy(r->colourB, colourB, 4);
    r->lineWidth = lineWidth;
    r->dash = dash;
    r->state = 2;
    RoveoCreateSelectionImage = r;
    return 1;
}

// State 4 with highlightOnly set is the only state-4 combination that ProcessRoveoCrossingPoints
// draws. A null record clears the drawn selection.
void SBKRoveoEnableSelectedContourHighlight(RoveoTrace* r, const unsigned char colourA[4], int lineWidth)
{
    if (r) {
        memcpy(r->colourA, colourA, 4);
        r->lineWidth = lineWidth;
        r->state = 4;
        r->highlightOnly = 1;
    }
    RoveoCreateSelectionImage = r;
}

// Unregisters the record before freeing it, so the drawing code never sees a freed record.
void SBKRoveoClear(RoveoTrace* r)
{
    if (!r)
        return;
    if (RoveoCreateSelectionImage == r)
        RoveoCreateSelectionImage = nullptr;
    if (r->points)
        cl_free(r->points);
    FreeRoveoLines(&r->lines);
    FreeTrack(r);
    cl_free(r);
}

// ---------------------------------------------------------------- marking tiles

namespace {

// A dot of marker colour: the pixel and the rings round it up to radius.
void SetWidePoint(ImageTile* t, int col, int row, int radius, unsigned char marker)
{
    const int w = t->lTileWidth, h = t->lTileHeight;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int c = col + dx, r = row + dy;
            if (c >= 0 && r >= 0 && c < w && r < h)
                t->pPixels[r * w + c] = marker;
        }
}

// Maps a point scaled by 64 into the tile in proportion to its world rectangle. For example, with
// xmn 1000, xmx 1128 and width 256, x 1064 gives column 128. It returns false outside the tile or
// for a degenerate rectangle.
bool TilePixel(const ImageTile* t, const CL_POINT& p64, int* col, int* row)
{
    const double w = double(t->rcWorld.xmx - t->rcWorld.xmn), h = double(t->rcWorld.ymx - t->rcWorld.ymn);
    if (w <= 0 || h <= 0)
        return false;
    const double x = p64.x / 64.0, y = p64.y / 64.0;
    *col = int(floor((x - t->rcWorld.xmn) * t->lTileWidth / w));
    *row = int(floor((y - t->rcWorld.ymn) * t->lTileHeight / h));
    return *col >= 0 && *row >= 0 && *col < t->lTileWidth && *row < t->lTileHeight;
}

// Paints the contour from a pixel on as far as it runs inside the tile.
void MarkWithin(ImageTile* t, int col, int row, int contour, unsigned char marker)
{
    const int w = t->lTileWidth, h = t->lTileHeight;
    t->pPixels[row * w + col] = marker;
    for (long long steps = 0; steps < (long long)w * h; ++steps) {
        bool moved = false;
        for (int ring = 0; ring < kRingCount && !moved; ++ring)
            for (int k = 0; k < kRings.count[ring] && !moved; ++k) {
                const int c = col + kRings.ring[ring][k].dx, r = row + kRings.ring[ring][k].dy;
                if (!IsPixelValue(c, r, contour, t))
                    continue;
                t->pPixels[r * w + c] = marker;
                col = c;
                row = r;
                moved = true;
            }
        if (!moved)
            return;
    }
}

} // namespace

// Overwrites the palette entries at the tile's two least-used indices with the selection colours.
// It skips the tile when the contour colour is absent or shares one of those indices. Every
// recorded point except the last that falls on the contour in this tile seeds a run in colour A.
// The end points get 11-pixel dots, and a closed pick's half point gets a 7-pixel dot in colour B.
void ProcessRoveoCrossingPoints(RoveoTrace* r, ImageTile* t)
{
    if (!r || !t || !t->pPixels || t->lTileWidth <= 0 || t->lTileHeight <= 0 || !r->points)
        return;
    if (r->state == 4 && !r->highlightOnly)
        return;
    const unsigned char a = (unsigned char)t->nLeastUsed1, b = (unsigned char)t->nLeastUsed2;
    memcpy(&t->palette[a], r->colourA, 4);
    memcpy(&t->palette[b], r->colourB, 4);
    const int contour = MatchingIndex(t, r->colourKey);
    if (contour < 0 || contour == a || contour == b)
        return;
    int col, row;
    for (int i = 0; i + 1 < r->pointCount; ++i)
        if (TilePixel(t, r->points[i], &col, &row) && IsPixelValue(col, row, contour, t))
            MarkWithin(t, col, row, contour, a);
    if (r->pointCount > 0 && TilePixel(t, r->points[0], &col, &row))
        SetWidePoint(t, col, row, 5, a);
    if (r->pointCount > 1 && TilePixel(t, r->points[r->pointCount - 1], &col, &row))
        SetWidePoint(t, col, row, 5, a);
    if (r->state == 2 && r->halfSteps > 0) {
        DPOINT h64 = {r->halfPoint.x * 64, r->halfPoint.y * 64};
        CL_POINT h;
        DPOINTtoCL_POINT(&h, &h64);
        if (TilePixel(t, h, &col, &row))
            SetWidePoint(t, col, row, 3, b);
    }
}

// A failed conversion, or a coordinate of 1e9 or more or NaN, becomes 0,0. The coordinates are
// truncated to whole units before SBKRoveoInit.
RoveoTrace* ClSBKPilotInit(ClInstanceHandle instance, double latitude, double longitude, double radius,
                           int maxPoints, double spacing, char* pickText, int* depth, int azimuth[2], int deeper[2],
                           int picked[2])
{
    if (!instance || instance->lUTMZone == 0)
        return nullptr;
    double e = 0, n = 0;
    int zone = 0;
    char letter = 0;
    if (Convert_Geodetic_To_UTM(latitude, longitude, g_clCard.UTMZone, &zone, &letter, &e, &n,
                                SbkCvl_lGetUtmZoneHemisphere()) != 0 ||
        !(fabs(e) < 1e9) || !(fabs(n) < 1e9))
        e = n = 0;
    return SBKRoveoInit(double(int(e)), double(int(n)), radius, maxPoints, spacing, pickText, depth, azimuth, deeper,
                        picked);
}

void ClearRoveoTileBuffer(void)
{
    FreeSBKTileBuffer();
}

// Returns 0 for a null tile, null pixels or out-of-range coordinates, so callers can probe
// neighbours past the tile edge. The index is computed in size_t.
int IsPixelValue(int x, int y, int value, const ImageTile* tile)
{
    if (tile == nullptr || tile->pPixels == nullptr || x < 0 || y < 0 || x >= tile->lTileWidth ||
        y >= tile->lTileHeight)
        return 0;
    return tile->pPixels[(size_t)y * tile->lTileWidth + x] == value ? 1 : 0;
}
