/*
 * Resamples polylines evenly by arc length, in float and in integer form, and reads terrain
 * heights along a path. DatasetMgr_GetZProfile walks the points, finds each one's tile and loads
 * it if needed. It remembers up to DAM_PROFILE_OWN_TILES tiles it loaded itself, releases the
 * oldest when that list is full, and releases the rest at the end. DamTile_GetZProfile consumes
 * the run of consecutive points the tile's two trees can answer. The contour query only loads and
 * then releases the tiles under a rectangle.
 */
#include "terrain/damprofile.h"

#include "kernel/h_memory.h"
#include "terrain/dammesh.h"

#include <cmath>

namespace {

void* Allocate(U64 size)
{
    // A zero size or one larger than the largest free block fails instead of allocating.
    if (size == 0 || size > H_MEMORY_u32LargestBlock())
        return nullptr;
    return H_MEMORY_pvMallocNoWait((U32)size);
}

// Points the tree can be asked about: the fixed conversion, relative to the
// tile's corner, in eighths of a grid step.
bool TreePoint(const DamTile* t, float x, float y, S32* px, S32* py)
{
    // The point is converted with DatasetMgr_ToFixed, and the corner is subtracted in 64 bits so
    // the difference cannot wrap.
    S64 fx = (S64)DatasetMgr_ToFixed(x) - t->west;
    S64 fy = (S64)DatasetMgr_ToFixed(y) - t->south;
    if (t->gridStep > 0) {
        fx = fx * 8 / t->gridStep;
        fy = fy * 8 / t->gridStep;
    }
    if (fx < INT32_MIN || fx > INT32_MAX || fy < INT32_MIN || fy > INT32_MAX)
        return false;
    *px = (S32)fx;
    *py = (S32)fy;
    return true;
}

// Floor of the square root: the double estimate is corrected in both directions, so 24 gives 4 and
// 25 gives 5.
U32 ISqrt(U32 v)
{
    U32 r = (U32)std::sqrt((double)v);
    while ((U64)r * r > v)
        --r;
    while ((U64)(r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

} // namespace

int InterpPolyLine(const float* xs, const float* ys, int n, float* outX, float* outY, int m)
{
    if (n < 1 || m < 1)
        return -1;
    // Both ends are written before m is checked, so with m of 1 index 0 is written twice and the
    // last point wins.
    outX[0] = xs[0];
    outY[0] = ys[0];
    outX[m - 1] = xs[n - 1];
    outY[m - 1] = ys[n - 1];
    // With m below 3 there are no inner points to place.
    if (m < 3)
        return 0;
    float* cum = (float*)Allocate((U64)n * sizeof(float));
    if (cum == nullptr)
        return -1;
    cum[0] = 0;
    for (int k = 1; k < n; ++k) {
        const float dx = xs[k] - xs[k - 1], dy = ys[k] - ys[k - 1];
        cum[k] = cum[k - 1] + std::sqrt(dx * dx + dy * dy);
    }
    const float total = cum[n - 1];
    int k = 0;
    // Inner sample j lies at j/(m-1) of the total length; for example total 10 with m 6 places
    // samples at 2, 4, 6 and 8.
    for (int j = 1; j <= m - 2; ++j) {
        const float s = (float)j * (total / (float)(m - 1));
        // Zero-length segments are stepped over: they would divide by 0.
        while (k + 1 < n - 1 && (s > cum[k + 1] || cum[k + 1] == cum[k]))
            ++k;
        // With a single input point the length is 0 and that point is repeated.
        const float len = n > 1 ? cum[k + 1] - cum[k] : 0;
        if (len > 0) {
            outX[j] = xs[k] + (xs[k + 1] - xs[k]) / len * (s - cum[k]);
            outY[j] = ys[k] + (ys[k + 1] - ys[k]) / len * (s - cum[k]);
        } else {
            outX[j] = xs[k];
            outY[j] = ys[k];
        }
    }
    H_MEMORY_vFree(cum);
    return 0;
}

int InterpPolyLine_Fix(const S32* xs, const S32* ys, int n, S32* outX, S32* outY, int m)
{
    if (n < 1 || m < 1)
        return -1;
    outX[0] = xs[0];
    outY[0] = ys[0];
    outX[m - 1] = xs[n - 1];
    outY[m - 1] = ys[n - 1];
    if (m < 3)
        return 0;
    U32* cum = (U32*)Allocate((U64)n * sizeof(U32));
    if (cum == nullptr)
        return -1;
    cum[0] = 0;
    for (int k = 1; k < n; ++k) {
        const S64 dx = (S64)xs[k] - xs[k - 1], dy = (S64)ys[k] - ys[k - 1];
        const U64 sq = (U64)(dx * dx + dy * dy);
        // Each squared length is capped at 0xFFFFFFFF before the root, so one segment adds at most
        // 65535.
        cum[k] = cum[k - 1] + ISqrt(sq > 0xFFFFFFFFu ? 0xFFFFFFFFu : (U32)sq);
    }
    const U64 total = cum[n - 1];
    int k = 0;
    for (int j = 1; j <= m - 2; ++j) {
        // The integer position rounds down: total 10 with m 4 gives 3 and 6.
        const U32 s = (U32)(((U64)j * total) / (U64)(m - 1));
        while (k + 1 < n - 1 && (s > cum[k + 1] || cum[k + 1] == cum[k]))
            ++k;
        const S64 len = n > 1 ? (S64)cum[k + 1] - cum[k] : 0;
        if (len > 0) {
            // The product is taken in 64 bits before dividing, to keep precision without overflow.
            outX[j] = (S32)(xs[k] + ((S64)(xs[k + 1] - xs[k]) * ((S64)s - cum[k])) / len);
            outY[j] = (S32)(ys[k] + ((S64)(ys[k + 1] - ys[k]) * ((S64)s - cum[k])) / len);
        } else {
            outX[j] = xs[k];
            outY[j] = ys[k];
        }
    }
    H_MEMORY_vFree(cum);
    return 0;
}

void DamTile_GetZProfile(DamTile* t, const float* xs, const float* ys, int count, S32* z, int* position)
{
    // tree switches to the other tree whenever the current one misses, and it stays current for
    // the next point, so a run on that side tries the right tree first.
    int i = *position;
    int tree = 0;
    while (i < count) {
        S32 px, py, h;
        // A point that cannot be converted stops the run, just like a point neither tree holds.
        if (!TreePoint(t, xs[i], ys[i], &px, &py))
            break;
        if (DamTree_GetMeshValue(t->trees[tree], px, py, &h, nullptr, nullptr, nullptr) ||
            DamTree_GetMeshValue(t->trees[tree ^= 1], px, py, &h, nullptr, nullptr, nullptr)) {
            z[i++] = h;
            continue;
        }
        break;
    }
    *position = i;
}

int DatasetMgr_GetZProfile(DatasetMgr* m, const float* xs, const float* ys, int count, S32* z)
{
    // Only tiles loaded by this call are recorded, oldest first; tiles loaded before the call are
    // never released here.
    int own[DAM_PROFILE_OWN_TILES];
    int owned = 0;
    int rc = 0;
    int i = 0;
    while (i < count) {
        const double pos[2] = {xs[i], ys[i]};
        const int tile = DatasetMgr_FindTileByPos(m, pos);
        // Points outside every tile get 0, and the walk moves on.
        if (tile < 0) {
            z[i++] = 0;
            continue;
        }
        if (m->loaded[tile] == nullptr) {
            if (!DatasetMgr_LoadTile(m, tile)) {
                rc = -11;
                break;
            }
            // When the list is full the oldest tile this call loaded is released; it is loaded
            // again if a later point needs it.
            if (owned == DAM_PROFILE_OWN_TILES) {
                DatasetMgr_ReleaseTile(m, own[0]);
                for (int k = 1; k < owned; ++k)
                    own[k - 1] = own[k];
                --owned;
            }
            own[owned++] = tile;
        }
        const int before = i;
        // May consume a whole run of points; i stops at the first point this tile cannot answer.
        DamTile_GetZProfile(m->loaded[tile], xs, ys, count, z, &i);
        // Inside the rectangle but in neither tree: no height, go on.
        if (i == before)
            z[i++] = 0;
    }
    for (int k = 0; k < owned; ++k)
        DatasetMgr_ReleaseTile(m, own[k]);
    return rc;
}

int DatasetMgr_GetContourLines(DatasetMgr* m, const DdsBounds* rect, const void*, const void*, void*, int, void*)
{
    int tiles[DAM_CONTOUR_TILES];
    // At most DAM_CONTOUR_TILES tiles are used, even when more are found.
    const int found = DatasetMgr_GetTilesInRect(m, rect, 1, tiles, DAM_CONTOUR_TILES);
    const int n = found < DAM_CONTOUR_TILES ? found : DAM_CONTOUR_TILES;
    if (n <= 0)
        return 0;
    int marked = 0;
    int rc = 0;
    // marked counts the tiles tried; a load failure stops at the failing tile, so every tile
    // before it is released and the failing one is not.
    for (; marked < n; ++marked)
        if (m->loaded[tiles[marked]] == nullptr && !DatasetMgr_LoadTile(m, tiles[marked])) {
            rc = -11;
            break;
        }
    for (int k = 0; k < marked; ++k)
        DatasetMgr_ReleaseTile(m, tiles[k]);
    return rc;
}
