// The screen capture's PNG: encoding an 800 x 480 screen (chart-like, noise,
// solid) with the capture's own encoder against libpng at the same settings
// (level 1, window bits 12, memory level 5, no row filter), and reading one
// back into a screen against libpng's simplified reader plus a blit. The
// encoder reads the screen while it compresses, so the screen is free again
// when the encoding ends: its time is also the time to release the bitmap.
#include <benchmark/benchmark.h>
#include <png.h>
#include <zlib.h>

#include <string.h>

#include <vector>

#include "card/u_png.h"
#include "graphics/g_buffers.h"

namespace {

// The enumerators double as the benchmark arguments and are cast back from state.range(0), so
// their order must match the values used in the registrations at the end.
enum Kind { CHART, NOISE, SOLID };

// Owns an 800 x 480 grid of 16-bit pixels and a full-screen bitmap header whose buffer points into
// that grid. The encoders and readers all work on the same pixels through either view.
struct Screen {
    std::vector<U16> px = std::vector<U16>(800 * 480);
    BITMAP* bmp;
    explicit Screen(Kind k)
    {
        bmp = G_BUFFERS_pCreateFullScreenBitmapHeader();
        // The header's buffer is typed as 32-bit words, but the pixels are 16-bit values in
        // row-major order.
        bmp->pBuffer = reinterpret_cast<U32*>(px.data());
        // A fixed seed gives every run, and every benchmark of the same Kind, identical pixels.
        U32 seed = 12345;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 800; ++x) {
                // Every pixel starts at this one value, which is all that SOLID keeps.
                U16 v = 0x7BEF;
                if (k == NOISE) {
                    // A linear congruential step. Shifting right by 12 and truncating to U16 keeps
                    // seed bits 12 to 27 as the pixel.
                    seed = seed * 1103515245u + 12345u;
                    v = (U16)(seed >> 12);
                } else if (k == CHART) {
                    // Land and sea, depth bands, grid lines and a few labels.
                    const bool land = y < 180 + (x * x) % 97 / 3;
                    // The land edge sits 180 to 212 rows down, since (x * x) % 97 / 3 lies between
                    // 0 and 32. For x = 10 it is 100 % 97 / 3 = 1, so the edge is row 181. Below
                    // row 360, the sea gets a second band.
                    v = land ? 0xEEF7 : (y > 360 ? 0x5D9F : 0x9EDF);
                    // Grid lines every 100 columns and every 80 rows override the fill.
                    if (x % 100 == 0 || y % 80 == 0)
                        v = 0x0000;
                    // Small diagonal blocks with a bit pattern stand in for labels and give the
                    // compressor short, irregular runs.
                    if ((x / 8 + y / 12) % 23 == 0 && (x ^ y) & 4)
                        v = 0x2104;
                }
                // The size_t cast keeps the row offset out of int arithmetic.
                px[(size_t)y * 800 + x] = v;
            }
    }
    // Only the header is released here. The pixel vector frees itself afterwards.
    ~Screen() { G_BUFFERS_vFreeFullScreenBitmapHeader(bmp); }
};

// Output callback for the capture encoder. ctx is the vector passed to U_PNG_bEncodeScreen; each
// chunk is appended, and success is always reported.
BOOLEAN Collect(void* ctx, const U8* p, U32 n)
{
    auto* out = static_cast<std::vector<U8>*>(ctx);
    out->insert(out->end(), p, p + n);
    return TRUE;
}

std::vector<U8> Encode(const Screen& s)
{
    std::vector<U8> out;
    // Reserving 1 MiB lets most outputs fill the vector without it growing inside the timed loop.
    out.reserve(1 << 20);
    U_PNG_bEncodeScreen(s.bmp, nullptr, Collect, &out, nullptr);
    return out;
}

// libpng's write callback; its io pointer is the vector registered by png_set_write_fn.
void PngWrite(png_structp png, png_bytep data, png_size_t n)
{
    auto* out = static_cast<std::vector<U8>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Nothing is buffered outside the vector, so flush has nothing to do.
void PngFlush(png_structp) {}

std::vector<U8> EncodeLibpng(const Screen& s)
{
    std::vector<U8> out;
    out.reserve(1 << 20);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by long-jumping back here. The structs are destroyed and an empty
    // vector is returned.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_compression_level(png, 1);
    png_set_compression_window_bits(png, 12);
    png_set_compression_mem_level(png, 5);
    png_set_compression_buffer_size(png, 16384);
    png_set_filter(png, 0, PNG_FILTER_NONE);
    // libpng has no 16-bit 5-6-5 format, so the screen is written as 8-bit RGB and each row is
    // expanded first.
    png_set_IHDR(png, info, 800, 480, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<U8> row(800 * 3);
    for (int y = 0; y < 480; ++y) {
        const U16* p = &s.px[(size_t)y * 800];
        for (int x = 0; x < 800; ++x) {
            // Each 5- or 6-bit field is shifted to the top of a byte, leaving the low bits zero.
            // For 0xFFFF this gives 248, 252, 248.
            row[3 * x] = (U8)((p[x] >> 11) << 3);
            row[3 * x + 1] = (U8)(((p[x] >> 5) & 0x3F) << 2);
            row[3 * x + 2] = (U8)((p[x] & 0x1F) << 3);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

void BM_CaptureEncode(benchmark::State& state)
{
    Screen s((Kind)state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<U8> out = Encode(s);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)bytes;
}

void BM_LibpngEncode(benchmark::State& state)
{
    Screen s((Kind)state.range(0));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<U8> out = EncodeLibpng(s);
        bytes = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes"] = (double)bytes;
}

void BM_CaptureDecode(benchmark::State& state)
{
    Screen s((Kind)state.range(0));
    // Both decoders read the file made by the capture encoder, so the input is identical. dst is
    // overwritten on every pass.
    const std::vector<U8> file = Encode(s);
    Screen dst(SOLID);
    for (auto _ : state) {
        benchmark::DoNotOptimize(U_PNG_bReadBitmap(file.data(), file.size(), dst.bmp));
    }
}

void BM_LibpngDecode(benchmark::State& state)
{
    Screen s((Kind)state.range(0));
    const std::vector<U8> file = Encode(s);
    Screen dst(SOLID);
    std::vector<U8> rgb(800 * 480 * 3);
    for (auto _ : state) {
        png_image img = {};
        img.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&img, file.data(), file.size());
        // The format is set after begin_read so that libpng converts to RGB whatever the file
        // stores.
        img.format = PNG_FORMAT_RGB;
        // A stride of 0 lets libpng take the row stride from the width and format.
        png_image_finish_read(&img, nullptr, rgb.data(), 0, nullptr);
        const U8* p = rgb.data();
        // The blit: each RGB triple is packed back into 5-6-5 by dropping the low bits, the
        // reverse of EncodeLibpng's expansion.
        for (size_t i = 0; i < dst.px.size(); ++i, p += 3)
            dst.px[i] = (U16)(((p[0] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[2] >> 3));
        benchmark::DoNotOptimize(dst.px.data());
    }
}

} // namespace

// Each benchmark runs once per screen Kind.
BENCHMARK(BM_CaptureEncode)->Arg(CHART)->Arg(NOISE)->Arg(SOLID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngEncode)->Arg(CHART)->Arg(NOISE)->Arg(SOLID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureDecode)->Arg(CHART)->Arg(NOISE)->Arg(SOLID)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibpngDecode)->Arg(CHART)->Arg(NOISE)->Arg(SOLID)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
