// chartrender: one map view of a chart card folder drawn by the chart engine into a
// 1024 x 768 RGB565 image, written as a PNG.
//
//   chartrender FOLDER OUT.png [--map I] [--centre LAT,LON] [--zoom P] [--rotate DEG]
//               [--large] [--int] [--night] [--safety N] [--contour N]
//               [--detail standard|detailed|user] [--groups HEXMASK] [--checkpoint N]
//
// FOLDER is a card root (its first RUDIRARA/CHARTS/*.NV2 is drawn). --groups turns on
// the chart-detail groups of the mask's bits (bit g = group g); --checkpoint stops the
// drawing at the N-th poll of the checkpoint, and the partial image is still written.
// Exit status 0 when the image is complete; 2 when the engine's status ended the
// drawing or set-up (the status in hexadecimal on stderr; a checkpoint stop is
// 0x8100) or when the drawing passed over feature records that do not hold together
// (the count on stderr); the image is written in both cases. 64 for a bad command
// line or map index, 74 when the PNG cannot be written.
#include "card/u_png.h"
#include "chart/u_chart_cache.h"
#include "chart/u_chart_render.h"
#include "graphics/g_buffers.h"
#include "graphics/gr_context.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr SINT W = 1024, H = 768;
constexpr SINT kMaxMaps = 4096;

int Usage()
{
    std::fprintf(stderr, "usage: chartrender FOLDER OUT.png [--map I] [--centre LAT,LON] [--zoom P] [--rotate DEG]\n"
                         "       [--large] [--int] [--night] [--safety N] [--contour N]\n"
                         "       [--detail standard|detailed|user] [--groups HEXMASK] [--checkpoint N]\n");
    return 64;
}

// Not the status itself: exit statuses are 8 bits, and 0x81F1 would read as 241,
// which shells take for a death by signal.
int StatusExit(ERRORCODE e, const char* what)
{
    std::fprintf(stderr, "chartrender: %s: status 0x%X\n", what, (unsigned)e);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    const char* folder = argv[1];
    const char* out = argv[2];
    U_CHART_RENDER_VIEW view;
    U_CHART_RENDER_vDefaultView(&view);
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&]() {
            if (v == nullptr)
                std::exit(Usage());
            i++;
            return v;
        };
        if (a == "--map")
            view.s32MapIndex = std::atoi(need());
        else if (a == "--centre") {
            view.bCentreGiven = TRUE;
            if (std::sscanf(need(), "%lf,%lf", &view.sCentre.lat, &view.sCentre.lon) != 2)
                return Usage();
        } else if (a == "--zoom")
            view.s32Power = std::atoi(need());
        else if (a == "--rotate")
            view.dRotationDeg = std::atof(need());
        else if (a == "--large")
            view.bLargeSymbols = TRUE;
        else if (a == "--int")
            view.ePresentation = PL_TOGGLE_INT;
        else if (a == "--night")
            view.eDispMode = PL_DISPMODE_NIGHT;
        else if (a == "--safety")
            view.ucSafetyContour = (UCHAR)std::min(255, std::max(0, std::atoi(need())));
        else if (a == "--contour")
            view.ucDepthContour = (UCHAR)std::min(255, std::max(0, std::atoi(need())));
        else if (a == "--detail") {
            const std::string d = need();
            if (d == "standard")
                view.eDetail = PL_STANDARD;
            else if (d == "detailed")
                view.eDetail = PL_DETAILED;
            else if (d == "user")
                view.eDetail = PL_USER;
            else
                return Usage();
        } else if (a == "--groups") {
            view.bGroupMask = TRUE;
            view.u64GroupMask = std::strtoull(need(), nullptr, 16);
        } else if (a == "--checkpoint")
            view.s32CheckpointCalls = std::atoi(need());
        else
            return Usage();
    }

    U_CHART_CACHE_vInit();
    ERRORCODE e = U_CHART_RENDER_eInstallArt(view.eDispMode);
    if (CH2_bIsError(e))
        return StatusExit(e, "installing the chart art");
    std::vector<MAPHEADER2> headers(kMaxMaps);
    SINT chartId = -1, maps = 0;
    e = U_CHART_RENDER_eOpenCardFolder(folder, &chartId, headers.data(), kMaxMaps, &maps);
    if (e != CH2_STATUS_SUCCESS)
        return StatusExit(e, "opening the card folder");
    if (view.s32MapIndex < 0 || view.s32MapIndex >= maps) {
        std::fprintf(stderr, "chartrender: map %d not in 0..%d\n", (int)view.s32MapIndex, (int)maps - 1);
        return 64;
    }

    std::vector<U32> words((size_t)W * H / 2);
    BITMAP bm{};
    GR_CONTEXT gc{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    gr_InitGC(&gc, W, H, words.data());
    const ERRORCODE drawn = U_CHART_RENDER_eDraw(chartId, &headers[(size_t)view.s32MapIndex], &view, &gc, W, H);

    FILE* f = std::fopen(out, "wb");
    bool ok = f != nullptr && U_PNG_bWriteBitmap(f, &bm);
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "chartrender: cannot write %s\n", out);
        return 74;
    }
    CH2_SKIPPED skipped{};
    U_CHART_RENDER_vGetSkipped(&skipped);
    if (skipped.ulFeatureRecords > 0 || skipped.ulAttributes > 0)
        std::fprintf(stderr,
                     "chartrender: skipped %u feature record%s not holding together and %u unreadable attribute "
                     "value%s; the image lacks them\n",
                     (unsigned)skipped.ulFeatureRecords, skipped.ulFeatureRecords == 1 ? "" : "s",
                     (unsigned)skipped.ulAttributes, skipped.ulAttributes == 1 ? "" : "s");
    if (drawn != CH2_STATUS_SUCCESS && drawn != CH2_STATUS_NO_MORE_LAYERS)
        return StatusExit(drawn, "drawing");
    return skipped.ulFeatureRecords > 0 || skipped.ulAttributes > 0 ? 2 : 0;
}
