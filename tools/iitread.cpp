// One read of a picture file through the image toolkit, as a PNG.
#include "app/a_kernel_objects.h"
#include "imagery/iit.h"
#include "tool_args.h"

#include <png.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The help text is the whole user interface: tool::Args receives it with argv, and its exit codes
// (0 read, 1 toolkit or output failure, 2 usage) are the ones main returns.
const char kHelp[] = R"help(usage: iitread FILE OUT.png [--src L,T,W,H] [--size W,H] [--depth 2|3] [--method 0|1]
                [--threshold T] [--twice]
       iitread --info FILE

Reads the picture file FILE (JPEG, JPEG 2000, tiled image) through the image
toolkit into OUT.png, over a magenta fill wherever the read drew nothing, and
prints the toolkit's result and what it decoded. With --info, the toolkit's
result and the picture's size and components only.

  --src L,T,W,H   the source rectangle in the picture's pixels (default the whole)
  --size W,H      the destination's size in pixels (default the source's; at
                  most 64 Mi pixels)
  --depth 2|3     bytes per pixel: 2 RGB565 (the default), 3 RGB
  --method 0|1    the interpolation method
  --threshold T   the resampling threshold (1 to 2)
  --twice         read twice (the second from the toolkit's cache)

Exit status: 0 read without error; 1 the toolkit's error (its number printed),
or OUT.png not written; 2 usage.
)help";

// Paired by index with kCounts and s_caches: cache i holds kCounts[i] entries of side kSizes[i].
// Each cache is sized by IIT_CACHE_BYTES from the same pair, so changing one array means changing
// all three.
const int kSizes[3] = {256, 128, 64};
const int kCounts[3] = {64, 128, 256};
// 3145728 bytes, that is 3 MiB, handed to iitInitToolkit as its load buffer.
std::vector<char> s_load(3145728);
std::vector<U8> s_caches[3] = {std::vector<U8>(IIT_CACHE_BYTES(256, 64)), std::vector<U8>(IIT_CACHE_BYTES(128, 128)),
                               std::vector<U8>(IIT_CACHE_BYTES(64, 256))};

// Writes an 8-bit RGB PNG from px, whose pixels are depth bytes each. RGB565 input is expanded to
// 8 bits per channel by copying the top bits into the low bits, so full scale stays full: the fill
// bytes 0x1F,0xF8 give v=0xF81F, r=31 → 248|7 = 255, g=0 → 0, b=31 → 255.
bool WritePng(FILE* f, const std::vector<U8>& px, int w, int h, int depth)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by longjmp back to this point, so every failure after here lands in
    // this branch, which frees both structs and returns false.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const U8* p = &px[(size_t(y) * w + x) * depth];
            if (depth == 3) {
                std::memcpy(&row[size_t(x) * 3], p, 3);
                continue;
            }
            // Pixels are little-endian 16-bit words: the low byte comes first.
            const int v = p[0] | p[1] << 8, r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            row[size_t(x) * 3] = png_byte(r << 3 | r >> 2);
            row[size_t(x) * 3 + 1] = png_byte(g << 2 | g >> 4);
            row[size_t(x) * 3 + 2] = png_byte(b << 3 | b >> 2);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Parses exactly n comma-separated base-10 ints into out. Every field but the last must end at a
// comma and the last at the string's end. Empty fields, trailing text, ERANGE and values outside
// int all fail: "0,0,10,20" with n=4 passes, while "0,0,10" or "0,0,10,20x" fails.
bool Ints(const char* text, int* out, int n)
{
    for (int i = 0; i < n; i++) {
        char* end;
        errno = 0;
        const long v = std::strtol(text, &end, 10);
        if (end == text || *end != (i < n - 1 ? ',' : 0) || errno != 0 || v < INT_MIN || v > INT_MAX)
            return false;
        out[i] = (int)v;
        // Steps past the comma. After the last field this points past the NUL but is never read.
        text = end + 1;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    const char *path = nullptr, *out = nullptr;
    // Zero in size and threshold means "not given". The size then defaults to the source, and the
    // threshold is left at the toolkit's setting.
    int src[4] = {0, 0, 0, 0}, size[2] = {0, 0}, depth = 2, method = 0, reads = 1;
    bool haveSrc = false, info = false;
    float threshold = 0;
    while (args.More()) {
        if (args.Option("--info")) {
            info = true;
        } else if (args.Option("--src")) {
            const char* v = args.Text();
            haveSrc = true;
            if (!Ints(v, src, 4) || src[2] <= 0 || src[3] <= 0)
                args.Bad(v, "L,T,W,H in pixels, W and H above 0");
        } else if (args.Option("--size")) {
            const char* v = args.Text();
            // 64u << 20 is 67,108,864 pixels. The product is taken in U64 so that two large ints
            // cannot overflow.
            if (!Ints(v, size, 2) || size[0] <= 0 || size[1] <= 0 || (U64)size[0] * size[1] > 64u << 20)
                args.Bad(v, "W,H in pixels, at most 64 Mi of them");
        } else if (args.Option("--depth")) {
            depth = (int)args.Int(2, 3);
        } else if (args.Option("--method")) {
            method = (int)args.Int(0, 1);
        } else if (args.Option("--threshold")) {
            threshold = (float)args.Real(1, 2);
        } else if (args.Option("--twice")) {
            reads = 2;
        } else if (!path) {
            path = args.Operand("FILE");
        } else if (!out && !info) {
            out = args.Operand("OUT.png");
        } else {
            args.Refuse();
        }
    }
    args.Need(path, "FILE");
    args.Need(out || info, "OUT.png");
    if (args.Stop())
        return args.Status();
    if (!tool::ReadableFile("iitread", path) || (!info && !tool::Writable("iitread", out)))
        return 1;
    L_KERNEL_vInstall(APP_pKernelConfig()); // the memory pools
    U8* bufs[3] = {s_caches[0].data(), s_caches[1].data(), s_caches[2].data()};
    // Must follow the kernel install and come before any other iit call.
    iitInitToolkit(s_load.data(), (int)s_load.size(), 3, kSizes, kCounts, bufs);
    if (info) {
        ImageInfo about{};
        const iitError e = iitGetImageInfo(path, &about);
        std::printf("iitError %d\n", e);
        if (e == 0)
            std::printf("width %d height %d components %d\n", about.width, about.height, about.depth);
        return e == 0 ? 0 : 1;
    }
    if (threshold > 0)
        iitSetResamplingThreshold(threshold);
    // Without --src the source is the whole picture: left and top stay 0, and the width and height
    // come from the toolkit.
    if (!haveSrc) {
        ImageInfo info{};
        const iitError e = iitGetImageInfo(path, &info);
        if (e != 0) {
            std::printf("iitError %d\n", e);
            std::fprintf(stderr, "iitread: %s: the toolkit's error %d\n", path, e);
            return 1;
        }
        src[2] = info.width;
        src[3] = info.height;
    }
    if (size[0] <= 0 || size[1] <= 0)
        size[0] = src[2], size[1] = src[3];
    // Checked again because a size defaulted from a large picture has not passed the option's own
    // limit. This exits 2, as a usage error asking for --size.
    if ((U64)size[0] * size[1] > 64u << 20) {
        std::fprintf(stderr, "iitread: a %dx%d picture is above 64 Mi pixels: give --size\n", size[0], size[1]);
        return 2;
    }
    iitSetInterpolationMethod(method);
    // Magenta wherever the read drew nothing.
    std::vector<U8> px((size_t)size[0] * size[1] * depth);
    for (size_t i = 0; i < (size_t)size[0] * size[1]; i++) {
        if (depth == 3) {
            px[i * 3] = 255, px[i * 3 + 1] = 0, px[i * 3 + 2] = 255;
        } else {
            // RGB565 magenta (0xF81F), stored little-endian to match WritePng.
            px[i * 2] = 0x1F, px[i * 2 + 1] = 0xF8;
        }
    }
    ItlImage dst{px.data(), size[0], size[1], depth, (unsigned)px.size()};
    const ItlRect s{src[0], src[1], src[2], src[3]}, d{0, 0, size[0], size[1]};
    iitError e = 0;
    for (int r = 0; r < reads; r++) {
        // Cleared before each read so the printed counts belong to that read alone. With --twice
        // the second line shows what the cache saved.
        gIITStats = IitStats{};
        e = iitReadImage(path, &dst, &s, &d);
        std::printf("read %d: iitError %d, factor %d, tile decodes %d, cache hits %d, region decodes %d\n", r + 1, e,
                    gIITStats.factor, gIITStats.tileDecodes, gIITStats.cacheHits, gIITStats.regionDecodes);
    }
    // The PNG is written even when the read failed, so the magenta shows what was drawn. Only e
    // from the last read sets the exit status.
    tool::OutFile png("iitread", out);
    if (png.File() == nullptr)
        return 1;
    if (!WritePng(png.File(), px, size[0], size[1], depth)) {
        std::fprintf(stderr, "iitread: cannot write %s\n", out);
        return 1;
    }
    // OUT.png counts as written only when Commit succeeds.
    if (!png.Commit())
        return 1;
    return e == 0 ? 0 : 1;
}
