/*
 * Refines a loaded tile's two terrain trees against the shared camera into caller buffers, and
 * answers point queries on the trees. Refine works out the eye relative to the tile and a
 * screen-error threshold, resets the shared DamNode counters and lets each tree append into one
 * output. PostFix or PostFloat then convert the raw tree units, which are eighths of a grid step
 * from the tile's corner, into world positions, water depths and texture coordinates. The float
 * variants reuse the caller's buffers, writing float bytes over the int32 slots. Normals go
 * through a module-wide index buffer that must be resized before refinement and is mapped through
 * DamTile_sNormTable afterwards.
 */
#include "terrain/dammesh.h"

#include "kernel/h_memory.h"
#include "terrain/damcamera.h"

#include <cstring>

// Shared by every float refinement that asks for normals: the trees write one normal index per
// vertex here and PostFloat looks each one up in DamTile_sNormTable. The size counts U16 entries,
// not bytes.
U16* DamTile_sNormIdxBuffer = nullptr;
S32 DamTile_sNormIdxBufferSize = 0;

namespace {

// Saturates a 64-bit intermediate to int32; for example 3000000000 becomes 2147483647.
S32 Clamp32(S64 v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (S32)v; }

struct Refinement {
    S32* vertices;
    U16* normals;
    S32* water;
    DamIndexBuffer* ib;
};

// Steps 1 to 5 shared by the four refinements; the trees' raw output.
int Refine(DamTile* t, const Refinement& r, int capacity, bool floats)
{
    if (capacity <= 0 || r.vertices == nullptr)
        return 0;
    // The eye is made relative to the tile's south-west corner, while its height is passed through
    // unchanged.
    S32 eye[3] = {Clamp32((S64)gDamCamera.eye[0] - t->west), Clamp32((S64)gDamCamera.eye[1] - t->south),
                  gDamCamera.eye[2]};
    if (floats) {
        // worldTo3D is fixed point with 256 as 1.0 (see WorldFrame), so the eye gets the same
        // scaling as the float output; a value of 512 doubles it.
        eye[0] = Clamp32(((S64)eye[0] * gDamCamera.worldTo3D) >> 8);
        eye[1] = Clamp32(((S64)eye[1] * gDamCamera.worldTo3D) >> 8);
    }
    t->lastStage = -1;
    // The threshold grows with the exaggeration and the screen factor and shrinks as the allowed
    // screen error rises; a zero error uses the product undivided instead of dividing by zero. For
    // example, factor 1000 with error 4 gives 250, and the result is capped at the int32 maximum.
    const S64 factor = (S64)gDamCamera.exaggeration * gDamCamera.screenFactor;
    const S64 error = gDamCamera.screenError != 0 ? factor / gDamCamera.screenError : factor;
    const int screenError = (int)(error > 0x7FFFFFFF ? 0x7FFFFFFF : error);
    DamMeshOut out{r.vertices, r.normals, r.water, nullptr, 0};
    // Strip output resets the shared index counters and the index cache, while mesh output resets
    // only the vertex counter; these globals carry over between trees, so both trees of one call
    // append to the same output.
    if (r.ib != nullptr) {
        out.indices = r.ib->indices;
        // A null index array gets zero capacity rather than the caller's figure.
        out.indexCapacity = r.ib->indices != nullptr ? r.ib->capacity : 0;
        DamNode_sVertexCount = 0;
        DamNode_sIdxCount = 0;
        DamNode_sIdxCacheEnd = 0;
    } else {
        DamNode_sVertexCount = 0;
    }
    int n = 0;
    // Each tree is offered only the room the earlier trees left, capacity - n.
    for (DamTree* tree : t->trees) {
        if (r.ib != nullptr)
            n += DamTree_RefineTreeScreenIdx(tree, eye, 1, screenError, &out, capacity - n);
        else
            n += DamTree_RefineTreeScreen(tree, eye, 1, screenError, &out, capacity - n);
    }
    // The index count comes from the shared counter, which spans both trees.
    if (r.ib != nullptr)
        r.ib->count = DamNode_sIdxCount;
    return n;
}

// Scales by 2^s and takes one off any result above 0xFFFF; for example v 64 with s 10 gives 65536,
// which becomes 65535.
S32 Shifted(S32 v, int s)
{
    S64 w = (S64)v * ((S64)1 << s);
    if (w > 0xFFFF)
        w -= 1;
    return Clamp32(w);
}

// The world step and corner of the tile at the camera's scale.
void WorldFrame(const DamTile* t, S64* step, S64* west, S64* south)
{
    // 256 means a 1:1 camera scale, so the tile's own step and corner are used.
    const int w = gDamCamera.worldTo3D;
    if (w == 256 || t->gridStep == 0) {
        *step = t->gridStep;
        *west = t->west;
        *south = t->south;
        return;
    }
    *step = ((S64)w * t->gridStep) >> 8;
    *west = (t->west / t->gridStep) * *step;
    *south = (t->south / t->gridStep) * *step;
}

void PostFix(const DamTile* t, S32* v, S32* water, S32* tex, int n)
{
    S64 step, west, south;
    WorldFrame(t, &step, &west, &south);
    // The texture shift depends on the tree levels: levels 6 give 13 - 3 = 10, so p[0] of 64
    // reaches the 0x10000 edge and is held to 0xFFFF.
    const int s = 13 - (t->levels >> 1);
    for (int i = 0; i < n; ++i) {
        S32* p = v + 3 * i;
        // Water becomes the depth above the terrain vertex, or 0 where the surface is at or below
        // it; this must run before p[2] is rescaled below.
        if (water != nullptr)
            water[i] = water[i] > p[2] ? Clamp32((S64)water[i] - p[2]) : 0;
        if (tex != nullptr) {
            tex[2 * i] = Shifted(p[0], s);
            // The second coordinate is flipped, so p[1] of 0 gives 0x10000.
            tex[2 * i + 1] = Clamp32((S64)0x10000 - Shifted(p[1], s));
        }
        // Tree units are eighths of a step, hence the >> 3: p[0] of 16 with step 100 adds 1600 >>
        // 3 = 200 to west.
        p[0] = Clamp32(west + ((step * p[0]) >> 3));
        p[1] = Clamp32(south + ((step * p[1]) >> 3));
        // Exaggeration is in eighths too, so an exaggeration of 8 leaves a height unchanged.
        p[2] = Clamp32(((S64)gDamCamera.exaggeration * p[2]) >> 3);
    }
}

// memcpy puts the float's bytes into an int32 slot without breaking aliasing rules; this is how
// the float variants reuse the caller's buffers.
void PutFloat(void* at, float f) { std::memcpy(at, &f, sizeof f); }

void PostFloat(const DamTile* t, S32* v, float* normals, S32* water, float* tex, int n)
{
    S64 step, west, south;
    WorldFrame(t, &step, &west, &south);
    // Texture coordinates run from 0 to 1 across gridSize - 1 steps; a one-point grid divides by 1
    // instead.
    const float span = t->gridSize > 1 ? (float)(t->gridSize - 1) : 1.0f;
    for (int i = 0; i < n; ++i) {
        S32* p = v + 3 * i;
        if (water != nullptr)
            PutFloat(&water[i], (float)(water[i] > p[2] ? (S64)water[i] - p[2] : 0) / 8);
        if (tex != nullptr) {
            tex[2 * i] = (float)p[0] * 0.125f / span;
            tex[2 * i + 1] = (float)p[1] * 0.125f / span;
        }
        // All three results are computed from the integers before any slot of p is overwritten
        // with a float.
        const S32 x = Clamp32(west + ((step * p[0]) >> 3));
        const S32 y = Clamp32(south + ((step * p[1]) >> 3));
        const S32 z = Clamp32(((S64)gDamCamera.exaggeration * p[2]) >> 3);
        PutFloat(&p[0], (float)x / 8);
        PutFloat(&p[1], (float)y / 8);
        PutFloat(&p[2], (float)z / 8);
        if (normals != nullptr)
            std::memcpy(normals + 3 * i, DamTile_sNormTable[DamTile_sNormIdxBuffer[i]], 3 * sizeof(float));
    }
}

int RefineFloat(DamTile* t, float* vertices, float* normals, S32* water, float* tex, int capacity,
                DamIndexBuffer* ib)
{
    // The tree writes one normal index per vertex into DamTile_sNormIdxBuffer, so the buffer must
    // hold capacity entries before refinement starts.
    if (normals != nullptr && !DamTile_ResizeNormIdxBuffer(capacity))
        return 0;
    // During refinement the float buffer serves as int32 storage and is converted in place
    // afterwards, which needs float and S32 to be the same size.
    S32* raw = reinterpret_cast<S32*>(vertices);
    const Refinement r{raw, normals != nullptr ? DamTile_sNormIdxBuffer : nullptr, water, ib};
    const int n = Refine(t, r, capacity, true);
    PostFloat(t, raw, normals, water, tex, n);
    return n;
}

} // namespace

int DamTile_RefineTileMesh_Fix(DamTile* t, S32* vertices, S32* water, S32* texCoords, int capacity)
{
    const int n = Refine(t, Refinement{vertices, nullptr, water, nullptr}, capacity, false);
    PostFix(t, vertices, water, texCoords, n);
    return n;
}

int DamTile_RefineTileStrip_Fix(DamTile* t, S32* vertices, S32* water, S32* texCoords, int capacity,
                                DamIndexBuffer* ib)
{
    // The strip forms need an index buffer; without one they return 0.
    if (ib == nullptr)
        return 0;
    const int n = Refine(t, Refinement{vertices, nullptr, water, ib}, capacity, false);
    PostFix(t, vertices, water, texCoords, n);
    return n;
}

int DamTile_RefineTileMesh(DamTile* t, float* vertices, float* normals, S32* water, float* texCoords, int capacity)
{
    return RefineFloat(t, vertices, normals, water, texCoords, capacity, nullptr);
}

int DamTile_RefineTileStrip(DamTile* t, float* vertices, float* normals, S32* water, float* texCoords, int capacity,
                            DamIndexBuffer* ib)
{
    if (ib == nullptr)
        return 0;
    return RefineFloat(t, vertices, normals, water, texCoords, capacity, ib);
}

int DamTile_GetTileMesh_Fix(DamTile* t, const damFixed rect[4], S32* vertices, int capacity)
{
    // Clips the request to the tile; an empty or inverted overlap, or a non-positive step, returns
    // 0.
    const damFixed w = rect[0] > t->west ? rect[0] : t->west;
    const damFixed s = rect[1] > t->south ? rect[1] : t->south;
    const damFixed e = rect[2] < t->east ? rect[2] : t->east;
    const damFixed n = rect[3] < t->north ? rect[3] : t->north;
    if (w >= e || s >= n || t->gridStep <= 0)
        return 0;
    // Converted to tree units, eighths of a step from the tile's corner; for example an offset of
    // 250 at step 100 gives 20.
    const S32 tree[4] = {(S32)(((S64)(w - t->west) * 8) / t->gridStep), (S32)(((S64)(s - t->south) * 8) / t->gridStep),
                         (S32)(((S64)(e - t->west) * 8) / t->gridStep), (S32)(((S64)(n - t->south) * 8) / t->gridStep)};
    DamMeshOut out{vertices, nullptr, nullptr, nullptr, 0};
    int count = 0;
    for (DamTree* tr : t->trees)
        count += DamTree_GetTreeMesh(tr, tree, &out, capacity - count, TRUE);
    return count;
}

namespace {

// Mode 1 subtracts the corner and then falls into mode 2's step scaling, and mode 3 is already in
// tree units. A non-positive step leaves the values unscaled, and any other mode fails.
bool TreePoint(const DamTile* t, int mode, S64* x, S64* y)
{
    switch (mode) {
    case 1:
        *x -= t->west;
        *y -= t->south;
        [[fallthrough]];
    case 2:
        if (t->gridStep > 0) {
            *x = *x * 8 / t->gridStep;
            *y = *y * 8 / t->gridStep;
        }
        return true;
    case 3:
        return true;
    default:
        return false;
    }
}

} // namespace

int DamTile_GetMeshValue(DamTile* t, int x, int y, int mode, S32* z, S32* value, float* normal)
{
    S64 px = x, py = y;
    *z = 0x7FFFFFFF;
    if (!TreePoint(t, mode, &px, &py) || px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX)
        return 0;
    // The first tree that holds the point answers.
    for (DamTree* tree : t->trees)
        if (DamTree_GetMeshValue(tree, (S32)px, (S32)py, z, value, normal, nullptr))
            return 1;
    return 0;
}

int DamTile_GetFace2D(DamTile* t, int x, int y, float face[16])
{
    // face receives the three corners in slots 0 to 5, the edge vectors from corner i to corner
    // i+1 in slots 6 to 11, and the bounding box as min x, min y, max x, max y in slots 12 to 15.
    DamNode f;
    S32 z;
    for (DamTree* tree : t->trees) {
        if (!DamTree_GetMeshValue(tree, x, y, &z, nullptr, nullptr, &f))
            continue;
        const S32* v[3] = {f.apex, f.end0, f.end1};
        // Tree coordinates are eighths: the node's units times 8, over 8.
        for (int i = 0; i < 3; ++i) {
            face[2 * i] = (float)v[i][0];
            face[2 * i + 1] = (float)v[i][1];
        }
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            face[6 + 2 * i] = face[2 * j] - face[2 * i];
            face[7 + 2 * i] = face[2 * j + 1] - face[2 * i + 1];
        }
        // Start values near float's limits, so the first corner replaces them.
        face[12] = face[13] = 3.4e38f;
        face[14] = face[15] = -3.4e38f;
        for (int i = 0; i < 3; ++i) {
            face[12] = face[2 * i] < face[12] ? face[2 * i] : face[12];
            face[13] = face[2 * i + 1] < face[13] ? face[2 * i + 1] : face[13];
            face[14] = face[2 * i] > face[14] ? face[2 * i] : face[14];
            face[15] = face[2 * i + 1] > face[15] ? face[2 * i + 1] : face[15];
        }
        return 1;
    }
    return 0;
}

int DamTile_ResizeNormIdxBuffer(int capacity)
{
    // The buffer only grows: a smaller request keeps the existing one.
    if (capacity <= DamTile_sNormIdxBufferSize && DamTile_sNormIdxBuffer != nullptr)
        return 1;
    // Computed in 64 bits so a large capacity cannot wrap; a negative capacity becomes 0 and
    // fails.
    const U64 bytes = (U64)(capacity > 0 ? capacity : 0) * sizeof(U16);
    if (bytes == 0 || bytes > H_MEMORY_u32LargestBlock())
        return 0;
    U16* grown = (U16*)H_MEMORY_pvMallocNoWait((U32)bytes);
    if (grown == nullptr)
        return 0;
    // The old buffer is freed only after the new one is obtained, so a failed allocation keeps the
    // old buffer; its contents are not copied.
    DamTile_ReleaseNormIdxBuffer();
    DamTile_sNormIdxBuffer = grown;
    DamTile_sNormIdxBufferSize = capacity;
    return 1;
}

void DamTile_ReleaseNormIdxBuffer(void)
{
    if (DamTile_sNormIdxBuffer != nullptr)
        H_MEMORY_vFree(DamTile_sNormIdxBuffer);
    DamTile_sNormIdxBuffer = nullptr;
    DamTile_sNormIdxBufferSize = 0;
}
