// maprender: one view of a built-in base-map file set drawn into a 1024 x 768
// RGB565 image, its labels, icons and soundings placed and drawn as the
// chart's base-map adapter draws them, written as a PNG. Prints the number of
// render items the base map left for the labels.
//
//   maprender BASEFILE.zuz OUT.png [--centre LAT,LON] [--ppmmm N] [--rotate DEG]
//             [--theme NAME | [--large-icons] [--large-text] [--night]]
//             [--soundings] [--feet] [--wide]
//
// --ppmmm is the scale in pixels per 2^20 map metres (default 4096); --wide
// draws as in a wide-text language (the Unicode face).
// Exit status 0 when the whole view is drawn and written; 2 when tiles of the
// view could not be read and were left out (the PNG shows the rest; each tile is
// logged, the count on stderr); 65 when the file set fails its check or will not
// open; 74 when the PNG cannot be written.
#include "app/a_kernel_objects.h"
#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_render.h"
#include "card/u_png.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "core/u_wstring.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr S32 W = U_CHART_VANTELO_BITMAP_WIDTH, H = U_CHART_VANTELO_BITMAP_HEIGHT;

int Usage()
{
    std::fprintf(stderr, "usage: maprender BASEFILE.zuz OUT.png [--centre LAT,LON] [--ppmmm N] [--rotate DEG]\n"
                         "       [--theme NAME | [--large-icons] [--large-text] [--night]] [--soundings] [--feet] [--wide]\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return Usage();
    std::string base = argv[1];
    const char* out = argv[2];
    POSITION centre = {0.0, 0.0};
    S32 ppmmm = 4096;
    double rotation = 0;
    std::string theme;
    BOOLEAN largeIcons = FALSE, largeText = FALSE, night = FALSE, soundings = FALSE, wide = FALSE;
    UNIT_TYPE depthUnit = U_METRES;
    for (int i = 3; i < argc; i++) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&]() {
            if (v == nullptr)
                std::exit(Usage());
            i++;
            return v;
        };
        if (a == "--centre") {
            if (std::sscanf(need(), "%lf,%lf", &centre.lat, &centre.lon) != 2)
                return Usage();
        } else if (a == "--ppmmm") {
            ppmmm = std::atoi(need());
            if (ppmmm <= 0)
                return Usage();
        } else if (a == "--rotate")
            rotation = std::atof(need());
        else if (a == "--theme")
            theme = need();
        else if (a == "--large-icons")
            largeIcons = TRUE;
        else if (a == "--large-text")
            largeText = TRUE;
        else if (a == "--night")
            night = TRUE;
        else if (a == "--soundings")
            soundings = TRUE;
        else if (a == "--feet")
            depthUnit = U_FEET;
        else if (a == "--wide")
            wide = TRUE;
        else
            return Usage();
    }

    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    if (!G_TRUETYPE_bInit()) {
        std::fprintf(stderr, "maprender: no fonts\n");
        return 70;
    }
    U_WSTRING_vSetUnicodeLanguage(wide);
    if (ZuzFile_Check(base.data()) != 1) {
        std::fprintf(stderr, "maprender: %s fails the check\n", base.c_str());
        return 65;
    }
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    inst->zuzFile = ZuzFile_Open(base.data());
    if (inst->zuzFile == nullptr) {
        std::fprintf(stderr, "maprender: %s will not open\n", base.c_str());
        return 65;
    }

    std::vector<U32> words((size_t)W * H / 2);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    std::vector<COLOR> scratch((size_t)W * H);
    inst->Bitmap = U_CHART_GENERIC_Bitmap_VBTestChartData{W, H, scratch.data()};

    char themeName[128];
    if (theme.empty())
        U_CHART_VANTELO_vThemeName(largeIcons, largeText, night ? 3 : 0, themeName, sizeof themeName);
    else
        std::snprintf(themeName, sizeof themeName, "%s", theme.c_str());

    NAV_VIEW_INFO nvi{};
    nvi.pBitmap = &bm;
    nv_DegrToMeter(&centre, &nvi.ptCenterMM);
    nvi.CenterOffset = POINT{W / 2, H / 2};
    gr_ResetRotationContext(&nvi.RotContext);
    gr_SetRotationAngle(&nvi.RotContext, rotation);
    nvi.RotContext.CenterX = W / 2;
    nvi.RotContext.CenterY = H / 2;
    nvi.nPixelsPerMMM = ppmmm;

    inst->themeName = themeName;
    inst->bSpotSoundingVisible = soundings;
    inst->RotContext = nvi.RotContext;
    inst->nPixelsPerMMM = nvi.nPixelsPerMMM;
    inst->CenterOffset = nvi.CenterOffset;
    inst->ptCenterMM = nvi.ptCenterMM;
    ZuzFile_FindBoundaries(inst);
    ZuzFile_DrawPolygonsAndLines(inst, &bm);
    const U32 skipped = inst->nSkippedTileCount;
    std::printf("render items: %u\n", (unsigned)inst->nRenderItemCount);
    U_CHART_VANTELO_vDrawItems(&nvi, depthUnit);
    ZuzFile_FreeLists(inst);
    ZuzFile_Close(inst->zuzFile);
    inst->zuzFile = nullptr;

    FILE* f = std::fopen(out, "wb");
    bool ok = f != nullptr && U_PNG_bWriteBitmap(f, &bm);
    if (f != nullptr && std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "maprender: cannot write %s\n", out);
        return 74;
    }
    if (skipped > 0) {
        std::fprintf(stderr, "maprender: %u tile%s of the view could not be read and %s left out\n",
                     (unsigned)skipped, skipped == 1 ? "" : "s", skipped == 1 ? "was" : "were");
        return 2;
    }
    return 0;
}
