/*
 * Loads one terrain tile from its card file into a DamTile and its two trees. DamTile_DamTile
 * builds an empty tile, which DamTile_Destructor can take apart at any point. DamTile_LoadDamData
 * reads the packed 192-byte header at the tile offset and rejects counts the fixed arrays cannot
 * hold. It then sets the grid step and radii, the root triangle of each tree, the stage table, the
 * block offsets and any water levels from the auxiliary entries. Tree 0 takes corners A, B, D and
 * the first blocks0 blocks; tree 1 takes C, D, B and the blocks after those. Stage records and
 * their states are allocated, counted and freed together.
 */
#include "terrain/damtile.h"

#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "terrain/damblock.h"
#include "terrain/datasetmgr.h"

#include <cmath>
#include <cstring>

namespace {

// 65536 entries, one for each 16-bit normal index stored with a vertex; DamTile_InitNormalsTable
// fills it.
float sNormTable[65536][3];

#pragma pack(push, 1)
// Packed so that it matches the file bytes; one per root corner, with integer position and float
// height.
struct Corner {
    S32 x, y;
    float h;
};
// Read byte for byte from the file at the tile offset; pack(1) removes padding and the
// static_assert pins the size.
struct Header {
    U8 unused[40];
    double minHeight, maxHeight;
    Corner a, b, c, d;
    U16 gridSize;
    U8 levels;
    U8 normalIndexFlag;
    U16 normA, normB, normC, normD;
    U16 blocks0, blocks1;
    S32 blockData;
    U16 blockSize;
    U8 blockFlags;
    U8 stageCount;
    S32 stageTable;
    S32 auxData;
    U8 descriptors[DAM_DESCRIPTOR_BYTES];
};
#pragma pack(pop)
static_assert(sizeof(Header) == 192, "tile header as on the card");

// False for a negative position, a failed seek or a short read; the position is cast to long for
// fseek.
bool ReadAt(FILE* f, S64 at, void* out, size_t n)
{
    return at >= 0 && std::fseek(f, (long)at, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}

// Up rounding of the radii: truncated, plus one when a fraction remains.
S32 Up(double v)
{
    const double t = std::trunc(v);
    // Rounds toward positive infinity: Up(2.25) is 2 + 1 = 3, Up(3.0) stays 3, and Up(-1.5) gives
    // -1 because -1.5 is not above its truncation.
    return (S32)t + (v > t ? 1 : 0);
}

// Fills tree slot 1, the root: v[0] becomes the apex and v[1], v[2] the ends of the long side.
// rootBlock is the tree's first block in the tile's block numbering.
void SetRoot(DamTree* tree, int levels, int blocks, int rootBlock, const Corner* v[3], const U16 norm[3])
{
    tree->levels = levels;
    tree->blocks = blocks;
    tree->rootBlock = (S16)rootBlock;
    DamNode& n = tree->nodes[1];
    n.apex[0] = v[0]->x;
    n.apex[1] = v[0]->y;
    n.end0[0] = v[1]->x;
    n.end0[1] = v[1]->y;
    n.end1[0] = v[2]->x;
    n.end1[1] = v[2]->y;
    for (int i = 0; i < 3; ++i) {
        n.heights[i] = DatasetMgr_ToFixed(v[i]->h);
        n.normals[i] = norm[i];
        // Values stay zero unless DamTile_LoadCornerWaterLevel later sets them; slot 3 is the
        // midpoint's value.
        n.values[i] = 0;
    }
    n.values[3] = 0;
}

// Closes the file and passes the code through, so each error exit is a single return.
int Fail(FILE* f, int rc)
{
    std::fclose(f);
    return rc;
}

} // namespace

// Gives other units access to the table; DamNode_GetFaceNormal reads through this pointer.
float (*DamTile_sNormTable)[3] = sNormTable;
BOOLEAN DamTile_sNormalTableInited = FALSE;

void DamTile_InitNormalsTable(void)
{
    // Every tile constructor calls this, and the flag makes each call after the first return at
    // once.
    if (DamTile_sNormalTableInited)
        return;
    float c[512], s[512];
    for (int i = 0; i < 512; ++i) {
        const float a = (float)i * 0.012271847f;
        s[i] = std::sin(a);
        c[i] = std::cos(a);
    }
    // Entry a * 128 + p holds (cos a·sin p, sin a·sin p, cos p) for angle indices a in 0..511 and
    // p in 0..127. For example, a = 2 and p = 5 gives entry 261.
    for (int a = 0; a < 512; ++a)
        for (int p = 0; p < 128; ++p) {
            float* n = sNormTable[a * 128 + p];
            n[0] = c[a] * s[p];
            n[1] = s[a] * s[p];
            n[2] = c[p];
        }
    DamTile_sNormalTableInited = TRUE;
}

BOOLEAN DamTile_DamTile(DamTile* t, int index)
{
    DamTile_InitNormalsTable();
    // Zeroing every pointer first lets DamTile_Destructor run safely on a tile whose second tree
    // failed to allocate.
    std::memset(t, 0, sizeof *t);
    t->index = index;
    // 8 is one unit in damFixed.
    t->gridStep = 8;
    t->lastStage = -1;
    // -1 means the block has no cache slot.
    for (S16& m : t->blockMap)
        m = -1;
    for (int i = 0; i < 2; ++i) {
        t->trees[i] = (DamTree*)H_MEMORY_pvMallocNoWait(sizeof(DamTree));
        if (t->trees[i] == nullptr) {
            DamTile_Destructor(t);
            return FALSE;
        }
        DamTree_DamTree(t->trees[i], t, i);
    }
    return TRUE;
}

void DamTile_Destructor(DamTile* t)
{
    // Each pointer is set to null after it is freed, so these frees do nothing on a second call.
    for (DamTree*& tree : t->trees)
        if (tree != nullptr) {
            DamTree_Destructor(tree);
            H_MEMORY_vFree(tree);
            tree = nullptr;
        }
    DamTile_ReleaseStageInfo(t);
    if (t->blockOffsets != nullptr)
        H_MEMORY_vFree(t->blockOffsets);
    t->blockOffsets = nullptr;
    DamTile_DiscardAllBlocks(t);
    if (t->validityMap != nullptr)
        H_MEMORY_vFree(t->validityMap);
    t->validityMap = nullptr;
}

void DamTile_ReleaseStageInfo(DamTile* t)
{
    if (t->stages != nullptr)
        H_MEMORY_vFree(t->stages);
    if (t->stageStates != nullptr)
        H_MEMORY_vFree(t->stageStates);
    t->stages = nullptr;
    t->stageStates = nullptr;
    // A zero count keeps the loops over stageStates away from the freed arrays.
    t->stageCount = 0;
}

BOOLEAN DamTile_LoadCornerWaterLevel(DamTile* t, FILE* f, long position)
{
    S32 level[4];
    if (!ReadAt(f, position, level, sizeof level))
        return FALSE;
    // Same vertex order as SetRoot: tree 0 holds A, B, D and tree 1 holds C, D, B, so B and D get
    // both trees' values.
    const S32 v0[3] = {level[0], level[1], level[3]}; // A, B, D
    const S32 v1[3] = {level[2], level[3], level[1]}; // C, D, B
    for (int k = 0; k < 3; ++k) {
        // The shift halves each level and rounds down; a level of 7 is stored as 3.
        t->trees[0]->nodes[1].values[k] = v0[k] >> 1;
        t->trees[1]->nodes[1].values[k] = v1[k] >> 1;
    }
    return TRUE;
}

BOOLEAN DamTile_LoadAuxiliaryData(DamTile* t, FILE* f, long tileOffset, S32 auxOffset)
{
    const S64 at = (S64)tileOffset + auxOffset;
    U32 count;
    // Layout is a 4-byte count followed by 12-byte entries. Entry i starts at at + 4 + 12·i; entry
    // 2, for example, is 28 bytes in.
    if (!ReadAt(f, at, &count, 4) || count > 65536)
        return FALSE;
    for (U32 i = 0; i < count; ++i) {
        U32 entry[3];
        if (!ReadAt(f, at + 4 + (S64)i * 12, entry, sizeof entry))
            return FALSE;
        // Only type 1 is acted on, and entry[1] is its offset from the tile start; entries of any
        // other type are skipped.
        if (entry[0] == 1 && !DamTile_LoadCornerWaterLevel(t, f, (long)((S64)tileOffset + entry[1])))
            return FALSE;
    }
    return TRUE;
}

void DamTile_SetRadii(DamTile* t, int levelOffset)
{
    // Turns the fixed-point step into units: a gridStep of 80 gives r = 10.
    const float r = std::ldexp((float)t->gridStep, -3);
    double d = (double)(r * 0.70710677f);
    for (int i = 0; i < levelOffset; ++i)
        d *= 0.7071067932881648;
    // k is the deepest level's slot. Radii run from slot k up to slot 1, and slot 0 is never
    // written.
    const int k = levelOffset + t->levels;
    if (k < 1 || k > DAM_MAX_LEVELS)
        return;
    // With gridStep 8 and no level offset, d is about 0.707 and the deepest radius is Up(5.66) =
    // 6.
    t->radii[k] = Up(8 * d);
    for (int j = k - 1; j >= 1; --j) {
        d *= 1.4142135381698608;
        // Each shallower level scales d by the constant and adds 8·d to the radius below it, so
        // radii grow toward the root.
        t->radii[j] = Up(t->radii[j + 1] + 8 * d);
    }
}

int DamTile_LoadDamData(DamTile* t, const char* name, long tileOffset, int levelOffset, const TileInfoFix* fix)
{
    // After the file opens, every exit closes it, either through Fail or through the final fclose.
    FILE* f = U_FILE_pfOpenInPlaceWithin(name);
    if (f == nullptr)
        return -2;
    Header h;
    if (!ReadAt(f, tileOffset, &h, sizeof h))
        return Fail(f, -11);
    // Checks before anything is kept: the grid step divides by grid size - 1,
    // radii have 24 slots, offset tables and block maps 1024 entries.
    const int blocks = (int)h.blocks0 + h.blocks1;
    if (h.gridSize < 2 || h.levels > DAM_MAX_LEVELS || levelOffset < 0 || levelOffset + h.levels > DAM_MAX_LEVELS ||
        blocks > DAM_MAX_BLOCKS)
        return Fail(f, -11);

    t->gridSize = h.gridSize;
    t->west = fix->west;
    t->south = fix->south;
    t->east = fix->east;
    t->north = fix->north;
    // The width in whole units (>> 3 drops the fraction bits) is divided by the cell count before
    // conversion back. For example, a width of 8·1024 with gridSize 129 gives 1024 / 128 = 8
    // units. Using S64 keeps east - west from overflowing.
    const damFixed step = DatasetMgr_ToFixed((double)((((S64)t->east - t->west) >> 3) / (h.gridSize - 1)));
    t->minHeight = DatasetMgr_ToFixed(h.minHeight);
    t->maxHeight = DatasetMgr_ToFixed(h.maxHeight);
    // The radii depend only on levels and step here, so they are recomputed when either one
    // changes.
    if (t->levels != h.levels || t->gridStep != step) {
        t->gridStep = step;
        t->levels = h.levels;
        DamTile_SetRadii(t, levelOffset);
    }

    // Both triangles hold B and D, so the two roots share that side.
    const Corner* abd[3] = {&h.a, &h.b, &h.d};
    const Corner* cdb[3] = {&h.c, &h.d, &h.b};
    const U16 nAbd[3] = {h.normA, h.normB, h.normD};
    const U16 nCdb[3] = {h.normC, h.normD, h.normB};
    SetRoot(t->trees[0], h.levels, h.blocks0, 0, abd, nAbd);
    SetRoot(t->trees[1], h.levels, h.blocks1, h.blocks0, cdb, nCdb);

    // Normalised to 0 or 1; the node decoders read a 16-bit normal per record when it is set.
    t->normalIndexFlag = h.normalIndexFlag != 0 ? 1 : 0;
    t->blockSize = h.blockSize;
    t->blockFlags = h.blockFlags;
    t->blockCount = (U16)blocks;
    std::memcpy(t->descriptors, h.descriptors, sizeof t->descriptors);

    // The arrays are reallocated only when the count changes or when records are missing for a
    // nonzero count.
    if (h.stageCount != t->stageCount || (h.stageCount > 0 && t->stages == nullptr)) {
        DamTile_ReleaseStageInfo(t);
        if (h.stageCount > 0) {
            t->stages = (DamStageRecord*)H_MEMORY_pvMalloc((U32)(h.stageCount * sizeof(DamStageRecord)));
            t->stageStates = (int*)H_MEMORY_pvMalloc((U32)(h.stageCount * sizeof(int)));
        }
        t->stageCount = h.stageCount;
    }
    // Every stage starts unloaded after a load, including stages whose records were kept.
    for (int s = 0; s < t->stageCount; ++s)
        t->stageStates[s] = eDamStage_NotLoaded;
    // A zero stage-table offset means no records are read.
    if (h.stageTable != 0 && t->stageCount > 0 &&
        !ReadAt(f, (S64)tileOffset + h.stageTable, t->stages, t->stageCount * sizeof(DamStageRecord)))
        return Fail(f, -11);

    // Fixed blocks need only one data offset. Otherwise blocks + 1 offsets are read into a
    // 1024-entry table whose remaining entries stay zero.
    if (h.blockFlags & DAM_BLOCKS_FIXED) {
        if (!ReadAt(f, (S64)tileOffset + h.blockData, &t->blockDataOffset, 4))
            return Fail(f, -11);
    } else {
        if (t->blockOffsets == nullptr)
            t->blockOffsets = (S32*)H_MEMORY_pvMalloc((DAM_MAX_BLOCKS + 1) * sizeof(S32));
        std::memset(t->blockOffsets, 0, (DAM_MAX_BLOCKS + 1) * sizeof(S32));
        if (!ReadAt(f, (S64)tileOffset + h.blockData, t->blockOffsets, (size_t)(blocks + 1) * sizeof(S32)))
            return Fail(f, -11);
    }

    // A zero offset means the tile has no auxiliary entries.
    if (h.auxData != 0 && !DamTile_LoadAuxiliaryData(t, f, tileOffset, h.auxData))
        return Fail(f, -11);
    std::fclose(f);
    return 0;
}

int DamTile_ReleaseStage(DamTile* t, int stage)
{
    // Returns 0 when the stage is out of range or not loaded.
    if (stage < 0 || stage >= t->stageCount || t->stageStates[stage] != eDamStage_Loaded)
        return 0;
    int released = 0;
    // Walks from the top stage down to the requested one and stops at the first busy stage. For
    // example, with states Loaded, Loaded, Busy, Loaded, a call to release stage 1 frees stage 3,
    // stops at stage 2, leaves stage 1 loaded and returns 1.
    for (int s = t->stageCount - 1; s >= stage; --s) {
        if (t->stageStates[s] == eDamStage_Busy)
            break;
        if (t->stageStates[s] != eDamStage_Loaded)
            continue;
        DamTree_ReleaseStage(t->trees[0], s);
        DamTree_ReleaseStage(t->trees[1], s);
        t->stageStates[s] = eDamStage_NotLoaded;
        released = 1;
    }
    return released;
}
