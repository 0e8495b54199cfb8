// One lake-chart render of a card folder as a PNG, the way the chart
// display shows it: an 8-bit image through the card's palette into RGB565
// with row 0 at the bottom, then widened to 8-bit RGB for the file.
//
//   lakerender ROOT LAT LON MPP OUT.png [--heading DEG] [--depth-colors N]
//              [--contours N] [--highlight D] [--highlight-range R]
//              [--safety D] [--offset N] [--size WxH] [--stats]
//
// --stats switches the library's timing statistics on, which also draws its
// statistics lines on the chart.
// ROOT is the card root holding "Shoalbk/" (with or without a trailing "/"); MPP
// ground metres per pixel. --size is the pane (default 800x480); the library gets
// the chart display's heap for it, seven bytes per pixel, and a pane whose heap
// cannot hold the render's work image is refused.
// Prints the result code and the library's statistics lines. Exit status 0 when
// the render's result is 0; 1 with a message otherwise (the PNG still shows what
// was drawn: a tile file the library refused leaves its part of the lake out);
// 2 for a bad command line or a --size too small for the chart heap.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include <sys/stat.h>

#include "lakechart/chart_lib.h"
#include "lakechart/cl_heap.h"
#include "lakechart/cl_labels.h"
#include "lakechart/cl_render.h"
#include "lakechart/cl_tiles.h"
#include "lakechart/db_file.h"
#include "platform/p_host.h"

namespace {

int Usage()
{
    fprintf(stderr,
            "usage: lakerender ROOT LAT LON MPP OUT.png [--heading DEG] [--depth-colors N] [--contours N]\n"
            "                  [--highlight D] [--highlight-range R] [--safety D] [--offset N] [--size WxH]\n"
            "                  [--stats]\n");
    return 2;
}

uint16_t Rgb565(const ClColor& c)
{
    return uint16_t((c.ucRed >> 3) << 11 | (c.ucGreen >> 2) << 5 | (c.ucBlue >> 3));
}

bool WritePng(const char* path, const std::vector<uint16_t>& screen, int w, int h)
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
            const uint16_t p = screen[size_t(y) * size_t(w) + size_t(x)];
            const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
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

void PrintStatistics()
{
    printf("PARM  X-%i  Y-%i  IW-%i  IH-%i  SCL-%f LEV-%i\n", CVLImageCenterWorld.x, CVLImageCenterWorld.y,
           ImageWidth, ImageHeight, MetersPerPixel, CurGridLevel);
    printf("DBTIMES  NC-%i  TI-%i  NS-%i  TS-%i  PR-%i RD-%i EX-%i\n", NumImageCalls, TotImageTime, NumStretchCalls,
           TotStretchTime, TotPRTime, int(db_stats.totreadtime), totdecomptime);
    printf("IO  opens %i maxopentime %i seeks %i  maxtime %i  reads %i  totread %i:%i  nnread %i no %i\n",
           db_stats.numopen, db_stats.maxopentime, db_stats.numseek, db_stats.maxseektime, db_stats.numreads,
           int(db_stats.totread), int(db_stats.actualRead), db_stats.NotNeededReads, db_stats.nOpenFiles);
    printf("IAborts: %i PAborts: %i\n", nImageAborts, nPRTAborts);
}

// As the library opens it: below the device root when one is set.
bool IsFolder(const std::string& path)
{
    struct stat st;
    return stat(P_HOST_DevicePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* ResultText(ClError e)
{
    switch (e) {
    case clError_ChartDbAccess: return "a depth tile could not be unpacked; nothing was drawn";
    case clError_ChartFileIo: return "a tile file of the card was refused (see the log); the image shows the rest";
    case clError_ChartRenderAbort: return "the render was stopped";
    default: return "the labels or symbols could not be drawn";
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return Usage();
    // The library joins "Shoalbk/" straight onto the root.
    std::string root = argv[1];
    if (root.empty() || root.back() != '/')
        root += '/';
    ClRenderChartParams p{};
    p.dblLatitude = atof(argv[2]);
    p.dblLongitude = atof(argv[3]);
    p.dblScale = atof(argv[4]);
    const char* out = argv[5];
    p.bIsNorthUp = 1;
    p.iWantDepthColors = 4;
    p.iWantContourLines = 1;
    int w = 800, h = 480;
    for (int i = 6; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--stats") {
            Dbug = 1;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        const char* v = argv[++i];
        if (opt == "--heading") {
            p.bIsNorthUp = 0;
            p.iHeadingRotation = atoi(v);
        } else if (opt == "--depth-colors") {
            p.iWantDepthColors = atoi(v);
        } else if (opt == "--contours") {
            p.iWantContourLines = atoi(v);
        } else if (opt == "--highlight") {
            p.iHighlightDepth = atoi(v);
        } else if (opt == "--highlight-range") {
            p.iHighlightDepthRange = atoi(v);
        } else if (opt == "--safety") {
            p.bShowSafetyDepths = 1;
            p.iSafetyDepth = atoi(v);
        } else if (opt == "--offset") {
            p.iLakeLevelOffset = atoi(v);
        } else if (opt == "--size") {
            if (sscanf(v, "%dx%d", &w, &h) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096) {
                fprintf(stderr, "lakerender: --size %s is not WxH with sides of 1 to 4096 pixels\n", v);
                return 2;
            }
        } else {
            return Usage();
        }
    }
    // The chart display's heap: seven bytes per pixel of the pane. The render needs
    // room for its square work image beyond what the card takes.
    const size_t heapBytes = size_t(int(0.5 + 3.0 * w * h) + 4 * w * h);
    const int side = ClWorkImageSide(w, h);
    const uint64_t workBytes = uint64_t(CL_RENDER_RESERVE_BYTES) + uint64_t(side) * uint64_t(side);
    if (heapBytes < workBytes) {
        fprintf(stderr,
                "lakerender: --size %dx%d is too small: its chart heap of %zu bytes cannot hold the render's "
                "%dx%d work image (%llu bytes)\n",
                w, h, heapBytes, side, side, (unsigned long long)workBytes);
        return 2;
    }
    if (!IsFolder(root + "Shoalbk")) {
        fprintf(stderr, "lakerender: no lake card below %s\n", root.c_str());
        return 1;
    }
    std::vector<unsigned char> heap(heapBytes);
    if (!ClSetHeap(heap.data(), unsigned(heap.size()))) {
        fprintf(stderr, "lakerender: the chart heap of %zu bytes was refused\n", heapBytes);
        return 1;
    }
    ClInstanceHandle inst = ClCreateInstance(root.c_str());
    if (!inst) {
        fprintf(stderr, "lakerender: the lake card below %s did not open in the chart heap of a %dx%d pane "
                        "(%zu bytes)\n", root.c_str(), w, h, heapBytes);
        void* back = nullptr;
        ClReleaseHeap(&back);
        return 1;
    }
    std::vector<unsigned char> pixels(size_t(w) * size_t(h));
    ClBitmap bitmap{w, h, pixels.data()};
    const ClError result = ClRenderChart(inst, &p, &bitmap, nullptr, nullptr);
    printf("result %d\n", int(result));
    printf("scale %.6f grid metres per pixel\n", p.dblScale);
    PrintStatistics();
    ClPalette* pal = nullptr;
    ClGetChartPalette(inst, &pal);
    std::vector<uint16_t> screen(pixels.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[size_t(h - 1 - y) * size_t(w) + size_t(x)] = Rgb565(pal->colors[pixels[size_t(y) * size_t(w) + size_t(x)]]);
    // Written whatever the result: a failed render shows what it left.
    const bool written = WritePng(out, screen, w, h);
    ClDestroyInstance(inst);
    void* back = nullptr;
    ClReleaseHeap(&back);
    if (!written) {
        fprintf(stderr, "lakerender: cannot write %s\n", out);
        return 1;
    }
    if (result == clError_ChartMemAlloc) {
        fprintf(stderr, "lakerender: --size %dx%d is too small: once the card is open, its chart heap of %zu bytes "
                        "cannot hold the render's work image (result %d)\n", w, h, heapBytes, int(result));
        return 2;
    }
    if (result != clError_Success) {
        fprintf(stderr, "lakerender: result %d: %s\n", int(result), ResultText(result));
        return 1;
    }
    return 0;
}
