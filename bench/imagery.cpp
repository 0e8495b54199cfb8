// The image toolkit: aerial reads of a tiled file into a 1,280 x 1,280 RGB565
// bitmap (cold and warm caches), rotation and scaling copies, a whole JPEG and
// JPEG 2000 regions through the glue. Peers in the same run: libjpeg and
// OpenJPEG called directly with the same parameters, pixman's affine
// transforms of the same pictures.
#include "imagery/iit.h"
#include "imagery/iit_jp2.h"
#include "imagery/iit_jpeg.h"
#include "imgwrite_fixtures.h"
#include "support/t_support.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <openjpeg.h>
#ifdef TARROW_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using imgwrite::Bytes;

// Test files and toolkit buffers, created once through F(). dir is declared first because both
// paths are built from it, and the toolkit keeps pointers into load and caches, so the static
// instance keeps them alive for the whole process.
struct Fixtures {
    std::string dir = tsupport::MakeTempDir("benchimagery");
    std::string aerial = dir + "/aerial.tpg";  // 5,120 square in 256 tiles
    std::string jp2 = dir + "/regions.jp2";     // 2,048 square in 256 tiles
    Bytes jpeg = imgwrite::PatternJpeg(1024, 768);
    Bytes jp2Bytes = imgwrite::PatternJp2(2048, 2048, [] {
        imgwrite::Jp2Options o;
        o.tileW = o.tileH = 256;
        return o;
    }());
    // 3,145,728 bytes is the 3 MiB load buffer.
    std::vector<char> load = std::vector<char>(3145728);
    // The (size, count) pairs (256, 64), (128, 128) and (64, 256) must match the sizes and counts
    // passed to iitInitToolkit below.
    std::vector<U8> caches[3] = {std::vector<U8>(IIT_CACHE_BYTES(256, 64)), std::vector<U8>(IIT_CACHE_BYTES(128, 128)),
                                 std::vector<U8>(IIT_CACHE_BYTES(64, 256))};
    Fixtures()
    {
        imgwrite::WriteFile(aerial, imgwrite::PatternTpg(5120, 5120));
        imgwrite::WriteFile(jp2, jp2Bytes);
        const int sizes[3] = {256, 128, 64}, counts[3] = {64, 128, 256};
        U8* bufs[3] = {caches[0].data(), caches[1].data(), caches[2].data()};
        // The toolkit is given three tile caches: sizes 256, 128 and 64 with counts 64, 128 and
        // 256, over buffers that must never be resized.
        iitInitToolkit(load.data(), (int)load.size(), 3, sizes, counts, bufs);
    }
};

Fixtures& F()
{
    static Fixtures f;
    return f;
}

// ---- aerial reads ----

void AerialRead(benchmark::State& state, bool warm)
{
    const int factor = (int)state.range(0);
    // At 1/8 the 32-pixel tiles have no cache: the region is decoded whole into
    // the 3 MiB load buffer, which holds 640 x 640 of it.
    const int side = factor == 8 ? 640 : 1280;
    // The source square is side * factor, capped at the file's 5,120: 1,280, 2,560 and 5,120 for
    // factors 1, 2 and 4, and 640 * 8 = 5,120 for factor 8.
    const int src = std::min(side * factor, 5120);
    std::vector<U8> px((size_t)side * side * 2);
    ItlImage dst{px.data(), side, side, 2, (unsigned)px.size()};
    const ItlRect s{0, 0, src, src}, d{0, 0, side, side};
    const std::string& path = F().aerial;
    // The warm case primes the caches with one untimed read before the loop.
    if (warm && iitReadImage(path.c_str(), &dst, &s, &d) != 0)
        state.SkipWithError("read failed");
    for (auto _ : state) {
        if (!warm) {
            // The cold case empties all three tile caches with timing paused, so only the read
            // itself is measured.
            state.PauseTiming();
            for (int t : {256, 128, 64})
                iitEmptyCache(t);
            state.ResumeTiming();
        }
        if (iitReadImage(path.c_str(), &dst, &s, &d) != 0)
            state.SkipWithError("read failed");
    }
}
void BM_Iit_AerialCold(benchmark::State& state) { AerialRead(state, false); }
void BM_Iit_AerialWarm(benchmark::State& state) { AerialRead(state, true); }
BENCHMARK(BM_Iit_AerialCold)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Iit_AerialWarm)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// ---- rotation and scaling ----

std::vector<U8> Picture565(int w, int h)
{
    const Bytes rgb = imgwrite::Pattern(w, h, 3);
    std::vector<U8> out((size_t)w * h * 2);
    for (size_t i = 0; i < (size_t)w * h; i++) {
        // Packs each pixel into RGB565 as 5, 6 and 5 top bits; for example (255, 128, 0) becomes
        // 31 << 11 | 32 << 5 | 0 = 0xFC00.
        const U16 v = (U16)((rgb[i * 3] >> 3) << 11 | (rgb[i * 3 + 1] >> 2) << 5 | rgb[i * 3 + 2] >> 3);
        // The 16-bit value is stored in native byte order.
        std::memcpy(&out[i * 2], &v, 2);
    }
    return out;
}

constexpr float kAngle = 30.0f;

void BM_Itl_Rotate(benchmark::State& state)
{
    // The static source is converted once and shared across the runs of both arguments.
    static std::vector<U8> src = Picture565(1280, 1280);
    std::vector<U8> dst(1024 * 768 * 2);
    ItlImage s{src.data(), 1280, 1280, 2, (unsigned)src.size()}, d{dst.data(), 1024, 768, 2, (unsigned)dst.size()};
    itlInit();
    for (auto _ : state)
        itlRotateImage(&s, &d, 640, 640, 512, 384, kAngle, (int)state.range(0));
}
BENCHMARK(BM_Itl_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Itl_Copy24to16Linear(benchmark::State& state)
{
    // range: destination edge; the source is 1,280 (x 0.5) or 640 (x 2).
    const int dstSide = (int)state.range(0), srcSide = dstSide == 640 ? 1280 : 640;
    static Bytes big = imgwrite::Pattern(1280, 1280, 3), small = imgwrite::Pattern(640, 640, 3);
    Bytes& src = srcSide == 1280 ? big : small;
    std::vector<U8> dst((size_t)dstSide * dstSide * 2);
    ItlImage s{src.data(), srcSide, srcSide, 3, (unsigned)src.size()};
    ItlImage d{dst.data(), dstSide, dstSide, 2, (unsigned)dst.size()};
    itlInit();
    for (auto _ : state)
        itlCopyImage(&s, &d, nullptr, nullptr, ITL_METHOD_BILINEAR);
}
BENCHMARK(BM_Itl_Copy24to16Linear)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);

#ifdef TARROW_HAVE_PIXMAN
void BM_Pixman_Rotate(benchmark::State& state)
{
    static std::vector<U8> src = Picture565(1280, 1280);
    std::vector<U8> dst(1024 * 768 * 2);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_r5g6b5, 1280, 1280, (uint32_t*)src.data(), 1280 * 2);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, 1024, 768, (uint32_t*)dst.data(), 1024 * 2);
    // Destination (x, y) samples source centre + R(angle) (x - 512, y - 384).
    pixman_transform_t t;
    // pixman's transform maps destination coordinates into the source, so destination (512, 384)
    // is moved to the origin, rotated and then moved to (640, 640).
    pixman_transform_init_translate(&t, pixman_int_to_fixed(-512), pixman_int_to_fixed(-384));
    const double r = kAngle * M_PI / 180;
    pixman_transform_rotate(&t, nullptr, pixman_double_to_fixed(std::cos(r)), pixman_double_to_fixed(std::sin(r)));
    pixman_transform_translate(&t, nullptr, pixman_int_to_fixed(640), pixman_int_to_fixed(640));
    pixman_image_set_transform(s, &t);
    // Argument 0 selects nearest-neighbour sampling and argument 1 selects bilinear.
    pixman_image_set_filter(s, state.range(0) ? PIXMAN_FILTER_BILINEAR : PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1024, 768);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_Pixman_Rotate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Pixman_Scale24to16Bilinear(benchmark::State& state)
{
    const int dstSide = (int)state.range(0), srcSide = dstSide == 640 ? 1280 : 640;
    static Bytes big = imgwrite::Pattern(1280, 1280, 3), small = imgwrite::Pattern(640, 640, 3);
    // pixman's 24-bit format wants 4-byte row strides: both sides are multiples of 4.
    Bytes& src = srcSide == 1280 ? big : small;
    std::vector<U8> dst((size_t)dstSide * dstSide * 2);
    // The source strides are 1,280 * 3 = 3,840 and 640 * 3 = 1,920 bytes.
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_b8g8r8, srcSide, srcSide, (uint32_t*)src.data(), srcSide * 3);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_r5g6b5, dstSide, dstSide, (uint32_t*)dst.data(), dstSide * 2);
    pixman_transform_t t;
    // Since the transform maps destination to source, its factor is srcSide / dstSide: 2.0 when
    // shrinking 1,280 to 640, and 0.5 when growing 640 to 1,280.
    pixman_transform_init_scale(&t, pixman_double_to_fixed((double)srcSide / dstSide),
                                pixman_double_to_fixed((double)srcSide / dstSide));
    pixman_image_set_transform(s, &t);
    pixman_image_set_filter(s, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    for (auto _ : state)
        pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 0, 0, 0, 0, 0, dstSide, dstSide);
    pixman_image_unref(s);
    pixman_image_unref(d);
}
BENCHMARK(BM_Pixman_Scale24to16Bilinear)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond);
#endif

// ---- JPEG: glue and libjpeg ----

void BM_Jpeg_Glue(benchmark::State& state)
{
    Bytes& in = F().jpeg;
    std::vector<U8> out(1024 * 768 * 3);
    JpegJob j{1024, 768, 3, 0, in.data(), (int)in.size(), out.data(), (int)out.size(), 0};
    for (auto _ : state)
        if (!JpegMemDecompress(&j))
            state.SkipWithError("decode failed");
}
BENCHMARK(BM_Jpeg_Glue)->Unit(benchmark::kMillisecond);

void BM_Jpeg_Direct(benchmark::State& state)
{
    Bytes& in = F().jpeg;
    std::vector<U8> out(1024 * 768 * 3);
    for (auto _ : state) {
        // The whole libjpeg set-up and tear-down is inside the loop, so each iteration pays for
        // header parsing as well as the decode.
        jpeg_decompress_struct c;
        jpeg_error_mgr err;
        c.err = jpeg_std_error(&err);
        jpeg_create_decompress(&c);
        jpeg_mem_src(&c, in.data(), in.size());
        jpeg_read_header(&c, TRUE);
        // These options must be set after jpeg_read_header, which resets the decompression
        // parameters to their defaults.
        c.dct_method = JDCT_IFAST;
        c.do_fancy_upsampling = TRUE;
        c.do_block_smoothing = TRUE;
        jpeg_start_decompress(&c);
        while (c.output_scanline < c.output_height) {
            // Each scanline is decoded straight into its place in out, at 1,024 * 3 bytes per row.
            JSAMPROW row = out.data() + (size_t)c.output_scanline * 1024 * 3;
            jpeg_read_scanlines(&c, &row, 1);
        }
        jpeg_finish_decompress(&c);
        jpeg_destroy_decompress(&c);
    }
}
BENCHMARK(BM_Jpeg_Direct)->Unit(benchmark::kMillisecond);

// ---- JPEG 2000: glue and OpenJPEG ----

// A 256 x 256 region (in reduced pixels) at the given reduction.
void BM_Jp2_Glue(benchmark::State& state)
{
    // side is min(2048 / f, 256), which is 256 for every registered argument, since even 2,048 / 8
    // = 256.
    const int f = (int)state.range(0), side = 2048 / f < 256 ? 2048 / f : 256;
    std::vector<U8> out((size_t)side * side * 3);
    ItlImage im{out.data(), side, side, 3, (unsigned)out.size()};
    const ItlRect r{0, 0, side, side};
    Jp2Info info;
    // The file is opened once outside the loop and closed after it, so only LwDecompress is timed.
    if (!LwMemOpen(F().jp2.c_str()) || !LwGetInfo(&info))
        state.SkipWithError("open failed");
    for (auto _ : state)
        if (!LwDecompress(&im, &r, f))
            state.SkipWithError("decode failed");
    LwMemClose();
}
BENCHMARK(BM_Jp2_Glue)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// Read cursor over the fixture bytes, used as OpenJPEG's user data for the stream callbacks.
struct MemStream {
    const Bytes* b;
    size_t pos;
};
OPJ_SIZE_T MemRead(void* buf, OPJ_SIZE_T n, void* ud)
{
    MemStream* m = (MemStream*)ud;
    // Returning (OPJ_SIZE_T)-1 tells OpenJPEG that the end of the stream has been reached.
    if (m->pos >= m->b->size())
        return (OPJ_SIZE_T)-1;
    // Near the end of the data, the read is cut to the bytes remaining.
    n = std::min(n, m->b->size() - m->pos);
    std::memcpy(buf, m->b->data() + m->pos, n);
    m->pos += n;
    return n;
}
OPJ_OFF_T MemSkip(OPJ_OFF_T n, void* ud)
{
    MemStream* m = (MemStream*)ud;
    m->pos += (size_t)n;
    return n;
}
OPJ_BOOL MemSeek(OPJ_OFF_T n, void* ud)
{
    ((MemStream*)ud)->pos = (size_t)n;
    return OPJ_TRUE;
}

void BM_Jp2_Direct(benchmark::State& state)
{
    const int f = (int)state.range(0), side = 2048 / f < 256 ? 2048 / f : 256;
    // r is the resolution reduction as a power of two: f = 1, 2, 4 and 8 give r = 0, 1, 2 and 3.
    unsigned r = 0;
    while ((1 << r) < f)
        r++;
    const Bytes& b = F().jp2Bytes;
    std::vector<U8> out((size_t)side * side * 3);
    for (auto _ : state) {
        MemStream m{&b, 0};
        opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
        opj_dparameters_t p;
        opj_set_default_decoder_parameters(&p);
        opj_setup_decoder(codec, &p);
        opj_stream_t* s = opj_stream_create(64 * 1024, OPJ_TRUE);
        opj_stream_set_user_data(s, &m, nullptr);
        // The data length is given so that OpenJPEG can skip and seek within the stream.
        opj_stream_set_user_data_length(s, b.size());
        opj_stream_set_read_function(s, MemRead);
        opj_stream_set_skip_function(s, MemSkip);
        opj_stream_set_seek_function(s, MemSeek);
        opj_image_t* im = nullptr;
        opj_read_header(s, codec, &im);
        // The reduction is set after the header is read and before the area and the decode.
        opj_set_decoded_resolution_factor(codec, r);
        // The decode area is in full-resolution pixels, so side * f: at f = 8, 256 * 8 = 2,048
        // full pixels give 256 reduced ones.
        opj_set_decode_area(codec, im, 0, 0, side * f, side * f);
        opj_decode(codec, s, im);
        // The same interleaving to 8-bit samples the glue does.
        for (U32 c = 0; c < im->numcomps; c++)
            for (size_t i = 0; i < (size_t)im->comps[c].w * im->comps[c].h && i < (size_t)side * side; i++)
                out[i * 3 + c] = (U8)im->comps[c].data[i];
        // The image, stream and codec are freed on every iteration, so allocation is part of the
        // measured cost.
        opj_image_destroy(im);
        opj_stream_destroy(s);
        opj_destroy_codec(codec);
    }
}
BENCHMARK(BM_Jp2_Direct)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
