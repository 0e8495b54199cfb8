// One 3D view of a card folder's terrain dataset as a PNG, rendered through
// the terrain library, the image toolkit, the texture cache and the software
// renderer the way the 3D chart task does.
//
//   render3d ROOT X_MM Y_MM OUT.png [--heading DEG] [--scale 16..21]
//            [--view 43|46|47] [--split PERCENT] [--photos] [--frames N] [--no-overlay]
//
// ROOT is a device root holding mnt/mmc0/RUDIRARA/CHARTS/. Prints the dataset
// chosen, the ordered tile list with rings and the frames used; exit status 0
// when a pass was rendered, 1 otherwise.
#include "app/a_kernel_objects.h"
#include "chart/t_chart_highway.h"
#include "chart3d/t_chart_3d_frame.h"
#include "chart3d/t_chart_3d_state.h"
#include "core/h_database.h"
#include "core/h_items.h"
#include "core/u_layer_ids.h"
#include "imagery/iit_setup.h"
#include "kernel/l_kernel.h"
#include "kernel/l_sema.h"
#include "platform/p_ids.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

alignas(16) U8 s_load[1 << 20];
alignas(16) U8 s_blocks[4096 * 4096];

bool WritePng(const char* path, const u16* px, int w, int h)
{
    FILE* f = fopen(path, "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)w * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const u16 p = px[(size_t)y * (size_t)w + (size_t)x];
            const int r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            row[(size_t)x * 3] = (png_byte)(r << 3 | r >> 2);
            row[(size_t)x * 3 + 1] = (png_byte)(g << 2 | g >> 4);
            row[(size_t)x * 3 + 2] = (png_byte)(b << 3 | b >> 2);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

int Usage()
{
    fprintf(stderr, "usage: render3d ROOT X_MM Y_MM OUT.png [--heading DEG] [--scale 16..21] [--view 43|46|47]\n"
                    "                [--split PERCENT] [--photos] [--frames N] [--no-overlay]\n");
    return 2;
}

void Item(FOURCHARID id, S32 v) { H_DATABASE_bUpdateEverythingS32(id, v, P_NORMAL, D_SIGNED32, nullptr, DB_NEVER_EXPIRES); }
void Flag(FOURCHARID id, BOOLEAN b) { H_DATABASE_bUpdateEverythingBoolean(id, b, P_NORMAL, D_UNKNOWN, nullptr, DB_NEVER_EXPIRES); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return Usage();
    const char* root = argv[1];
    const S32 x = (S32)strtol(argv[2], nullptr, 10), y = (S32)strtol(argv[3], nullptr, 10);
    const char* out = argv[4];
    float heading = 0;
    S32 scale = 18, view = BIRDS_EYE_VIEW_PRIORITY, split = 50, frames = 200;
    bool photos = false, overlay = true;
    for (int i = 5; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--heading" && more)
            heading = strtof(argv[++i], nullptr);
        else if (a == "--scale" && more)
            scale = (S32)strtol(argv[++i], nullptr, 10);
        else if (a == "--view" && more)
            view = (S32)strtol(argv[++i], nullptr, 10);
        else if (a == "--split" && more)
            split = (S32)strtol(argv[++i], nullptr, 10);
        else if (a == "--frames" && more)
            frames = (S32)strtol(argv[++i], nullptr, 10);
        else if (a == "--photos")
            photos = true;
        else if (a == "--no-overlay")
            overlay = false;
        else
            return Usage();
    }
    setenv("TARROW_DEVROOT", root, 1);
    L_KERNEL_vInstall(APP_pKernelConfig());
    L_KERNEL_vInit();
    H_DATABASE_vInit();
    Flag(FCID_CSD0, TRUE);
    Flag(FCID_SP3E, TRUE);
    Flag(FCID_SP3O, photos ? TRUE : FALSE);
    Item(FCID_ILAT, y);
    Item(FCID_ILON, x);
    H_DATABASE_bUpdateEverythingFloat(FCID_IHDG, heading, P_NORMAL, D_HEADING, nullptr, DB_NEVER_EXPIRES);
    Item(FCID_SNBS, scale);
    Item(FCID_CVEW, view);
    Item(FCID_CVAS, SPLIT_LEFT_WINDOW);
    H_DATABASE_bUpdateEverythingU32(FCID_SZCB, (U32)split, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);
    H_DATABASE_bUpdateEverythingU32(FCID_SZI2, (U32)split, P_NORMAL, D_UNSIGNED32, nullptr, DB_NEVER_EXPIRES);

    T_CHART_3D_vResetState();
    InitDamLib((int)sizeof s_load, s_load, 4096, 4096, s_blocks);
    T_CHART_3D_vInitImageToolkit();
    T_CHART_3D_vInitTextureCache();
    T_CHART_3D_vInitDisplay();
    T_CHART_3D_vCreateColorMap(T_CHART_3D_pColorMap(), s_ElevationMap);
    if (overlay)
        T_CHART_3D_vInstallServices();
    L_SEMA_Signal(SEMA_CHART3D_SETUP);
    T_CHART_3D_vSetup3dCharts();

    T_CHART_3D_STATE& s = T_CHART_3D_rState();
    printf("datasets: %u\n", s.u32Num3dCharts);
    if (!T_CHART_3D_bNewDerizavoRender()) {
        printf("no pass: no dataset holds the point, or no central tile\n");
        return 1;
    }
    NAV_VIEW_INFO* v = s.apNVIStack[s.nNVIStackPtr];
    printf("dataset: %s origin %d %d\n", s.pCurrentChart->filename, s.pCurrentChart->ptOrigin.x,
           s.pCurrentChart->ptOrigin.y);
    const S32 lon = T_CHART_3D_s32WrapLongitude(v->ptOffsetCenterMM.x - v->ptDataOrigin.x);
    const S32 lat = v->ptOffsetCenterMM.y - v->ptDataOrigin.y;
    printf("tiles: %d\n", v->nNumTiles);
    for (int i = 0; i < v->nNumTiles; ++i) {
        DamRect r{};
        GetTileExtents((int)s.au32TileIdxArray[i], &r);
        BOOLEAN central = FALSE;
        const S32 ring = T_CHART_3D_s32TileRing(&r, lon, lat, &central);
        char name[64] = {};
        GetTileName((int)s.au32TileIdxArray[i], name);
        printf("  %3d tile %u %s ring %d%s\n", i, s.au32TileIdxArray[i], name, ring, central ? " central" : "");
    }
    int used = 0;
    while (s.bRenderInProgress && used < frames) {
        T_CHART_3D_vRenderFrame(v);
        ++used;
    }
    printf("frames: %d%s\n", used, s.bRenderInProgress ? " (pass not complete)" : "");
    const bool ok = WritePng(out, reinterpret_cast<const u16*>(s.Display.FrontBuffer), v->nWindowWidth,
                             v->nWindowHeight);
    ShutDownDamLib();
    return ok ? 0 : 1;
}
