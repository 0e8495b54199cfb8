// charthash: a fingerprint of the chart engine's drawing over many views of one card.
#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "graphics/gr_context.h"
#include "tool_args.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char kHelp[] = R"help(usage: charthash FOLDER [--powers LO-HI]

Draws the first map of FOLDER (a card root) into 1024 x 768 at every display
mode (day, night), presentation (US, international), symbol size (small,
large), zoom power LO..HI and rotation 0, 30, 90, 135 and 290 degrees, in
detailed chart detail, and prints one line per view, "day us small 11 0 HASH",
the hash a 64-bit FNV-1a of the image's pixels; then "all HASH" over the lines.
Two trees that draw alike print the same lines.

  --powers LO-HI  the zoom powers, 0 to 31 with LO <= HI (default 11-17)

Exit status: 0 every view drawn; 2 no chart in FOLDER, or a view's drawing or
set-up failed (the view and status on stderr, its line still printed); 64 usage.
)help";

constexpr SINT W = 1024, H = 768;
// Up to 64 headers are loaded, but only the first map is drawn.
constexpr SINT kMaxMaps = 64;
constexpr double kRotations[] = {0, 30, 90, 135, 290};

// The default h is the FNV-1a offset basis. Passing an earlier hash continues it over more bytes,
// which is how `all` is chained over the lines. Fnv("", 0) returns the basis unchanged.
U64 Fnv(const void* p, size_t n, U64 h = 0xcbf29ce484222325ull)
{
    const U8* b = static_cast<const U8*>(p);
    for (size_t i = 0; i < n; i++) {
        h ^= b[i];
        h *= 0x100000001b3ull;
    }
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    tool::Args args(argc, argv, kHelp, 64);
    const char* folder = nullptr;
    int lo = 11, hi = 17;
    while (args.More()) {
        if (args.Option("--powers")) {
            const char* v = args.Text();
            char end = 0;
            if (std::sscanf(v, "%d-%d%c", &lo, &hi, &end) != 2 || lo < 0 || lo > hi || hi > 31)
                args.Bad(v, "LO-HI, 0 to 31 with LO <= HI");
        } else if (!folder) {
            folder = args.Operand("FOLDER");
        } else {
            args.Refuse();
        }
    }
    args.Need(folder, "FOLDER");
    if (args.Stop())
        return args.Status();
    if (!tool::Readable("charthash", folder))
        return 2;

    // The chart cache is set up before the folder is opened.
    U_CHART_CACHE_vInit();
    std::vector<MAPHEADER2> headers(kMaxMaps);
    SINT chartId = -1, maps = 0;
    // Day art is installed first so that the folder can be opened. A failure or a folder with no
    // map exits with 2.
    if (U_CHART_RENDER_eInstallArt(PL_DISPMODE_DAY) != CH2_STATUS_SUCCESS ||
        U_CHART_RENDER_eOpenCardFolder(folder, &chartId, headers.data(), kMaxMaps, &maps) != CH2_STATUS_SUCCESS ||
        maps < 1) {
        std::fprintf(stderr, "charthash: no chart in %s\n", folder);
        return 2;
    }

    std::vector<U16> px((size_t)W * H);
    GR_CONTEXT gc{};
    int status = 0;
    U64 all = Fnv("", 0);
    // Each mode's art is installed before that mode's views. The view count is 2 x 2 x 2 x (HI -
    // LO + 1) x 5, which is 280 lines with the default 11-17.
    for (const PL_DISPLAYMODE mode : {PL_DISPMODE_DAY, PL_DISPMODE_NIGHT}) {
        if (U_CHART_RENDER_eInstallArt(mode) != CH2_STATUS_SUCCESS) {
            std::fprintf(stderr, "charthash: the art of display mode %d not installed\n", (int)mode);
            return 2;
        }
        for (const PL_PRESENTATION pres : {PL_TOGGLE_US, PL_TOGGLE_INT})
            for (const BOOL large : {FALSE, TRUE})
                for (int power = lo; power <= hi; power++)
                    for (const double deg : kRotations) {
                        U_CHART_RENDER_VIEW v;
                        U_CHART_RENDER_vDefaultView(&v);
                        v.eDispMode = mode;
                        v.ePresentation = pres;
                        v.bLargeSymbols = large;
                        v.s32Power = power;
                        v.dRotationDeg = deg;
                        v.eDetail = PL_DETAILED;
                        // Clearing before every draw means undrawn pixels are the same in each
                        // view, so a hash depends only on its own view.
                        std::fill(px.begin(), px.end(), (U16)0);
                        gr_InitGC(&gc, W, H, px.data());
                        const ERRORCODE e = U_CHART_RENDER_eDraw(chartId, &headers[0], &v, &gc, W, H);
                        char line[96];
                        std::snprintf(line, sizeof line, "%s %s %s %d %g %016" PRIx64,
                                      mode == PL_DISPMODE_NIGHT ? "night" : "day", pres == PL_TOGGLE_INT ? "int" : "us",
                                      large ? "large" : "small", power, deg,
                                      (uint64_t)Fnv(px.data(), px.size() * sizeof(U16)));
                        // NO_MORE_LAYERS is taken as a completed drawing. Any other status is
                        // reported, but the line is still printed and hashed.
                        if (e != CH2_STATUS_NO_MORE_LAYERS) {
                            std::fprintf(stderr, "charthash: %s: status 0x%X\n", line, (unsigned)e);
                            status = 2;
                        }
                        std::printf("%s\n", line);
                        // Lines are hashed without their newline and in order, so `all` changes if
                        // the views' order or any single line changes.
                        all = Fnv(line, std::strlen(line), all);
                    }
    }
    std::printf("all %016" PRIx64 "\n", (uint64_t)all);
    return status;
}
