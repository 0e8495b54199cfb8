// Image toolkit: the interface, the tile caches and the three file readers.
// Everything decoded goes into the one load buffer the caller lent; decoded
// tiles are kept as RGB565 in the caller's cache blocks.
#include "imagery/iit.h"

#include "imagery/iit_jp2.h"
#include "imagery/iit_jpeg.h"
#include "imagery/tpg.h"
#include "kernel/h_memory.h"
#include "platform/u_file.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Lent by iitInitToolkit and cleared by iitShutdown; every decode writes from its start.
char* gIITLoadBuffer = nullptr;
int gIITLoadBufferSize = 0;
float gIITResamplingThresh = 0.65f;
// The method passed to every itlCopyImage call, including the copies into cache slots.
int gIITInterpMethod = ITL_METHOD_NEAREST;
// A heap array built by InitTileCaches; gTileCacheArrCount counts only the entries fully set up.
TileCache* gTileCacheArr = nullptr;
int gTileCacheArrCount = 0;
// Updated by the readers: cache hits, tile decodes, region decodes and the last reduction factor
// chosen.
IitStats gIITStats;

namespace {

// InitTileCache and ResizeCache refuse slot counts outside 1-1000.
constexpr int kMaxSlots = 1000;

enum FileType { kUnknown = 0, kJpeg = 1, kJp2 = 2, kTpg = 3 };

// ---- cache lists ----

void Unlink(Tile* t)
{
    // Each cache is a doubly linked list between the sentinel nodes firstTile and lastTile, so
    // unlinking never meets a null neighbour.
    t->prev->next = t->next;
    t->next->prev = t->prev;
    t->prev = t->next = nullptr;
}

void InsertAfter(Tile* at, Tile* t)
{
    t->prev = at;
    t->next = at->next;
    at->next->prev = t;
    at->next = t;
}

// The front holds the most recently used slots, and unnamed slots sit at the back. Every function
// here keeps named slots ahead of unnamed ones.
void PushFront(TileCache* c, Tile* t) { InsertAfter(&c->firstTile, t); }
void PushBack(TileCache* c, Tile* t) { InsertAfter(c->lastTile.prev, t); }

void ResetCache(TileCache* c)
{
    // Slot image pointers are cleared up to the first one already null. This writes into the slot
    // records, so the caller's buffer must still be valid.
    for (int k = 0; c->tiles != nullptr && k < c->tileCount; k++) {
        if (c->tiles[k].image.data == nullptr)
            break;
        c->tiles[k].image.data = nullptr;
    }
    c->tiles = nullptr;
    c->tileCount = 0;
    c->tileSize = 0;
    // Sentinels linked to each other form an empty list.
    c->firstTile = Tile{};
    c->lastTile = Tile{};
    c->firstTile.next = &c->lastTile;
    c->lastTile.prev = &c->firstTile;
}

Tile* Lookup(TileCache* c, const char* path, int x, int y)
{
    for (Tile* t = c->firstTile.next; t != &c->lastTile; t = t->next) {
        // An unnamed slot ends the named prefix, so the search stops there.
        if (t->filename[0] == '\0')
            return nullptr;
        if (t->tilePosX == x && t->tilePosY == y && std::strcmp(t->filename, path) == 0) {
            // A hit moves to the front and becomes the most recently used.
            Unlink(t);
            PushFront(c, t);
            return t;
        }
    }
    return nullptr;
}

Tile* Take(TileCache* c)
{
    // The back slot is an unnamed one while any remain, else the least recently used. The result
    // is null only for a cache with no slots.
    Tile* t = c->lastTile.prev;
    if (t == &c->firstTile)
        return nullptr;
    Unlink(t);
    return t;
}

// A slot given back goes to the back and is the next one taken. Its name and pixels are untouched,
// so a named slot stays findable.
void GiveBack(TileCache* c, Tile* t) { PushBack(c, t); }

void Commit(TileCache* c, Tile* t, const char* path, int x, int y, const ItlImage* decoded)
{
    // The block is zeroed first, so pixels beyond a smaller edge tile read as 0.
    std::memset(t->image.data, 0, t->image.imageSize);
    // ScaleCacheAndBounds sends paths that do not fit the record to the uncached path, so the
    // stored name is always whole.
    std::strncpy(t->filename, path, sizeof t->filename - 1);
    t->filename[sizeof t->filename - 1] = '\0';
    t->tilePosX = x;
    t->tilePosY = y;
    const ItlRect r{0, 0, decoded->width, decoded->height};
    // itlCopyImage converts the decoded piece into the slot's 2-byte pixels.
    itlCopyImage(decoded, &t->image, &r, &r, gIITInterpMethod);
    PushFront(c, t);
}

TileCache* FindCache(int tileSize)
{
    // A cache with no slots, for example one given a null buffer, is never chosen.
    for (int i = 0; i < gTileCacheArrCount; i++)
        if (gTileCacheArr[i].tileSize == tileSize && gTileCacheArr[i].tileCount > 0)
            return &gTileCacheArr[i];
    return nullptr;
}

// ---- scale choice ----

struct IitScale {
    int factor;
    int shift;
    float xRatio, yRatio;
};

// The reduction (at most 2^maxShift: the copy scales the rest of the way), the
// cache for tile edge T (0: none) and the tile-aligned bounds.
TileCache* ScaleCacheAndBounds(int T, const char* path, const ItlRect& src, const ItlRect& dst, int maxShift,
                               IitScale* s, ItlRect* bounds)
{
    *s = IitScale{1, 0, 1.0f, 1.0f};
    float q = 1.0f;
    // A ratio is taken only when the target is smaller in both directions. The larger of the two
    // ratios is used, so neither axis is reduced below its target.
    if (dst.width < src.width && dst.height < src.height) {
        s->xRatio = (float)dst.width / (float)src.width;
        s->yRatio = (float)dst.height / (float)src.height;
        q = std::max(s->xRatio, s->yRatio);
    }
    // Each doubling halves the decoded size, and it stops once the ratio left for the copy reaches
    // the threshold. Example: 4000 by 3000 into 500 by 400 gives q = 0.133, doubled to 0.267,
    // 0.533 and then 1.067, so factor 8 and shift 3.
    while (q < gIITResamplingThresh && s->shift < maxShift) {
        s->factor *= 2;
        q *= 2;
        s->shift++;
    }
    gIITStats.factor = s->factor;
    // A path the slot record cannot hold whole would not be its key.
    if (T <= 0 || (T >> s->shift) <= 0 || std::strlen(path) >= sizeof(Tile{}.filename))
        return nullptr;
    // Tiles are cached at their reduced edge, so a cache must exist for T >> shift. Without one
    // the read is uncached and bounds is left unset.
    TileCache* c = FindCache(T >> s->shift);
    if (c != nullptr) {
        // The source is widened outward to whole tiles at full resolution, in 64 bits. Example: T
        // = 256, left 300 and width 200 give left 256 and width 256.
        const S64 x0 = (S64)T * (src.left / T), y0 = (S64)T * (src.top / T);
        const S64 x1 = (S64)T * (((S64)src.left + src.width - 1) / T + 1);
        const S64 y1 = (S64)T * (((S64)src.top + src.height - 1) / T + 1);
        *bounds = ItlRect{(int)x0, (int)y0, (int)(x1 - x0), (int)(y1 - y0)};
    }
    return c;
}

// A tiled image: its tiles are cached at every reduction.
TileCache* Tpg_GetCacheAndBounds(const TpgInfo& info, const char* path, const ItlRect& src, const ItlRect& dst,
                                 IitScale* s, ItlRect* bounds)
{
    // A shift limit of 30 leaves the reduction limited only by the threshold.
    return ScaleCacheAndBounds(info.tileSize, path, src, dst, 30, s, bounds);
}

// A JPEG 2000 file's tiles are cached only when square.
int Jp2TileEdge(const Jp2Info& info)
{
    // An edge of 0 means no cache, because ScaleCacheAndBounds returns null for a non-positive
    // edge.
    return info.tileCount != 0 && info.tileWidth == info.tileHeight ? info.tileWidth : 0;
}

// JPEG 2000: the decoder reduces no further than its decomposition levels.
TileCache* GetCacheAndBounds(const Jp2Info& info, const char* path, const ItlRect& src, const ItlRect& dst,
                             IitScale* s, ItlRect* bounds)
{
    // The reduction is capped at the file's decomposition levels, and never above 30.
    return ScaleCacheAndBounds(Jp2TileEdge(info), path, src, dst, std::min(info.levels, 30), s, bounds);
}

// Clips the caller's rectangles (copies) against the file and the destination.
bool Clip(int fileW, int fileH, const ItlImage* dst, ItlRect* src, ItlRect* dstRect)
{
    // The file is described by its size alone. itlCheckRects trims both copies to the overlap, and
    // a 0 from it means nothing to draw.
    const ItlImage file{nullptr, fileW, fileH, 3, 0};
    return itlCheckRects(&file, dst, src, dstRect) != 0;
}

// A grey region of one byte per pixel widened in place to R = G = B.
void GreyToRgb(ItlImage* im)
{
    const size_t n = (size_t)im->width * im->height;
    // Walking back from the last pixel means each 3-byte write at 3i lands only on bytes already
    // read. The buffer must hold 3 bytes per pixel.
    for (size_t i = n; i-- > 0;) {
        const U8 v = im->data[i];
        im->data[3 * i] = im->data[3 * i + 1] = im->data[3 * i + 2] = v;
    }
    im->depth = 3;
    im->imageSize = (unsigned)(n * 3);
}

// The bytes a pixel needs in the load buffer: grey counts as 3 because it is widened in place.
int Bpp(int components) { return components == 1 ? 3 : components; }

// ---- tile loaders ----

struct TileSource {
    int kind;       // kTpg or kJp2
    int components; // decoded bytes per pixel
    // For TPG this is the whole load buffer; for JPEG 2000 it is the count LwRoomBelowFile
    // reports.
    int room;       // bytes of the load buffer usable for decoded pixels
};

// A hit: the cached tile of path at the reduced origin of r.
bool CachedTile(TileCache* c, const char* path, const ItlRect& r, ItlImage** out)
{
    Tile* hit = Lookup(c, path, r.left, r.top);
    if (hit == nullptr)
        return false;
    // The hit is counted, and *out then points into the cache slot, which stays valid until that
    // slot is taken again.
    gIITStats.cacheHits++;
    *out = &hit->image;
    return true;
}

// The least recently used slot, taken for a tile of r decoded at bpp bytes a
// pixel into the first `room` bytes of the load buffer; or a failure.
int TakeSlot(TileCache* c, const ItlRect& r, int bpp, int room, Tile** slot)
{
    Tile* t = Take(c);
    if (t == nullptr)
        return IIT_ERR_CACHE;
    // The size is checked after the slot is taken, so on failure the slot is given back and the
    // cache is left as it was. The product is formed in 64 bits, and a negative room counts as 0.
    if (r.width < 1 || r.height < 1 || (U64)r.width * r.height * bpp > (U64)std::max(room, 0)) {
        GiveBack(c, t);
        return IIT_ERR_BUFFER;
    }
    gIITStats.tileDecodes++;
    *slot = t;
    return 0;
}

// The loaders: 0 and *out the cached tile; 0 and *out NULL for a tile without
// data; or a failure, the cache as it was.

int LoadTpgTile(TileCache* c, const char* path, const TileSource& ts, int factor, const ItlRect& r, ItlImage** out)
{
    *out = nullptr;
    if (CachedTile(c, path, r, out))
        return 0;
    Tile* t = nullptr;
    if (const int rc = TakeSlot(c, r, 3, ts.room, &t); rc != 0)
        return rc;
    // The tile is decoded at 3 bytes per pixel into the start of the load buffer, then copied into
    // the slot.
    ItlImage decoded{(U8*)gIITLoadBuffer, r.width, r.height, 3, (unsigned)((U64)r.width * r.height * 3)};
    // TpgDecompress takes the region at full resolution: the tile's reduced origin and size, each
    // times the factor.
    const ItlRect region{r.left * factor, r.top * factor, r.width * factor, r.height * factor};
    int any = 0;
    if (!TpgDecompress(&decoded, &region, factor, &any)) {
        GiveBack(c, t);
        return IIT_ERR_DECODE;
    }
    // A tile with no data is not cached; *out stays null and the caller skips the tile.
    if (!any) {
        GiveBack(c, t);
        return 0;
    }
    Commit(c, t, path, r.left, r.top, &decoded);
    *out = &t->image;
    return 0;
}

int LoadJP2Tile(TileCache* c, const char* path, const TileSource& ts, int factor, const ItlRect& r, ItlImage** out)
{
    *out = nullptr;
    if (CachedTile(c, path, r, out))
        return 0;
    Tile* t = nullptr;
    if (const int rc = TakeSlot(c, r, Bpp(ts.components), ts.room, &t); rc != 0)
        return rc;
    const int depth = ts.components;
    ItlImage decoded{(U8*)gIITLoadBuffer, r.width, r.height, depth, (unsigned)((U64)r.width * r.height * depth)};
    // Unlike the TPG reader, the JPEG 2000 decoder takes the reduced rectangle together with the
    // factor.
    if (!LwDecompress(&decoded, &r, factor)) {
        GiveBack(c, t);
        return IIT_ERR_DECODE;
    }
    if (decoded.depth == 1)
        GreyToRgb(&decoded);
    Commit(c, t, path, r.left, r.top, &decoded);
    *out = &t->image;
    return 0;
}

// ---- tiled and uncached reading ----

int TiledRead(TileCache* c, const char* path, const TileSource& ts, int W, int H, int T, const IitScale& s,
              const ItlRect& bounds, const ItlRect& src, ItlImage* dst, const ItlRect& dstRect)
{
    const int n = s.shift;
    // A ratio of exactly 1 is special-cased, so unscaled copies map by plain offset with no
    // rounding.
    const float xr = dstRect.width == src.width ? 1.0f : (float)dstRect.width / (float)src.width;
    const float yr = dstRect.height == src.height ? 1.0f : (float)dstRect.height / (float)src.height;
    // The offsets of the source-to-destination mapping, with 0.5 added so that truncation rounds
    // to nearest.
    const float ox = (float)dstRect.left - xr * (float)src.left + 0.5f;
    const float oy = (float)dstRect.top - yr * (float)src.top + 0.5f;
    bool drew = false, failed = false;
    const S64 bottom = (S64)bounds.top + bounds.height, right = (S64)bounds.left + bounds.width;
    // Tiles are walked at full resolution across the bounds, row by row.
    for (S64 y = bounds.top; y < bottom; y += T) {
        for (S64 x = bounds.left; x < right; x += T) {
            // The tile's rectangle at reduced scale; edge tiles are cut to the image size W by H.
            const ItlRect tr{(int)x >> n, (int)y >> n, (int)std::min<S64>(T, W - x) >> n,
                             (int)std::min<S64>(T, H - y) >> n};
            ItlImage* tile = nullptr;
            const int rc = ts.kind == kTpg ? LoadTpgTile(c, path, ts, s.factor, tr, &tile)
                                           : LoadJP2Tile(c, path, ts, s.factor, tr, &tile);
            if (rc != 0) {
                // A TPG failure ends the read, returning the error if something was already drawn
                // and IIT_ERR_NOTHING otherwise.
                if (ts.kind == kTpg)
                    return drew ? rc : IIT_ERR_NOTHING;
                // A JPEG 2000 failure skips the rest of the row and carries on with the next row.
                failed = true;
                break; // the rest of this row
            }
            if (tile == nullptr)
                continue;
            // The part of the source that lies inside this tile, at full resolution.
            const S64 ix = std::max<S64>(x, src.left), iy = std::max<S64>(y, src.top);
            const S64 iw = std::min<S64>((S64)src.left + src.width, x + T) - ix;
            const S64 ih = std::min<S64>((S64)src.top + src.height, y + T) - iy;
            ItlRect d;
            if (xr == 1.0f) {
                d.left = (int)(dstRect.left - src.left + ix);
                d.width = (int)iw;
            } else {
                // Both edges go through the same mapping and are truncated, so the pieces of
                // neighbouring tiles meet without gap or overlap. Example: ratio 0.5, dstRect left
                // 10 and src left 100 give ox = -39.5, and x 100 to 356 maps to 10 to 138.
                d.left = (int)(ox + (float)ix * xr);
                d.width = (int)(ox + (float)(ix + iw) * xr) - d.left;
                // Rounding can pass the destination's edge, so the width is cut to fit.
                d.width = std::min(d.width, dst->width - d.left);
            }
            if (yr == 1.0f) {
                d.top = (int)(dstRect.top - src.top + iy);
                d.height = (int)ih;
            } else {
                d.top = (int)(oy + (float)iy * yr);
                d.height = (int)(oy + (float)(iy + ih) * yr) - d.top;
                d.height = std::min(d.height, dst->height - d.top);
            }
            // The same piece located inside the tile, at reduced scale.
            const ItlRect sp{(int)(ix - x) >> n, (int)(iy - y) >> n, (int)iw >> n, (int)ih >> n};
            itlCopyImage(tile, dst, &sp, &d, gIITInterpMethod);
            drew = true;
        }
    }
    // TPG succeeds only if some tile was drawn; tiles without data draw nothing.
    if (ts.kind == kTpg)
        return drew ? 0 : IIT_ERR_NOTHING;
    // A failed tile anywhere fails the read; the pieces drawn stay.
    return failed ? IIT_ERR_DECODE : 0;
}

int UncachedRead(const TileSource& ts, const IitScale& s, const ItlRect& src, ItlImage* dst, const ItlRect& dstRect)
{
    const int n = s.shift;
    // The whole clipped source is decoded in one go, at reduced scale, into the load buffer.
    const ItlRect r{src.left >> n, src.top >> n, src.width >> n, src.height >> n};
    // TPG reports every failure as IIT_ERR_NOTHING, while JPEG 2000 tells a buffer that is too
    // small apart from a failed decode.
    const int tooBig = ts.kind == kTpg ? IIT_ERR_NOTHING : IIT_ERR_BUFFER;
    const int failed = ts.kind == kTpg ? IIT_ERR_NOTHING : IIT_ERR_DECODE;
    const int bpp = ts.kind == kTpg ? 3 : Bpp(ts.components);
    // A region that reduces to nothing counts as a failure.
    if (r.width < 1 || r.height < 1)
        return failed;
    if ((U64)r.width * r.height * bpp > (U64)std::max(ts.room, 0))
        return tooBig;
    const int depth = ts.kind == kTpg ? 3 : ts.components;
    ItlImage decoded{(U8*)gIITLoadBuffer, r.width, r.height, depth, (unsigned)((U64)r.width * r.height * depth)};
    gIITStats.regionDecodes++;
    if (ts.kind == kTpg) {
        const ItlRect region{r.left * s.factor, r.top * s.factor, r.width * s.factor, r.height * s.factor};
        int any = 0;
        if (!TpgDecompress(&decoded, &region, s.factor, &any) || !any)
            return failed;
    } else {
        if (!LwDecompress(&decoded, &r, s.factor))
            return failed;
        if (decoded.depth == 1)
            GreyToRgb(&decoded);
    }
    // A null source rectangle hands itlCopyImage the whole decoded region, which is scaled into
    // dstRect.
    itlCopyImage(&decoded, dst, nullptr, &dstRect, gIITInterpMethod);
    return 0;
}

// ---- readers ----

int ReadJPGImage(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    JpegJob job{};
    if (!JpegGetFileInfo(path, &job))
        return IIT_ERR_JPEG_HEADER;
    // Grey is widened to R = G = B; CMYK and other colour models have no copy.
    if (job.components != 1 && job.components != 3)
        return IIT_ERR_DECODE;
    ItlRect s = *srcRect, d = *dstRect;
    // No overlap is success with nothing drawn, as for JPEG 2000; TPG reports the same case as
    // IIT_ERR_NOTHING.
    if (!Clip(job.width, job.height, dst, &s, &d))
        return 0;
    // The whole file is decoded, with no reduction and no cache, so the load buffer must hold the
    // full image at 3 bytes per pixel.
    const U64 bytes = (U64)job.width * job.height * Bpp(job.components);
    if (gIITLoadBuffer == nullptr || bytes > (U64)gIITLoadBufferSize)
        return IIT_ERR_BUFFER;
    job.outBuffer = (U8*)gIITLoadBuffer;
    job.outBufferSize = gIITLoadBufferSize;
    gIITStats.regionDecodes++;
    gIITStats.factor = 1;
    if (!JpegFileDecompress(path, &job))
        return IIT_ERR_DECODE;
    ItlImage decoded{(U8*)gIITLoadBuffer, job.width, job.height, job.components,
                     (unsigned)((U64)job.width * job.height * job.components)};
    if (decoded.depth == 1)
        GreyToRgb(&decoded);
    // The clipped part of the source is scaled into the clipped destination.
    itlCopyImage(&decoded, dst, &s, &d, gIITInterpMethod);
    return 0;
}

int ReadJP2Body(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    Jp2Info info;
    // Both an open failure and a header failure report IIT_ERR_TYPE.
    if (!LwMemOpen(path))
        return IIT_ERR_TYPE;
    if (!LwGetInfo(&info) || !LwCompatible(&info))
        return IIT_ERR_TYPE;
    ItlRect s = *srcRect, d = *dstRect;
    if (!Clip(info.width, info.height, dst, &s, &d))
        return 0;
    IitScale sc;
    ItlRect bounds{};
    TileCache* c = GetCacheAndBounds(info, path, s, d, &sc, &bounds);
    const TileSource ts{kJp2, info.components, LwRoomBelowFile()};
    // With no cache for the reduced edge, the read is one region decode.
    if (c == nullptr)
        return UncachedRead(ts, sc, s, dst, d);
    // A cached read needs tile bounds with area.
    if (bounds.width < 1 || bounds.height < 1)
        return 0;
    return TiledRead(c, path, ts, info.width, info.height, Jp2TileEdge(info), sc, bounds, s, dst, d);
}

int ReadJP2Image(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    const int rc = ReadJP2Body(path, dst, srcRect, dstRect);
    // LwMemClose runs whatever the body returned, including when the open failed.
    LwMemClose();
    return rc;
}

int ReadTpgBody(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    TpgInfo info;
    // Both a header failure and no overlap report IIT_ERR_NOTHING.
    if (!TpgGetInfo(&info))
        return IIT_ERR_NOTHING;
    ItlRect s = *srcRect, d = *dstRect;
    if (!Clip(info.width, info.height, dst, &s, &d))
        return IIT_ERR_NOTHING;
    IitScale sc;
    ItlRect bounds{};
    TileCache* c = Tpg_GetCacheAndBounds(info, path, s, d, &sc, &bounds);
    // The room is the whole load buffer, or 0 without one, which makes every decode fail the room
    // check.
    const TileSource ts{kTpg, 3, gIITLoadBuffer != nullptr ? gIITLoadBufferSize : 0};
    if (c == nullptr)
        return UncachedRead(ts, sc, s, dst, d);
    return TiledRead(c, path, ts, info.width, info.height, info.tileSize, sc, bounds, s, dst, d);
}

int ReadTpgImage(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    if (!TpgOpen(path))
        return IIT_ERR_OPEN;
    const int rc = ReadTpgBody(path, dst, srcRect, dstRect);
    // TpgClose runs only after a successful open, whatever the body returned.
    TpgClose();
    return rc;
}

int ReadJPGInfo(const char* path, ImageInfo* info)
{
    JpegJob job{};
    // Any header failure is reported as IIT_ERR_OPEN.
    if (!JpegGetFileInfo(path, &job))
        return IIT_ERR_OPEN;
    *info = ImageInfo{job.width, job.height, job.components};
    return 0;
}

int ReadTpgInfo(const char* path, TpgInfo* info)
{
    // An open failure is reported as IIT_ERR_DECODE.
    if (!TpgOpen(path))
        return IIT_ERR_DECODE;
    const int ok = TpgGetInfo(info);
    TpgClose();
    return ok ? 0 : IIT_ERR_DECODE;
}

int ReadJP2Info(const char* path, ImageInfo* info)
{
    // The file must first open through U_FILE; it is closed again before the JPEG 2000 reader
    // opens it itself.
    FILE* f = U_FILE_pfOpenInPlaceWithin(path);
    if (f == nullptr)
        return IIT_ERR_OPEN;
    std::fclose(f);
    Jp2Info ji;
    int rc = IIT_ERR_DECODE;
    if (LwMemOpen(path) && LwGetInfo(&ji) && LwCompatible(&ji)) {
        *info = ImageInfo{ji.width, ji.height, ji.components};
        rc = 0;
    }
    // This close runs even when LwMemOpen failed.
    LwMemClose();
    return rc;
}

} // namespace

int TypeFromExtension(const char* path)
{
    if (path == nullptr || path[0] == '\0')
        return kUnknown;
    // The extension is the text after the last dot, or the whole path when there is no dot;
    // comparison ignores case.
    const char* dot = std::strrchr(path, '.');
    const char* ext = dot != nullptr ? dot + 1 : path;
    auto is = [ext](const char* name) {
        size_t i = 0;
        // Each name character must equal the lowered extension character. A shorter extension
        // fails on its terminator, and a longer one fails the final check.
        for (; name[i] != '\0'; i++)
            if (std::tolower((unsigned char)ext[i]) != name[i])
                return false;
        return ext[i] == '\0';
    };
    // g1 is read as JPEG and g2 as JPEG 2000.
    if (is("g1") || is("jpeg") || is("jpg"))
        return kJpeg;
    if (is("g2") || is("jp2"))
        return kJp2;
    if (is("tpg"))
        return kTpg;
    return kUnknown;
}

iitError InitTileCache(TileCache* cache, int tileSize, int count, U8* buffer)
{
    // The count is checked first. A null cache or buffer then returns success without touching the
    // cache.
    if (count < 1 || count > kMaxSlots)
        return IIT_ERR_CACHE;
    if (cache == nullptr || buffer == nullptr)
        return 0;
    if (tileSize < 1)
        return IIT_ERR_CACHE;
    ResetCache(cache);
    // The buffer holds count slot records followed by count pixel blocks of tileSize squared times
    // 2 bytes. Example: edge 128 and 10 slots need the 10 records plus 327680 bytes.
    cache->tiles = (Tile*)buffer;
    cache->tileSize = tileSize;
    cache->tileCount = count;
    // Zeroed records start with empty names, so every slot begins unnamed.
    std::memset((void*)buffer, 0, sizeof(Tile) * (size_t)count);
    U8* pixels = buffer + sizeof(Tile) * (size_t)count;
    const size_t block = (size_t)tileSize * tileSize * 2;
    for (int k = 0; k < count; k++) {
        Tile* t = &cache->tiles[k];
        t->image = ItlImage{pixels + block * k, tileSize, tileSize, 2, (unsigned)block};
        t->status = eLoadStatus_unloaded;
        // Pushing each slot to the front leaves slot 0 at the back, so it is taken first.
        PushFront(cache, t);
    }
    return 0;
}

iitError InitTileCaches(int cacheCount, const int* tileSizes, const int* tileCounts, U8* const* cacheBuffers)
{
    gTileCacheArrCount = 0;
    if (cacheCount <= 0)
        return 0;
    const U64 bytes = (U64)cacheCount * sizeof(TileCache);
    // The array is allocated, without waiting, only when the heap's largest block can hold it.
    TileCache* arr = bytes <= H_MEMORY_u32LargestBlock() ? (TileCache*)H_MEMORY_pvMallocNoWait((U32)bytes) : nullptr;
    if (arr == nullptr)
        return IIT_ERR_MEMORY;
    for (int i = 0; i < cacheCount; i++) {
        // Every entry is reset before any is set up, so a later failure releases a consistent
        // array.
        arr[i] = TileCache{};
        ResetCache(&arr[i]);
    }
    gTileCacheArr = arr;
    for (int i = 0; i < cacheCount; i++) {
        const iitError rc = InitTileCache(&arr[i], tileSizes[i], tileCounts[i], cacheBuffers[i]);
        if (rc != 0) {
            // On failure only the first i caches count; ReleaseAllTileCaches resets them and frees
            // the array.
            gTileCacheArrCount = i;
            ReleaseAllTileCaches();
            return rc;
        }
        gTileCacheArrCount = i + 1;
    }
    return 0;
}

iitError ResizeCache(TileCache* cache, int newCount, U8* buffer)
{
    // An unchanged count keeps the old buffer and the cached tiles.
    if (newCount == cache->tileCount)
        return 0;
    if (newCount < 1 || newCount > kMaxSlots)
        return IIT_ERR_CACHE;
    const int size = cache->tileSize;
    // Resizing drops every cached tile, but the tile edge stays the same.
    ResetCache(cache);
    return InitTileCache(cache, size, newCount, buffer);
}

void EmptyCache(TileCache* cache)
{
    // Only names are cleared, front to back up to the first unnamed slot, which covers every named
    // one. List order and pixel blocks stay as they are.
    for (Tile* t = cache->firstTile.next; t != &cache->lastTile && t->filename[0] != '\0'; t = t->next)
        t->filename[0] = '\0';
}

void ReleaseTileCache(TileCache* cache) { ResetCache(cache); }

void ReleaseAllTileCaches(void)
{
    for (int i = 0; i < gTileCacheArrCount; i++)
        ReleaseTileCache(&gTileCacheArr[i]);
    if (gTileCacheArr != nullptr)
        H_MEMORY_vFree(gTileCacheArr);
    gTileCacheArr = nullptr;
    gTileCacheArrCount = 0;
}

void BubbleSort(int* keys, int* values, int count)
{
    // Orders both arrays by key, largest first, by swapping the largest remaining key forward each
    // pass. Values move with their keys, and equal keys may change order.
    for (int i = 0; i < count - 1; i++) {
        int best = i;
        for (int j = i + 1; j < count; j++)
            if (keys[j] > keys[best])
                best = j;
        std::swap(keys[i], keys[best]);
        std::swap(values[i], values[best]);
    }
}

iitError iitInitToolkit(char* loadBuffer, int loadBufferSize, int cacheCount, const int* tileSizes,
                        const int* tileCounts, U8* const* cacheBuffers)
{
    itlInit();
    // Caches from an earlier setup are released first.
    ReleaseAllTileCaches();
    // Without a load buffer no caches are built, and IIT_ERR_MEMORY is returned.
    if (loadBuffer == nullptr || loadBufferSize <= 0) {
        gIITLoadBuffer = nullptr;
        gIITLoadBufferSize = 0;
        return IIT_ERR_MEMORY;
    }
    gIITLoadBuffer = loadBuffer;
    gIITLoadBufferSize = loadBufferSize;
    return InitTileCaches(cacheCount, tileSizes, tileCounts, cacheBuffers);
}

void iitShutdown(void)
{
    gIITLoadBuffer = nullptr;
    gIITLoadBufferSize = 0;
    ReleaseAllTileCaches();
}

iitError iitReadImage(const char* path, ItlImage* dst, const ItlRect* srcRect, const ItlRect* dstRect)
{
    // Any null argument is reported as IIT_ERR_TYPE.
    if (dst == nullptr || srcRect == nullptr || dstRect == nullptr)
        return IIT_ERR_TYPE;
    // The reader is chosen by extension alone.
    switch (TypeFromExtension(path)) {
    case kJpeg: return ReadJPGImage(path, dst, srcRect, dstRect);
    case kJp2: return ReadJP2Image(path, dst, srcRect, dstRect);
    case kTpg: return ReadTpgImage(path, dst, srcRect, dstRect);
    default: return IIT_ERR_TYPE;
    }
}

iitError iitGetImageInfo(const char* path, ImageInfo* info)
{
    switch (TypeFromExtension(path)) {
    case kJpeg: return ReadJPGInfo(path, info);
    case kJp2: return ReadJP2Info(path, info);
    case kTpg: {
        TpgInfo t;
        const int rc = ReadTpgInfo(path, &t);
        // TPG is always reported with 3 components.
        if (rc == 0)
            *info = ImageInfo{t.width, t.height, 3};
        return rc;
    }
    default: return IIT_ERR_TYPE;
    }
}

ItlImage* iitGetImage(const char* path, const ItlRect* srcRect, int width, int height, int depth)
{
    if (TypeFromExtension(path) == kUnknown)
        return nullptr;
    // The caller owns both the header and the pixels of the result, and releases them the way the
    // failure paths below do.
    ItlImage* im = (ItlImage*)H_MEMORY_pvMallocNoWait(sizeof(ItlImage));
    if (im == nullptr)
        return nullptr;
    if (!itlAllocateImage(im, width, height, depth, 0)) {
        H_MEMORY_vFree(im);
        return nullptr;
    }
    const ItlRect whole{0, 0, width, height};
    // The source part is scaled to fill the whole new image. Any reader error, including
    // IIT_ERR_NOTHING, frees both and returns null.
    if (iitReadImage(path, im, srcRect, &whole) != 0) {
        itlDeallocateImage(im);
        H_MEMORY_vFree(im);
        return nullptr;
    }
    return im;
}

float iitSetResamplingThreshold(float threshold)
{
    // Only values from 1 to 2 are accepted, and the negated test also refuses NaN. Storing half
    // means that after any reduction the ratio left for the copy lies in [threshold / 2,
    // threshold). Returns the previous value on the same scale, or -1 when refused.
    if (!(threshold >= 1.0f && threshold <= 2.0f))
        return -1.0f;
    const float previous = gIITResamplingThresh * 2.0f;
    gIITResamplingThresh = threshold * 0.5f;
    return previous;
}

int iitSetInterpolationMethod(int method)
{
    const int previous = gIITInterpMethod;
    // The value is not checked; it goes to every later itlCopyImage call.
    gIITInterpMethod = method;
    return previous;
}

iitError iitResizeCache(int tileSize, int newCount, U8* newBuffer)
{
    // The first cache with that edge is resized, even one with no slots.
    for (int i = 0; i < gTileCacheArrCount; i++)
        if (gTileCacheArr[i].tileSize == tileSize)
            return ResizeCache(&gTileCacheArr[i], newCount, newBuffer);
    return IIT_ERR_CACHE;
}

iitError iitEmptyCache(int tileSize)
{
    for (int i = 0; i < gTileCacheArrCount; i++)
        if (gTileCacheArr[i].tileSize == tileSize) {
            EmptyCache(&gTileCacheArr[i]);
            return 0;
        }
    return IIT_ERR_CACHE;
}

int iitForceFileClose(void)
{
    // Closes the files of all three readers, returning whatever CloseJPGFile returns.
    TpgClose();
    LwMemClose();
    LwFileClose();
    return CloseJPGFile();
}
