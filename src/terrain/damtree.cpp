/*
 * Decodes and walks the two binary triangle trees of a tile, whose records are read from
 * block-cache blocks. Decoding writes into fixed node slots, one per depth, so only the path from
 * the root to the current node is held at any time. Refine walks depth first from the root decoded
 * into slot 1, stops on the camera frustum or the screen error, and writes triangles to a
 * DamMeshOut, plain or indexed. Both forms advance static vertex and index counters that this file
 * never resets. DamTree_GetMeshValue descends along a point to its leaf triangle and interpolates
 * height, water value and normal there. The remaining DamTree functions keep the tree's data and
 * stage buffers.
 */
#include "terrain/damtree.h"

#include "kernel/h_memory.h"
#include "terrain/damblock.h"
#include "terrain/damcamera.h"
#include "terrain/damtile.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// Set by Root to the node slots of the tree most recently decoded.
DamNode* DamNode_sDamNodes = nullptr;
// Index of the next free output vertex; shared by every emit, plain or indexed.
S32 DamNode_sVertexCount = 0;
// Scaled x and y of the vertices named by the last three indices, rebuilt for each indexed
// triangle.
S32 DamNode_sVertexCache[3][2];
S32 DamNode_sVertexCacheDim = 0;
// Indices written so far; each indexed triangle adds three.
S32 DamNode_sIdxCount = 0;
S32 DamNode_sIdxCacheEnd = 0;

namespace {

// Record header bits.
enum : U8 {
    // The low four bits form the child code that ChildCodeOk checks.
    kChildMask = 0x0F,
    kChild0 = 0x01,
    kChild1 = 0x02,
    kChild0Far = 0x04, // child 0 lives in another block
    kChild1Far = 0x08,
    // The height delta takes two bytes instead of one.
    kWideDelta = 0x10,
    kErrorBits = 0x60,
    // Set, the delta is scaled by 2; clear, by 4.
    kLongForm = 0x80,
};
// A byte, the parent's error, a 16-bit word, or a word followed by a 16-bit midpoint value.
enum { kErrorByte = 0x00, kErrorInherited = 0x20, kErrorWord = 0x40, kErrorWordValue = 0x60 };

// Header bits of the older record form: the delta is always halved, the error
// a byte or inherited, and both children lie inline or both in other blocks.
enum : U8 {
    kOldChild0 = 0x01,
    kOldChild1 = 0x02,
    kOldFar = 0x04,           // the present children live in other blocks
    kOldWideDelta = 0x08,
    kOldErrorInherited = 0x10, // else a one-byte error
    kOldValue = 0x20,          // a 16-bit second-surface value of the midpoint follows
    // A record with either of these bits set is rejected.
    kOldReserved = 0xC0,
};

// Child codes that occur: a far flag only with its child present.
bool ChildCodeOk(U8 c) { return ((c & kChild0Far) == 0 || (c & kChild0)) && ((c & kChild1Far) == 0 || (c & kChild1)); }

// A bounded little-endian cursor. Once a read falls short, ok stays false and every later read
// gives null or 0, so decoders need to check once, at the end.
struct Reader {
    const U8* p;
    const U8* end;
    bool ok = true;
    const U8* Take(size_t n)
    {
        // Comparing the remaining length avoids forming a pointer past end.
        if (!ok || (size_t)(end - p) < n) {
            ok = false;
            return nullptr;
        }
        const U8* at = p;
        p += n;
        return at;
    }
    U32 U(size_t n)
    {
        const U8* b = Take(n);
        U32 v = 0;
        for (size_t i = 0; b != nullptr && i < n; ++i)
            v |= (U32)b[i] << (8 * i);
        return v;
    }
    S32 S(size_t n)
    {
        const U32 v = U(n);
        const int bits = (int)(8 * n);
        // Sign extension by flipping and subtracting the top bit: a one-byte 0xFF gives 0x7F -
        // 0x80 = -1, and 0x7F gives 127.
        return (S32)(v ^ (1u << (bits - 1))) - (S32)(1u << (bits - 1));
    }
};

DamTile* TileOf(const DamNode* n) { return n->tree->tile; }

// Only the smaller of the tile's block size and the cache slot size is readable.
S32 BlockBytes(const DamTile* tile)
{
    return tile->blockSize < gBlockCache.blockSize ? tile->blockSize : gBlockCache.blockSize;
}

// The loaded bytes of one block of the tree (numbered within the tree), moved
// to the head of the cache list; null when it cannot be had.
const U8* TreeBlock(DamTree* t, int block, const U8** end)
{
    DamTile* tile = t->tile;
    if (block < 0 || block >= t->blocks)
        return nullptr;
    // Converts the tree's block number into the tile's, where tree 1 starts after tree 0's blocks.
    const int b = t->rootBlock + block;
    // A nonzero result from DamTile_LoadBlock means the block could not be had.
    if (b >= tile->blockCount || DamTile_LoadBlock(tile, b) != 0)
        return nullptr;
    DamBlockDesc* d = DamTile_GetBlock(tile, b);
    if (d->state != eDamBlock_Loaded || d->data == nullptr)
        return nullptr;
    DamTile_TouchBlock(d);
    *end = d->data + BlockBytes(tile);
    return d->data;
}

// The record of child `c`: inline, or at its offset in another block.
const U8* ChildRecord(const DamNode* n, int c, const U8** end)
{
    // Inline children point into the parent's block; ChildLocations set these pointers.
    if (n->child[c] != nullptr) {
        *end = n->childEnd[c];
        return n->child[c];
    }
    if (n->childBlock[c] < 0)
        return nullptr;
    const U8* data = TreeBlock(n->tree, n->childBlock[c], end);
    // A far offset has to fall inside the readable bytes of its block.
    if (data == nullptr || n->childOffset[c] >= *end - data)
        return nullptr;
    return data + n->childOffset[c];
}

bool HasChild(const DamNode* n, int c) { return n->child[c] != nullptr || n->childBlock[c] >= 0; }

// The triangle of child `c` without its record: apex the midpoint, long side
// from the apex to one end, the end chosen by the child and the level's parity.
void ChildGeometry(const DamNode* p, int c, DamNode* n)
{
    // e = 0 keeps the apex and end 0 as the new long side, and e = 1 keeps end 1 and the apex. At
    // level 1, child 0 gets e = 1 and child 1 gets e = 0; at level 2 the choice flips.
    const int e = (c ^ p->level) & 1;
    n->apex[0] = p->mid[0];
    n->apex[1] = p->mid[1];
    n->heights[0] = p->midHeight;
    n->values[0] = p->values[3];
    n->normals[0] = p->normals[3];
    const int a = e == 0 ? 0 : 2; // slot: apex, end 0, end 1
    const int b = e == 0 ? 1 : 0;
    const S32* pos[3] = {p->apex, p->end0, p->end1};
    std::memcpy(n->end0, pos[a], sizeof n->end0);
    std::memcpy(n->end1, pos[b], sizeof n->end1);
    n->heights[1] = p->heights[a];
    n->heights[2] = p->heights[b];
    n->values[1] = p->values[a];
    n->values[2] = p->values[b];
    n->normals[1] = p->normals[a];
    n->normals[2] = p->normals[b];
    n->level = (S16)(p->level + 1);
    // The child bit is appended to the path: the root is 1, its child 1 is 3, and that node's
    // child 0 is 6.
    n->path = p->path * 2 + c;
    n->parent = const_cast<DamNode*>(p);
    n->tree = p->tree;
    n->scale = p->scale;
}

void Midpoint(DamNode* n)
{
    // Summed in 64 bits so the ends cannot overflow, then floored: ends (0,0) and (5,2) give the
    // midpoint (2,1).
    n->mid[0] = (S32)(((S64)n->end0[0] + n->end1[0]) >> 1);
    n->mid[1] = (S32)(((S64)n->end0[1] + n->end1[1]) >> 1);
}

S32 Clamp32(S64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v; }

// What both record forms set before their fields: the triangle (a root keeps
// the one in its slot), level, path, scale, midpoint and radius; no children.
void BeginNode(DamNode* n, const DamNode* parent, int child)
{
    // A root keeps the triangle SetRoot put in slot 1, so only level, path and parent are set
    // here.
    if (parent != nullptr) {
        ChildGeometry(parent, child, n);
    } else {
        n->level = 1;
        n->path = 1;
        n->parent = nullptr;
    }
    const DamTile* tile = TileOf(n);
    // Replaces the parent's scale that ChildGeometry copied.
    n->scale = tile->gridStep;
    Midpoint(n);
    // Radii exist for slots 0..23, so deeper levels use slot 23.
    n->radius = tile->radii[n->level < (int)DAM_MAX_LEVELS ? (int)n->level : (int)DAM_MAX_LEVELS];
    // Clears child links left over from whatever was last decoded into this slot.
    n->child[0] = n->child[1] = nullptr;
    n->childEnd[0] = n->childEnd[1] = nullptr;
    n->childBlock[0] = n->childBlock[1] = -1;
    n->childOffset[0] = n->childOffset[1] = -1;
}

// The mean of the long side's end heights plus the record's delta.
S32 MidHeight(const DamNode* n, S32 delta, int scale)
{
    // With end heights 100 and 200, delta -3 and scale 4, the result is 150 - 12 = 138, saturated
    // to 32 bits.
    return Clamp32((((S64)n->heights[1] + n->heights[2]) >> 1) + (S64)delta * scale);
}

S32 MidValue(const DamNode* n) { return (S32)(((S64)n->values[1] + n->values[2]) >> 1); }

// Where the children's records are, read after the record's own fields: far
// ones by 24-bit references (10-bit block, 14-bit offset, child 0 first), then
// inline ones, the first after a 16-bit size when both are. FALSE, and no
// children, for a record that does not fit its block or names a block past
// the tree.
BOOLEAN ChildLocations(DamNode* n, Reader& r, const U8* end, bool has0, bool has1, bool far0, bool far1)
{
    for (int k = 0; k < 2; ++k)
        if (k == 0 ? far0 : far1) {
            // For example, a reference of 0x00C005 names block 3 at offset 5.
            const U32 ref = r.U(3);
            n->childBlock[k] = (S32)(ref >> 14);
            n->childOffset[k] = (S32)(ref & 0x3FFF);
            if (n->childBlock[k] >= n->tree->blocks)
                r.ok = false;
        }
    const bool in0 = has0 && !far0;
    const bool in1 = has1 && !far1;
    // When both children are inline, child 0 takes the next size bytes and child 1 runs from there
    // to the block end, so child 1 needs at least one byte left.
    if (in0 && in1) {
        const U32 size = r.U(2);
        const U8* first = r.Take(size);
        n->child[0] = first;
        n->childEnd[0] = r.p;
        n->child[1] = r.p;
        n->childEnd[1] = end;
        if (r.p >= end)
            r.ok = false;
    } else if (in0 || in1) {
        n->child[in0 ? 0 : 1] = r.p;
        n->childEnd[in0 ? 0 : 1] = end;
        if (r.p >= end)
            r.ok = false;
    }
    // Clearing the block numbers is enough to make HasChild false, and the decoded fields stay as
    // they are.
    if (!r.ok) {
        n->child[0] = n->child[1] = nullptr;
        n->childBlock[0] = n->childBlock[1] = -1;
        return FALSE;
    }
    return TRUE;
}

// A record in the form the tile's block flags name.
BOOLEAN DecodeNode(DamNode* n, const DamNode* parent, int child, const U8* record, const U8* end)
{
    // Every decode path goes through here, so the tile's flag alone picks between the two record
    // forms.
    return (n->tree->tile->blockFlags & DAM_BLOCKS_OLDER_RECORDS) ? DamNode_InitNode(n, parent, child, record, end)
                                                                 : DamNode_InitBlockNode(n, parent, child, record, end);
}

// Root corners are card data: beyond this the eighths and cross products
// would leave their integer ranges.
const S32 kMaxCoordinate = 1 << 24;

bool Bounded(const S32 p[2]) { return std::abs((S64)p[0]) <= kMaxCoordinate && std::abs((S64)p[1]) <= kMaxCoordinate; }

// 64-bit twice-signed area of the triangle a, b, p; its sign tells which side of a→b the point p
// lies on.
S64 Cross(S64 px, S64 py, S64 ax, S64 ay, S64 bx, S64 by) { return (px - ax) * (by - ay) - (py - ay) * (bx - ax); }

// Positions are multiplied by 8 and saturated, and heights are written as they are; the normal and
// value arrays are optional.
void PutVertex(const DamMeshOut* out, int at, const S32 pos[2], S32 h, U16 normal, S32 value)
{
    out->vertices[3 * at] = Clamp32((S64)pos[0] * 8);
    out->vertices[3 * at + 1] = Clamp32((S64)pos[1] * 8);
    out->vertices[3 * at + 2] = h;
    if (out->normals != nullptr)
        out->normals[at] = normal;
    if (out->values != nullptr)
        out->values[at] = value;
}

// Writes the triangle of `n` at the shared vertex counter: 3.
int EmitTriangle(const DamNode* n, const DamMeshOut* out)
{
    // Writes vertices sVertexCount to sVertexCount + 2 without any capacity check; Refine calls
    // RoomFor first.
    const S32* pos[3] = {n->apex, n->end0, n->end1};
    for (int i = 0; i < 3; ++i)
        PutVertex(out, DamNode_sVertexCount + i, pos[i], n->heights[i], n->normals[i], n->values[i]);
    DamNode_sVertexCount += 3;
    return 3;
}

// The indexed form: a vertex already among the last indices' positions is
// referred to again; returns the vertices written.
int EmitTriangleIdx(const DamNode* n, const DamMeshOut* out)
{
    S32 cachedIndex[3];
    DamNode_sVertexCacheDim = 0;
    // Looks back over at most the last three indices, which name the previous triangle's vertices.
    for (int k = DamNode_sIdxCount - 1; k >= 0 && k >= DamNode_sIdxCount - 3; --k) {
        const U16 i = out->indices[k];
        cachedIndex[DamNode_sVertexCacheDim] = i;
        DamNode_sVertexCache[DamNode_sVertexCacheDim][0] = out->vertices[3 * i];
        DamNode_sVertexCache[DamNode_sVertexCacheDim][1] = out->vertices[3 * i + 1];
        ++DamNode_sVertexCacheDim;
    }
    const S32* pos[3] = {n->apex, n->end0, n->end1};
    int written = 0;
    for (int v = 0; v < 3; ++v) {
        S32 found = -1;
        // A vertex that matches a cached scaled position reuses that vertex's index. A triangle
        // sharing two corners with the previous one writes one vertex and three indices; a vertex
        // shared only with an older triangle is written again.
        for (int k = 0; k < DamNode_sVertexCacheDim && found < 0; ++k)
            if (DamNode_sVertexCache[k][0] == Clamp32((S64)pos[v][0] * 8) &&
                DamNode_sVertexCache[k][1] == Clamp32((S64)pos[v][1] * 8))
                found = cachedIndex[k];
        if (found < 0) {
            PutVertex(out, DamNode_sVertexCount, pos[v], n->heights[v], n->normals[v], n->values[v]);
            found = DamNode_sVertexCount++;
            ++written;
        }
        out->indices[DamNode_sIdxCount++] = (U16)found;
    }
    DamNode_sIdxCacheEnd = DamNode_sIdxCount;
    return written;
}

bool RoomFor(const DamMeshOut* out, bool indexed, int budget)
{
    // Budget counts vertices: a budget of 4 passes and a budget of 3 refuses.
    if (budget <= 3)
        return false;
    // Indices are 16-bit: past 65,535 vertices they could not name one.
    return !indexed || (out->indexCapacity - DamNode_sIdxCount > 3 && DamNode_sVertexCount + 3 <= 65535);
}

int Emit(const DamNode* n, const DamMeshOut* out, bool indexed)
{
    return indexed ? EmitTriangleIdx(n, out) : EmitTriangle(n, out);
}

// Outside a frustum plane, or too far for its error: a leaf.
bool Stop(const DamNode* n, int frustum, int screenError)
{
    // A frustum of 0 never stops, so the walk refines to the leaves; a negative frustum tests only
    // the planes.
    if (frustum == 0)
        return false;
    const S32* eye = gDamCamera.work;
    // The midpoint relative to the eye, with the height exaggerated and shifted down by 3.
    const S64 c[3] = {(S64)n->scale * n->mid[0] - eye[0], (S64)n->scale * n->mid[1] - eye[1],
                      (((S64)gDamCamera.exaggeration * n->midHeight) >> 3) - eye[2]};
    for (const int* p : gDamCamera.planes)
        if (((p[0] * c[0] + p[1] * c[1] + p[2] * c[2]) >> 4) > n->radius)
            return true;
    if (frustum < 0)
        return false;
    const S64 d[3] = {std::llabs(c[0]), std::llabs(c[1]), std::llabs((S64)n->midHeight - eye[2])};
    // The node is refined only within h of the eye: a radius of 10, screenError of 16 and error of
    // 4 give h = 10 + 8 = 18.
    const S64 h = std::llabs((S64)n->radius + (((S64)screenError * n->error) >> 3));
    const S64 most = d[0] > d[1] ? (d[0] > d[2] ? d[0] : d[2]) : (d[1] > d[2] ? d[1] : d[2]);
    // The largest axis distance never exceeds the true distance, so this cheaper test can only
    // stop early when it is sure.
    if (most >= h)
        return true;
    // In floating point: the squares of card-sized values leave 64 bits.
    const double dd[3] = {(double)d[0], (double)d[1], (double)d[2]};
    return dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2] >= (double)h * (double)h;
}

// Returns the vertices written. A stopped node, or one at the last slot, emits its own triangle.
// Otherwise each child either recurses with the budget left over, or, when it has no record, emits
// its geometric triangle. A child whose record fails to load or decode emits nothing.
int Refine(DamNode* n, int frustum, int screenError, const DamMeshOut* out, int budget, bool indexed)
{
    if (!Stop(n, frustum, screenError)) {
        DamTree* t = n->tree;
        const int slot = (int)(n - t->nodes);
        // The path has slots up to 24: deeper records are not followed.
        if (slot + 1 < DAM_TREE_SLOTS) {
            int emitted = 0;
            for (int c = 0; c < 2; ++c) {
                // Both children use the one slot below. Child 1 overwrites child 0's slots only
                // after child 0's subtree has been fully walked, and the parent in its own slot
                // stays intact.
                DamNode* next = &t->nodes[slot + 1];
                const U8* end = nullptr;
                const U8* rec = HasChild(n, c) ? ChildRecord(n, c, &end) : nullptr;
                if (rec != nullptr && DecodeNode(next, n, c, rec, end)) {
                    // depth follows the decoded path and drops back once the child returns.
                    t->depth = slot + 1;
                    emitted += Refine(next, frustum, screenError, out, budget - emitted, indexed);
                    t->depth = slot;
                } else if (!HasChild(n, c) && RoomFor(out, indexed, budget - emitted)) {
                    emitted += indexed ? DamNode_GetSubVerticesIdx(n, c, out) : DamNode_GetSubVertices(n, c, out);
                }
            }
            return emitted;
        }
    }
    return RoomFor(out, indexed, budget) ? Emit(n, out, indexed) : 0;
}

// The root record decoded into slot 1; null when its block cannot be had.
DamNode* Root(DamTree* t)
{
    const U8* end = nullptr;
    const U8* rec = TreeBlock(t, 0, &end);
    DamNode* root = &t->nodes[1];
    root->tree = t;
    // Checks the corners before any decode uses them.
    if (!Bounded(root->apex) || !Bounded(root->end0) || !Bounded(root->end1))
        return nullptr;
    if (rec == nullptr || !DecodeNode(root, nullptr, 0, rec, end))
        return nullptr;
    DamNode_sDamNodes = t->nodes;
    t->depth = 1;
    return root;
}

// Nulls the caller's pointer variable, which is why the parameter is a reference.
void Free(void*& p)
{
    if (p != nullptr)
        H_MEMORY_vFree(p);
    p = nullptr;
}

void* Allocate(S32 size)
{
    // Rejects non-positive sizes and sizes beyond the largest free block; allocation does not
    // wait.
    if (size <= 0 || (U32)size > H_MEMORY_u32LargestBlock())
        return nullptr;
    return H_MEMORY_pvMallocNoWait((U32)size);
}

} // namespace

void DamNode_DamNode(DamNode* n)
{
    std::memset(n, 0, sizeof *n);
    // One unit, matching a tile's default grid step.
    n->scale = 8;
    n->childBlock[0] = n->childBlock[1] = -1;
    n->childOffset[0] = n->childOffset[1] = -1;
}

BOOLEAN DamNode_InitBlockNode(DamNode* n, const DamNode* parent, int child, const U8* record, const U8* end)
{
    // Record layout: header byte, delta of 1 or 2 bytes, error as the bits select, optional 16-bit
    // value, a 16-bit normal when the tile's flag is set, and then the child locations.
    BeginNode(n, parent, child);
    DamTile* tile = TileOf(n);
    Reader r{record, end};
    const U8 h = (U8)r.U(1);
    n->header = h;
    const S32 delta = r.S((h & kWideDelta) ? 2 : 1);
    n->midHeight = MidHeight(n, delta, (h & kLongForm) ? 2 : 4);
    switch (h & kErrorBits) {
    case kErrorByte:
        // The error is stored in units of 4, so a byte of 5 gives 20.
        n->error = (S32)r.U(1) * 4;
        break;
    case kErrorInherited:
        n->error = parent != nullptr ? parent->error : 0;
        break;
    default:
        n->error = (S32)r.U(2) * 4;
        break;
    }
    // Only the word-plus-value error form carries a value; otherwise the midpoint takes the mean
    // of the long side's values.
    n->values[3] = (h & kErrorBits) == kErrorWordValue ? r.S(2) * 4 : MidValue(n);
    n->normals[3] = tile->normalIndexFlag ? (U16)r.U(2) : 0;

    const U8 c = h & kChildMask;
    // A far bit without its child makes the record invalid.
    if (!ChildCodeOk(c))
        return FALSE;
    return ChildLocations(n, r, end, (c & kChild0) != 0, (c & kChild1) != 0, (c & kChild0Far) != 0,
                          (c & kChild1Far) != 0);
}

BOOLEAN DamNode_InitNode(DamNode* n, const DamNode* parent, int child, const U8* record, const U8* end)
{
    BeginNode(n, parent, child);
    DamTile* tile = TileOf(n);
    Reader r{record, end};
    const U8 h = (U8)r.U(1);
    n->header = h;
    if (h & kOldReserved)
        return FALSE;
    const S32 delta = r.S((h & kOldWideDelta) ? 2 : 1);
    // The older form always scales its delta by 2.
    n->midHeight = MidHeight(n, delta, 2);
    if (h & kOldErrorInherited)
        n->error = parent != nullptr ? parent->error : 0;
    else
        n->error = (S32)r.U(1) * 4;
    n->values[3] = (h & kOldValue) ? r.S(2) * 4 : MidValue(n);
    n->normals[3] = tile->normalIndexFlag ? (U16)r.U(2) : 0;
    const bool far = (h & kOldFar) != 0;
    // One far bit covers whichever children are present.
    return ChildLocations(n, r, end, (h & kOldChild0) != 0, (h & kOldChild1) != 0, far && (h & kOldChild0),
                          far && (h & kOldChild1));
}

int DamNode_RefineNode(DamNode*) { return 0; }

// Plain triangles, three vertices each.
int DamNode_RefineBlockNodeScreen(DamNode* n, int frustum, int screenError, const DamMeshOut* out, int budget)
{
    return Refine(n, frustum, screenError, out, budget, false);
}

// Indexed triangles; the result counts only the new vertices.
int DamNode_RefineBlockNodeScreenIdx(DamNode* n, int frustum, int screenError, const DamMeshOut* out, int budget)
{
    return Refine(n, frustum, screenError, out, budget, true);
}

// Builds the child triangle from the parent's geometry alone, with no record, and writes it out;
// Refine uses this for children that have no record.
int DamNode_GetSubVertices(const DamNode* n, int child, const DamMeshOut* out)
{
    DamNode c;
    DamNode_DamNode(&c);
    ChildGeometry(n, child, &c);
    return EmitTriangle(&c, out);
}

int DamNode_GetSubVerticesIdx(const DamNode* n, int child, const DamMeshOut* out)
{
    DamNode c;
    DamNode_DamNode(&c);
    ChildGeometry(n, child, &c);
    return EmitTriangleIdx(&c, out);
}

// The point and the corners are compared scaled by 8. All three cross products must be ≤ 0, so
// only triangles wound one way accept points, and points on an edge count as inside.
int DamNode_Contains(const DamNode* n, const S32 point[2])
{
    const S64 x = point[0], y = point[1];
    const S64 a[2] = {(S64)n->apex[0] * 8, (S64)n->apex[1] * 8};
    const S64 b[2] = {(S64)n->end0[0] * 8, (S64)n->end0[1] * 8};
    const S64 c[2] = {(S64)n->end1[0] * 8, (S64)n->end1[1] * 8};
    return Cross(x, y, a[0], a[1], b[0], b[1]) <= 0 && Cross(x, y, b[0], b[1], c[0], c[1]) <= 0 &&
                   Cross(x, y, c[0], c[1], a[0], a[1]) <= 0
               ? 1
               : 0;
}

namespace {

// Barycentric weights of the point; false for a degenerate triangle.
bool Weights(const DamNode* n, const S32 point[2], double w[3])
{
    // Leaves w untouched for a zero determinant; a point at the apex gives the weights (1, 0, 0).
    const double ax = n->apex[0] * 8.0, ay = n->apex[1] * 8.0;
    const double bx = n->end0[0] * 8.0, by = n->end0[1] * 8.0;
    const double cx = n->end1[0] * 8.0, cy = n->end1[1] * 8.0;
    const double det = (bx - ax) * (cy - ay) - (by - ay) * (cx - ax);
    if (det == 0)
        return false;
    const double px = point[0], py = point[1];
    w[1] = ((px - ax) * (cy - ay) - (py - ay) * (cx - ax)) / det;
    w[2] = ((bx - ax) * (py - ay) - (by - ay) * (px - ax)) / det;
    w[0] = 1 - w[1] - w[2];
    return true;
}

double Plane(const double w[3], const S32 v[3]) { return w[0] * v[0] + w[1] * v[1] + w[2] * v[2]; }

} // namespace

S32 DamNode_GetFaceValue(const DamNode* n, const S32 point[2], S32* value)
{
    // The default of thirds survives a degenerate triangle, because Weights does not write w in
    // that case.
    double w[3] = {1.0 / 3, 1.0 / 3, 1.0 / 3};
    Weights(n, point, w);
    const double zf = Plane(w, n->heights);
    // Saturated to 32 bits; a non-finite height gives 0.
    const S32 z = std::isfinite(zf) ? Clamp32(std::llround(std::fmax(std::fmin(zf, 4e18), -4e18))) : 0;
    if (value != nullptr) {
        const double wf = Plane(w, n->values);
        const S64 water = std::isfinite(wf) ? std::llround(std::fmax(std::fmin(wf, 4e18), -4e18)) : 0;
        *value = water > z ? Clamp32(water - z) : 0;
    }
    return z;
}

void DamNode_GetFaceNormal(const DamNode* n, const S32 point[2], float normal[3])
{
    double w[3];
    if (!Weights(n, point, w)) {
        // No area: weigh the vertices by their heights instead.
        const double sum = std::fabs((double)n->heights[0]) + std::fabs((double)n->heights[1]) +
                           std::fabs((double)n->heights[2]);
        for (int i = 0; i < 3; ++i)
            w[i] = sum > 0 ? std::fabs((double)n->heights[i]) / sum : 1.0 / 3;
    }
    double v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            v[k] += w[i] * DamTile_sNormTable[n->normals[i]][k];
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        normal[k] = len > 0 ? (float)(v[k] / len) : (k == 2 ? 1.0f : 0.0f);
}

// Returns 1 after writing the leaf's height and any value, normal and face, or 0 when a needed
// record cannot be loaded or decoded.
int DamNode_RefineBlockNodeZValue(DamNode* n, const S32 point[2], S32* z, S32* value, float* normal, DamNode* face)
{
    DamTree* t = n->tree;
    int slot = (int)(n - t->nodes);
    for (;;) {
        // The side of the apex-to-midpoint line picks the child.
        const S64 side = Cross(point[0], point[1], (S64)n->apex[0] * 8, (S64)n->apex[1] * 8, (S64)n->mid[0] * 8,
                               (S64)n->mid[1] * 8);
        const S64 side0 = Cross((S64)n->end0[0] * 8, (S64)n->end0[1] * 8, (S64)n->apex[0] * 8,
                                (S64)n->apex[1] * 8, (S64)n->mid[0] * 8, (S64)n->mid[1] * 8);
        // The point is on end 0's side when it lies on the apex–midpoint line or on the same side
        // as end 0.
        const bool onEnd0 = side == 0 || (side < 0) == (side0 < 0);
        // Inverts ChildGeometry's parity: there e = c ^ level is 0 exactly for the child on end
        // 0's side.
        const int c = ((onEnd0 ? 0 : 1) ^ n->level) & 1;
        const U8* end = nullptr;
        const U8* rec = HasChild(n, c) && slot + 1 < DAM_TREE_SLOTS ? ChildRecord(n, c, &end) : nullptr;
        // A child that exists but whose block cannot be had ends the search with 0.
        if (HasChild(n, c) && slot + 1 < DAM_TREE_SLOTS && rec == nullptr)
            return 0;
        DamNode* next = slot + 1 < DAM_TREE_SLOTS ? &t->nodes[slot + 1] : nullptr;
        if (rec != nullptr && DecodeNode(next, n, c, rec, end)) {
            n = next;
            t->depth = ++slot;
            continue;
        }
        if (rec != nullptr)
            return 0;
        // No record, or no deeper slot: the geometric child triangle, built as in ChildGeometry,
        // is the face to interpolate.
        DamNode leaf;
        DamNode_DamNode(&leaf);
        ChildGeometry(n, c, &leaf);
        *z = DamNode_GetFaceValue(&leaf, point, value);
        if (normal != nullptr)
            DamNode_GetFaceNormal(&leaf, point, normal);
        if (face != nullptr)
            *face = leaf;
        return 1;
    }
}

void DamTree_DamTree(DamTree* t, struct _DamTile* tile, int which)
{
    std::memset(t, 0, sizeof *t);
    // Each slot points back to its tree, which TileOf relies on.
    for (DamNode& n : t->nodes) {
        DamNode_DamNode(&n);
        n.tree = t;
    }
    t->tile = tile;
    t->which = which;
    t->ownsData = TRUE;
}

// Resets the data, stage and depth fields to empty; unlike DamTree_Destructor it calls no free.
void DamTree_InitDamTree(DamTree* t)
{
    t->data = nullptr;
    t->dataSize = 0;
    t->ownsData = TRUE;
    for (int s = 0; s < DAM_TREE_STAGES; ++s) {
        t->stage[s] = nullptr;
        t->stageSize[s] = 0;
    }
    t->depth = 0;
}

BOOLEAN DamTree_ReserveTreeData(DamTree* t, S32 size, BOOLEAN exact)
{
    if (t->data != nullptr) {
        // A non-exact request keeps a buffer that is large enough and at most 64 KiB larger. With
        // 100000 bytes held, a request for 50000 keeps the buffer, and a request for 30000
        // reallocates.
        const bool keep = exact ? t->dataSize == size : t->dataSize >= size && (S64)t->dataSize <= (S64)size + 65536;
        if (keep)
            return TRUE;
    }
    // Reallocating also frees every stage buffer, since the destructor releases them all.
    DamTree_Destructor(t);
    t->data = (U8*)Allocate(size);
    t->dataSize = t->data != nullptr ? size : 0;
    t->ownsData = TRUE;
    return t->data != nullptr ? TRUE : FALSE;
}

BOOLEAN DamTree_ReserveStageData(DamTree* t, int stage, S32 size)
{
    if (stage < 0 || stage >= DAM_TREE_STAGES)
        return FALSE;
    // Reallocates only when the size differs. If allocation fails, the stage is left null with
    // size 0.
    if (t->stage[stage] == nullptr || t->stageSize[stage] != size) {
        DamTree_ReleaseStage(t, stage);
        t->stage[stage] = (U8*)Allocate(size);
        t->stageSize[stage] = t->stage[stage] != nullptr ? size : 0;
    }
    return t->stage[stage] != nullptr ? TRUE : FALSE;
}

void DamTree_ReleaseStage(DamTree* t, int stage)
{
    if (stage < 0 || stage >= DAM_TREE_STAGES)
        return;
    void* p = t->stage[stage];
    // Free only nulls the local copy, so the field is cleared explicitly.
    Free(p);
    t->stage[stage] = nullptr;
    t->stageSize[stage] = 0;
}

void DamTree_Destructor(DamTree* t)
{
    // Frees data only when the tree owns it.
    if (t->ownsData && t->data != nullptr)
        H_MEMORY_vFree(t->data);
    t->data = nullptr;
    t->dataSize = 0;
    for (int s = 0; s < DAM_TREE_STAGES; ++s)
        DamTree_ReleaseStage(t, s);
}

void DamTree_ReleaseDamTree(DamTree* t) { DamTree_Destructor(t); }

int DamTree_RefineTreeScreen(DamTree* t, const S32 eye[3], int frustum, int screenError, const DamMeshOut* out,
                             int budget)
{
    // Returns the vertices written, with 0 for no budget or no root.
    if (budget <= 0)
        return 0;
    DamNode* root = Root(t);
    if (root == nullptr)
        return 0;
    // Stop reads the eye from the camera's work vector, so it is copied there before the walk.
    std::memcpy(gDamCamera.work, eye, sizeof gDamCamera.work);
    return DamNode_RefineBlockNodeScreen(root, frustum, screenError, out, budget);
}

int DamTree_RefineTreeScreenIdx(DamTree* t, const S32 eye[3], int frustum, int screenError, const DamMeshOut* out,
                                int budget)
{
    if (budget <= 0)
        return 0;
    DamNode* root = Root(t);
    if (root == nullptr)
        return 0;
    std::memcpy(gDamCamera.work, eye, sizeof gDamCamera.work);
    return DamNode_RefineBlockNodeScreenIdx(root, frustum, screenError, out, budget);
}

int DamTree_GetTreeMesh(DamTree* t, const S32 rect[4], const DamMeshOut*, int, BOOLEAN flag)
{
    if (flag) {
        DamNode* root = Root(t);
        if (root == nullptr)
            return 0;
        // rect is x0, y0, x1, y1; its four corners are tested against the root triangle.
        const S32 corners[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
        bool any = false;
        for (const S32* c : corners)
            any = any || DamNode_Contains(root, c);
        if (!any)
            return 0;
        return DamNode_RefineNode(root);
    }
    return DamNode_RefineNode(&t->nodes[1]);
}

int DamTree_GetMeshValue(DamTree* t, S32 x, S32 y, S32* z, S32* value, float* normal, DamNode* face)
{
    *z = 0x7FFFFFFF;
    if (value != nullptr)
        *value = 0;
    DamNode* root = Root(t);
    const S32 p[2] = {x, y};
    // The point has to lie inside this tree's root triangle.
    if (root == nullptr || !DamNode_Contains(root, p))
        return 0;
    if (!DamNode_RefineBlockNodeZValue(root, p, z, value, normal, face)) {
        *z = 0x7FFFFFFF;
        return 0;
    }
    return 1;
}
