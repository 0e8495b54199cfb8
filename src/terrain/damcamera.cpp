/*
 * Keeps the terrain camera's fixed-point frustum and answers which tile boxes it can see.
 * DamCamera_SetViewDirection turns a float direction into a Q6 view vector plus right and up
 * vectors, then mixes them with the sine and cosine tables at the half field-of-view angles into
 * four plane normals. The tables are built once, on first use. DamCamera_BoxIsInViewFrustum tests
 * a box centre against those planes and an optional distance limit. The tile and supertile tests
 * feed it boxes from the dataset manager's fixed-point records, which are filled on first request.
 */
#include "terrain/damcamera.h"

#include "terrain/datasetmgr.h"

#include <cmath>
#include <cstdlib>

DamCamera gDamCamera;
int cosTable[512];
int sinTable[512];

namespace {

// Set after the first build, so repeated calls from the constructor and from every view change
// return at once.
bool sTablesBuilt = false;

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundHalfAway(float v) { return v > 0 ? (int)(v + 0.5f) : (int)(v - 0.5f); }

// Scales (x, y, z) to unit length unless it is 0 or already 1.
void Normalise(float& x, float& y, float& z)
{
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len != 0.0f && len != 1.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
}

// Builds the box from a fixed-point tile record. The centre is the midpoint in x and y and
// e*(min+max)>>4 in z. The half sizes are half the width and depth and e*(max-min)>>8 in height.
// With e = 64, min 0 and max 100, the centre z is 400 and the half height is 25.
BOOLEAN Box(const DamCamera* c, const TileInfoFix& f, int maxDistance)
{
    const S64 e = c->exaggeration;
    const damFixed centre[3] = {(damFixed)(((S64)f.west + f.east) >> 1), (damFixed)(((S64)f.south + f.north) >> 1),
                                (damFixed)((e * ((S64)f.minHeight + f.maxHeight)) >> 4)};
    return DamCamera_BoxIsInViewFrustum(c, centre, (damFixed)(((S64)f.east - f.west) >> 1),
                                        (damFixed)(((S64)f.north - f.south) >> 1),
                                        (damFixed)((e * ((S64)f.maxHeight - f.minHeight)) >> 8), maxDistance);
}

} // namespace

void InitCosSinTables(void)
{
    if (sTablesBuilt)
        return;
    const float step = 0.012271846644580364f;
    for (int i = 0; i < 512; ++i) {
        // Entries are scaled by 64, so cosTable[0] is 64.
        cosTable[i] = RoundHalfAway(64.0f * std::cos((float)i * step));
        sinTable[i] = RoundHalfAway(64.0f * std::sin((float)i * step));
    }
    sTablesBuilt = true;
}

void DamCamera_DamCamera(DamCamera* c)
{
    InitCosSinTables();
    *c = DamCamera{};
    // Every field is zeroed first, so only these defaults differ from zero.
    c->eye[2] = 2000;
    c->halfFovH = 43;
    c->halfFovV = 21;
    c->exaggeration = 64;
    c->screenError = 24;
    c->screenFactor = 4800;
    c->light[0] = 0.57735f;
    c->light[1] = -0.57735f;
    c->light[2] = 0.57735f;
    c->worldTo3D = 256;
    // Must come after halfFovH and halfFovV are set, because the planes are derived from them.
    DamCamera_SetViewDirection(c, 0.0f, 1.0f, 0.0f);
}

void DamCamera_SetViewDirection(DamCamera* c, float x, float y, float z)
{
    InitCosSinTables();
    Normalise(x, y, z);
    int* v = c->view;
    v[0] = RoundHalfAway(64.0f * x);
    v[1] = RoundHalfAway(64.0f * y);
    v[2] = RoundHalfAway(64.0f * z);
    // A straight up or down view has no horizontal part, so the right vector falls back to (-64,
    // 0, 0).
    int t = -64, f = 0;
    if (x != 0.0f || y != 0.0f) {
        const float h = std::sqrt(x * x + y * y);
        t = RoundHalfAway(64.0f * y / h);
        f = RoundHalfAway(64.0f * -x / h);
    }
    const int r[3] = {t, f, 0};
    // The up vector is the cross product of right and view, brought back to Q6 by >>6. For view
    // (0, 1, 0): v = (0, 64, 0), r = (64, 0, 0) and u = (0, 0, 64).
    const int u[3] = {(v[2] * f) >> 6, (-(v[2] * t)) >> 6, (v[1] * t - v[0] * f) >> 6};
    const int sh = sinTable[c->halfFovH & 511], ch = cosTable[c->halfFovH & 511];
    const int sv = sinTable[c->halfFovV & 511], cv = cosTable[c->halfFovV & 511];
    for (int k = 0; k < 3; ++k) {
        // Each normal mixes -sin times the view with plus or minus cos times the right or up
        // vector, and >>8 scales the Q6 products down. A point straight ahead gives a negative dot
        // product, so a positive one means the point is outside.
        c->planes[0][k] = (-sh * v[k] - ch * r[k]) >> 8;
        c->planes[1][k] = (-sh * v[k] + ch * r[k]) >> 8;
        c->planes[2][k] = (-sv * v[k] + cv * u[k]) >> 8;
        c->planes[3][k] = (-sv * v[k] - cv * u[k]) >> 8;
    }
}

void DamCamera_SetLightDir(DamCamera* c, float x, float y, float z)
{
    Normalise(x, y, z);
    c->light[0] = x;
    c->light[1] = y;
    c->light[2] = z;
}

BOOLEAN DamCamera_BoxIsInViewFrustum(const DamCamera* c, const damFixed centre[3], damFixed hx, damFixed hy, damFixed hz,
                                     int maxDistance)
{
    // A flat box is never visible, and this also keeps hx from being used as a divisor when it is
    // 0.
    if (hx == 0 || hy == 0)
        return FALSE;
    // 64-bit: box sizes and heights come from card data.
    const S64 b = ((S64)hx + ((S64)hz * hz / hx) * 128) * 91;
    // The margin grows with hz squared over hx. For hx = 100 and hz = 10: b = (100 + 1*128)*91 =
    // 20748, the threshold is 5187 and the distance allowance b>>6 is 324.
    const S64 threshold = b >> 2;
    const S64 d[3] = {(S64)centre[0] - c->eye[0], (S64)centre[1] - c->eye[1], (S64)centre[2] - c->eye[2]};
    for (const auto& p : c->planes)
        if (p[0] * d[0] + p[1] * d[1] + p[2] * d[2] > threshold)
            return FALSE;
    // A maxDistance of 0 or less turns off the distance test. Otherwise the Manhattan distance to
    // the centre, less b>>6, must not exceed it.
    if (maxDistance > 0 && std::llabs(d[0]) + std::llabs(d[1]) + std::llabs(d[2]) - (b >> 6) > maxDistance)
        return FALSE;
    return TRUE;
}

BOOLEAN DamCamera_TileIsInViewFrustum(const DamCamera* c, int tile, int maxDistance)
{
    DatasetMgr* m = &gDatasetMgr;
    // The record is computed on first use and kept. The index is not range-checked here.
    if (!m->tileFix[tile].valid)
        DatasetMgr_InitTileInfoFix(m, tile);
    return Box(c, m->tileFix[tile], maxDistance);
}

BOOLEAN DamCamera_SuperTileIsInViewFrustum(const DamCamera* c, int supertile, int maxDistance)
{
    DatasetMgr* m = &gDatasetMgr;
    if (!m->supertileFix[supertile].valid)
        DatasetMgr_InitSupertileInfoFix(m, supertile);
    return Box(c, m->supertileFix[supertile], maxDistance);
}

int DamCamera_GetTilesInViewFrustum(const DamCamera* c, int maxDistance, int* list, int size)
{
    const DatasetMgr* m = &gDatasetMgr;
    int n = 0;
    // Without supertiles every tile is tested in turn.
    if (m->supertileCount == 0) {
        for (int t = 0; t < m->tileCount && n < size; ++t)
            if (DamCamera_TileIsInViewFrustum(c, t, maxDistance))
                list[n++] = t;
        return n;
    }
    // A supertile outside the frustum skips all of its tiles. The scan stops once the list holds
    // size entries, so later visible tiles are not reported.
    for (int s = 0; s < m->supertileCount && n < size; ++s) {
        if (!DamCamera_SuperTileIsInViewFrustum(c, s, maxDistance))
            continue;
        const DdsSupertileRecord& st = m->supertiles[s];
        // The sum is done in 64 bits before it is narrowed to int.
        const int first = (int)((S64)st.firstTileA + st.firstTileB);
        for (int t = first; t < first + st.tileCount && n < size; ++t)
            if (DamCamera_TileIsInViewFrustum(c, t, maxDistance))
                list[n++] = t;
    }
    return n;
}
