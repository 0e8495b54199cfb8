// One lake-chart render of a card folder as a PNG, the way the chart display shows it.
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
#include "tool_args.h"

namespace {

const char kHelp[] = R"help(usage: lakerender ROOT LAT LON MPP OUT.png [--heading DEG] [--depth-colors N] [--contours N]
                  [--highlight D] [--highlight-range R] [--safety D] [--offset N] [--size WxH] [--stats]

One lake-chart render of a card folder as the PNG OUT.png, the way the chart
display shows it: an 8-bit image through the card's palette into RGB565 with
row 0 at the bottom, then widened to 8-bit RGB for the file. ROOT is the card
root holding "Shoalbk/" (with or without a trailing "/"; below $TARROW_DEVROOT
when that is set), LAT and LON the centre in degrees (-90 to 90, -180 to 180),
MPP the ground metres per pixel (0.01 to 100000). Depths are in the card's
depth units.

  --heading DEG          the chart turned to heading DEG (-360 to 360; default north up)
  --depth-colors N       the shading factor (0 to 100; default 4)
  --contours N           0 no contour lines, 1 all (the default), N > 1 every
                         (N - 1)th (up to 1000)
  --highlight D          the highlighted depth (-100000 to 100000)
  --highlight-range R    the highlighted band's width (0 to 100000)
  --safety D             the safety depth shown (-100000 to 100000)
  --offset N             the lake level offset added to every depth (-100000 to 100000)
  --size WxH             the pane (sides 1 to 4096; default 800x480); the library
                         gets the chart display's heap for it, seven bytes per
                         pixel, and a pane whose heap cannot hold the render's
                         work image is refused
  --stats                the library's timing statistics on, which also draws its
                         statistics lines on the chart

Prints the result code and the library's statistics lines.

Exit status: 0 the render's result is 0; 1 with a message otherwise (no lake
card below ROOT, OUT.png not written; the PNG still shows what was drawn: a
tile file the library refused leaves its part of the lake out); 2 a bad command
line or a --size too small for the chart heap.
)help";

// Keeps the top 5, 6 and 5 bits of red, green and blue. Example: (255, 128, 0) gives 31<<11 |
// 32<<5 | 0 = 0xFC00.
uint16_t Rgb565(const ClColor& c)
{
    return uint16_t((c.ucRed >> 3) << 11 | (c.ucGreen >> 2) << 5 | (c.ucBlue >> 3));
}

// Writes an 8-bit RGB PNG from row-major RGB565 pixels with row 0 at the top. It returns false if
// libpng cannot set up or reports an error; in that case any partial output stays in f.
bool WritePng(FILE* f, const std::vector<uint16_t>& screen, int w, int h)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One failure check covers both a failed write struct, which leaves info null as well, and a
    // failed info struct.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // libpng reports errors by long-jumping back here, which frees its structures before returning
    // false.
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
            const uint16_t p = screen[size_t(y) * size_t(w) + size_t(x)];
            const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            // Each channel is widened by repeating its top bits in the low bits, so full 5-bit red
            // 31 becomes 248|7 = 255 and 0 stays 0; green uses 6 bits the same way.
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

// Prints the library's global view and timing counters as they stand after the render: centre,
// image size, scale and grid level, then image and stretch times, then file I/O counts, then abort
// counts.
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
    // The stat call goes through P_HOST_DevicePath, so the check sees the same directory the
    // library will open.
    struct stat st;
    return stat(P_HOST_DevicePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Describes only the failure codes; main calls it after handling success and
// clError_ChartMemAlloc, and any other code falls to the default text.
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

// Order of work: parse the arguments, check the heap size, check that the output can be written,
// check that the card exists, hand the heap to the library, open the card, render, print, convert
// to PNG, release the library, and finally map the result to an exit status.
int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp);
    // Value-initialised, so every option left unset is zero. Only north-up, 4 depth colours and 1
    // for contour lines start nonzero.
    ClRenderChartParams p{};
    p.bIsNorthUp = 1;
    p.iWantDepthColors = 4;
    p.iWantContourLines = 1;
    int w = 800, h = 480;
    const char* rootGiven = nullptr;
    const char* out = nullptr;
    int operands = 0;
    // Shared by --highlight, --safety and --offset, which all take depths in the same range.
    const auto depth = [&] { return (int)args.Int(-100000, 100000); };
    while (args.More()) {
        if (args.Option("--stats")) {
            // Dbug is the library's global switch, and it turns on both the timing counters and
            // the statistics lines drawn on the chart.
            Dbug = 1;
        } else if (args.Option("--heading")) {
            p.bIsNorthUp = 0;
            p.iHeadingRotation = (int)args.Int(-360, 360);
        } else if (args.Option("--depth-colors")) {
            p.iWantDepthColors = (int)args.Int(0, 100);
        } else if (args.Option("--contours")) {
            p.iWantContourLines = (int)args.Int(0, 1000);
        } else if (args.Option("--highlight")) {
            p.iHighlightDepth = depth();
        } else if (args.Option("--highlight-range")) {
            p.iHighlightDepthRange = (int)args.Int(0, 100000);
        } else if (args.Option("--safety")) {
            p.bShowSafetyDepths = 1;
            p.iSafetyDepth = depth();
        } else if (args.Option("--offset")) {
            p.iLakeLevelOffset = depth();
        } else if (args.Option("--size")) {
            const char* v = args.Text();
            char end = 0;
            // The trailing %c catches extra text: "800x480" converts 2 fields and is accepted,
            // while "800x480px" converts 3 and "800x" converts 1, so both are refused.
            if (sscanf(v, "%dx%d%c", &w, &h, &end) != 2 || w <= 0 || h <= 0 || w > 4096 || h > 4096)
                args.Fail("--size %s is not WxH with sides of 1 to 4096 pixels", v);
        } else if (operands == 0) {
            rootGiven = args.Operand("ROOT");
            operands++;
        } else if (operands == 1) {
            p.dblLatitude = args.Real(-90, 90, "LAT");
            operands++;
        } else if (operands == 2) {
            p.dblLongitude = args.Real(-180, 180, "LON");
            operands++;
        } else if (operands == 3) {
            p.dblScale = args.Real(0.01, 100000, "MPP");
            operands++;
        } else if (operands == 4) {
            out = args.Operand("OUT.png");
            operands++;
        } else {
            args.Refuse();
        }
    }
    const char* const names[] = {"ROOT", "LAT", "LON", "MPP", "OUT.png"};
    // operands is the count already read, so it also indexes the name of the first missing one.
    if (operands < 5)
        args.Missing(names[operands]);
    if (args.Stop())
        return args.Status();
    // The library joins "Shoalbk/" straight onto the root.
    std::string root = rootGiven;
    // Example: "card" and "card/" both become "card/", so "Shoalbk" is then joined directly onto
    // it.
    if (root.empty() || root.back() != '/')
        root += '/';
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
    // The output path is checked before the card is opened, so an unwritable target fails without
    // rendering.
    if (!tool::Writable("lakerender", out))
        return 1;
    if (!IsFolder(root + "Shoalbk")) {
        fprintf(stderr, "lakerender: no lake card below %s\n", root.c_str());
        return 1;
    }
    std::vector<unsigned char> heap(heapBytes);
    // The library works inside this buffer, so heap must outlive the instance; ClReleaseHeap is
    // called on every path after this point.
    if (!ClSetHeap(heap.data(), unsigned(heap.size()))) {
        fprintf(stderr, "lakerender: the chart heap of %zu bytes was refused\n", heapBytes);
        return 1;
    }
    // A failed open also releases the heap before returning, just like the success path below.
    ClInstanceHandle inst = ClCreateInstance(root.c_str());
    if (!inst) {
        fprintf(stderr, "lakerender: the lake card below %s did not open in the chart heap of a %dx%d pane "
                        "(%zu bytes)\n", root.c_str(), w, h, heapBytes);
        void* back = nullptr;
        ClReleaseHeap(&back);
        return 1;
    }
    // One palette index per pixel, in the library's order with row 0 at the bottom.
    std::vector<unsigned char> pixels(size_t(w) * size_t(h));
    ClBitmap bitmap{w, h, pixels.data()};
    const ClError result = ClRenderChart(inst, &p, &bitmap, nullptr, nullptr);
    printf("result %d\n", int(result));
    // Prints p.dblScale as it stands after the render call returns.
    printf("scale %.6f grid metres per pixel\n", p.dblScale);
    PrintStatistics();
    ClPalette* pal = nullptr;
    ClGetChartPalette(inst, &pal);
    std::vector<uint16_t> screen(pixels.size());
    // Flips vertically while mapping through the palette: for h = 480, library row 0 becomes
    // screen row 479, so the PNG has its top row first.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[size_t(h - 1 - y) * size_t(w) + size_t(x)] = Rgb565(pal->colors[pixels[size_t(y) * size_t(w) + size_t(x)]]);
    // Written whatever the result: a failed render shows what it left.
    tool::OutFile png("lakerender", out);
    // made is true only when the output file opened and the PNG was written completely. An open
    // failure is not reported here; only a write failure on an open file gets the message below.
    const bool made = png.File() != nullptr && WritePng(png.File(), screen, w, h);
    if (png.File() != nullptr && !made)
        fprintf(stderr, "lakerender: cannot write %s\n", out);
    // Commit runs only after a complete write, so a broken PNG is never committed.
    const bool written = made && png.Commit();
    ClDestroyInstance(inst);
    void* back = nullptr;
    ClReleaseHeap(&back);
    // A failed file write takes priority over the render result. Only after a good write does
    // clError_ChartMemAlloc give status 2 and any other failure give status 1.
    if (!written)
        return 1;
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
