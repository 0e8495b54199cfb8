/*
 * Manages one open terrain dataset. Open reads a header, a tile table, a tile-location table and
 * an optional supertile grid from one file, checks their rectangles and index ranges, and keeps
 * the file's folder for tile data. Lookups by point or rectangle scan the tile records: all of
 * them, or, when supertiles exist, only the runs of tiles that belong to matching supertiles.
 * LoadTile builds a DamTile either from the tile's own file or from an offset inside its supertile
 * file, and stores it in a slot indexed by tile number; the stage calls then act on that tile. A
 * tile with a busy stage cannot be released, so such tiles can outlast Close and a later Open.
 */
#include "terrain/datasetmgr.h"

#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "terrain/damblock.h"
#include "terrain/damtexture.h"
#include "terrain/lstring.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

DatasetMgr gDatasetMgr;
char gDatasetFileName[DDS_PATH_SIZE];

namespace {

// The first three bytes must match exactly, and all eight must compare at or above the reference
// string in byte order, so later strings with the same prefix are accepted.
bool MagicOk(const char magic[8]) { return std::memcmp(magic, "DNV", 3) == 0 && std::strncmp(magic, "DNV200a0", 8) >= 0; }

// A negative position is refused before seeking, and a short read counts as a failure.
bool ReadAt(FILE* f, long at, void* out, size_t n)
{
    return at >= 0 && std::fseek(f, at, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Rejects non-finite or inverted rectangles; a zero-width or zero-height rectangle is accepted.
bool RectOk(double w, double s, double e, double n)
{
    return std::isfinite(w) && std::isfinite(s) && std::isfinite(e) && std::isfinite(n) && w <= e && s <= n;
}

// Edges count as inside, so a point on a border shared by two tiles matches whichever tile is
// scanned first.
bool Contains(double w, double s, double e, double n, double x, double y)
{
    return x >= w && x <= e && y >= s && y <= n;
}

// Uses strict comparisons, so rectangles that only touch along an edge do not overlap.
bool Overlaps(double w, double s, double e, double n, const DdsBounds& r)
{
    return std::fmax(w, r.west) < std::fmin(e, r.east) && std::fmax(s, r.south) < std::fmin(n, r.north);
}

// A stem from the card names a file inside the data folder only.
bool StemOk(const char* stem) { return std::strpbrk(stem, "/\\") == nullptr && std::strstr(stem, "..") == nullptr; }

// The first tile is the sum of two fields, taken in 64 bits so TablesOk can compare it with the
// tile count without wrapping.
bool FirstTile(const DdsSupertileRecord& st, S64* first)
{
    *first = (S64)st.firstTileA + (S64)st.firstTileB;
    return true;
}

DamTile* Loaded(const DatasetMgr* m, int tile)
{
    return tile >= 0 && tile < DDS_TILE_SLOTS ? m->loaded[tile] : nullptr;
}

// ReleaseTile skips busy tiles, and they stay in their slots.
void ReleaseAll(DatasetMgr* m)
{
    for (int t = 0; t < DDS_TILE_SLOTS; ++t)
        if (m->loaded[t] != nullptr)
            DatasetMgr_ReleaseTile(m, t);
}

// Only clears the open flag and the global name; loaded tiles are left alone.
void Close(DatasetMgr* m)
{
    gDatasetFileName[0] = 0;
    m->open = 0;
}

bool TablesOk(const DatasetMgr* m)
{
    const DdsHeader& h = m->header;
    if (!RectOk(h.bounds.west, h.bounds.south, h.bounds.east, h.bounds.north))
        return false;
    for (int i = 0; i < m->tileCount; ++i) {
        const DdsTileRecord& t = m->tiles[i];
        if (!RectOk(t.west, t.south, t.east, t.north))
            return false;
        // Location indices are checked only when supertiles exist, because only then are they
        // read.
        if (m->supertileCount > 0 && m->locations[i].supertile >= m->supertileCount)
            return false;
    }
    for (int i = 0; i < m->supertileCount; ++i) {
        const DdsSupertileRecord& st = m->supertiles[i];
        S64 first;
        FirstTile(st, &first);
        // Each supertile's run must fit in the tile table; 8 tiles starting at tile 95 need at
        // least 103 tiles.
        if (!RectOk(st.west, st.south, st.east, st.north) || st.firstTileB < 0 ||
            first + st.tileCount > m->tileCount)
            return false;
    }
    return true;
}

} // namespace

// Gives v in eighths, rounded: v is scaled by 16 as a float, cut toward zero, then has 1 added
// before halving. For example, 1.3 becomes 20.8, then 20, then 21 >> 1 = 10. NaN becomes 0, and
// values beyond S32 saturate before halving, so the result stays within about ±2^30.
damFixed DatasetMgr_ToFixed(double v)
{
    const float f = std::ldexp((float)v, 4);
    S64 t;
    if (std::isnan(f))
        t = 0;
    else if (f >= 2147483647.0f)
        t = INT32_MAX;
    else if (f <= -2147483648.0f)
        t = INT32_MIN;
    else
        t = (S64)f; // toward zero
    return (damFixed)((t + 1) >> 1);
}

// The loaded slots are cleared here; after that, only Open clears them, and only when no tile is
// left from the previous dataset.
void DatasetMgr_DatasetMgr(DatasetMgr* m)
{
    m->open = 0;
    m->tileCount = 0;
    m->loadedCount = 0;
    m->supertileCount = 0;
    m->dataPath[0] = 0;
    std::memset(m->loaded, 0, sizeof m->loaded);
    DatasetMgr_InitDatasetInfo(m);
}

void DatasetMgr_Destructor(DatasetMgr* m) { DatasetMgr_CloseDataset(m); }

void DatasetMgr_InitDatasetInfo(DatasetMgr* m)
{
    std::memset(&m->header, 0, sizeof m->header);
    std::memset(m->supertileFix, 0, sizeof m->supertileFix);
}

// Reads only the header and does not change the manager; the output is the first sizeof(DdsBounds)
// bytes of the header.
int DatasetMgr_ReadDatasetBounds(DatasetMgr*, const char* path, DdsBounds* out)
{
    FILE* f = U_FILE_pfOpenInPlaceWithin(path);
    if (f == nullptr)
        return 0;
    DdsHeader h;
    const bool ok = ReadAt(f, 0, &h, sizeof h) && MagicOk(h.magic);
    std::fclose(f);
    if (!ok)
        return 0;
    std::memcpy(out, &h, sizeof *out);
    return 1;
}

int DatasetMgr_OpenDataset(DatasetMgr* m, const char* path)
{
    if (m->open)
        DatasetMgr_CloseDataset(m);
    // Runs even when nothing was open, so the flag and global name are reset before any failure
    // return.
    Close(m);
    // Busy tiles of the previous dataset stay loaded: keep their slots.
    const bool busyLeft = m->loadedCount > 0;
    DatasetMgr_InitDatasetInfo(m);
    m->tileCount = 0;
    m->supertileCount = 0;
    // A path too long to keep as the global name is refused before opening.
    if (std::strlen(path) >= DDS_PATH_SIZE)
        return 0;
    FILE* f = U_FILE_pfOpenInPlaceWithin(path);
    if (f == nullptr)
        return 0;

    LString full, folder;
    LString_LString2(&full, path);
    LString_LString(&folder);
    // Only the folder part is kept; GetTileFileInfo puts it in front of each tile's stem.
    LString_SplitFilePath(&full, &folder, nullptr);
    std::snprintf(m->dataPath, sizeof m->dataPath, "%s", LString_StrPtr(&folder));
    LString_Destructor(&folder);
    LString_Destructor(&full);

    DdsHeader& h = m->header;
    bool ok = ReadAt(f, 0, &h, sizeof h) && MagicOk(h.magic) && h.tileCount >= 0 && h.tileCount <= DDS_MAX_TILES;
    // The supertile count is columns times rows, multiplied in 64 bits so a large product is
    // compared with the limit without wrapping.
    const S64 grid = ok ? (S64)h.supertileColumns * (S64)h.supertileRows : 0;
    ok = ok && grid <= DDS_MAX_SUPERTILES;
    const int supertiles = ok ? (int)grid : 0;
    if (ok) {
        m->tileCount = h.tileCount;
        // When tiles survived, their slots are kept so those tiles can still be reached and
        // released.
        if (!busyLeft)
            std::memset(m->loaded, 0, sizeof m->loaded);
        // Cached fixed-point values belong to the old tables; LoadTile recomputes them on demand.
        std::memset(m->tileFix, 0, sizeof m->tileFix);
        const size_t n = (size_t)m->tileCount;
        ok = ReadAt(f, h.tileTableOffset, m->tiles, n * sizeof(DdsTileRecord)) &&
             ReadAt(f, h.locationTableOffset, m->locations, n * sizeof(DdsTileLocation));
        m->supertileCount = supertiles;
        ok = ok && (supertiles == 0 ||
                    ReadAt(f, h.supertileTableOffset, m->supertiles, (size_t)supertiles * sizeof(DdsSupertileRecord)));
        ok = ok && TablesOk(m);
    }
    std::fclose(f);
    // Any failure resets both counts, so lookups see an empty dataset and open stays 0.
    if (!ok) {
        m->tileCount = 0;
        m->supertileCount = 0;
        return 0;
    }
    m->open = 1;
    std::snprintf(gDatasetFileName, sizeof gDatasetFileName, "%s", path);
    return 1;
}

void DatasetMgr_CloseDataset(DatasetMgr* m)
{
    if (!m->open)
        return;
    ReleaseAll(m);
    Close(m);
}

// Builds the path of the file that holds a tile's data and the byte offset of the tile's data in
// it; output is empty and 0 on failure.
int DatasetMgr_GetTileFileInfo(DatasetMgr* m, int tile, char* name, int* offset)
{
    name[0] = 0;
    *offset = 0;
    if (tile < 0 || tile >= m->tileCount)
        return 0;
    char stem[17];
    const char* ext;
    if (m->supertileCount == 0) {
        const char* field = m->tiles[tile].name;
        // The fixed-size name field must contain its terminator; a full field without one is
        // refused.
        if (std::memchr(field, 0, sizeof m->tiles[tile].name) == nullptr)
            return 0;
        std::snprintf(stem, sizeof stem, "%s", field);
        ext = "dam";
    } else {
        const DdsTileLocation& loc = m->locations[tile];
        // Supertile names are taken as exactly 8 bytes and terminated here.
        std::memcpy(stem, m->supertiles[loc.supertile].name, 8);
        stem[8] = 0;
        ext = "tdm";
        *offset = loc.offset;
    }
    if (!StemOk(stem))
        return 0;
    // Output that would not fit the path buffer is refused and the name is cleared, so callers
    // never get a truncated path.
    const int n = std::snprintf(name, DDS_PATH_SIZE, "%s%s.%s", m->dataPath, stem, ext);
    if (n < 0 || n >= DDS_PATH_SIZE) {
        name[0] = 0;
        return 0;
    }
    return 1;
}

int DatasetMgr_GetTileSuperTileId(DatasetMgr* m, int tile)
{
    return m->supertileCount == 0 ? -1 : (int)m->locations[tile].supertile;
}

int DatasetMgr_FindTileByPos(DatasetMgr* m, const double pos[2])
{
    const DdsBounds& b = m->header.bounds;
    // The dataset bounds are tested with the header origin added to pos, but tile and supertile
    // rectangles are tested with pos as given.
    if (!Contains(b.west, b.south, b.east, b.north, pos[0] + m->header.originX, pos[1] + m->header.originY))
        return -1;
    auto scan = [&](int first, int count) {
        for (int i = first; i < first + count; ++i) {
            const DdsTileRecord& t = m->tiles[i];
            if (Contains(t.west, t.south, t.east, t.north, pos[0], pos[1]))
                return i;
        }
        return -1;
    };
    // Without supertiles every tile is scanned. Otherwise only the runs of supertiles that contain
    // the point are scanned, in table order, and the first hit wins.
    if (m->supertileCount == 0)
        return scan(0, m->tileCount);
    for (int s = 0; s < m->supertileCount; ++s) {
        const DdsSupertileRecord& st = m->supertiles[s];
        if (st.tileCount == 0 || !Contains(st.west, st.south, st.east, st.north, pos[0], pos[1]))
            continue;
        S64 first;
        FirstTile(st, &first);
        const int hit = scan((int)first, st.tileCount);
        if (hit >= 0)
            return hit;
    }
    return -1;
}

int DatasetMgr_GetTilesInRect(DatasetMgr* m, const DdsBounds* rect, int mode, int* out, int max)
{
    DdsBounds r = *rect;
    // Mode 0 shifts the rectangle by the header origin into tile coordinates, mode 1 uses it as
    // given, and any other mode returns -1; the result is the number of indices written.
    if (mode == 0) {
        // The origin is rounded through float before the shift.
        const double ox = (float)m->header.originX, oy = (float)m->header.originY;
        r.west -= ox;
        r.east -= ox;
        r.south -= oy;
        r.north -= oy;
    } else if (mode != 1) {
        return -1;
    }
    int n = 0;
    auto scan = [&](int first, int count) {
        // Once max indices are stored, further matches are not recorded.
        for (int i = first; i < first + count && n < max; ++i) {
            const DdsTileRecord& t = m->tiles[i];
            if (Overlaps(t.west, t.south, t.east, t.north, r))
                out[n++] = i;
        }
    };
    if (m->supertileCount == 0) {
        scan(0, m->tileCount);
        return n;
    }
    for (int s = 0; s < m->supertileCount && n < max; ++s) {
        const DdsSupertileRecord& st = m->supertiles[s];
        if (st.tileCount == 0 || !Overlaps(st.west, st.south, st.east, st.north, r))
            continue;
        S64 first;
        FirstTile(st, &first);
        scan((int)first, st.tileCount);
    }
    return n;
}

// Caches the tile's bounds and heights in eighths and marks them valid, so LoadTile converts them
// once per Open.
void DatasetMgr_InitTileInfoFix(DatasetMgr* m, int tile)
{
    const DdsTileRecord& t = m->tiles[tile];
    TileInfoFix& f = m->tileFix[tile];
    f.west = DatasetMgr_ToFixed(t.west);
    f.south = DatasetMgr_ToFixed(t.south);
    f.east = DatasetMgr_ToFixed(t.east);
    f.north = DatasetMgr_ToFixed(t.north);
    f.minHeight = DatasetMgr_ToFixed(t.minHeight);
    f.maxHeight = DatasetMgr_ToFixed(t.maxHeight);
    f.valid = 1;
}

void DatasetMgr_InitSupertileInfoFix(DatasetMgr* m, int supertile)
{
    const DdsSupertileRecord& s = m->supertiles[supertile];
    SupertileInfoFix& f = m->supertileFix[supertile];
    f.west = DatasetMgr_ToFixed(s.west);
    f.south = DatasetMgr_ToFixed(s.south);
    f.east = DatasetMgr_ToFixed(s.east);
    f.north = DatasetMgr_ToFixed(s.north);
    f.minHeight = DatasetMgr_ToFixed(s.minHeight);
    f.maxHeight = DatasetMgr_ToFixed(s.maxHeight);
    f.valid = 1;
}

// Returns 1 when the tile is in memory afterward, including when it already was. Returns 0 for a
// closed dataset, a bad index or path, no memory, or a failed load, and then nothing stays
// allocated.
int DatasetMgr_LoadTile(DatasetMgr* m, int tile)
{
    if (!m->open || tile < 0 || tile >= m->tileCount)
        return 0;
    if (m->loaded[tile] != nullptr)
        return 1;
    char name[DDS_PATH_SIZE];
    int offset;
    if (!DatasetMgr_GetTileFileInfo(m, tile, name, &offset))
        return 0;
    DamTile* t = (DamTile*)H_MEMORY_pvMallocNoWait(sizeof(DamTile));
    if (t == nullptr)
        return 0;
    if (!DamTile_DamTile(t, tile)) {
        H_MEMORY_vFree(t);
        return 0;
    }
    // The level offset is the grid step divided by the dataset resolution, rounded: a step of 4 at
    // resolution 1 gives 4. A non-finite ratio, or one of magnitude 64 or more, gives 64.
    const double ratio = m->tiles[tile].gridStep / m->header.resolution;
    const int levelOffset = std::isfinite(ratio) && std::fabs(ratio) < 64 ? (int)std::round(ratio) : 64;
    if (!m->tileFix[tile].valid)
        DatasetMgr_InitTileInfoFix(m, tile);
    // A nonzero result from the loader means failure, and the half-built tile is destroyed and
    // freed.
    if (DamTile_LoadDamData(t, name, offset, levelOffset, &m->tileFix[tile]) != 0) {
        DamTile_Destructor(t);
        H_MEMORY_vFree(t);
        return 0;
    }
    m->loaded[tile] = t;
    ++m->loadedCount;
    return 1;
}

// Returns 1 when the slot is empty afterward, including a slot that was already empty or out of
// range. Returns 0 while any stage is busy, leaving the tile loaded.
int DatasetMgr_ReleaseTile(DatasetMgr* m, int tile)
{
    DamTile* t = Loaded(m, tile);
    if (t == nullptr)
        return 1;
    for (int s = 0; s < t->stageCount; ++s)
        if (t->stageStates[s] == eDamStage_Busy)
            return 0;
    DamTile_Destructor(t);
    H_MEMORY_vFree(t);
    m->loaded[tile] = nullptr;
    --m->loadedCount;
    return 1;
}

void DatasetMgr_ReleaseAllTileInfo(DatasetMgr* m) { ReleaseAll(m); }

// Returns the last index of the leading run of loaded stages: loaded, loaded, not loaded, loaded
// gives 1. Returns -1 when stage 0 is not loaded or the tile is not in memory.
int DatasetMgr_GetTileLoadedStages(DatasetMgr* m, int tile)
{
    const DamTile* t = Loaded(m, tile);
    if (t == nullptr)
        return -1;
    int i = -1;
    while (i + 1 < t->stageCount && t->stageStates[i + 1] == eDamStage_Loaded)
        ++i;
    return i;
}

int DatasetMgr_LoadTileStage(DatasetMgr* m, int tile, int stage)
{
    DamTile* t = Loaded(m, tile);
    if (t == nullptr || stage < 0 || stage >= t->stageCount)
        return 0;
    if (t->stageStates[stage] == eDamStage_Loaded)
        return 1;
    // Busy while its blocks load, loaded once they all did.
    t->stageStates[stage] = eDamStage_Busy;
    // While this runs, the busy state stops ReleaseTile from freeing the tile; a failed load
    // leaves the stage not loaded so it can be tried again.
    const int rc = DoLoadStage(tile, stage);
    t->stageStates[stage] = rc == 0 ? eDamStage_Loaded : eDamStage_NotLoaded;
    return rc == 0 ? 1 : 0;
}

int DatasetMgr_ReleaseTileStage(DatasetMgr* m, int tile, int stage)
{
    DamTile* t = Loaded(m, tile);
    return t != nullptr ? DamTile_ReleaseStage(t, stage) : 0;
}

int DatasetMgr_GetTileLastUsedStage(DatasetMgr* m, int tile)
{
    const DamTile* t = Loaded(m, tile);
    return t != nullptr ? t->lastStage : -1;
}

int DatasetMgr_GetTileLoadedSize(DatasetMgr* m, int tile)
{
    const DamTile* t = Loaded(m, tile);
    if (t == nullptr)
        return 0;
    S64 size = 0;
    // Adds both trees' sizes for loaded stages only, up to the trees' stage capacity; the total is
    // clamped to INT32_MAX.
    for (int s = 0; s < t->stageCount && s < DAM_TREE_STAGES; ++s)
        if (t->stageStates[s] == eDamStage_Loaded)
            size += (S64)t->trees[0]->stageSize[s] + t->trees[1]->stageSize[s];
    return size > INT32_MAX ? INT32_MAX : (int)size;
}

int DatasetMgr_GetHMapMinMax(DatasetMgr* m, int tile, float* min, float* max)
{
    const DamTile* t = Loaded(m, tile);
    return t != nullptr ? DamTile_GetHMapMinMax(t, min, max) : 0;
}

int DatasetMgr_GetTileLoadedBlocks(DatasetMgr* m, int tile)
{
    const DamTile* t = Loaded(m, tile);
    return t != nullptr ? t->cachedBlocks : 0;
}

int DatasetMgr_GetTileBlocks(DatasetMgr* m, int tile)
{
    const DamTile* t = Loaded(m, tile);
    return t != nullptr ? t->blockCount : 0;
}

void DatasetMgr_DiscardAllTileBlocks(DatasetMgr* m, int tile)
{
    if (DamTile* t = Loaded(m, tile))
        DamTile_DiscardAllBlocks(t);
}
