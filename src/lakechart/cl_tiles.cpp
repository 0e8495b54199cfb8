#include "lakechart/cl_tiles.h"

#include <lzo/lzo1x.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "kernel/l_log.h"
#include "lakechart/cl_files.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_params.h"
#include "lakechart/cl_roveo.h"
#include "lakechart/db_file.h"

int CurGridLevel = -1;
int totdecomptime;
int GridMinX, GridMinY, GridMaxX, GridMaxY;
int GridWidth, GridHeight;
int nGridCol, nGridRow;
int SameDepthFilter, DiffDepthFilter;

int ImageWidth, ImageHeight;
double MetersPerPixel = 1.0;
CL_POINT CVLImageCenter;
CL_POINT CVLImageCenterWorld;
CL_POINT CVLImageCenterWorld_100;
int MetersPerPixel_100000;
MNMXCORL CVLImageBounds;

int DepthOffset;
int ShowDepthColors;
int ShowContourLines;
int HighlightDepth;
int HighlightDepthRange;

FILE* FidIndex;
GRIDFILEHEADER FileHeader;
char currentSubFileID = 'A';
int CurSubFileLev = -1;

ImageTile* pSBKTileBuffer[CL_TILE_CACHE_SLOTS];
int lastUse;

namespace {

MNMXCORL SubFileBounds[CL_MAX_SUBFILES];
int nSubFiles;
int HaveLZOInit;
int LZOerror;
// The cell the iterator looks at next, and the last cell of the level
// rectangle under the image; -1 before the first tile.
int s_iterCell = -1;
int s_iterSteps;
// The level of the last image set-up; a change empties the read cache.
int s_lastInitLevel = -1;

// Image tile slots: reserved at card open, only ever invalidated.
unsigned char* s_imageTileSlots;
int s_imageTileSlotCount;

// db_fread call sites of this module.
constexpr int kSiteIndex = 20;
constexpr int kSiteRecordHead = 21;
constexpr int kSiteRecord = 22;
constexpr int kSiteTrailer = 23;

int UnpackedTileBytes(int side)
{
    return CL_BMP_HEADER_BYTES + CL_BMP_PALETTE_BYTES + side * side;
}

// Run-length stream of n bytes at worst: a count byte per 127 literals.
int MaxRunLengthBytes(int unpacked)
{
    return unpacked + unpacked / 127 + 2;
}

bool TrailerValid(const GRIDFILEHEADER& h)
{
    return h.NumPerIndexRec >= 1 && h.NumPerIndexRec <= CL_MAX_INDEX_PER_REC && h.NumIndexLevs >= 1 &&
           h.NumIndexLevs <= CL_MAX_INDEX_LEVELS && h.TileWidth == h.TileHeight && h.TileHeight >= 1 &&
           h.TileHeight <= CL_MAX_TILE_SIDE && h.FirstIndexLoc >= 0;
}

bool TileFileName(char* out, size_t size, int gridId, char letter)
{
    char name[32];
    snprintf(name, sizeof name, "%i%c.bin", gridId, letter);
    return cl_CardPath(out, size, name, 1) != 0;
}

bool Overlaps(const MNMXCORL& a, const MNMXCORL& b)
{
    return a.xmn <= b.xmx && b.xmn <= a.xmx && a.ymn <= b.ymx && b.ymn <= a.ymx;
}

void SetDepthFilters()
{
    SameDepthFilter = int(SameDepthFilterBase * MetersPerPixel);
    DiffDepthFilter = int(DiffDepthFilterBase * MetersPerPixel);
}

// Floor division, so that points west or south of the grid stay outside it.
int FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return int(q);
}

// The cell rectangle of the level that overlaps the image bounds; false when empty.
bool ImageCellRange(int* c0, int* r0, int* c1, int* r1)
{
    if (nGridCol <= 0 || nGridRow <= 0 || GridWidth <= 0 || GridHeight <= 0)
        return false;
    int a = FloorDiv(int64_t(CVLImageBounds.xmn) - GridMinX, GridWidth);
    int b = FloorDiv(int64_t(CVLImageBounds.ymn) - GridMinY, GridHeight);
    int c = FloorDiv(int64_t(CVLImageBounds.xmx) - GridMinX, GridWidth);
    int d = FloorDiv(int64_t(CVLImageBounds.ymx) - GridMinY, GridHeight);
    if (a < 0)
        a = 0;
    if (b < 0)
        b = 0;
    if (c >= nGridCol)
        c = nGridCol - 1;
    if (d >= nGridRow)
        d = nGridRow - 1;
    if (a > c || b > d)
        return false;
    *c0 = a;
    *r0 = b;
    *c1 = c;
    *r1 = d;
    return true;
}

// The first cell of the image's cell rectangle at or after id, -1 when none.
int FirstImageCellFrom(int id)
{
    int c0, r0, c1, r1;
    if (id < 0 || !ImageCellRange(&c0, &r0, &c1, &r1))
        return -1;
    int row = id / nGridCol;
    int col = id % nGridCol;
    if (row < r0) {
        row = r0;
        col = c0;
    } else if (col < c0) {
        col = c0;
    } else if (col > c1) {
        ++row;
        col = c0;
    }
    if (row > r1)
        return -1;
    return row * nGridCol + col;
}

bool SeekRead(FILE* f, int32_t offset, void* buf, int length, int site)
{
    if (offset < 0 || db_fseek(f, offset, SEEK_SET) != 0)
        return false;
    return db_fread(buf, site, length, f) == length;
}

enum class Lookup { Found, Absent, End, Error };

// Descends the index for cell id. Found: *loc is the first record of the
// leaf run. Absent: *next holds the next cell that may have a tile (or -1).
Lookup FindCellRun(FILE* f, const GRIDFILEHEADER& h, int id, int32_t* loc, int* next)
{
    GRIDINDEXREC block[CL_MAX_INDEX_PER_REC + 1];
    const int entries = h.NumPerIndexRec + 1;
    int32_t at = h.FirstIndexLoc;
    *next = -1;
    for (int lev = 0; lev < h.NumIndexLevs; ++lev) {
        if (!SeekRead(f, at, block, entries * int(sizeof(GRIDINDEXREC)), kSiteIndex))
            return Lookup::End;
        if (id < block[0].GridCellID) {
            *next = block[0].GridCellID;
            return Lookup::Absent;
        }
        int j = 0;
        while (j + 1 < entries && block[j + 1].loc >= 0 && block[j + 1].GridCellID <= id)
            ++j;
        if (j + 1 < entries)
            *next = block[j + 1].GridCellID;
        if (block[j].loc < 0)
            return Lookup::End;
        at = block[j].loc;
    }
    *loc = at;
    return Lookup::Found;
}

// Scans the leaf run from loc for the record of cell id; the record's
// compressed bytes are returned in a heap block (*length bytes). Absent:
// *after is lowered to the smallest cell above id that the run holds, since a
// leaf keeps several cells and the next index entry starts after all of them.
Lookup ReadCellRecord(FILE* f, int32_t loc, int id, int side, unsigned char** data, int* length, int* after)
{
    const int maxLength = MaxCompressedTileBytes(side);
    // Each record moves on by at least its 8-byte head; the card cannot hold more.
    for (int guard = 0; guard < (1 << 24); ++guard) {
        IDLength head;
        if (!SeekRead(f, loc, &head, int(sizeof head), kSiteRecordHead))
            return Lookup::End;
        if (head.Length < 0)
            return Lookup::Absent;
        if (head.ID != id) {
            if (head.ID > id && (*after <= id || head.ID < *after))
                *after = head.ID;
            if (int64_t(loc) + 8 + head.Length > 0x7FFFFFFF)
                return Lookup::End;
            loc += 8 + head.Length;
            continue;
        }
        if (head.Length < 1 || head.Length > maxLength) {
            log_me("lake chart: tile %d record of %d bytes refused", id, head.Length);
            return Lookup::Error;
        }
        unsigned char* buf = static_cast<unsigned char*>(cl_malloc(unsigned(head.Length)));
        if (!buf)
            return Lookup::Error;
        if (db_fread(buf, kSiteRecord, head.Length, f) != head.Length) {
            cl_free(buf);
            return Lookup::Error;
        }
        *data = buf;
        *length = head.Length;
        return Lookup::Found;
    }
    return Lookup::End;
}

// Unpacks a record into a new tile record filled from the trailer and the cell.
ImageTile* MakeTile(const unsigned char* data, int length, int id, int level, char letter)
{
    const int side = FileHeader.TileHeight;
    const int capacity = UnpackedTileBytes(side);
    ImageTile* tile = static_cast<ImageTile*>(cl_malloc(unsigned(sizeof(ImageTile) + capacity + 8)));
    if (!tile)
        return nullptr;
    memset(tile, 0, sizeof *tile);
    unsigned char* bmp = reinterpret_cast<unsigned char*>(tile + 1);
    if (!DecompressTile(bmp, capacity, data, length)) {
        cl_free(tile);
        return nullptr;
    }
    tile->lTileWidth = FileHeader.TileWidth;
    tile->lTileHeight = FileHeader.TileHeight;
    memcpy(tile->palette, bmp + CL_BMP_HEADER_BYTES, CL_BMP_PALETTE_BYTES);
    tile->pPixels = bmp + CL_BMP_HEADER_BYTES + CL_BMP_PALETTE_BYTES;
    tile->lCellID = id;
    tile->lLevel = level;
    tile->cSubFile = letter;
    tile->lSrcX = 0;
    tile->lSrcY = 0;
    tile->lSrcW = side;
    tile->lSrcH = side;
    GetGridBounds(id, &tile->rcWorld);
    tile->rcWorld64 = {tile->rcWorld.xmn * 64, tile->rcWorld.ymn * 64, tile->rcWorld.xmx * 64,
                       tile->rcWorld.ymx * 64};
    tile->nPaletteSize = GetLeastUsedPaletteEntry(tile);
    CL_POINT nw, se;
    WorldPointToImagePoint(&nw, tile->rcWorld.xmn, tile->rcWorld.ymx);
    WorldPointToImagePoint(&se, tile->rcWorld.xmx, tile->rcWorld.ymn);
    tile->lImgX = nw.x;
    tile->lImgY = nw.y;
    tile->lImgW = se.x - nw.x;
    tile->lImgH = se.y - nw.y;
    return tile;
}

void AddTileToBuffer(ImageTile* tile)
{
    int slot = -1;
    for (int i = 0; i < CL_TILE_CACHE_SLOTS && slot < 0; ++i)
        if (!pSBKTileBuffer[i])
            slot = i;
    if (slot < 0) {
        slot = 0;
        for (int i = 1; i < CL_TILE_CACHE_SLOTS; ++i)
            if (pSBKTileBuffer[i]->lLastUse < pSBKTileBuffer[slot]->lLastUse)
                slot = i;
        cl_free(pSBKTileBuffer[slot]);
    }
    tile->lLastUse = lastUse++;
    pSBKTileBuffer[slot] = tile;
}

} // namespace

int MaxCompressedTileBytes(int side)
{
    const int rle = MaxRunLengthBytes(UnpackedTileBytes(side));
    return rle + rle / 16 + 64 + 3;
}

double AdjustToClosestScale(double s)
{
    if (g_clCard.NumGrids <= 0)
        return s;
    if (s >= g_clCard.GridDefs[0].dblMetersPerPixel)
        return s;
    int i = 1;
    while (i < g_clCard.NumGrids && g_clCard.GridDefs[i].dblMetersPerPixel > s)
        ++i;
    if (i >= g_clCard.NumGrids)
        return g_clCard.GridDefs[g_clCard.NumGrids - 1].dblMetersPerPixel;
    const double finer = g_clCard.GridDefs[i].dblMetersPerPixel;
    const double coarser = g_clCard.GridDefs[i - 1].dblMetersPerPixel;
    return (s - finer > coarser - s) ? coarser : finer;
}

int ChooseGridLevel(double metersPerPixel)
{
    if (g_clCard.NumGrids < 2)
        return 0;
    for (int i = 1; i < g_clCard.NumGrids; ++i)
        if (g_clCard.GridDefs[i].dblMetersPerPixel <= metersPerPixel)
            return i;
    return g_clCard.NumGrids - 1;
}

int SetCurrentGridLevel(int level)
{
    if (level < 0 || level >= g_clCard.NumGrids) {
        nGridCol = 0;
        nGridRow = 0;
        CurGridLevel = -1;
        return 0;
    }
    const GRIDDEF& g = g_clCard.GridDefs[level];
    CurGridLevel = level;
    GridMinX = g.bounds.xmn;
    GridMinY = g.bounds.ymn;
    GridMaxX = g.bounds.xmx;
    GridMaxY = g.bounds.ymx;
    GridWidth = g.lCellWidth;
    GridHeight = g.lCellHeight;
    nGridCol = g.lNumCols;
    nGridRow = g.lNumRows;
    if (GridWidth <= 0 || GridHeight <= 0 || nGridCol < 0 || nGridRow < 0)
        nGridCol = nGridRow = 0;
    SetDepthFilters();
    return 1;
}

int GetGridCellID(int x, int y)
{
    if (nGridCol <= 0 || GridWidth <= 0 || GridHeight <= 0)
        return -1;
    const int col = FloorDiv(int64_t(x) - GridMinX, GridWidth);
    const int row = FloorDiv(int64_t(y) - GridMinY, GridHeight);
    if (col < 0 || row < 0 || col >= nGridCol || row >= nGridRow)
        return -1;
    return row * nGridCol + col;
}

int GetGridBounds(int id, MNMXCORL* b)
{
    if (nGridCol <= 0 || id < 0)
        return 0;
    b->xmn = GridMinX + (id % nGridCol) * GridWidth;
    b->ymn = GridMinY + (id / nGridCol) * GridHeight;
    b->xmx = b->xmn + GridWidth;
    b->ymx = b->ymn + GridHeight;
    return 1;
}

// Pixels from the image centre, clamped: a far cell at a fine scale (a
// card's level may claim any scale) lies beyond an int.
static int PixelsFromCentre(double metres)
{
    constexpr double kLimit = 268435456.0;
    const double p = metres / MetersPerPixel;
    if (!(p > -kLimit))
        return -(int)kLimit;
    if (!(p < kLimit))
        return (int)kLimit;
    return int(p);
}

void WorldPointToImagePoint(CL_POINT* out, int x, int y)
{
    out->x = CVLImageCenter.x - PixelsFromCentre(CVLImageCenterWorld.x - double(x));
    out->y = CVLImageCenter.y + PixelsFromCentre(CVLImageCenterWorld.y - double(y));
}

void ResetSubFileState(void)
{
    CurSubFileLev = -1;
    nSubFiles = 0;
    CloseSBKImageFile();
    FreeSBKTileBuffer();
    CurGridLevel = -1;
    s_lastInitLevel = -1;
}

int ImageBoundsInFileBounds(int level, char* letter, const MNMXCORL* /*bounds*/)
{
    if (level != CurSubFileLev) {
        CurSubFileLev = level;
        nSubFiles = 0;
        char name[32];
        name[0] = 0;
        if (level == -2)
            snprintf(name, sizeof name, "ctextX.bin");
        else if (level >= 0 && level < g_clCard.NumGrids)
            snprintf(name, sizeof name, "%iX.bin", g_clCard.GridDefs[level].lGridId);
        if (name[0])
            nSubFiles = cl_ReadSubFileBounds(name, SubFileBounds, CL_MAX_SUBFILES);
    }
    if (nSubFiles == 0)
        return 0;
    const int k = *letter - 'A';
    if (k < 0 || k >= nSubFiles) {
        *letter = g_clCard.MaxSubFileID;
        return 0;
    }
    return Overlaps(SubFileBounds[k], CVLImageBounds) ? 1 : 0;
}

int GetSBKImageInit(int width, int height, int centerX, int centerY, double metersPerPixel, int level,
                    char letter, int depthColors, int contourLines, int highlightDepth, int highlightRange,
                    CL_POINT* iter)
{
    ImageWidth = width;
    ImageHeight = height;
    MetersPerPixel = metersPerPixel > 0 ? metersPerPixel : 1.0;
    CVLImageCenter = {width / 2, height / 2};
    CVLImageCenterWorld = {centerX, centerY};
    CVLImageCenterWorld_100 = {int(int64_t(centerX) * 100), int(int64_t(centerY) * 100)};
    MetersPerPixel_100000 = int(MetersPerPixel * 100000);
    ShowDepthColors = depthColors;
    ShowContourLines = contourLines;
    HighlightDepth = highlightDepth;
    HighlightDepthRange = highlightRange;
    if (level < 0)
        level = ChooseGridLevel(MetersPerPixel);
    // Level 0 is the overview; it is drawn only on a card that has nothing finer.
    if (level < 1 && g_clCard.NumGrids >= 2)
        level = 1;
    if (level >= g_clCard.NumGrids)
        level = g_clCard.NumGrids - 1;
    if (level != s_lastInitLevel)
        db_ClearNameTable();
    s_lastInitLevel = level;
    CloseSBKImageFile();
    if (!SetCurrentGridLevel(level))
        return 0;
    iter->x = CVLImageBounds.xmn - GridWidth;
    iter->y = CVLImageBounds.ymn;
    s_iterCell = -1;
    s_iterSteps = 0;
    char path[CL_PATH_LENGTH];
    currentSubFileID = letter;
    if (!TileFileName(path, sizeof path, g_clCard.GridDefs[level].lGridId, letter))
        return 0;
    FidIndex = db_fopen2(path);
    if (!FidIndex) {
        nGridCol = 0;
        return 0;
    }
    if (db_fseek(FidIndex, -int(sizeof FileHeader), SEEK_END) != 0 ||
        db_fread(&FileHeader, kSiteTrailer, int(sizeof FileHeader), FidIndex) != int(sizeof FileHeader)) {
        log_me("lake chart: tile file %s refused: no trailer", path);
        CloseSBKImageFile();
        return -1;
    }
    if (!TrailerValid(FileHeader)) {
        log_me("lake chart: tile file %s refused: trailer of %d x %d tiles, %d entries per index block (at most %d), "
               "%d index levels (at most %d), root at %d",
               path, FileHeader.TileWidth, FileHeader.TileHeight, FileHeader.NumPerIndexRec, CL_MAX_INDEX_PER_REC,
               FileHeader.NumIndexLevs, CL_MAX_INDEX_LEVELS, FileHeader.FirstIndexLoc);
        CloseSBKImageFile();
        return -1;
    }
    return 1;
}

void CloseSBKImageFile(void)
{
    if (FidIndex) {
        db_fclose(FidIndex);
        FidIndex = nullptr;
    }
}

ImageTile* GetSBKImageTile(CL_POINT* iter, int level, void* tracer, int* error)
{
    if (!FidIndex || nGridCol <= 0)
        return nullptr;
    const int64_t maxSteps = int64_t(nGridCol) * nGridRow + 1;
    int cell = FirstImageCellFrom(s_iterCell < 0 ? 0 : s_iterCell);
    while (cell >= 0) {
        // Every step moves to a later cell, and there are only so many.
        if (++s_iterSteps > maxSteps)
            return nullptr;
        MNMXCORL b = {};
        GetGridBounds(cell, &b);
        iter->x = b.xmn;
        iter->y = b.ymn;
        int32_t loc = 0;
        int next = -1;
        Lookup found = FindCellRun(FidIndex, FileHeader, cell, &loc, &next);
        unsigned char* data = nullptr;
        int length = 0;
        if (found == Lookup::Found)
            found = ReadCellRecord(FidIndex, loc, cell, FileHeader.TileHeight, &data, &length, &next);
        if (found == Lookup::End)
            return nullptr;
        if (found == Lookup::Error) {
            *error = 1;
            return nullptr;
        }
        if (found == Lookup::Absent) {
            // Jump ahead only: an index that points back is stepped through.
            cell = FirstImageCellFrom(next > cell ? next : cell + 1);
            continue;
        }
        s_iterCell = cell + 1;
        ImageTile* tile = MakeTile(data, length, cell, level, currentSubFileID);
        cl_free(data);
        if (!tile) {
            *error = 1;
            return nullptr;
        }
        tile->ptIter = *iter;
        ProcessRoveoCrossingPoints(static_cast<RoveoTrace*>(tracer), tile);
        return tile;
    }
    return nullptr;
}

ImageTile* GetSBKImageTileFromScaleAndID(int level, int id, void* /*tracer*/, int* status, int useCache)
{
    *status = 0;
    if (!SetCurrentGridLevel(level) || nGridCol <= 0) {
        *status = 2;
        return nullptr;
    }
    if (useCache) {
        for (ImageTile* t : pSBKTileBuffer) {
            if (t && t->lLevel == level && t->lCellID == id) {
                t->lLastUse = lastUse++;
                return t;
            }
        }
    }
    MNMXCORL cell;
    if (!GetGridBounds(id, &cell)) {
        *status = 1;
        return nullptr;
    }
    const MNMXCORL saved = CVLImageBounds;
    for (char letter = 'A'; letter <= g_clCard.MaxSubFileID && letter >= 'A'; ++letter) {
        CVLImageBounds = cell;
        char probe = letter;
        const int inFile = ImageBoundsInFileBounds(level, &probe, &cell);
        CVLImageBounds = saved;
        if (probe != letter)
            break;
        if (!inFile)
            continue;
        char path[CL_PATH_LENGTH];
        if (!TileFileName(path, sizeof path, g_clCard.GridDefs[level].lGridId, letter))
            break;
        FILE* f = db_fopen2(path);
        if (!f)
            continue;
        GRIDFILEHEADER h;
        int32_t loc = 0;
        int next = -1;
        unsigned char* data = nullptr;
        int length = 0;
        Lookup found = Lookup::End;
        if (db_fseek(f, -int(sizeof h), SEEK_END) == 0 && db_fread(&h, kSiteTrailer, int(sizeof h), f) == int(sizeof h) &&
            TrailerValid(h)) {
            found = FindCellRun(f, h, id, &loc, &next);
            if (found == Lookup::Found)
                found = ReadCellRecord(f, loc, id, h.TileHeight, &data, &length, &next);
        }
        db_fclose(f);
        if (found == Lookup::Error)
            *status = 1;
        if (found != Lookup::Found)
            continue;
        currentSubFileID = letter;
        const GRIDFILEHEADER keep = FileHeader;
        FileHeader = h;
        ImageTile* tile = MakeTile(data, length, id, level, letter);
        FileHeader = keep;
        cl_free(data);
        if (!tile) {
            *status = 1;
            continue;
        }
        *status = 0;
        if (useCache)
            AddTileToBuffer(tile);
        return tile;
    }
    *status = 1;
    return nullptr;
}

void FreeSBKTileBuffer(void)
{
    for (ImageTile*& t : pSBKTileBuffer) {
        if (t)
            cl_free(t);
        t = nullptr;
    }
}

namespace {

// Runs are short (a few bytes to 128). While a whole run of either kind fits
// with room to spare on both sides, it moves in 16-byte blocks with no check
// of its own; the spare bytes written past it are rewritten by the runs after.
constexpr int kBlock = 16, kRunMax = 128, kSlack = kRunMax + kBlock;

struct RunCursor {
    const unsigned char* p;
    unsigned char* q;
};

// One run; the caller has checked that kSlack bytes are left on both sides.
inline void BlockRun(RunCursor& c)
{
    const unsigned u = *c.p; // 1..127 literals; 0 and 128..255 a fill of 256 - u
    if (u - 1 < 127) {
        memcpy(c.q, c.p + 1, kBlock);
        if (u > kBlock) [[unlikely]]
            for (unsigned k = kBlock; k < u; k += kBlock)
                memcpy(c.q + k, c.p + 1 + k, kBlock);
        c.q += u;
        c.p += u + 1;
    } else {
        const unsigned n = (256 - u) & 255;
        unsigned char v[kBlock];
        memset(v, c.p[1], kBlock);
        memcpy(c.q, v, kBlock);
        if (n > kBlock) [[unlikely]]
            for (unsigned k = kBlock; k < n; k += kBlock)
                memcpy(c.q + k, v, kBlock);
        c.q += n;
        c.p += 2;
    }
}

// The exact run-by-run walk from byte i and output offset o to the end.
int ExactRuns(const unsigned char* in, int length, int i, unsigned char* out, int capacity, int o)
{
    while (i < length) {
        const int n = int(int8_t(in[i++]));
        if (n > 0) {
            if (i + n > length || o + n > capacity)
                return 0;
            memcpy(out + o, in + i, size_t(n));
            i += n;
            o += n;
        } else {
            if (i >= length)
                return 0;
            const unsigned char v = in[i++];
            if (o - n > capacity)
                return 0;
            memset(out + o, v, size_t(-n));
            o -= n;
        }
    }
    return o;
}

} // namespace

int DeCompressByteArray(const unsigned char* in, int length, unsigned char* out, int capacity, unsigned char* lane,
                        int laneSize)
{
    if (length < 4 * kSlack || capacity < 2 * kSlack)
        return ExactRuns(in, length, 0, out, capacity, 0);
    const unsigned char* const pEnd = in + (length - kSlack);
    unsigned char* const qEnd = out + (capacity - kSlack);
    RunCursor a{in, out};
    // Each run's start hangs on the count before it, and that load is what the
    // walk waits on. A second walk started blind in the middle of the stream
    // runs alongside, into the lane buffer; from the first run start the two
    // walks share, the second one's output is the stream's own and is moved in
    // behind the first. A tile's stream meets within a few runs of the middle;
    // one that never meets is walked on by the first walk alone.
    if (lane && laneSize >= 2 * kSlack) {
        const unsigned char* const middle = in + length / 2; // at least 2 * kRunMax before pEnd
        unsigned char* const laneEnd = lane + (laneSize - kSlack);
        RunCursor b{middle, lane};
        constexpr int kMarks = 64;
        RunCursor marks[kMarks]; // the second walk's first run starts
        int nMarks = 0;
        for (; nMarks < kMarks && a.p < middle && a.q <= qEnd && b.p <= pEnd && b.q <= laneEnd; ++nMarks) {
            marks[nMarks] = b;
            BlockRun(a);
            BlockRun(b);
        }
        // Two runs of each walk between checks.
        while (a.p < middle && a.q <= qEnd - kRunMax && b.p <= pEnd - kRunMax && b.q <= laneEnd - kRunMax) {
            BlockRun(a);
            BlockRun(b);
            BlockRun(a);
            BlockRun(b);
        }
        while (a.p < middle && a.q <= qEnd)
            BlockRun(a);
        int m = 0;
        while (a.p >= middle && a.p <= pEnd && a.q <= qEnd) {
            while (m < nMarks && marks[m].p < a.p)
                ++m;
            if (m == nMarks || marks[m].p == a.p)
                break;
            BlockRun(a);
        }
        if (m < nMarks && marks[m].p == a.p && a.q <= qEnd) {
            const ptrdiff_t n = b.q - marks[m].q;
            if (n > out + capacity - a.q)
                return 0; // the whole would not fit, as the exact walk would find
            memcpy(a.q, marks[m].q, size_t(n));
            a.q += n;
            a.p = b.p;
        }
    }
    while (a.p <= pEnd && a.q <= qEnd)
        BlockRun(a);
    return ExactRuns(in, length, int(a.p - in), out, capacity, int(a.q - out));
}

int DecompressTile(unsigned char* out, int capacity, const unsigned char* in, int length)
{
    if (!HaveLZOInit) {
        LZOerror = lzo_init();
        HaveLZOInit = LZOerror == LZO_E_OK;
        if (!HaveLZOInit)
            return 0;
    }
    const uint32_t start = GetClockTicks();
    const int streamSize = MaxRunLengthBytes(capacity);
    // One buffer for every tile (the tiles are unpacked on one thread): the
    // run-length stream, then the lane of the run walk's second half. It grows
    // to the largest tile side met and is kept.
    const int scratchSize = streamSize + capacity;
    static unsigned char* scratch = nullptr;
    static int scratchHeld = 0;
    if (scratchSize > scratchHeld) {
        unsigned char* grown = static_cast<unsigned char*>(realloc(scratch, size_t(scratchSize)));
        if (!grown)
            return 0;
        scratch = grown;
        scratchHeld = scratchSize;
    }
    lzo_uint got = lzo_uint(streamSize);
    LZOerror = lzo1x_decompress_safe(in, lzo_uint(length), scratch, &got, nullptr);
    int written = 0;
    if (LZOerror == LZO_E_OK && got > 0)
        written = DeCompressByteArray(scratch, int(got), out, capacity, scratch + streamSize, capacity);
    totdecomptime += GetClockTicks() - start;
    // A tile that unpacks short would leave pixels unset.
    return written == capacity ? 1 : 0;
}

int GetLeastUsedPaletteEntry(ImageTile* tile)
{
    uint32_t count[256] = {};
    const int n = tile->lTileWidth * tile->lTileHeight;
    for (int i = 0; i < n; ++i)
        ++count[tile->pPixels[i]];
    int highest = -1;
    for (int i = 255; i >= 0 && highest < 0; --i)
        if (count[i])
            highest = i;
    if (count[255] == 0 && highest >= 0 && highest < 254) {
        tile->nLeastUsed1 = highest + 1;
        tile->nLeastUsed2 = highest + 2;
        return highest + 3;
    }
    int least = 0;
    for (int i = 1; i < 256; ++i)
        if (count[i] < count[least])
            least = i;
    tile->nLeastUsed1 = least;
    count[least] = UINT32_MAX;
    least = 0;
    for (int i = 1; i < 256; ++i)
        if (count[i] < count[least])
            least = i;
    tile->nLeastUsed2 = least;
    return 256;
}

int GetTileElevAtPoint(int x, int y, const ImageTile* tile, unsigned char colour[4], char* text, int textSize)
{
    if (text && textSize > 0)
        text[0] = 0;
    if (x < 0 || y < 0 || x >= tile->lTileWidth || y >= tile->lTileHeight)
        return 0;
    const CL_RGBQUAD q = tile->palette[tile->pPixels[y * tile->lTileWidth + x]];
    memcpy(colour, &q, 4);
    const bool noData = q.rgbGreen == 255 && q.rgbRed == 255;
    if (q.rgbBlue < 254 || noData) {
        const bool highDef = q.rgbBlue == 0xFB && q.rgbGreen == 0x80 && q.rgbRed == 0 && q.rgbReserved == 0;
        const bool standard = memcmp(&q, &StandardResColor, 4) == 0;
        return (highDef || standard) ? 0 : 1;
    }
    const int sym = (q.rgbRed | q.rgbGreen << 8) - 0x8000;
    if (sym < minsym || sym > maxsym)
        return 0;
    int first = SymDep[sym - minsym][0] + DepthOffset;
    int second = SymDep[sym - minsym][1];
    const bool contour = second == 0;
    second += DepthOffset;
    if (first < 0)
        first = 0;
    if (second < 0)
        second = 0;
    const char* tag = !Dbug ? "" : (q.rgbBlue == 254 ? "(SR)" : "(VQ)");
    if (!text || textSize <= 0)
        return contour ? 2 : 1;
    if (contour) {
        snprintf(text, size_t(textSize), "%i feet %s", first, tag);
        return 2;
    }
    if (first == second)
        snprintf(text, size_t(textSize), "%i feet %s", first, tag);
    else
        snprintf(text, size_t(textSize), "%i to %i feet %s", first, second, tag);
    return 1;
}

void AllocateImageTileBuffer(int count)
{
    if (s_imageTileSlots || count <= 0)
        return;
    const int64_t bytes = int64_t(count) * CL_IMAGE_TILE_SLOT_BYTES;
    if (bytes > 0x7FFFFFFF || !cl_chkmalloc(unsigned(bytes))) {
        MAXBUFFEREDIMAGETILES = 0;
        return;
    }
    s_imageTileSlots = static_cast<unsigned char*>(cl_malloc(unsigned(bytes)));
    if (!s_imageTileSlots) {
        MAXBUFFEREDIMAGETILES = 0;
        return;
    }
    s_imageTileSlotCount = count;
}

void ClearImageTileBuffer(void)
{
    // Slots of 67,756 bytes are not all 8-byte aligned: write the field bytewise.
    const int invalid = -1;
    for (int i = 0; i < s_imageTileSlotCount; ++i)
        memcpy(s_imageTileSlots + int64_t(i) * CL_IMAGE_TILE_SLOT_BYTES + offsetof(ImageTile, lLevel), &invalid,
               sizeof invalid);
}

void FreeImageTileBuffer(void)
{
    if (s_imageTileSlots)
        cl_free(s_imageTileSlots);
    s_imageTileSlots = nullptr;
    s_imageTileSlotCount = 0;
}

int ImageTileBufferCount(void)
{
    return s_imageTileSlotCount;
}
