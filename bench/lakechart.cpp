// Lake-chart renders into 800 x 480, the chart display's pane: a four-level
// card of 256-pixel tiles (noisy depth patterns, every cell present) at three
// scales and at 0 and 45 degrees, cold (read cache emptied before each
// render) and warm, with the library's own stage times. Peers: LZO1X
// unpacking of the same tile records (the floor under our LZO + run-length
// unpacking), and pixman's nearest-filter transforms of the same 8-bit images
// (tile scaling against our stretch, the 45-degree turn of the work image
// against our rotated copy). The heap's high-water mark is reported against
// the seven bytes per pixel the chart display hands the library.
#include <benchmark/benchmark.h>

#include <lzo/lzo1x.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_bitmap.h"
#include "lakechart/cl_geodesy.h"
#include "lakechart/cl_heap_internal.h"
#include "lakechart/cl_instance.h"
#include "lakechart/cl_labels.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_stretch.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"

#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

// Every bitmap and output buffer in this file uses W and H at one byte per pixel, so each holds
// 800 x 480 = 384,000 bytes.
constexpr int W = 800, H = 480;
// The first argument of both render benchmarks indexes this array, so argument 1 renders at 2.0.
constexpr double kScales[] = {1.0, 2.0, 4.0}; // ground metres per pixel: levels 3, 2, 1
// This matches the --tile-side 256 passed to the card writer. It sizes the unpack buffers and the
// synthetic tile.
constexpr int kTileSide = 256;

// Writes a card through the Python tool into a per-process temporary directory, installs the
// library heap and an instance, and fixes the chart centre. It also keeps the raw tile records for
// the unpack benchmarks. The card is usable only when ok is true.
struct LakeCard {
    std::string root;
    std::vector<unsigned char> heap;
    ClInstanceHandle inst = nullptr;
    double lat = 0, lon = 0;
    // Each entry holds one record's payload bytes, without the 8-byte id/length header in front of
    // it.
    std::vector<std::vector<unsigned char>> records; // compressed tile records of levels 1..3
    bool ok = false;

    // If the writer or ClCreateInstance fails, ok stays false, and the render benchmarks skip
    // instead of running.
    LakeCard()
    {
        // The pid keeps concurrent runs apart. The trailing slash is needed because file names are
        // appended straight onto root.
        root = std::string(P_tmpdir) + "/bench-lake-" + std::to_string(getpid()) + "/";
        const std::string cmd = "python3 " TARROW_SOURCE_DIR "/tools/lakecard.py --levels 4 --tile-side 256 "
                                "--tile-pattern noisy --missing-cell -1 --tile-per-rec 8 --parms MXCTLS=20 " +
                                root + " >/dev/null";
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "bench: the lake card writer failed\n");
            return;
        }
        // int(0.5 + 3.0 * 384,000) = 1,152,000, plus 4 * 384,000 = 1,536,000, gives 2,688,000
        // bytes, which is seven per pixel. The same size is reported as heap_budget_bytes.
        heap.resize(size_t(int(0.5 + 3.0 * W * H) + 4 * W * H));
        // The heap is installed before the instance is created. It is released only in the
        // destructor, after ClDestroyInstance.
        ClSetHeap(heap.data(), unsigned(heap.size()));
        inst = ClCreateInstance(root.c_str());
        if (!inst)
            return;
        // The centre is given as UTM easting/northing and converted in place with zone 32.
        // Afterwards the code reads y as latitude and x as longitude.
        DPOINT p = {501000.0, 5501000.0};
        ConvertUTMtoLatLon(&p, 32, 1);
        lat = p.y;
        lon = p.x;
        // The ids 11 to 13 build the names mn11A.bin to mn13A.bin under Shoalbk. ReadRecords
        // simply returns on a file it cannot open.
        for (int id = 11; id <= 13; ++id)
            ReadRecords(root + "Shoalbk/mn" + std::to_string(id) + "A.bin");
        // ok also needs at least one record, so an instance without readable records still counts
        // as a failed card.
        ok = !records.empty();
    }
    // Runs at static destruction, because Card() holds a function-local static. It destroys the
    // instance, then releases the heap, then removes the whole card directory.
    ~LakeCard()
    {
        ClDestroyInstance(inst);
        void* back = nullptr;
        ClReleaseHeap(&back);
        const std::string cmd = "rm -rf " + root;
        if (system(cmd.c_str()) != 0)
            fprintf(stderr, "bench: could not remove %s\n", root.c_str());
    }
    // The data records before the index, straight from the file.
    void ReadRecords(const std::string& path)
    {
        // The whole file is read into memory in 64 KiB chunks, because the header sits at its end.
        FILE* f = fopen(path.c_str(), "rb");
        if (!f)
            return;
        std::vector<unsigned char> data;
        unsigned char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        fclose(f);
        // A file shorter than the 24-byte trailer yields no records.
        if (data.size() < 24)
            return;
        GRIDFILEHEADER h;
        // The header is the last 24 bytes. memcpy copies it out because a byte offset into the
        // vector need not suit the struct's alignment.
        memcpy(&h, data.data() + data.size() - 24, 24);
        size_t at = 0;
        // Records are taken only from the region before FirstIndexLoc. Each is an 8-byte IDLength
        // followed by Length bytes, so a first record of Length 1000 moves at from 0 to 8 to 1008.
        while (at + 8 <= size_t(h.FirstIndexLoc)) {
            IDLength r;
            memcpy(&r, data.data() + at, 8);
            at += 8;
            // A negative Length carries no payload, so only its 8-byte header is consumed.
            if (r.Length < 0)
                continue;
            records.emplace_back(data.begin() + long(at), data.begin() + long(at + size_t(r.Length)));
            at += size_t(r.Length);
        }
    }
    // The struct is zero-initialised, so every field not set here is 0. North-up follows from
    // heading: heading 45 gives bIsNorthUp false and iHeadingRotation 45.
    ClRenderChartParams Params(double scale, int heading) const
    {
        ClRenderChartParams p{};
        p.dblLatitude = lat;
        p.dblLongitude = lon;
        p.dblScale = scale;
        p.bIsNorthUp = heading == 0;
        p.iHeadingRotation = heading;
        p.iWantDepthColors = 4;
        p.iWantContourLines = 1;
        return p;
    }
};

// The card is built once, on first use by any benchmark or by Images, and shared by all of them.
LakeCard& Card()
{
    static LakeCard card;
    return card;
}

// args: scale index, heading, cold
void BM_ClRenderChart(benchmark::State& state)
{
    LakeCard& c = Card();
    if (!c.ok) {
        state.SkipWithError("no lake card");
        return;
    }
    const double scale = kScales[state.range(0)];
    const int heading = int(state.range(1));
    const bool cold = state.range(2) != 0;
    // The pixels vector owns the output buffer. ClBitmap only points into it, so pixels must
    // outlive every render.
    std::vector<unsigned char> pixels(W * H);
    ClBitmap bitmap{W, H, pixels.data()};
    ClRenderChartParams p = c.Params(scale, heading);
    // This untimed render fails the benchmark early if rendering does not work. It also runs once
    // before the warm case starts timing.
    if (ClRenderChart(c.inst, &p, &bitmap, nullptr, nullptr) != clError_Success) {
        state.SkipWithError("render failed");
        return;
    }
    int64_t read = 0, asked = 0;
    for (auto _ : state) {
        // Only the cache clearing is paused, so a cold iteration times the render together with
        // every read it has to redo.
        if (cold) {
            state.PauseTiming();
            db_ClearNameTable();
            state.ResumeTiming();
        }
        // p is rebuilt each iteration, so each render starts from the same parameters whatever the
        // previous call left in the struct.
        p = c.Params(scale, heading);
        ClRenderChart(c.inst, &p, &bitmap, nullptr, nullptr);
        // Both statistics are summed per render and reported with kAvgIterations as a per-render
        // mean. actualRead becomes medium_bytes and totread becomes read_bytes.
        read += db_stats.actualRead;
        asked += db_stats.totread;
    }
    // This is the level reported after the last render of the run.
    state.counters["level"] = CurGridLevel;
    state.counters["medium_bytes"] = benchmark::Counter(double(read), benchmark::Counter::kAvgIterations);
    state.counters["read_bytes"] = benchmark::Counter(double(asked), benchmark::Counter::kAvgIterations);
    // The allocator counts in 8-byte units, so a mark of 300,000 units reads as 2,400,000 bytes
    // against the 2,688,000 budget.
    state.counters["heap_hwm_bytes"] = double(g_clHeap.ulMaxUnitsAllocated) * 8;
    state.counters["heap_budget_bytes"] = double(c.heap.size());
}
// The product gives 3 scales x 2 headings x cold/warm = 12 runs.
BENCHMARK(BM_ClRenderChart)
    ->ArgsProduct({{0, 1, 2}, {0, 45}, {0, 1}})
    ->ArgNames({"scale", "heading", "cold"})
    ->Unit(benchmark::kMillisecond);

// The library's own stage times (milliseconds, statistics on), warm, heading 45.
void BM_ClRenderChartStages(benchmark::State& state)
{
    LakeCard& c = Card();
    if (!c.ok) {
        state.SkipWithError("no lake card");
        return;
    }
    const double scale = kScales[state.range(0)];
    std::vector<unsigned char> pixels(W * H);
    ClBitmap bitmap{W, H, pixels.data()};
    // Dbug = 1 makes the library fill its stage timers. The old value is put back after the loop,
    // so later benchmarks run with their usual setting.
    const int savedDbug = Dbug;
    Dbug = 1;
    double image = 0, unpack = 0, stretch = 0, labels = 0, reads = 0;
    for (auto _ : state) {
        ClRenderChartParams p = c.Params(scale, 45);
        ClRenderChart(c.inst, &p, &bitmap, nullptr, nullptr);
        // Each stage time is read after its render and summed. kAvgIterations then turns the sums
        // into per-render milliseconds.
        image += TotImageTime;
        unpack += totdecomptime;
        stretch += TotStretchTime;
        labels += TotPRTime;
        reads += double(db_stats.totreadtime);
    }
    Dbug = savedDbug;
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["compose_ms"] = benchmark::Counter(image, avg);
    state.counters["unpack_ms"] = benchmark::Counter(unpack, avg);
    state.counters["stretch_ms"] = benchmark::Counter(stretch, avg);
    state.counters["labels_ms"] = benchmark::Counter(labels, avg);
    state.counters["read_ms"] = benchmark::Counter(reads, avg);
}
BENCHMARK(BM_ClRenderChartStages)->DenseRange(0, 2)->ArgName("scale")->Unit(benchmark::kMillisecond);

// Unpacking every tile record: ours (LZO1X, then the run-length stream).
void BM_UnpackTilesOurs(benchmark::State& state)
{
    LakeCard& c = Card();
    // The buffer holds an unpacked tile: header, palette and one byte per pixel, with 65,536 bytes
    // for the pixels.
    const int capacity = CL_BMP_HEADER_BYTES + CL_BMP_PALETTE_BYTES + kTileSide * kTileSide;
    std::vector<unsigned char> out(static_cast<size_t>(capacity));
    // ok is not checked here. With no records the inner loop does nothing and tiles reports 0.
    for (auto _ : state)
        for (const auto& r : c.records)
            benchmark::DoNotOptimize(DecompressTile(out.data(), capacity, r.data(), int(r.size())));
    state.counters["tiles"] = double(c.records.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.records.size()));
}
BENCHMARK(BM_UnpackTilesOurs)->Unit(benchmark::kMillisecond);

// The floor: lzo1x_decompress_safe alone.
void BM_UnpackTilesLzoOnly(benchmark::State& state)
{
    LakeCard& c = Card();
    // The LZO library requires lzo_init before any decompression call.
    if (lzo_init() != LZO_E_OK) {
        state.SkipWithError("lzo_init");
        return;
    }
    // The buffer is twice the tile's pixel count, 131,072 bytes, to hold the intermediate
    // run-length stream.
    std::vector<unsigned char> out(size_t(2 * kTileSide * kTileSide));
    for (auto _ : state) {
        for (const auto& r : c.records) {
            // got goes in as the buffer capacity and comes back as the bytes written, so it must
            // be reset for each record.
            lzo_uint got = out.size();
            benchmark::DoNotOptimize(lzo1x_decompress_safe(r.data(), r.size(), out.data(), &got, nullptr));
        }
    }
    // The shape of the run-length streams the LZO stage hands on.
    double runs = 0, literals = 0, bytes = 0;
    // This second pass is untimed and only describes the streams. A record that fails to
    // decompress is left out.
    for (const auto& r : c.records) {
        lzo_uint got = out.size();
        if (lzo1x_decompress_safe(r.data(), r.size(), out.data(), &got, nullptr) != LZO_E_OK)
            continue;
        // Each run starts with a signed count n. If n > 0, n literal bytes follow. If n <= 0, one
        // byte follows and the run counts -n bytes. For example, 03 a b c FD x gives 2 runs, 1
        // literal run and 6 bytes.
        for (lzo_uint i = 0; i < got; runs++) {
            const int n = int(int8_t(out[i++]));
            literals += n > 0;
            bytes += n > 0 ? n : -n;
            i += n > 0 ? size_t(n) : 1;
        }
    }
    // These are per-tile and per-run means over all records. The ratios fall back to 0 when no run
    // was seen.
    state.counters["runs/tile"] = runs / double(c.records.size());
    state.counters["literal_share"] = runs > 0 ? literals / runs : 0;
    state.counters["bytes/run"] = runs > 0 ? bytes / runs : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.records.size()));
}
BENCHMARK(BM_UnpackTilesLzoOnly)->Unit(benchmark::kMillisecond);

// A 256-pixel tile of 8-bit pixels, and the work image of an 800 x 480 render.
struct Images {
    std::vector<unsigned char> tile = std::vector<unsigned char>(kTileSide * kTileSide);
    CL_RGBQUAD quads[256];
    BitmapRec work{};
    Images()
    {
        for (int i = 0; i < kTileSide * kTileSide; ++i)
            tile[size_t(i)] = (unsigned char)((i / 64 + (i % kTileSide) / 64) % 16);
        for (int i = 0; i < 256; ++i)
            quads[i] = CL_RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 0};
        LakeCard& c = Card();
        std::vector<unsigned char> pixels(W * H);
        ClBitmap bitmap{W, H, pixels.data()};
        // One render at scale 2.0, north-up, fills the instance's work image before it is copied.
        ClRenderChartParams p = c.Params(2.0, 0);
        ClRenderChart(c.inst, &p, &bitmap, nullptr, nullptr);
        // Only the record is copied. Its pixel pointer still refers to the instance's work buffer,
        // so later renders change what the stretch and rotate benchmarks read and write.
        work = c.inst->bmWork;
    }
};

Images& Imgs()
{
    static Images i;
    return i;
}

// Our stretch of one tile into the work image; arg: destination side.
void BM_StretchTileOurs(benchmark::State& state)
{
    Images& im = Imgs();
    const int side = int(state.range(0));
    // The record is copied, but the stretch still writes through its pixel pointer into the
    // instance's work buffer.
    BitmapRec dst = im.work;
    // The whole 256 x 256 tile is stretched into a side x side square at (100, 100), the same
    // rectangle the pixman peer fills.
    for (auto _ : state)
        StretchCVLBits(&dst, 100, 100, side, side, 0, 0, kTileSide, kTileSide, im.tile.data(), kTileSide, kTileSide,
                       16, im.quads);
    // Items are destination pixels: side 400 gives 160,000 per iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_StretchTileOurs)->Arg(128)->Arg(300)->Arg(400)->ArgName("side")->Unit(benchmark::kMicrosecond);

// Our 45-degree turn of the work image into the 800 x 480 bitmap.
void BM_RotateOurs(benchmark::State& state)
{
    Images& im = Imgs();
    std::vector<unsigned char> out(W * H);
    for (auto _ : state)
        BmRotateCopy(&im.work, 466, im.work.nHeight - 466, int(state.range(0)), out.data(), W, H);
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_RotateOurs)->Arg(0)->Arg(45)->ArgName("degrees")->Unit(benchmark::kMicrosecond);

#ifdef TARROW_HAVE_PIXMAN
void BM_StretchTilePixman(benchmark::State& state)
{
    Images& im = Imgs();
    const int side = int(state.range(0));
    std::vector<unsigned char> out(size_t(im.work.nWidth) * size_t(im.work.nHeight));
    // Both images are 8-bit a8 views over the byte buffers. The row stride is given in bytes, so a
    // row is exactly 256 or nWidth pixels.
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, kTileSide, kTileSide,
                                                   reinterpret_cast<uint32_t*>(im.tile.data()), kTileSide);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, im.work.nWidth, im.work.nHeight,
                                                   reinterpret_cast<uint32_t*>(out.data()), im.work.nWidth);
    pixman_transform_t t;
    // pixman's transform maps destination to source, so the factor is source/destination. Side 128
    // gives 2.0 and side 400 gives 0.64.
    pixman_transform_init_scale(&t, pixman_double_to_fixed(double(kTileSide) / side),
                                pixman_double_to_fixed(double(kTileSide) / side));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 100, 100, side, side);
    // The images only wrap vectors owned here, so they are unreferenced before those vectors go
    // out of scope.
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(int64_t(state.iterations()) * side * side);
}
BENCHMARK(BM_StretchTilePixman)->Arg(128)->Arg(300)->Arg(400)->ArgName("side")->Unit(benchmark::kMicrosecond);

void BM_RotatePixman(benchmark::State& state)
{
    Images& im = Imgs();
    std::vector<unsigned char> out(W * H);
    pixman_image_t* src = pixman_image_create_bits(PIXMAN_a8, im.work.nWidth, im.work.nHeight,
                                                   reinterpret_cast<uint32_t*>(im.work.pBits), im.work.nWidth);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, W, H, reinterpret_cast<uint32_t*>(out.data()), W);
    const double a = double(state.range(0)) * M_PI / 180.0;
    pixman_transform_t t;
    // Each destination pixel is moved by -(400, 240) to the output centre, turned by the angle,
    // then moved by (466, 466) into the work image.
    pixman_transform_init_translate(&t, pixman_int_to_fixed(-W / 2), pixman_int_to_fixed(-H / 2));
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(cos(a)), pixman_double_to_fixed(sin(a)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(466), pixman_int_to_fixed(466));
    pixman_image_set_transform(src, &t);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, W, H);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetItemsProcessed(int64_t(state.iterations()) * W * H);
}
BENCHMARK(BM_RotatePixman)->Arg(0)->Arg(45)->ArgName("degrees")->Unit(benchmark::kMicrosecond);
#endif

} // namespace

BENCHMARK_MAIN();
