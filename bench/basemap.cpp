// The built-in base map: one 1024x768 chart image of the writer's dense file
// set at three display levels, north up and rotated 30 degrees. Besides the
// whole image: reading and inflating the view's tiles (frame after frame, and
// all new against a plain pread + uncompress of the same blocks), the inflater against
// zlib's uncompress of the same blocks, and the decoded rings and lines
// rasterised by our filler and line primitives against cairo's image surface
// without anti-aliasing. Label placement of the items is the chart display's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>
#include <zlib.h>

#include "basemap/tile_id.h"
#include "basemap/web_mercator.h"
#include "basemap/zuz_draw_polygons.h"
#include "basemap/zuz_draw_tile.h"
#include "basemap/zuz_feature_definition.h"
#include "basemap/zuz_feature_table.h"
#include "basemap/zuz_file.h"
#include "basemap/zuz_line_definition_block.h"
#include "basemap/zuz_map_units.h"
#include "basemap/zuz_pixel_clip.h"
#include "basemap/zuz_quillon_render.h"
#include "basemap/zuz_render_tile.h"
#include "basemap/zuz_util.h"
#include "basemap/zuz_vector_tile.h"
#include "geo/gr_rotate.h"
#include "graphics/g_buffers.h"
#include "graphics/g_line.h"
#include "graphics/g_polygonfill.h"

#ifdef TARROW_HAVE_CAIRO
#include <cairo.h>
#endif

using namespace Quillon;

namespace {

// The image is 1024 x 768 at two bytes a pixel. This is why Image holds W * H / 2 = 393,216 words
// and why the ZUZ_BITMAP in RasteriseView gives 2 as its pixel size.
constexpr int W = 1024, H = 768;

// The view centre of the dense set and three scales (pixels per 2^20 map metres).
constexpr double kCenterLat = 50.0, kCenterLon = -1.0; // the writer's boat
// A view index v uses kScales[v / 2]. Views 0 and 1 use 4096, views 2 and 3 use 32768, and views 4
// and 5 use 262144, each step eight times the last.
constexpr S32 kScales[3] = {4096, 32768, 262144}; // display levels 10, 13 and 16

// ok is true only when the writer ran, ZuzFile_Check accepted the file and ZuzFile_Open returned a
// handle.
struct DenseSet {
    bool ok = false;
    std::string base;
    ZuzFileH handle = nullptr;
};

DenseSet& Dense()
{
    // The tried flag makes the outcome final. After one failed write or open, every later call
    // returns the same not-ok set, and Ready skips each benchmark.
    static DenseSet set;
    static bool tried = false;
    if (tried)
        return set;
    tried = true;
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
    // string literal.
    char dir[] = "/tmp/bench_basemap_XXXXXX";
    if (mkdtemp(dir) == nullptr)
        return set;
    // The writer's output is thrown away. A nonzero exit leaves ok false.
    std::string cmd = std::string("python3 ") + TARROW_SOURCE_DIR "/tools/zuzwriter.py " + dir + " --dense > /dev/null";
    if (std::system(cmd.c_str()) != 0)
        return set;
    set.base = std::string(dir) + "/zadadar.zuz";
    if (!ZuzFile_Check(set.base.data()))
        return set;
    set.handle = ZuzFile_Open(set.base.data());
    set.ok = set.handle != nullptr;
    return set;
}

// The base map prints its traces on every draw; they go to /dev/null here.
struct QuietStdout {
    // Holds a duplicate of the original stdout descriptor so the destructor can put it back.
    int saved;
    QuietStdout()
    {
        // Flushes first so text already buffered goes to the real stdout and not to /dev/null.
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~QuietStdout()
    {
        // Flushes what was printed inside the scope while fd 1 still points at /dev/null, then
        // restores fd 1.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

struct Image {
    // bm draws into this vector, and RasteriseView reads the buffer back through bm.pBuffer. A
    // copied Image would still share the original's pixels.
    std::vector<U32> words = std::vector<U32>(W * H / 2);
    BITMAP bm{};
    Image() { G_BUFFERS_pCreateBitmap(W, H, &bm, words.data()); }
};

// Example: view 3 gets scale kScales[1] = 32768 and a 30 degree rotation, while view 4 gets 262144
// and north up. The memset zeroes every field the code does not set.
U_CHART_GENERIC_ChartInstance_VBTestChartData ViewFor(const DenseSet& set, int view)
{
    U_CHART_GENERIC_ChartInstance_VBTestChartData inst;
    std::memset(&inst, 0, sizeof(inst));
    inst.zuzFile = set.handle;
    POSITION pos = {kCenterLat, kCenterLon};
    fnv_DegrToMeter(&pos, &inst.ptCenterMM);
    inst.nPixelsPerMMM = kScales[view / 2];
    inst.CenterOffset = {W / 2, H / 2};
    inst.Bitmap.iWidth = W;
    inst.Bitmap.iHeight = H;
    gr_ResetRotationContext(&inst.RotContext);
    gr_SetRotationAngle(&inst.RotContext, (view % 2) ? 30.0 : 0.0);
    // Static, so the themeName pointer stays valid after the function returns.
    static char theme[] = "Small-Icons_Small-Text_Day";
    inst.themeName = theme;
    inst.bSpotSoundingVisible = TRUE;
    // Called only after the centre, scale, size and rotation are all in place.
    ZuzFile_FindBoundaries(&inst);
    return inst;
}

const char* ViewName(int view)
{
    // Follows the same index order as ViewFor: even views are north up and odd views are turned 30
    // degrees. The view must be between 0 and 5, since the index is not checked.
    static const char* names[] = {"coarse/0deg", "coarse/30deg", "middle/0deg", "middle/30deg", "fine/0deg",
                                  "fine/30deg"};
    return names[view];
}

// What one view decodes to: its tiles, their stored blocks and their geometry in pixels.
struct Decoded {
    // The level the tiles were chosen for. DecodeGeometry skips any object whose MinLevel is above
    // it.
    int displayLevel = 0;
    std::vector<RenderTile> tiles;
    // ReadStoredBlock pushes each entry of compressed together with the matching inflatedSize
    // entry, so the two stay index-aligned. A tile whose block fails to read adds to neither, so
    // both may hold fewer entries than tiles.
    std::vector<std::vector<byte>> compressed; // zlib streams of the tile blocks
    std::vector<size_t> inflatedSize;
    size_t compressedBytes = 0;
    // Areas: per area its ring vertex counts and (x, row) pairs for the filler.
    struct Area {
        // counts[r] is the number of points in ring r. vertices holds twice the sum of counts: the
        // x, then the row, for each point in ring order.
        std::vector<int> counts;
        std::vector<int> vertices;
        COLOR color;
    };
    std::vector<Area> areas;
    // Each chain of a line object becomes its own Line. Its thickness comes from the line
    // definition and is at least 1.
    struct Line {
        std::vector<POINT> points;
        int thickness;
        COLOR color;
    };
    std::vector<Line> lines;
    size_t vertexCount = 0;
};

// Splits the absolute offset into a segment file and a position inside it. With 1,000,000-byte
// segments, offset 2,500,000 would mean segment 2 at position 500,000. On any failure it returns
// false and pushes nothing.
bool ReadStoredBlock(const DenseSet& set, ZuzFile* file, Int64 offset, Decoded* d)
{
    Int64 segSize = file->FileSegmentSize();
    std::string name = ZuzSegmentFileName(set.base, (int)(offset / segSize));
    int fd = open(name.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    byte head[16];
    Int64 pos = offset % segSize;
    bool ok = pread(fd, head, 16, pos) == 16;
    UInt16 flags;
    Int32 size;
    // The 16-byte header gives flags at bytes 2 and 3 and the stored size at bytes 4 to 7, copied
    // in host byte order.
    std::memcpy(&flags, head + 2, 2);
    std::memcpy(&size, head + 4, 4);
    // Testing ok first keeps a header that was never read from sizing the buffer.
    std::vector<byte> data(ok && size > 4 ? (size_t)size : 0);
    ok = ok && (flags & 1) && !data.empty() && pread(fd, data.data(), data.size(), pos + 16) == (ssize_t)data.size();
    close(fd);
    if (!ok)
        return false;
    UInt32 inflated;
    // The first four data bytes hold the inflated length. Only the rest is kept as the compressed
    // stream, which is why compressedBytes adds size minus 4.
    std::memcpy(&inflated, data.data(), 4);
    d->inflatedSize.push_back(inflated);
    d->compressed.emplace_back(data.begin() + 4, data.end());
    d->compressedBytes += data.size() - 4;
    return true;
}

// Decodes only objects that pass three tests: visible at displayLevel, a feature the table
// returns, and a feature whose source index fits the definitions list. Every area gets one fixed
// colour and every line another, so the raster cost does not depend on style.
void DecodeGeometry(ZuzFile* file, const ZuzVectorTilePtr& tile, Decoded* d)
{
    for (Int32 i = 0; i < tile->ObjectTableCount(); i++) {
        const VectorObjectStruct* obj = tile->VectorObjectAtIndex(i);
        if (!obj || d->displayLevel < obj->MinLevel())
            continue;
        ZuzFeature feature;
        if (!file->featureTablePtr || !file->featureTablePtr->AtIndex((UInt32)obj->FeatureId, &feature).ok() ||
            feature.VectorSourceIndex >= file->featureDefinitions.size())
            continue;
        const ZuzFeatureDefinition* def = file->featureDefinitions[feature.VectorSourceIndex].get();
        auto chainPoints = [&](const ChainStruct* c, std::vector<POINT>* out) {
            for (Int32 k = 0; k < c->Count; k++) {
                POINT p;
                PixelD e;
                // A vertex that fails to convert is dropped. The point count is taken after
                // conversion, so counts and vertices still agree.
                if (VertexPixel(*tile, c->VertexIndex + k, true, &p, &e).ok())
                    out->push_back(p);
            }
        };
        if (obj->GeometryType == ZuzGeometryType_Area) {
            Decoded::Area a;
            a.color = 0x8410;
            for (int r = 0; r < obj->Count; r++) {
                const RingStruct* ring = tile->RingStructAtIndex(obj->GeometryIndex + r);
                if (!ring)
                    continue;
                std::vector<POINT> pts;
                // All chains of a ring are joined into one point list, which becomes one ring for
                // the filler.
                for (Int32 c = 0; c < ring->Count; c++)
                    if (const ChainStruct* ch = tile->ChainStructAtIndex(ring->ChainIndex + c))
                        chainPoints(ch, &pts);
                // A ring with no usable points still adds a count of 0.
                a.counts.push_back((int)pts.size());
                for (POINT p : pts) {
                    a.vertices.push_back(p.x);
                    // Turns the pixel y into a row from the top. Example: y = 0 becomes row 767.
                    a.vertices.push_back(H - 1 - p.y);
                }
                d->vertexCount += pts.size();
            }
            d->areas.push_back(std::move(a));
        } else if (obj->GeometryType == ZuzGeometryType_Line) {
            Int32 l = ZuzFile_GetLineDefinitionIndex(file, def, &feature, obj);
            ZuzLineDefinition ld{};
            int thickness = 1;
            // Without a line definition index or block entry the thickness stays 1. std::max also
            // raises a zero thickness to 1.
            if (l >= 0 && file->lineDefinitionBlockPtr && file->lineDefinitionBlockPtr->AtIndex(l, &ld))
                thickness = std::max(1, (int)ld.Thickness);
            for (int c = 0; c < obj->Count; c++) {
                Decoded::Line line;
                line.thickness = thickness;
                line.color = 0x001F;
                if (const ChainStruct* ch = tile->ChainStructAtIndex(obj->GeometryIndex + c))
                    chainPoints(ch, &line.points);
                d->vertexCount += line.points.size();
                d->lines.push_back(std::move(line));
            }
        }
    }
}

const Decoded& DecodedView(int view)
{
    // Each view is decoded once per process. done is set before any work, so a failed decode is
    // never retried and leaves an empty or partly filled result.
    static Decoded decoded[6];
    static bool done[6];
    Decoded& d = decoded[view];
    if (done[view])
        return d;
    done[view] = true;
    DenseSet& set = Dense();
    if (!set.ok)
        return d;
    QuietStdout quiet;
    ZuzFile* file = static_cast<ZuzFile*>(set.handle);
    auto inst = ViewFor(set, view);
    Image img;
    // The full draw runs once before the tile search. Its lists are freed straight away, and only
    // the state it leaves in inst is used.
    ZuzFile_DrawPolygonsAndLines(&inst, &img.bm); // chooses the theme
    ZuzFile_FreeLists(&inst);
    // Example: pixelsPerVanteloMMM = 4000 gives 250.0, which sets the root scale factor and so the
    // display level.
    double mpp = 1000000.0 / inst.pixelsPerVanteloMMM;
    d.displayLevel = WebMercator::DisplayLevel(WebMercator::RootScaleFactor(mpp));
    POINT center = {inst.nCenterXVanteloMM, inst.nCenterYVanteloMM}, size = {W, H};
    // If the tile search fails, the view keeps no tiles and every later benchmark of that view has
    // nothing to read.
    if (!file->FindTilesEx(center, size, mpp, inst.RotContext.AngleRad, 0, &d.tiles).ok())
        return d;
    // The result of ReadStoredBlock is ignored. A block it cannot read is simply missing from
    // compressed, but the tile is still decoded.
    for (const RenderTile& t : d.tiles) {
        ReadStoredBlock(set, file, t.pointer.Offset, &d);
        const TileId& id = *t.ptrTileId;
        ZuzVectorTilePtr tile;
        if (!file->ReadVectorTile(id.X(true), id.Y(), id.Level(), 0, &tile).ok() || !tile)
            continue;
        KPoint tl, br;
        if (ZuzFile_PlaceTile(&inst, id, tile, &tl, &br).ok())
            DecodeGeometry(file, tile, &d);
    }
    return d;
}

// Returns the mean wall-clock seconds per call. The callers run it outside the timed loop, so its
// figures appear as counters.
double SecondsOf(void (*fn)(int), int view, int repeats)
{
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; i++)
        fn(view);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / repeats;
}

// Goes through ReadVectorTile, so the file's tile cache decides whether each call reads and
// inflates or only looks up. The returned status is ignored.
void ReadViewTiles(int view)
{
    ZuzFile* file = static_cast<ZuzFile*>(Dense().handle);
    const Decoded& d = DecodedView(view);
    for (const RenderTile& t : d.tiles) {
        ZuzVectorTilePtr tile;
        const TileId& id = *t.ptrTileId;
        (void)file->ReadVectorTile(id.X(true), id.Y(), id.Level(), 0, &tile);
        benchmark::DoNotOptimize(tile.get());
    }
}

void InflateViewTiles(int view)
{
    const Decoded& d = DecodedView(view);
    // Reused for every block, so the inflater writes into a buffer that has already grown.
    std::vector<byte> out;
    for (const std::vector<byte>& c : d.compressed) {
        (void)Util::Decompress(c.data(), (int)c.size(), &out);
        benchmark::DoNotOptimize(out.data());
    }
}

Image& RasterImage()
{
    // A single static image, so the raster timing never includes allocating the buffer.
    static Image img;
    return img;
}

void RasteriseView(int view)
{
    const Decoded& d = DecodedView(view);
    Image& img = RasterImage();
    ZUZ_BITMAP z = {reinterpret_cast<U8*>(img.bm.pBuffer), W, H, 2};
    ZuzFile_FillFramebuffer(0xC618, &z);
    // The area rows were already flipped in DecodeGeometry, while line points go to G_LINE as
    // decoded. polygonFill takes non-const pointers, hence the casts.
    for (const Decoded::Area& a : d.areas)
        polygonFill(&z, a.color, (int)a.counts.size(), const_cast<int*>(a.counts.data()),
                    const_cast<int*>(a.vertices.data()));
    for (const Decoded::Line& l : d.lines)
        for (size_t k = 1; k < l.points.size(); k++) {
            POINT a = l.points[k - 1], b = l.points[k];
            // Thickness 1 uses the thin line primitive. Anything thicker uses the thick one.
            if (l.thickness < 2)
                G_LINE_vDraw(&img.bm, l.color, &a, &b);
            else
                G_LINE_vDrawThick(&img.bm, l.color, &a, &b, (U8)l.thickness);
        }
    benchmark::DoNotOptimize(img.words.data());
}

void ViewArgs(benchmark::internal::Benchmark* b)
{
    // Registers views 0 to 5 for each benchmark that applies it.
    for (int v = 0; v < 6; v++)
        b->Arg(v);
}

bool Ready(benchmark::State& state)
{
    if (!Dense().ok) {
        // Skips the benchmark rather than timing draws with no file behind them.
        state.SkipWithError("the dense base-map set could not be written or opened");
        return false;
    }
    return true;
}

void BM_BaseMapImage(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    // Decodes the view before timing, so its first draw and tile search are not counted.
    const Decoded& d = DecodedView(view);
    Image img;
    U32 items = 0;
    {
        QuietStdout quiet;
        for (auto _ : state) {
            auto inst = ViewFor(Dense(), view);
            ZuzFile_DrawPolygonsAndLines(&inst, &img.bm);
            // Keeps the count from the last iteration. Every iteration draws the same view, so any
            // one of them serves.
            items = inst.nRenderItemCount;
            ZuzFile_FreeLists(&inst);
            benchmark::DoNotOptimize(img.words.data());
        }
    }
    ZuzFile* file = static_cast<ZuzFile*>(Dense().handle);
    // The cache counters cover one extra draw after the timed loop, so they describe a single warm
    // frame.
    UInt64 hits = file->TileCacheHits(), misses = file->TileCacheMisses();
    {
        QuietStdout quiet;
        auto inst = ViewFor(Dense(), view);
        ZuzFile_DrawPolygonsAndLines(&inst, &img.bm);
        ZuzFile_FreeLists(&inst);
    }
    state.counters["cache_hits"] = (double)(file->TileCacheHits() - hits);
    state.counters["cache_misses"] = (double)(file->TileCacheMisses() - misses);
    state.counters["items"] = items;
    state.counters["tiles"] = (double)d.tiles.size();
    state.counters["level"] = d.displayLevel;
    state.counters["vertices"] = (double)d.vertexCount;
    // Each breakdown figure is the mean of 20 calls, taken after the timed loop.
    state.counters["read+inflate_ms"] = SecondsOf(ReadViewTiles, view, 20) * 1e3;
    state.counters["inflate_ms"] = SecondsOf(InflateViewTiles, view, 20) * 1e3;
    state.counters["raster_ms"] = SecondsOf(RasteriseView, view, 20) * 1e3;
}
BENCHMARK(BM_BaseMapImage)->Apply(ViewArgs)->Unit(benchmark::kMillisecond);

// Index walk, block reads and inflation of the view's tiles, frame after
// frame: the tile cache serves what the last frame read.
void BM_BaseMapReadTiles(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    ZuzFile* file = static_cast<ZuzFile*>(Dense().handle);
    // Decoding first fills the tile list and reads every tile once, so the first timed frame
    // already finds them cached.
    DecodedView(view);
    UInt64 hits = file->TileCacheHits(), misses = file->TileCacheMisses();
    for (auto _ : state)
        ReadViewTiles(view);
    double frames = (double)state.iterations();
    // Divides by the iteration count to report hits and misses per frame.
    state.counters["hits/frame"] = (double)(file->TileCacheHits() - hits) / frames;
    state.counters["misses/frame"] = (double)(file->TileCacheMisses() - misses) / frames;
}
BENCHMARK(BM_BaseMapReadTiles)->Apply(ViewArgs)->Unit(benchmark::kMillisecond);

// The same with every tile new to the cache (a pan to fresh ground); the
// index nodes stay in memory as they do on the unit.
void BM_BaseMapReadTilesCold(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    ZuzFile* file = static_cast<ZuzFile*>(Dense().handle);
    DecodedView(view);
    for (auto _ : state) {
        // Dropping the decoded tiles before each read makes every tile a cache miss.
        file->DropDecodedTiles();
        ReadViewTiles(view);
    }
    // The decoded bytes of the view's tiles, for checking a change to the
    // reader byte for byte.
    uLong crc = crc32(0, nullptr, 0);
    // Reads each tile once more and chains CRC-32 over the decoded bytes in tile order. The 32-bit
    // result is exact when stored as a double.
    for (const RenderTile& t : DecodedView(view).tiles) {
        ZuzVectorTilePtr tile;
        const TileId& id = *t.ptrTileId;
        if (file->ReadVectorTile(id.X(true), id.Y(), id.Level(), 0, &tile).ok() && tile)
            crc = crc32(crc, tile->Data(), tile->DataSize());
    }
    state.counters["tiles_crc32"] = (double)crc;
}
BENCHMARK(BM_BaseMapReadTilesCold)->Apply(ViewArgs)->Unit(benchmark::kMillisecond);

// The yardstick of the cold read: a plain pread of each tile block (header,
// then data) from descriptors kept open, and zlib's uncompress of it.
void BM_PreadUncompress(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    DenseSet& set = Dense();
    ZuzFile* file = static_cast<ZuzFile*>(set.handle);
    const Decoded& d = DecodedView(view);
    Int64 segSize = file->FileSegmentSize();
    std::vector<int> fds;
    struct Block {
        int fd;
        off_t pos;
    };
    std::vector<Block> blocks;
    for (const RenderTile& t : d.tiles) {
        // Example: a block in segment 3 opens descriptors for segments 0 to 3. A failed open
        // stores -1, and blocks on it are skipped in the timed loop.
        size_t seg = (size_t)(t.pointer.Offset / segSize);
        while (fds.size() <= seg)
            fds.push_back(open(ZuzSegmentFileName(set.base, (int)fds.size()).c_str(), O_RDONLY));
        blocks.push_back({fds[seg], (off_t)(t.pointer.Offset % segSize)});
    }
    std::vector<byte> in, out;
    for (auto _ : state) {
        for (const Block& b : blocks) {
            byte head[16];
            if (b.fd < 0 || pread(b.fd, head, 16, b.pos) != 16)
                continue;
            Int32 size;
            std::memcpy(&size, head + 4, 4);
            // Unlike ReadStoredBlock, this does not test the flag bit. Any block larger than its
            // 4-byte length prefix is inflated.
            if (size <= 4)
                continue;
            in.resize((size_t)size);
            if (pread(b.fd, in.data(), in.size(), b.pos + 16) != (ssize_t)in.size())
                continue;
            UInt32 inflated;
            std::memcpy(&inflated, in.data(), 4);
            // Sizes the output from the stored inflated length, so uncompress never needs to grow
            // it.
            out.resize(inflated);
            uLongf n = out.size();
            uncompress(out.data(), &n, in.data() + 4, in.size() - 4);
            benchmark::DoNotOptimize(out.data());
        }
    }
    for (int fd : fds)
        if (fd >= 0)
            close(fd);
}
BENCHMARK(BM_PreadUncompress)->Apply(ViewArgs)->Unit(benchmark::kMillisecond);

void BM_BaseMapInflate(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    const Decoded& d = DecodedView(view);
    for (auto _ : state)
        InflateViewTiles(view);
    // Counts compressed input bytes, so the rate is directly comparable with BM_ZlibUncompress.
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.compressedBytes);
}
BENCHMARK(BM_BaseMapInflate)->Apply(ViewArgs)->Unit(benchmark::kMicrosecond);

// The floor for inflation: zlib's one-call uncompress of the same streams.
void BM_ZlibUncompress(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    const Decoded& d = DecodedView(view);
    std::vector<byte> out;
    for (auto _ : state) {
        for (size_t i = 0; i < d.compressed.size(); i++) {
            // Uses the same streams and inflated sizes that BM_BaseMapInflate uses.
            out.resize(d.inflatedSize[i]);
            uLongf n = out.size();
            uncompress(out.data(), &n, d.compressed[i].data(), d.compressed[i].size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)d.compressedBytes);
}
BENCHMARK(BM_ZlibUncompress)->Apply(ViewArgs)->Unit(benchmark::kMicrosecond);

void BM_BaseMapRaster(benchmark::State& state)
{
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    // Decodes the view outside the timing, so only filling and line drawing are measured.
    DecodedView(view);
    for (auto _ : state)
        RasteriseView(view);
}
BENCHMARK(BM_BaseMapRaster)->Apply(ViewArgs)->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_CAIRO
// The peer: the same rings filled even-odd and the same chains stroked, aliased.
void BM_CairoRaster(benchmark::State& state)
{
    // Sets even-odd filling once, so an area's inner rings cut holes in it.
    if (!Ready(state))
        return;
    int view = (int)state.range(0);
    state.SetLabel(ViewName(view));
    const Decoded& d = DecodedView(view);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, W, H);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    for (auto _ : state) {
        cairo_set_source_rgb(cr, 0.75, 0.75, 0.75);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.5, 0.5, 0.5);
        for (const Decoded::Area& a : d.areas) {
            size_t v = 0;
            for (int n : a.counts) {
                for (int i = 0; i < n; i++, v += 2) {
                    if (i == 0)
                        cairo_move_to(cr, a.vertices[v] + 0.5, a.vertices[v + 1] + 0.5);
                    else
                        cairo_line_to(cr, a.vertices[v] + 0.5, a.vertices[v + 1] + 0.5);
                }
                cairo_close_path(cr);
            }
            // One fill for each area covers all of its rings at once.
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0, 0, 1);
        for (const Decoded::Line& l : d.lines) {
            if (l.points.size() < 2)
                continue;
            cairo_set_line_width(cr, l.thickness);
            // Line points are still in pixel y, so they are flipped here the same way
            // DecodeGeometry flips area rows.
            cairo_move_to(cr, l.points[0].x + 0.5, H - 1 - l.points[0].y + 0.5);
            for (size_t k = 1; k < l.points.size(); k++)
                cairo_line_to(cr, l.points[k].x + 0.5, H - 1 - l.points[k].y + 0.5);
            cairo_stroke(cr);
        }
        // Flushes the surface so cairo finishes drawing before its data pointer is read.
        cairo_surface_flush(s);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(s));
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
BENCHMARK(BM_CairoRaster)->Apply(ViewArgs)->Unit(benchmark::kMicrosecond);
#endif

} // namespace

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
