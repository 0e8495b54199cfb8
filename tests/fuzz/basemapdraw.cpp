// A base-map file of arbitrary bytes drawn as the chart view draws it: the
// check, the opening, the tiles of the view loaded, polygons, lines and the
// items (points, soundings, texts) drawn into a bitmap. Nothing may crash,
// hang or read outside what the file holds.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "basemap/zuz_quillon_interface.h"
#include "basemap/zuz_quillon_render.h"
#include "chart/u_chart_vantelo.h"
#include "core/h_database.h"
#include "geo/gr_rotate.h"
#include "geo/nv_calc.h"
#include "geo/u_convert.h"
#include "graphics/g_buffers.h"
#include "graphics/g_truetype.h"
#include "kernel/l_kernel.h"

namespace {

constexpr S32 W = U_CHART_VANTELO_BITMAP_WIDTH, H = U_CHART_VANTELO_BITMAP_HEIGHT;

std::string folder;
std::string path;

void RemoveFiles()
{
    unlink(path.c_str());
    rmdir(folder.c_str());
}

void SetUp()
{
    char tmpl[] = "/tmp/tarrow-zuzdraw-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    folder = dir ? dir : "";
    path = folder + "/zadadar.zuz";
    atexit(RemoveFiles);
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    U_CONVERT_vInitialiseConversionUtility();
    G_TRUETYPE_bInit();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::once_flag once;
    std::call_once(once, SetUp);
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    if (ZuzFile_Check(path.data()) != 1)
        return 0;
    U_CHART_GENERIC_ChartInstance_VBTestChartData* inst = U_CHART_VANTELO_pInstance();
    inst->zuzFile = ZuzFile_Open(path.data());
    if (inst->zuzFile == nullptr)
        return 0;

    static std::vector<U32> words((size_t)W * H / 2);
    static std::vector<COLOR> scratch((size_t)W * H);
    BITMAP bm{};
    G_BUFFERS_pCreateBitmap(W, H, &bm, words.data());
    inst->Bitmap = U_CHART_GENERIC_Bitmap_VBTestChartData{W, H, scratch.data()};
    static char themeName[128];
    U_CHART_VANTELO_vThemeName(FALSE, FALSE, 0, themeName, sizeof themeName);

    // The seeds' maps lie around 50 N 1 W; two scales, one turned.
    const POSITION centre = {50.0, -1.0};
    for (const S32 ppmmm : {16384, 2048}) {
        NAV_VIEW_INFO nvi{};
        nvi.pBitmap = &bm;
        nv_DegrToMeter(&centre, &nvi.ptCenterMM);
        nvi.CenterOffset = POINT{W / 2, H / 2};
        gr_ResetRotationContext(&nvi.RotContext);
        gr_SetRotationAngle(&nvi.RotContext, ppmmm == 2048 ? 30 : 0);
        nvi.RotContext.CenterX = W / 2;
        nvi.RotContext.CenterY = H / 2;
        nvi.nPixelsPerMMM = ppmmm;
        inst->themeName = themeName;
        inst->bSpotSoundingVisible = TRUE;
        inst->RotContext = nvi.RotContext;
        inst->nPixelsPerMMM = nvi.nPixelsPerMMM;
        inst->CenterOffset = nvi.CenterOffset;
        inst->ptCenterMM = nvi.ptCenterMM;
        ZuzFile_FindBoundaries(inst);
        ZuzFile_DrawPolygonsAndLines(inst, &bm);
        U_CHART_VANTELO_vDrawItems(&nvi, U_METRES);
        ZuzFile_FreeLists(inst);
    }
    ZuzFile_Close(inst->zuzFile);
    inst->zuzFile = nullptr;
    return 0;
}
