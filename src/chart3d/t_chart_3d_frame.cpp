/*
 * Draws the 3D chart a few tiles at a time. Each T_CHART_3D_vRenderFrame call draws the pass's
 * tiles whose 512 x 512 16-bit textures are already cached, builds at most one missing texture,
 * then swaps buffers and publishes the frame's view and display under RES_CHART3D. Textures live
 * in a fixed pool of nodes carved from four static buffers and kept in an LRU list with the most
 * recent node at the head. A marker separates nodes already used this pass, before it, from the
 * rest, so T_CHART_3D_vResetTextureCache must run before a pass's lookups, and
 * T_CHART_3D_vInitTextureCache must link the pool before any lookup.
 */
#include "chart3d/t_chart_3d_frame.h"

#include "chart/t_chart_highway.h"
#include "chart3d/t_chart_3d_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "graphics/g_buffers.h"
#include "graphics/g_color.h"
#include "imagery/iit.h"
#include "kernel/l_log.h"
#include "kernel/l_mutex.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"
#include "ui/u_view.h"

#include <cstring>
#include <string>

// Stops of the height colour ramp, each a colour and the height index where it applies;
// T_CHART_3D_vCreateColorMap interpolates between neighbours, so indices rise through the table.
const ELEVATION_MAP s_ElevationMap[T_CHART_3D_ELEVATION_STOPS] = {
    {{17, 82, 97}, 0},     {{46, 115, 135}, 42},  {{76, 169, 196}, 84}, {{78, 203, 236}, 127},
    {{255, 244, 89}, 129}, {{255, 244, 89}, 255}, {{255, 255, 255}, 255},
};

namespace {

// One texture is 512 x 512 pixels of 2 bytes, 524288 bytes, so each 16 MiB buffer below holds 32
// of them.
constexpr size_t kTextureBytes = 512 * 512 * 2;
constexpr size_t kBufferBytes = 16777216;

alignas(16) U8 s_u8TextureCache0[kBufferBytes];
alignas(16) U8 s_u8TextureCache1[kBufferBytes];
alignas(16) U8 s_u8TextureCache2[kBufferBytes];
alignas(16) U8 s_u8TextureCache3[kBufferBytes];
// T_CHART_3D_vInitTextureCache gives node i buffer i / 32, slot i % 32, so these four buffers back
// at most 128 nodes.
U8* const s_TextureBuffers[4] = {s_u8TextureCache0, s_u8TextureCache1, s_u8TextureCache2, s_u8TextureCache3};

TEXTURE_CACHE_NODE s_CacheNodes[T_CHART_3D_CACHE_NODES];
// The head is the most recently used node and the tail the next to evict; pMarkerNode is the first
// node not yet used this pass, or null once all have been.
TEXTURE_CACHE_LIST s_CacheList;

// Work maps at the texture size, overwritten by every texture build.
U8 s_ShadeMap[512 * 512];
U8 s_HeightMap[512 * 512];
u16 s_PhotoMap[512 * 512];
// Indexed height * 256 + shade, as T_CHART_3D_vCreateColorMap fills it.
u16 s_ColorMap[65536];

// One coordinate pair per corner, in the SW, SE, NW, NE order T_CHART_3D_vBuildTexture stores;
// indices 0, 1, 3, 2 walk them round the quad as SW, SE, NE, NW.
i32 s_damFixedTxtCoords[8] = {0, 0, 65535, 0, 0, 65535, 65535, 65535};
const i32 s_damFixedIndices[4] = {0, 1, 3, 2};

// Shade and height a tile without the map is drawn with: full light, sea
// floor.
constexpr U8 kMissingShade = 255;
constexpr U8 kMissingHeight = 0;

// Moves the head or tail when n sits at an end, then clears n's links so MoveToHead can relink it.
void Unlink(TEXTURE_CACHE_NODE* n)
{
    TEXTURE_CACHE_LIST& l = s_CacheList;
    if (n->pPrevNode)
        n->pPrevNode->pNextNode = n->pNextNode;
    else
        l.pHeadNode = n->pNextNode;
    if (n->pNextNode)
        n->pNextNode->pPrevNode = n->pPrevNode;
    else
        l.pTailNode = n->pPrevNode;
    n->pNextNode = n->pPrevNode = nullptr;
}

void MoveToHead(TEXTURE_CACHE_NODE* n)
{
    TEXTURE_CACHE_LIST& l = s_CacheList;
    if (l.pHeadNode == n)
        return;
    Unlink(n);
    n->pNextNode = l.pHeadNode;
    if (l.pHeadNode)
        l.pHeadNode->pPrevNode = n;
    l.pHeadNode = n;
    if (!l.pTailNode)
        l.pTailNode = n;
}

// A photo name that stays inside the "TopDown/" folder.
bool PlainName(const char* name)
{
    // Rejects empty names, either slash and any "..", so the name ReadPhoto appends stays inside
    // the folder.
    return name[0] != '\0' && !std::strchr(name, '/') && !std::strchr(name, '\\') && !std::strstr(name, "..");
}

struct PhotoLink {
    // Sixteen characters plus the terminator FindPhotoLink writes at index 16.
    char name[17];
    int left, top, width, height;
};

// The finest usable link of the tile: resolution 2, else 1.
bool FindPhotoLink(S32 tile, PhotoLink* link)
{
    // A link with zero width or an empty name counts as absent and the next resolution is tried.
    for (int resolution : {2, 1}) {
        PhotoLink l{};
        if (!GetTextureLink(tile, resolution, l.name, &l.left, &l.top, &l.width, &l.height))
            continue;
        l.name[16] = '\0';
        if (l.width == 0 || l.name[0] == '\0')
            continue;
        *link = l;
        return true;
    }
    return false;
}

// The photo into s_PhotoMap at its own side n; only sides the fusion can
// lay over the 512 x 512 texture (512, or 256 doubled) are read.
bool ReadPhoto(const PhotoLink& link, int* pSide)
{
    // Other widths are refused because the fusion handles only a 512 photo or a 256 one doubled.
    if ((link.width != 256 && link.width != 512) || !PlainName(link.name))
        return false;
    char dataPath[DDS_PATH_SIZE] = {};
    GetDataPath(dataPath);
    std::string path(dataPath);
    // The path is the data path less its last three characters, then TopDown/<name>.tpg; a data
    // path shorter than three characters fails.
    if (path.size() < 3)
        return false;
    path.resize(path.size() - 3);
    path += "TopDown/";
    path += link.name;
    path += ".tpg";
    const int n = link.width;
    // Decodes the link's source rectangle into an n x n image of 2-byte pixels, so a 256 photo
    // fills only the first quarter of s_PhotoMap.
    ItlImage image{reinterpret_cast<U8*>(s_PhotoMap), n, n, 2, (unsigned)(n * n * 2)};
    const ItlRect src{link.left, link.top, link.width, link.height};
    const ItlRect dst{0, 0, n, n};
    iitError e;
    {
        L_MUTEX_Scope<RES_IIT> lock;
        e = iitReadImage(path.c_str(), &image, &src, &dst);
    }
    if (e != 0)
        return false;
    *pSide = n;
    return true;
}

// A missing or unreadable map is replaced by a flat one, so fusing still yields a texture.
void ReadMaps(U32 tile)
{
    if (!T_CHART_3D_vReadTexture(tile, DAM_TEX_SHADING, s_ShadeMap))
        std::memset(s_ShadeMap, kMissingShade, sizeof s_ShadeMap);
    if (!T_CHART_3D_vReadTexture(tile, DAM_TEX_HEIGHT, s_HeightMap))
        std::memset(s_HeightMap, kMissingHeight, sizeof s_HeightMap);
}

} // namespace

const TEXTURE_CACHE_LIST* T_CHART_3D_pTextureCacheList(void) { return &s_CacheList; }
U16* T_CHART_3D_pColorMap(void) { return s_ColorMap; }

// Base and next stops advance once h reaches next's index, never past the last stop; each channel
// is interpolated with rounding, e.g. h = 21 between 17 at 0 and 46 at 42 gives r = 17 + (21 * 29
// + 21) / 42 = 32. When d is 0, as for h = 255, the base colour is kept.
void T_CHART_3D_vCreateColorMap(U16* colorMap, const ELEVATION_MAP* elevationMap)
{
    int base = 0, next = 1;
    for (int h = 0; h < 256; ++h) {
        if (h >= elevationMap[next].u8Index && next + 1 < T_CHART_3D_ELEVATION_STOPS) {
            base = next;
            ++next;
        }
        const ELEVATION_MAP& b = elevationMap[base];
        const ELEVATION_MAP& n = elevationMap[next];
        const int d = n.u8Index - b.u8Index;
        auto lerp = [&](int cb, int cn) { return d == 0 ? cb : cb + ((h - b.u8Index) * (cn - cb) + d / 2) / d; };
        const int r = lerp(b.u8tColor.r, n.u8tColor.r);
        const int g = lerp(b.u8tColor.g, n.u8tColor.g);
        const int bl = lerp(b.u8tColor.b, n.u8tColor.b);
        // Shade s scales the colour into 5-6-5 bits: red is (255 + s * r) >> 11, so r = 255 at s =
        // 255 gives 65280 >> 11 = 31; green uses >> 10 for 63. With h = 0 and s = 255, (17, 82,
        // 97) packs as 2, 20, 12.
        for (int s = 0; s < 256; ++s)
            colorMap[h * 256 + s] =
                (U16)(((255 + s * r) >> 11) << 11 | ((255 + s * g) >> 10) << 5 | ((255 + s * bl) >> 11));
    }
}

namespace {
// The tile count of the last frame logged whole since the cache was emptied
// (0: none yet).
U32 s_u32WholeFrameLogged = 0;
} // namespace

// Links the nodes in array order, each empty with tile -1, and starts the marker at the head so
// the whole pool counts as unused; also rearms the whole-frame log.
void T_CHART_3D_vInitTextureCache(void)
{
    s_u32WholeFrameLogged = 0;
    for (int i = 0; i < T_CHART_3D_CACHE_NODES; ++i) {
        TEXTURE_CACHE_NODE& n = s_CacheNodes[i];
        n.pPrevNode = i > 0 ? &s_CacheNodes[i - 1] : nullptr;
        n.pNextNode = i + 1 < T_CHART_3D_CACHE_NODES ? &s_CacheNodes[i + 1] : nullptr;
        n.pData = s_TextureBuffers[i / 32] + (size_t)(i % 32) * kTextureBytes;
        n.s32TileIdx = -1;
        std::memset(n.tileFixedVertices, 0, sizeof n.tileFixedVertices);
    }
    s_CacheList.pHeadNode = s_CacheList.pMarkerNode = &s_CacheNodes[0];
    s_CacheList.pTailNode = &s_CacheNodes[T_CHART_3D_CACHE_NODES - 1];
}

// Starts a pass: every node counts as unused again.
void T_CHART_3D_vResetTextureCache(void) { s_CacheList.pMarkerNode = s_CacheList.pHeadNode; }

// Searches only from the marker to the tail, so a tile already used this pass is not found again;
// a hit moves to the head, ahead of the marker, and a hit on the marker steps it on. A miss
// returns null and leaves both outputs untouched.
U8* T_CHART_3D_u32CheckTextureCache(S32 s32TileIdx, BOOLEAN* pbLoaded, DF_Point3d** ppVertices)
{
    for (TEXTURE_CACHE_NODE* n = s_CacheList.pMarkerNode; n; n = n->pNextNode) {
        if (n->s32TileIdx != s32TileIdx)
            continue;
        if (n == s_CacheList.pMarkerNode)
            s_CacheList.pMarkerNode = n->pNextNode;
        MoveToHead(n);
        *pbLoaded = TRUE;
        *ppVertices = n->tileFixedVertices;
        return n->pData;
    }
    return nullptr;
}

// A miss evicts the tail and hands it over with pbLoaded FALSE; the caller must fill pData and the
// vertices. A tail that was the marker was the last unused node, so the marker becomes null.
U8* T_CHART_3D_u32GetTextureCache(S32 s32TileIdx, BOOLEAN* pbLoaded, DF_Point3d** ppVertices)
{
    if (U8* p = T_CHART_3D_u32CheckTextureCache(s32TileIdx, pbLoaded, ppVertices))
        return p;
    TEXTURE_CACHE_NODE* n = s_CacheList.pTailNode;
    if (n == s_CacheList.pMarkerNode)
        s_CacheList.pMarkerNode = nullptr;
    MoveToHead(n);
    n->s32TileIdx = s32TileIdx;
    *pbLoaded = FALSE;
    *ppVertices = n->tileFixedVertices;
    return n->pData;
}

// Returns FALSE before touching u8pMap when the tile reports no such raster.
BOOLEAN T_CHART_3D_vReadTexture(U32 u32TileIndex, U32 u32Type, U8* u8pMap)
{
    DamTextureInfo info{};
    if (!GetTextureInfo((int)u32TileIndex, (int)u32Type, &info) || !info.present)
        return FALSE;
    // Always at the work map's size: a larger raster is decoded reduced.
    DamTexture tex{0, 512, 512, u8pMap, 1};
    return ReadTexture((int)u32TileIndex, (int)u32Type, &tex) ? TRUE : FALSE;
}

void T_CHART_3D_vFuseShadeHeight(U32 u32TileIndex, U8* u8pImage)
{
    ReadMaps(u32TileIndex);
    tsDisplay_FuseShadeHeight(reinterpret_cast<u16*>(u8pImage), s_ShadeMap, s_HeightMap, s_ColorMap);
}

// Corners are the tile extents times 8 at zero height. Any failure on the photo path falls back to
// shade and height alone; ReleaseTile ends the LoadTile made in T_CHART_3D_vRenderFrame.
void T_CHART_3D_vBuildTexture(S32 s32TileIdx, TEXTURE_CACHE_NODE* pNode, BOOLEAN bPhotos)
{
    DamRect r{};
    GetTileExtents(s32TileIdx, &r);
    const damFixed w = (damFixed)(r.west * 8), e = (damFixed)(r.east * 8);
    const damFixed s = (damFixed)(r.south * 8), n = (damFixed)(r.north * 8);
    pNode->tileFixedVertices[0] = {w, s, 0};
    pNode->tileFixedVertices[1] = {e, s, 0};
    pNode->tileFixedVertices[2] = {w, n, 0};
    pNode->tileFixedVertices[3] = {e, n, 0};

    u16* texture = reinterpret_cast<u16*>(pNode->pData);
    PhotoLink link;
    int side = 0;
    if (bPhotos && FindPhotoLink(s32TileIdx, &link) && ReadPhoto(link, &side)) {
        ReadMaps((U32)s32TileIdx);
        tsDisplay_FusePhotoShadeHeight(texture, s_PhotoMap, s_ShadeMap, s_HeightMap, s_ColorMap, side == 256);
    } else {
        T_CHART_3D_vFuseShadeHeight((U32)s32TileIdx, pNode->pData);
    }
    ReleaseTile(s32TileIdx);
}

void T_CHART_3D_vRenderFrame(NAV_VIEW_INFO* pNVI)
{
    T_CHART_3D_STATE& st = T_CHART_3D_rState();
    tsDisplay* d = &st.Display;
    BOOLEAN bPhotos = FALSE;
    // A failed fetch leaves the photo overlay off.
    if (!H_DATABASE_bFetchValidBoolean(FCID_SP3O, &bPhotos))
        bPhotos = FALSE;
    T_CHART_vSetDerizavoHighwayViewCustomColor(6);
    tsDisplay_ClearColorx(d, gCOLOR_pcolColorTable[T_CHART_HIGHWAY_COLOR_ENTRY], -1);
    // Each call restarts the pass at the first tile: cached tiles are redrawn and only the first
    // missing one is built.
    st.u32IterTile = 0;
    T_CHART_3D_vResetTextureCache();

    const U32 count = pNVI->nNumTiles > 0 ? (U32)pNVI->nNumTiles : 0;
    bool builtAny = false;
    while (st.u32IterTile < count && st.u32IterTile < (U32)T_CHART_3D_MAX_PASS_TILES) {
        const S32 tile = (S32)st.au32TileIdxArray[st.u32IterTile];
        BOOLEAN bLoaded = FALSE;
        DF_Point3d* corners = nullptr;
        U8* texture = T_CHART_3D_u32CheckTextureCache(tile, &bLoaded, &corners);
        bool built = false;
        if (!texture) {
            // Pending GUI activity ends the call before any load, leaving the rest of the pass for
            // a later call.
            if (st.bGuiActivity)
                break;
            // A tile that fails to load is skipped but still ends this call.
            if (!LoadTile(tile)) {
                ++st.u32IterTile;
                break;
            }
            texture = T_CHART_3D_u32GetTextureCache(tile, &bLoaded, &corners);
            // The evicted node has just been moved to the head, so the head is the node built.
            T_CHART_3D_vBuildTexture(tile, s_CacheList.pHeadNode, bPhotos);
            built = true;
        }
        tsDisplay_VertexPointer(d, 3, 5, 12, reinterpret_cast<i32*>(corners));
        tsDisplay_TexCoordPointer(d, 2, 5, 8, s_damFixedTxtCoords);
        if (tsDisplay_ProcessVertices(d, 0, 4)) {
            d->CurTexturePtr = reinterpret_cast<u16*>(texture);
            tsDisplay_DrawTextureQuad(d, 4, s_damFixedIndices);
        }
        ++st.u32IterTile;
        builtAny = builtAny || built;
        // At most one texture is built per call; the next call carries on.
        if (built)
            break;
    }
    // Once per filled cache: every tile of the pass drawn from it.
    if (!builtAny && count > 0 && st.u32IterTile >= count && s_u32WholeFrameLogged != count) {
        s_u32WholeFrameLogged = count;
        log_me("[%d]%s: all %u tiles drawn, photo overlay %s", __LINE__, __func__, (unsigned)count,
               bPhotos ? "on" : "off");
    }

    // Static because pNVI->pBitmap keeps pointing at it after the call; it wraps the back buffer.
    static BITMAP s_FrameBitmap;
    pNVI->pBitmap = G_BUFFERS_pCreateBitmap((U32)pNVI->nWindowWidth, (U32)pNVI->nWindowHeight, &s_FrameBitmap,
                                            d->BackBuffer);
    // The renderer's rows are Width pixels long, odd widths too.
    s_FrameBitmap.__u32PixelWidthOfBuffer = (U32)d->Width;
    T_CHART_vDrawDerizavoHighwayViewOverlay(pNVI, U_VIEW_eCurrentView());

    {
        // Swap and snapshot share one lock, so a reader holding RES_CHART3D sees ActiveNVI and
        // ActiveDisplay from the same frame.
        L_MUTEX_Scope<RES_CHART3D> lock;
        tsDisplay_SwapBuffers(d);
        st.bActiveBufferValid = TRUE;
        st.ActiveNVI = *pNVI;
        std::memcpy((void*)&st.ActiveDisplay, d, sizeof st.ActiveDisplay);
    }
    // Signalled after every call, finished or not, so partial passes are shown too.
    L_SEMA_Signal(SEMA_VIEW_UPDATE);
    // Only a call that reached the last tile clears the flag; one cut short by a build, GUI
    // activity or a failed load leaves it as it was.
    if (st.u32IterTile >= count)
        st.bRenderInProgress = FALSE;
}
