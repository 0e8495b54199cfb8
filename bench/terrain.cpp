// The terrain library: descriptor extents, rectangle and point queries over
// 16,383 tiles with and without supertiles, a tile load, height and shade
// maps from JPEG and JPEG 2000 (512 stored, and 1,024 reduced to 512), block
// inflation and cache take/return. Peers in the same run: libjpeg and
// OpenJPEG on the same payloads, zlib's uncompress on the same blocks, a
// plain vector scan of the same rectangles.
#include "terrain/damblock.h"
#include "terrain/damlib.h"
#include "terrain/datasetmgr.h"
#include "terrain/zipper.h"

#include "damwrite_fixtures.h"
#include "support/t_support.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#include <zlib.h>

namespace {

using Bytes = std::vector<U8>;

// Writes the raw bytes of v at offset at in host byte order, first growing the buffer with zero
// bytes when it is too short; every descriptor field below is placed this way, so any byte not
// written stays zero.
template <class T> void Put(Bytes& b, size_t at, T v)
{
    if (b.size() < at + sizeof v)
        b.resize(at + sizeof v);
    std::memcpy(&b[at], &v, sizeof v);
}

void Save(const std::string& path, const Bytes& b)
{
    // The stream is a temporary, so the file is flushed and closed when this statement ends.
    std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

Bytes Load(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses keep this a variable definition rather than a function declaration; a
    // file that cannot be opened yields an empty buffer.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// 128 x 128 tiles of 10 units less the last one; with supertiles of 8 x 8.
Bytes BigDescriptor(bool supertiles)
{
    // side is 128 tiles a row, n is 16,383 because the last grid cell is dropped, st is the
    // supertile side in tiles (8) and sc is supertiles a row (16), giving 256 supertiles.
    const int side = 128, n = side * side - 1, st = 8, sc = side / st;
    std::vector<int> order;
    if (!supertiles) {
        for (int i = 0; i < n; ++i)
            order.push_back(i);
    } else {
        // Supertile order groups the tiles of each 8 x 8 block together, row by row inside the
        // block. Example: s = 17 is supertile row 1, column 1; r = 0, c = 0 gives i = (8 + 0) *
        // 128 + 8 + 0 = 1032. The i < n test drops tile 16,383, the last cell of supertile 255.
        for (int s = 0; s < sc * sc; ++s)
            for (int r = 0; r < st; ++r)
                for (int c = 0; c < st; ++c) {
                    const int i = ((s / sc) * st + r) * side + (s % sc) * st + c;
                    if (i < n)
                        order.push_back(i);
                }
    }
    const int supers = supertiles ? sc * sc : 0;
    // Layout: a 112-byte header, then 80 bytes per tile, then 8 location bytes per tile, then 64
    // bytes per supertile. With n = 16,383: locTab = 112 + 1,310,640 = 1,310,752 and superTab =
    // 1,310,752 + 131,064 = 1,441,816.
    const S32 tileTab = 112, locTab = tileTab + n * 80, superTab = locTab + n * 8;
    Bytes d((size_t)superTab + (size_t)supers * 64);
    // The dataset spans 0..1280 on both axes: 128 tiles of 10 units.
    Put<double>(d, 8, 0.0);
    Put<double>(d, 16, 0.0);
    Put<double>(d, 24, 1280.0);
    Put<double>(d, 32, 1280.0);
    std::memcpy(&d[40], "DNV260a0", 8);
    Put<double>(d, 80, 1.0);
    Put<S32>(d, 88, n);
    // The supertile grid size is 16 x 16 with supertiles and 0 x 0 without.
    Put<U16>(d, 96, (U16)(supertiles ? sc : 0));
    Put<U16>(d, 98, (U16)(supertiles ? sc : 0));
    Put<S32>(d, 100, tileTab);
    Put<S32>(d, 104, locTab);
    Put<S32>(d, 108, superTab);
    // k is the storage slot and i the grid cell, so slot k describes tile i. The name "t<i>" is at
    // most six bytes, and the zero-filled entry terminates it.
    for (int k = 0; k < n; ++k) {
        const int i = order[(size_t)k];
        const size_t at = (size_t)tileTab + (size_t)k * 80;
        const std::string name = "t" + std::to_string(i);
        std::memcpy(&d.at(at), name.data(), name.size());
        // The four bounds are stored at +24..+48 as minimum x, minimum y, maximum x, maximum y;
        // tile i covers column i % 128 and row i / 128.
        Put<double>(d, at + 24, 10.0 * (i % side));
        Put<double>(d, at + 32, 10.0 * (i / side));
        Put<double>(d, at + 40, 10.0 * (i % side) + 10);
        Put<double>(d, at + 48, 10.0 * (i / side) + 10);
        Put<double>(d, at + 64, 1.0);
        Put<U16>(d, at + 72, 11);
        // This is the supertile holding tile i. Example: i = 1032 is in row 8, column 8, so s = 1
        // * 16 + 1 = 17. It is stored at byte 2 of the tile's 8-byte location entry.
        const int s = supertiles ? ((i / side) / st) * sc + (i % side) / st : 0;
        Put<U16>(d, (size_t)locTab + (size_t)k * 8 + 2, (U16)s);
    }
    for (int s = 0; s < supers; ++s) {
        const size_t at = (size_t)superTab + (size_t)s * 64;
        // Each supertile spans 80 units, which is 8 tiles of 10.
        Put<double>(d, at + 8, 80.0 * (s % sc));
        Put<double>(d, at + 16, 80.0 * (s / sc));
        Put<double>(d, at + 24, 80.0 * (s % sc) + 80);
        Put<double>(d, at + 32, 80.0 * (s / sc) + 80);
        std::memcpy(&d[at + 40], "SUPERTIL", 8);
        // Supertile s owns slots s * 64 onward, matching the order built above. The last one holds
        // 63 because tile 16,383 is missing. The largest start, 255 * 64 = 16,320, fits in U16.
        Put<U16>(d, at + 56, (U16)(s * 64));
        Put<U16>(d, at + 58, (U16)(s == supers - 1 ? 63 : 64));
        Put<S32>(d, at + 60, 0);
    }
    return d;
}

// A compressed payload together with its pixel side, which the direct decoders use to choose their
// reduction.
struct Raster {
    Bytes bytes;
    int side;
};

// The height map of tile 0 of a written dataset, as stored.
Raster HeightPayload(const std::string& tileFile)
{
    // The payload offset, size and side are read from fixed header positions of the tile file.
    const Bytes t = Load(tileFile);
    U32 off, size;
    U16 side;
    std::memcpy(&off, &t[156], 4);
    std::memcpy(&size, &t[160], 4);
    std::memcpy(&side, &t[164], 2);
    return Raster{Bytes(t.begin() + off, t.begin() + off + size), side};
}

struct Fixtures {
    // The temporary directory is made once, because Fixtures lives only as the static in F().
    std::string dir = tsupport::MakeTempDir("benchterrain");
    std::vector<std::string> descriptors;
    std::string plain = dir + "/plain.DDS", super = dir + "/super.DDS";
    // These paths omit ".DDS"; OpenOne appends it.
    std::string jpeg512, jpeg1024, jp2512, jp21024; // descriptor per raster form
    Raster rJpeg512, rJpeg1024, rJp2512, rJp21024;
    std::vector<Bytes> blocks; // zlib blocks of tile 0 of the JPEG dataset
    // The cache is sized to the product of the two counts passed to InitDamLib below.
    std::vector<U8> cache = std::vector<U8>(4096 * 1024);
    std::vector<U8> load = std::vector<U8>(4 << 20);
    std::vector<DdsBounds> rects;

    // Writes a one-tile (1 x 1) dataset with the given codec and raster side, then returns the
    // descriptor path without its extension. The error text is not examined.
    std::string Write(const char* name, int codec, int side)
    {
        damwrite::Options o;
        o.name = name;
        o.codec = codec;
        o.side = side;
        o.columns = o.rows = 1;
        o.photo = false;
        std::string error;
        damwrite::WriteDataset(dir, o, &error);
        return dir + "/RUDIRARA/CHARTS/" + name;
    }

    Fixtures()
    {
        Save(plain, BigDescriptor(false));
        Save(super, BigDescriptor(true));
        jpeg512 = Write("Jpg5", 2, 512);
        jpeg1024 = Write("Jpg1", 2, 1024);
        jp2512 = Write("Jp25", 1, 512);
        jp21024 = Write("Jp21", 1, 1024);
        rJpeg512 = HeightPayload(dir + "/RUDIRARA/CHARTS/3D/Jpg5_0_0.dam");
        rJpeg1024 = HeightPayload(dir + "/RUDIRARA/CHARTS/3D/Jpg1_0_0.dam");
        rJp2512 = HeightPayload(dir + "/RUDIRARA/CHARTS/3D/Jp25_0_0.dam");
        rJp21024 = HeightPayload(dir + "/RUDIRARA/CHARTS/3D/Jp21_0_0.dam");
        // There are 64 copies of one descriptor, so the extents benchmark opens 64 distinct files.
        const Bytes dds = Load(jpeg512 + ".DDS");
        for (int i = 0; i < 64; ++i) {
            descriptors.push_back(dir + "/d" + std::to_string(i) + ".DDS");
            Save(descriptors.back(), dds);
        }
        // The zlib blocks of the tile as stored.
        const Bytes t = Load(dir + "/RUDIRARA/CHARTS/3D/Jpg5_0_0.dam");
        // The block table at offset table holds b0 + b1 + 1 offsets. Block b spans from entry b up
        // to entry b + 1.
        U16 b0, b1;
        S32 table;
        std::memcpy(&b0, &t[116], 2);
        std::memcpy(&b1, &t[118], 2);
        std::memcpy(&table, &t[120], 4);
        for (int b = 0; b < b0 + b1; ++b) {
            S32 from, to;
            std::memcpy(&from, &t[(size_t)table + 4 * (size_t)b], 4);
            std::memcpy(&to, &t[(size_t)table + 4 * (size_t)b + 4], 4);
            blocks.emplace_back(t.begin() + from, t.begin() + to);
        }
        for (int i = 0; i < 64; ++i) {
            // The origins step through 0..1199, so each 80 x 60 rectangle stays inside the 1280
            // extent. Example: i = 7 gives x = 1379 % 1200 = 179 and y = 2317 % 1200 = 1117. Under
            // strict overlap that covers columns 17..25 and rows 111..117, which is 63 tiles, well
            // under the 256-entry list.
            const double x = (i * 197) % 1200, y = (i * 331) % 1200;
            rects.push_back(DdsBounds{0, 0, x, y, x + 80, y + 60});
        }
        // The library is initialised only after all files are written. It is handed the load and
        // cache buffers owned by this static object.
        InitDamLib((int)load.size(), load.data(), 4096, 1024, cache.data());
    }
};

Fixtures& F()
{
    // The fixtures are built on the first call only, and that call happens before any timed loop.
    static Fixtures f;
    return f;
}

void BM_ReadDatasetExtents64(benchmark::State& state)
{
    F(); // the fixtures are written before the clock runs
    DamRect r;
    for (auto _ : state)
        for (const std::string& p : F().descriptors)
            benchmark::DoNotOptimize(ReadDatasetExtents(p.c_str(), &r));
}
BENCHMARK(BM_ReadDatasetExtents64)->Unit(benchmark::kMicrosecond);

void OpenBig(benchmark::State& state)
{
    // Argument 0 opens the plain descriptor and argument 1 the supertiled one. Both must report
    // 16,383 tiles.
    if (!OpenDataset(state.range(0) ? F().super.c_str() : F().plain.c_str()) || GetDatasetTileNum() != 16383)
        state.SkipWithError("open failed");
}

void BM_GetTilesInRect(benchmark::State& state)
{
    OpenBig(state);
    int list[256];
    size_t i = 0;
    for (auto _ : state) {
        // Masking with 63 cycles through the 64 prepared rectangles.
        const DdsBounds& r = F().rects[i++ & 63];
        benchmark::DoNotOptimize(DatasetMgr_GetTilesInRect(&gDatasetMgr, &r, 1, list, 256));
    }
    CloseDataset();
}
BENCHMARK(BM_GetTilesInRect)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The floor: the same strict-overlap test over a plain vector of rectangles.
void BM_VectorScan(benchmark::State& state)
{
    // The tile grid is the same as BigDescriptor's, in plain order, and it is built outside the
    // timed loop.
    std::vector<DamRect> tiles;
    for (int i = 0; i < 16383; ++i)
        tiles.push_back(DamRect{10.0 * (i % 128), 10.0 * (i / 128), 10.0 * (i % 128) + 10, 10.0 * (i / 128) + 10});
    int list[256];
    size_t i = 0;
    for (auto _ : state) {
        const DdsBounds& r = F().rects[i++ & 63];
        int n = 0;
        for (size_t k = 0; k < tiles.size(); ++k) {
            const DamRect& t = tiles[k];
            // The comparisons are strict, so tiles that only share an edge with the rectangle are
            // excluded. Matches beyond 256 are still counted but not stored.
            if (t.west < r.east && t.east > r.west && t.south < r.north && t.north > r.south) {
                if (n < 256)
                    list[n] = (int)k;
                ++n;
            }
        }
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(list);
    }
}
BENCHMARK(BM_VectorScan)->Unit(benchmark::kMicrosecond);

void BM_FindTileByPos(benchmark::State& state)
{
    OpenBig(state);
    size_t i = 0;
    for (auto _ : state) {
        // Offsetting by 0.5 keeps each point off the 10-unit tile edges, within 0.5..1279.5.
        const double p[2] = {(double)((i * 197) % 1280) + 0.5, (double)((i * 331) % 1280) + 0.5};
        ++i;
        benchmark::DoNotOptimize(DatasetMgr_FindTileByPos(&gDatasetMgr, p));
    }
    CloseDataset();
}
BENCHMARK(BM_FindTileByPos)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

bool OpenOne(const std::string& dds)
{
    // After opening, "3D/" is appended to the data path, because the tile files were written in
    // that subdirectory.
    if (!OpenDataset((dds + ".DDS").c_str()))
        return false;
    char path[DDS_PATH_SIZE];
    GetDataPath(path);
    SetDataPath((std::string(path) + "3D/").c_str());
    return true;
}

void BM_TileLoad(benchmark::State& state)
{
    if (!OpenOne(F().jpeg512))
        state.SkipWithError("open failed");
    for (auto _ : state) {
        // Each pass loads tile 0 and releases it, so every pass pays the full load.
        if (!LoadTile(0))
            state.SkipWithError("load failed");
        ReleaseTile(0);
    }
    CloseDataset();
}
BENCHMARK(BM_TileLoad)->Unit(benchmark::kMicrosecond);

// Height (type 1) or shade (type 2) map at 512 through the library.
void ReadMap(benchmark::State& state, const std::string& dds)
{
    // state.range(0) is the map type registered below: 1 for height and 2 for shade.
    if (!OpenOne(dds) || !LoadTile(0))
        state.SkipWithError("open failed");
    std::vector<U8> out(512 * 512);
    for (auto _ : state) {
        // The texture is rebuilt each pass but always targets the same 512 x 512 buffer.
        DamTexture tex{0, 512, 512, out.data(), 1};
        if (!ReadTexture(0, (int)state.range(0), &tex))
            state.SkipWithError("read failed");
    }
    ReleaseTile(0);
    CloseDataset();
}
void BM_Map_Jpeg512(benchmark::State& s) { ReadMap(s, F().jpeg512); }
void BM_Map_Jpeg1024To512(benchmark::State& s) { ReadMap(s, F().jpeg1024); }
void BM_Map_Jp2512(benchmark::State& s) { ReadMap(s, F().jp2512); }
void BM_Map_Jp21024To512(benchmark::State& s) { ReadMap(s, F().jp21024); }
BENCHMARK(BM_Map_Jpeg512)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Jpeg1024To512)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Jp2512)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Map_Jp21024To512)->Arg(1)->Unit(benchmark::kMillisecond);

void DirectJpeg(benchmark::State& state, const Raster& r)
{
    std::vector<U8> out(512 * 512);
    for (auto _ : state) {
        // A fresh decompressor is made each pass. scale_denom is side / 512, so 512 decodes at 1/1
        // and 1024 at 1/2, and both fill 512 rows of 512 bytes.
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, r.bytes.data(), r.bytes.size());
        jpeg_read_header(&c, TRUE);
        c.scale_num = 1;
        c.scale_denom = (unsigned)(r.side / 512);
        c.dct_method = JDCT_IFAST;
        c.do_fancy_upsampling = TRUE;
        c.do_block_smoothing = TRUE;
        c.dither_mode = JDITHER_NONE;
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            JSAMPROW row = out.data() + (size_t)c.output_scanline * 512;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
    }
}
void BM_Direct_Jpeg512(benchmark::State& s) { DirectJpeg(s, F().rJpeg512); }
void BM_Direct_Jpeg1024To512(benchmark::State& s) { DirectJpeg(s, F().rJpeg1024); }
BENCHMARK(BM_Direct_Jpeg512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct_Jpeg1024To512)->Unit(benchmark::kMillisecond);

struct MemStream {
    const Bytes* b;
    size_t pos;
};
// The request is clamped to the bytes left. At the end it returns (OPJ_SIZE_T)-1, which OpenJPEG
// takes as end of stream.
OPJ_SIZE_T MemRead(void* buf, OPJ_SIZE_T n, void* ud)
{
    MemStream* m = (MemStream*)ud;
    if (m->pos >= m->b->size())
        return (OPJ_SIZE_T)-1;
    n = std::min(n, m->b->size() - m->pos);
    std::memcpy(buf, m->b->data() + m->pos, n);
    m->pos += n;
    return n;
}
// Moves the cursor forward by n. If that passes the end, the next MemRead reports end of stream.
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void* ud)
{
    ((MemStream*)ud)->pos += (size_t)n;
    return n;
}
OPJ_BOOL MemSeek(OPJ_OFF_T n, void* ud)
{
    ((MemStream*)ud)->pos = (size_t)n;
    return OPJ_TRUE;
}

void DirectJp2(benchmark::State& state, const Raster& r)
{
    std::vector<U8> out(512 * 512);
    // A resolution factor of 1 halves each dimension, so a 1024 codestream decodes to 512.
    const unsigned reduce = r.side == 1024 ? 1 : 0;
    for (auto _ : state) {
        MemStream m{&r.bytes, 0};
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
        opj_dparameters_t p;
        opj_set_default_decoder_parameters(&p);
        opj_setup_decoder(codec, &p);
        opj_stream_t* s = opj_stream_create(64 * 1024, OPJ_TRUE);
        opj_stream_set_user_data(s, &m, nullptr);
        opj_stream_set_user_data_length(s, r.bytes.size());
        opj_stream_set_read_function(s, MemRead);
        opj_stream_set_skip_function(s, MemSkip);
        opj_stream_set_seek_function(s, MemSeek);
        opj_image_t* im = nullptr;
        opj_read_header(s, codec, &im);
        opj_set_decoded_resolution_factor(codec, reduce);
        opj_decode(codec, s, im);
        // Only component 0 is copied, clamped to the 512 x 512 output, and each sample is
        // truncated to a byte.
        for (size_t i = 0; i < (size_t)im->comps[0].w * im->comps[0].h && i < out.size(); i++)
            out[i] = (U8)im->comps[0].data[i];
        opj_image_destroy(im);
        opj_stream_destroy(s);
        opj_destroy_codec(codec);
    }
}
void BM_Direct_Jp2512(benchmark::State& s) { DirectJp2(s, F().rJp2512); }
void BM_Direct_Jp21024To512(benchmark::State& s) { DirectJp2(s, F().rJp21024); }
BENCHMARK(BM_Direct_Jp2512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Direct_Jp21024To512)->Unit(benchmark::kMillisecond);

// Every block of the tile read from its file and inflated into the cache.
void BM_Inflate_TileBlocks(benchmark::State& state)
{
    if (!OpenOne(F().jpeg512) || !LoadTile(0))
        state.SkipWithError("open failed");
    for (auto _ : state) {
        // Every stage is inflated. Discarding the blocks and releasing the stages afterwards makes
        // the next pass inflate again rather than hit the cache.
        for (int s = 0; s < GetTileStageNum(0); ++s)
            if (!LoadTileStage(0, s))
                state.SkipWithError("stage failed");
        DiscardAllTileBlocks(0);
        for (int s = 0; s < GetTileStageNum(0); ++s)
            ReleaseTileStage(0, s);
    }
    ReleaseTile(0);
    CloseDataset();
}
BENCHMARK(BM_Inflate_TileBlocks)->Unit(benchmark::kMicrosecond);

void BM_Inflate_Uncompress(benchmark::State& state)
{
    std::vector<U8> out(1024);
    for (auto _ : state)
        for (const Bytes& b : F().blocks) {
            // len is reset for every block because uncompress overwrites it with the inflated
            // size.
            uLongf len = (uLongf)out.size();
            benchmark::DoNotOptimize(uncompress(out.data(), &len, b.data(), (uLong)b.size()));
        }
}
BENCHMARK(BM_Inflate_Uncompress)->Unit(benchmark::kMicrosecond);

void BM_Inflate_Zipper(benchmark::State& state)
{
    std::vector<U8> out(1024);
    for (auto _ : state)
        for (const Bytes& b : F().blocks) {
            // The limit is reset per block, as for uncompress.
            U32 len = (U32)out.size();
            benchmark::DoNotOptimize(Zipper_DecodeData(b.data(), (U32)b.size(), out.data(), &len));
        }
}
BENCHMARK(BM_Inflate_Zipper)->Unit(benchmark::kMicrosecond);

// 1,000 slots taken by a tile and returned.
void BM_CacheTakeReturn(benchmark::State& state)
{
    // F() runs InitDamLib, so the cache exists before the tile takes slots.
    F();
    static DamTile t;
    DamTile_DamTile(&t, 0);
    // The block count is forced to 1000, so each pass takes 1000 slots by index and returns them
    // all with DiscardAllBlocks.
    t.blockCount = 1000;
    for (auto _ : state) {
        for (int b = 0; b < 1000; ++b)
            benchmark::DoNotOptimize(DamTile_GetBlock(&t, b));
        DamTile_DiscardAllBlocks(&t);
    }
    DamTile_Destructor(&t);
}
BENCHMARK(BM_CacheTakeReturn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
