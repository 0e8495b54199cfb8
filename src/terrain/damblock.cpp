/*
 * Keeps a fixed pool of block slots for terrain tiles. InitBlockCache divides one memory area into
 * count slots of blockSize bytes, with descriptors and a free stack in static arrays.
 * DamTile_GetBlock pops a slot, links it at the head of a recency list between the head and tail
 * sentinels, and records its slot number in the tile's blockMap. DamTile_LoadBlock and
 * DamTile_ReadBlock then fill the slot from the tile's file. DamTile_TouchBlock moves a used slot
 * to the head and DamTile_MarkRound puts a marker there. DamTile_ReleaseUnusedBlocks then discards
 * slots from the tail back to that marker, and each discard pushes its slot back on the stack.
 */
#include "terrain/damblock.h"

#include "kernel/h_memory.h"
#include "platform/u_file.h"
#include "terrain/datasetmgr.h"
#include "terrain/zipper.h"

#include <cstring>

DamBlockCache gBlockCache;
// Returned when every slot is taken. Its Unusable state makes the loads return -19, and
// DamTile_DiscardBlock ignores it.
DamBlockDesc gNullBlock = {-1, nullptr, nullptr, nullptr, nullptr, -1, eDamBlock_Unusable};
DamLoadBlockFn DamTile_sLoadBlockCallback = DoLoadBlock;
U8* gLoadBuffer = nullptr;
S32 gLoadBufferSize = 0;
BOOLEAN gOwnsLoadBuffer = FALSE;

namespace {

// Compressed bytes are read here before being decoded into the slot; every compressed read uses
// this one buffer.
U8 sBlockTmp[DAM_BLOCK_TMP_SIZE];

// Static: 32,766 descriptors are more than the largest pool block holds.
DamBlockDesc sDesc[DAM_MAX_CACHE_BLOCKS];
// The slot numbers at positions taken and above are free. Taking a slot reads freeStack[taken++],
// and a discard writes at --taken.
S32 sFreeStack[DAM_MAX_CACHE_BLOCKS];

// Requests above the largest pool end the unit: refuse them first.
void* Allocate(U64 size)
{
    // A zero size is refused as well as one too large.
    if (size == 0 || size > H_MEMORY_u32LargestBlock())
        return nullptr;
    return H_MEMORY_pvMallocNoWait((U32)size);
}

void Unlink(DamBlockDesc* d)
{
    // Both neighbours must exist. The pointers are cleared afterwards so that Linked reports the
    // descriptor as off the list.
    d->prev->next = d->next;
    d->next->prev = d->prev;
    d->prev = d->next = nullptr;
}

void InsertAtHead(DamBlockDesc* d)
{
    DamBlockDesc* h = &gBlockCache.head;
    d->prev = h;
    d->next = h->next;
    h->next->prev = d;
    h->next = d;
}

bool Linked(const DamBlockDesc* d) { return d->prev != nullptr && d->next != nullptr; }

// Afterwards the list holds only the head and tail sentinels, both numbered -1. The marker is
// unlinked, so ReleaseUnusedBlocks does nothing until DamTile_MarkRound. Setting taken to 0 makes
// every slot free again.
void ResetList()
{
    gBlockCache.head = DamBlockDesc{};
    gBlockCache.tail = DamBlockDesc{};
    gBlockCache.marker = DamBlockDesc{};
    gBlockCache.head.number = gBlockCache.tail.number = gBlockCache.marker.number = -1;
    gBlockCache.head.next = &gBlockCache.tail;
    gBlockCache.tail.prev = &gBlockCache.head;
    gBlockCache.listCount = 0;
    gBlockCache.taken = 0;
}

DamBlockDesc* Mapped(DamTile* tile, int block)
{
    const S16 slot = tile->blockMap[block];
    // Negative entries mean unmapped. Slot numbers at or past the current capacity are also
    // treated as unmapped.
    if (slot < 0 || slot >= gBlockCache.capacity)
        return nullptr;
    return &gBlockCache.desc[slot];
}

// A failed read returns the slot so that the next load reads again.
int Fail(DamBlockDesc* d, int rc)
{
    // Discarding unmaps the block and frees the slot, so the next load of that block starts a
    // fresh read.
    DamTile_DiscardBlock(d);
    return rc;
}

} // namespace

int InitBlockCache(int count, int blockSize, void* memory)
{
    // The previous pool is released first. Memory given by the caller is used in place and never
    // freed here. Otherwise the pool allocates count*blockSize, worked out in 64 bits. The result
    // is the pool size in bytes, or 0: 100 slots of 4096 return 409600.
    ReleaseBlockCache();
    // Block map entries are int16 slot numbers.
    if (count <= 0 || count > DAM_MAX_CACHE_BLOCKS || blockSize <= 0)
        return 0;
    U8* mem = (U8*)memory;
    bool owns = false;
    if (mem == nullptr) {
        mem = (U8*)Allocate((U64)count * (U64)blockSize);
        if (mem == nullptr)
            return 0;
        owns = true;
    }
    DamBlockDesc* desc = sDesc;
    S32* stack = sFreeStack;
    std::memset(desc, 0, (size_t)count * sizeof(DamBlockDesc));
    for (int i = 0; i < count; ++i) {
        desc[i].number = i;
        desc[i].data = mem + (size_t)i * (size_t)blockSize;
        desc[i].block = -1;
        desc[i].state = eDamBlock_Free;
        stack[i] = i;
    }
    gBlockCache.memory = mem;
    gBlockCache.ownsMemory = owns ? TRUE : FALSE;
    gBlockCache.desc = desc;
    gBlockCache.freeStack = stack;
    gBlockCache.capacity = count;
    gBlockCache.blockSize = blockSize;
    ResetList();
    return count * blockSize;
}

void ReleaseBlockCache(void)
{
    // Only memory this module allocated is freed. With capacity back at 0, Mapped finds no block
    // and DamTile_GetBlock returns gNullBlock.
    if (gBlockCache.ownsMemory && gBlockCache.memory != nullptr)
        H_MEMORY_vFree(gBlockCache.memory);
    gBlockCache = DamBlockCache{};
    ResetList();
}

DamBlockDesc* DamTile_GetBlock(DamTile* tile, int block)
{
    // A block already mapped keeps its slot, whatever state that slot is in.
    if (DamBlockDesc* d = Mapped(tile, block))
        return d;
    if (gBlockCache.taken >= gBlockCache.capacity)
        return &gNullBlock;
    // A new slot starts Free, at the head of the list, and is counted in both listCount and the
    // tile's cachedBlocks.
    DamBlockDesc* d = &gBlockCache.desc[gBlockCache.freeStack[gBlockCache.taken++]];
    d->state = eDamBlock_Free;
    InsertAtHead(d);
    ++gBlockCache.listCount;
    tile->blockMap[block] = (S16)d->number;
    d->owner = tile;
    d->block = (S16)block;
    ++tile->cachedBlocks;
    return d;
}

int DamTile_LoadBlock(DamTile* tile, int block)
{
    // -14 means the block number is out of range, and -19 means the pool is full. A slot that is
    // Loading or Loaded returns 0 without reading.
    if (block < 0 || block >= tile->blockCount)
        return -14;
    DamBlockDesc* d = DamTile_GetBlock(tile, block);
    if (d->state == eDamBlock_Unusable)
        return -19;
    if (d->state != eDamBlock_Free)
        return 0;
    d->state = eDamBlock_Loading;
    if (DamTile_sLoadBlockCallback == nullptr)
        return Fail(d, -6);
    // The callback may already have discarded the slot on failure. The slot is discarded here only
    // if it is still mapped to this block and still Loading.
    const int rc = DamTile_sLoadBlockCallback(tile->index, block);
    // A loader that failed without returning its slot: return it here.
    DamBlockDesc* after = Mapped(tile, block);
    if (rc != 0 && after == d && d->state == eDamBlock_Loading)
        DamTile_DiscardBlock(d);
    return rc;
}

int DamTile_ReadBlock(DamTile* tile, FILE* file, long tileOffset, int block)
{
    if (block < 0 || block >= tile->blockCount)
        return -14;
    DamBlockDesc* d = DamTile_GetBlock(tile, block);
    if (d->state == eDamBlock_Unusable)
        return -19;
    // Unlike DamTile_LoadBlock, this reads again even when the block is already Loaded.
    d->state = eDamBlock_Loading;
    // Data never goes past the smaller of the tile's block size and the pool's block size.
    const S64 room = tile->blockSize < gBlockCache.blockSize ? tile->blockSize : gBlockCache.blockSize;
    if (tile->blockFlags & DAM_BLOCKS_FIXED) {
        if (tile->blockSize > gBlockCache.blockSize)
            return Fail(d, -22);
        // For fixed-size blocks, tileOffset 1000, blockDataOffset 64, block 3 and size 4096 give
        // 1000+64+12288 = 13352.
        const S64 at = (S64)tileOffset + tile->blockDataOffset + (S64)block * tile->blockSize;
        if (at < 0 || std::fseek(file, (long)at, SEEK_SET) != 0 ||
            std::fread(d->data, 1, tile->blockSize, file) != tile->blockSize)
            return Fail(d, -22);
    } else {
        if (tile->blockOffsets == nullptr)
            return Fail(d, -22);
        // A block's length is the gap to the next offset, so blockOffsets needs blockCount+1
        // entries.
        const S64 len = (S64)tile->blockOffsets[block + 1] - tile->blockOffsets[block];
        const bool compressed = (tile->blockFlags & DAM_BLOCKS_COMPRESSED) != 0;
        // Compressed data may be as long as the temporary buffer. Stored data must fit the slot.
        const S64 limit = compressed ? (S64)DAM_BLOCK_TMP_SIZE : room;
        const S64 at = (S64)tileOffset + tile->blockOffsets[block];
        if (len < 0 || len > limit || at < 0 || std::fseek(file, (long)at, SEEK_SET) != 0)
            return Fail(d, -22);
        U8* into = compressed ? sBlockTmp : d->data;
        if (std::fread(into, 1, (size_t)len, file) != (size_t)len)
            return Fail(d, -22);
        if (compressed) {
            // The decoder may write up to room bytes. Any nonzero code it returns is passed back
            // after the slot is discarded.
            U32 outLen = (U32)room;
            const int rc = Zipper_DecodeData(sBlockTmp, (U32)len, d->data, &outLen);
            if (rc != 0)
                return Fail(d, rc);
        }
    }
    d->state = eDamBlock_Loaded;
    return 0;
}

void DamTile_DiscardBlock(DamBlockDesc* d)
{
    if (d == &gNullBlock || d->owner == nullptr)
        return;
    DamTile* owner = d->owner;
    // The map entry is cleared only while it still names this slot. The slot goes back on the
    // stack only if it is on the list. The marker has no owner, so it is ignored here.
    if (d->block >= 0 && d->block <= DAM_MAX_BLOCKS && owner->blockMap[d->block] == d->number)
        owner->blockMap[d->block] = -1;
    if (Linked(d) && gBlockCache.taken > 0) {
        Unlink(d);
        --gBlockCache.listCount;
        gBlockCache.freeStack[--gBlockCache.taken] = d->number;
    }
    d->owner = nullptr;
    d->block = -1;
    d->state = eDamBlock_Free;
    --owner->cachedBlocks;
}

void DamTile_DiscardAllBlocks(DamTile* tile)
{
    // Every mapped block, whatever the count says: a slot left behind would
    // point at a freed tile.
    for (int b = 0; b <= DAM_MAX_BLOCKS; ++b)
        if (DamBlockDesc* d = Mapped(tile, b))
            DamTile_DiscardBlock(d);
        else
            tile->blockMap[b] = -1;
    tile->cachedBlocks = 0;
}

void DamTile_ReleaseUnusedBlocks(int count)
{
    DamBlockDesc* marker = &gBlockCache.marker;
    // Discarding starts at the oldest slot. It stops after count slots, at the marker, or when the
    // list is empty, so only slots not touched since the last DamTile_MarkRound are freed.
    if (!Linked(marker) || count <= 0)
        return;
    for (int n = 0; n < count; ++n) {
        DamBlockDesc* last = gBlockCache.tail.prev;
        if (last == marker || last == &gBlockCache.head)
            break;
        DamTile_DiscardBlock(last);
    }
}

void DamTile_TouchBlock(DamBlockDesc* d)
{
    // Does nothing for an unlinked slot or for one already first.
    if (!Linked(d) || gBlockCache.head.next == d)
        return;
    Unlink(d);
    InsertAtHead(d);
}

void DamTile_MarkRound(void)
{
    DamBlockDesc* marker = &gBlockCache.marker;
    if (gBlockCache.desc == nullptr)
        return;
    // The marker is counted in listCount the first time it is linked, and stays counted when later
    // moved.
    if (Linked(marker))
        Unlink(marker);
    else
        ++gBlockCache.listCount;
    InsertAtHead(marker);
}

int InitLoadBuffer(int size, void* buffer)
{
    // Returns 1 when a buffer is set, otherwise 0. A caller's buffer is used without taking
    // ownership.
    ReleaseLoadBuffer();
    if (size <= 0)
        return 0;
    if (buffer != nullptr) {
        gLoadBuffer = (U8*)buffer;
        gLoadBufferSize = size;
        gOwnsLoadBuffer = FALSE;
        return 1;
    }
    gLoadBuffer = (U8*)Allocate((U64)size);
    if (gLoadBuffer == nullptr)
        return 0;
    gLoadBufferSize = size;
    gOwnsLoadBuffer = TRUE;
    return 1;
}

void ReleaseLoadBuffer(void)
{
    if (gOwnsLoadBuffer && gLoadBuffer != nullptr)
        H_MEMORY_vFree(gLoadBuffer);
    gLoadBuffer = nullptr;
    gLoadBufferSize = 0;
    gOwnsLoadBuffer = FALSE;
}

int DoLoadBlock(int tileIndex, int block)
{
    DatasetMgr* m = &gDatasetMgr;
    // Returns -6 for an unknown or unloaded tile and -21 when the tile's file cannot be named or
    // opened. The file is opened and closed for each block.
    if (tileIndex < 0 || tileIndex >= m->tileCount || m->loaded[tileIndex] == nullptr)
        return -6;
    char name[DDS_PATH_SIZE];
    int offset;
    if (!DatasetMgr_GetTileFileInfo(m, tileIndex, name, &offset))
        return -21;
    FILE* f = U_FILE_pfOpenInPlaceWithin(name);
    if (f == nullptr)
        return -21;
    const int rc = DamTile_ReadBlock(m->loaded[tileIndex], f, offset, block);
    std::fclose(f);
    return rc;
}

int DoLoadStage(int tileIndex, int stage)
{
    DatasetMgr* m = &gDatasetMgr;
    if (tileIndex < 0 || tileIndex >= m->tileCount || m->loaded[tileIndex] == nullptr)
        return -6;
    DamTile* t = m->loaded[tileIndex];
    if (stage < 0 || stage >= t->stageCount)
        return -14;
    // DoLoadBlock is the callback while the stage loads, and the previous callback is restored
    // afterwards.
    const DamLoadBlockFn previous = DamTile_sLoadBlockCallback;
    DamTile_sLoadBlockCallback = DoLoadBlock;
    const DamStageRecord& r = t->stages[stage];
    // Each range is a first block and a count: {10,3} loads blocks 10, 11 and 12.
    const S32 ranges[2][2] = {{r.first1, r.count1}, {r.first2, r.count2}};
    int rc = 0;
    for (const auto& range : ranges) {
        // The loop stops at the first nonzero code, which also skips the second range. Blocks that
        // already have a slot, even one still Loading, are skipped.
        for (S32 i = 0; i < range[1] && rc == 0; ++i) {
            const S64 b = (S64)range[0] + i;
            if (b < 0 || b >= t->blockCount)
                rc = -14;
            else if (t->blockMap[b] == -1)
                rc = DamTile_LoadBlock(t, (int)b);
        }
    }
    DamTile_sLoadBlockCallback = previous;
    return rc;
}
