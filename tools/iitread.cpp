// One read of a picture file through the image toolkit, as a PNG over a
// marker-colour fill, with the toolkit's result and what it decoded:
//   iitread FILE OUT.png [--src L,T,W,H] [--size W,H] [--depth 2|3] [--method 0|1]
//                        [--threshold T] [--twice]
//   iitread --info FILE
#include "app/a_kernel_objects.h"
#include "imagery/iit.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kSizes[3] = {256, 128, 64};
const int kCounts[3] = {64, 128, 256};
std::vector<char> s_load(3145728);
std::vector<U8> s_caches[3] = {std::vector<U8>(IIT_CACHE_BYTES(256, 64)), std::vector<U8>(IIT_CACHE_BYTES(128, 128)),
                               std::vector<U8>(IIT_CACHE_BYTES(64, 256))};

bool WritePng(const char* path, const std::vector<U8>& px, int w, int h, int depth)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        fclose(f);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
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
            const int v = p[0] | p[1] << 8, r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            row[size_t(x) * 3] = png_byte(r << 3 | r >> 2);
            row[size_t(x) * 3 + 1] = png_byte(g << 2 | g >> 4);
            row[size_t(x) * 3 + 2] = png_byte(b << 3 | b >> 2);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

bool Ints(const char* text, int* out, int n)
{
    for (int i = 0; i < n; i++) {
        char* end;
        out[i] = (int)std::strtol(text, &end, 10);
        if (end == text || (i < n - 1 && *end != ','))
            return false;
        text = end + 1;
    }
    return true;
}

int Usage()
{
    std::fprintf(stderr, "usage: iitread FILE OUT.png [--src L,T,W,H] [--size W,H] [--depth 2|3] [--method 0|1]\n"
                         "                [--threshold T] [--twice]\n"
                         "       iitread --info FILE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    L_KERNEL_vInstall(APP_pKernelConfig()); // the memory pools
    U8* bufs[3] = {s_caches[0].data(), s_caches[1].data(), s_caches[2].data()};
    iitInitToolkit(s_load.data(), (int)s_load.size(), 3, kSizes, kCounts, bufs);
    if (argc == 3 && std::strcmp(argv[1], "--info") == 0) {
        ImageInfo info{};
        const iitError e = iitGetImageInfo(argv[2], &info);
        std::printf("iitError %d\n", e);
        if (e == 0)
            std::printf("width %d height %d components %d\n", info.width, info.height, info.depth);
        return e == 0 ? 0 : 1;
    }
    if (argc < 3)
        return Usage();
    const char* path = argv[1];
    const char* out = argv[2];
    int src[4] = {0, 0, 0, 0}, size[2] = {0, 0}, depth = 2, method = 0, reads = 1;
    bool haveSrc = false;
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : "";
        if (a == "--src" && Ints(v, src, 4))
            haveSrc = true, i++;
        else if (a == "--size" && Ints(v, size, 2))
            i++;
        else if (a == "--depth")
            depth = std::atoi(v), i++;
        else if (a == "--method")
            method = std::atoi(v), i++;
        else if (a == "--threshold") {
            if (iitSetResamplingThreshold((float)std::atof(v)) < 0)
                return Usage();
            i++;
        } else if (a == "--twice")
            reads = 2;
        else
            return Usage();
    }
    if (!haveSrc) {
        ImageInfo info{};
        const iitError e = iitGetImageInfo(path, &info);
        if (e != 0) {
            std::printf("iitError %d\n", e);
            return 1;
        }
        src[2] = info.width;
        src[3] = info.height;
    }
    if (size[0] <= 0 || size[1] <= 0)
        size[0] = src[2], size[1] = src[3];
    if ((depth != 2 && depth != 3) || (U64)size[0] * size[1] > 64u << 20)
        return Usage();
    iitSetInterpolationMethod(method);
    // Magenta wherever the read drew nothing.
    std::vector<U8> px((size_t)size[0] * size[1] * depth);
    for (size_t i = 0; i < (size_t)size[0] * size[1]; i++) {
        if (depth == 3) {
            px[i * 3] = 255, px[i * 3 + 1] = 0, px[i * 3 + 2] = 255;
        } else {
            px[i * 2] = 0x1F, px[i * 2 + 1] = 0xF8;
        }
    }
    ItlImage dst{px.data(), size[0], size[1], depth, (unsigned)px.size()};
    const ItlRect s{src[0], src[1], src[2], src[3]}, d{0, 0, size[0], size[1]};
    iitError e = 0;
    for (int r = 0; r < reads; r++) {
        gIITStats = IitStats{};
        e = iitReadImage(path, &dst, &s, &d);
        std::printf("read %d: iitError %d, factor %d, tile decodes %d, cache hits %d, region decodes %d\n", r + 1, e,
                    gIITStats.factor, gIITStats.tileDecodes, gIITStats.cacheHits, gIITStats.regionDecodes);
    }
    if (!WritePng(out, px, size[0], size[1], depth)) {
        std::fprintf(stderr, "iitread: cannot write %s\n", out);
        return 1;
    }
    return e == 0 ? 0 : 1;
}
